// Queue rows: state names, colour tones, the live order, the change
// signature and the status text a row shows.
#include <gtest/gtest.h>

#include "ui/queue/queue_rows.h"

namespace dtf::qtui {
namespace {

QueueRow row_in(QueueRowStateKind state, const std::string& kind, bool sendable = false) {
  QueueRow row;
  row.id = "ripout:1";
  row.kind = kind;
  row.state = state;
  row.sendable = sendable;
  return row;
}

TEST(QueueRowState, CodesTextsAndKeysFollowTheStateTable) {
  EXPECT_EQ(queue_row_state_kind_from_code("ready"), QueueRowStateKind::ready);
  EXPECT_EQ(queue_row_state_kind_from_code("Ready"), QueueRowStateKind::unknown);
  EXPECT_EQ(queue_row_state_kind_from_code(""), QueueRowStateKind::unknown);
  EXPECT_EQ(queue_row_state_kind_from_code("unknown"), QueueRowStateKind::unknown);
  EXPECT_STREQ(queue_row_state_code(static_cast<QueueRowStateKind>(12)), "unknown");
  EXPECT_STREQ(queue_row_state_default_text(static_cast<QueueRowStateKind>(200)), "Unknown");
  EXPECT_EQ(queue_row_state_text_key(static_cast<QueueRowStateKind>(12)), UiTextKey::QueueStateUnknown);
  for (int value = 1; value <= 11; ++value) {
    const auto kind = static_cast<QueueRowStateKind>(value);
    EXPECT_EQ(queue_row_state_kind_from_code(queue_row_state_code(kind)), kind) << value;
  }
  EXPECT_STREQ(queue_row_state_default_text(QueueRowStateKind::partially_sent), "Partially sent");
  EXPECT_EQ(queue_row_state_text_key(QueueRowStateKind::completed), UiTextKey::QueueStateCompleted);
  EXPECT_EQ(queue_row_state_text_key(QueueRowStateKind::waiting), UiTextKey::QueueStateWaiting);
}

TEST(QueueRowTone, ToneAndColourByKindAndState) {
  struct Case {
    QueueRowStateKind state;
    const char* kind;
    bool sendable;
    int tone;
    const char* colour;
  };
  const Case cases[] = {
      {QueueRowStateKind::ready, "rip_output_child", true, 1, "#5f8da8"},
      {QueueRowStateKind::ready, "rip_output_group", true, 0, "#71beff"},
      {QueueRowStateKind::ready, "rip_output_group", false, 0, "#c2ccd6"},
      {QueueRowStateKind::running, "direct_print_job", false, 3, "#71beff"},
      {QueueRowStateKind::completed, "direct_print_job", false, 4, "#65717e"},
      {QueueRowStateKind::cancelled, "direct_print_job", false, 5, "#65717e"},
      {QueueRowStateKind::cancelled, "rip_output", false, 5, "#a8b2bd"},
      {QueueRowStateKind::running, "rip_output", false, 2, "#c2ccd6"},
      {QueueRowStateKind::partially_sent, "rip_output", false, 6, "#cfe8a8"},
      {QueueRowStateKind::failed, "rip_output", false, 7, "#ff9b9b"},
      {static_cast<QueueRowStateKind>(42), "rip_output", false, 0, "#c2ccd6"},
  };
  for (const Case& c : cases) {
    const QueueRow row = row_in(c.state, c.kind, c.sendable);
    EXPECT_EQ(queue_row_visual_tone(row), c.tone) << c.kind << " " << static_cast<int>(c.state);
    EXPECT_EQ(queue_row_tone_color(row), QColor(c.colour)) << c.kind << " " << static_cast<int>(c.state);
  }
}

TEST(QueueRowTone, SheetIndexOnlyForChildrenAndNeverNegative) {
  QueueRow child = row_in(QueueRowStateKind::ready, "rip_output_child");
  child.sheet_index = -3;
  EXPECT_EQ(queue_row_display_sheet_index(child), 0);
  child.sheet_index = 2;
  EXPECT_EQ(queue_row_display_sheet_index(child), 2);
  QueueRow group = row_in(QueueRowStateKind::ready, "rip_output_group");
  group.sheet_index = 2;
  EXPECT_EQ(queue_row_display_sheet_index(group), 0);
}

TEST(QueueRowOrder, OrderedRowsFirstAscendingTheRestKeepTheirPlaces) {
  std::vector<QueueRow> rows;
  const std::uint64_t orders[] = {0, 7, 3, 0, 3};
  for (std::size_t index = 0; index < 5; ++index) {
    QueueRow row;
    row.id = "r" + std::to_string(index);
    row.order_index = orders[index];
    rows.push_back(row);
  }
  sort_queue_rows_by_live_order(rows);
  std::vector<std::string> ids;
  for (const QueueRow& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r2", "r4", "r1", "r0", "r3"}));
}

TEST(QueueRowSignature, CoversEveryShownFieldAndTheLanguage) {
  const std::vector<QueueRow> base{row_in(QueueRowStateKind::ready, "rip_output_child")};
  const std::uint64_t reference = queue_rows_signature(base, UiLanguage::English);
  EXPECT_EQ(queue_rows_signature(base, UiLanguage::English), reference);
  EXPECT_NE(queue_rows_signature(base, UiLanguage::Russian), reference);

  const auto changed = [&](auto edit) {
    std::vector<QueueRow> rows = base;
    edit(rows.front());
    return queue_rows_signature(rows, UiLanguage::English) != reference;
  };
  // The state, the sheet number and the check mark are shown, so they count.
  EXPECT_TRUE(changed([](QueueRow& r) { r.state = QueueRowStateKind::failed; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.sheet_index = 2; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.verified = true; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.title = "x"; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.progress_percent = 40; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.actions_enabled = false; }));
  EXPECT_TRUE(changed([](QueueRow& r) { r.region_end = 0.5; }));
  EXPECT_TRUE(changed([](QueueRow& r) {
    r.in_time_estimate = true;
    r.estimated_seconds = 600.0;
  }));
  // Values that look alike on screen mix alike.
  EXPECT_FALSE(changed([](QueueRow& r) { r.region_start = -0.0; }));
  EXPECT_FALSE(changed([](QueueRow& r) { r.progress_percent = -5; }));
  EXPECT_FALSE(changed([](QueueRow& r) { r.sheet_index = -4; }));
}

TEST(QueueRowStatusText, PhrasesStateLabelsAndOtherTexts) {
  QueueRow row = row_in(QueueRowStateKind::sending, "rip_output");
  row.status_text = "  Waiting printer 2 of 3 ";
  EXPECT_EQ(localized_queue_state_text(row, UiLanguage::English), QStringLiteral("Waiting printer 2 of 3"));

  row.status_text = "Waiting printerX";  // no blank: not the phrase
  EXPECT_EQ(localized_queue_state_text(row, UiLanguage::English), QStringLiteral("Waiting printerX"));

  row.status_text.clear();
  EXPECT_EQ(localized_queue_state_text(row, UiLanguage::English), QStringLiteral("Sending"));
  row.status_text = "Sending 3/4";  // the state's own text with a suffix
  EXPECT_EQ(localized_queue_state_text(row, UiLanguage::English), QStringLiteral("Sending 3/4"));
  row.status_text = "Something custom";
  EXPECT_EQ(localized_queue_state_text(row, UiLanguage::English), QStringLiteral("Something custom"));
}

TEST(DirectPrintEstimateText, MinutesRoundedUpAndUnknownForBadValues) {
  EXPECT_EQ(dtf::direct_print_estimate_text(61.0, UiLanguage::English), QStringLiteral("~2 min"));
  EXPECT_EQ(dtf::direct_print_estimate_text(0.0, UiLanguage::English), QStringLiteral("~0 min"));
  EXPECT_EQ(dtf::direct_print_estimate_text(std::nullopt, UiLanguage::English), QStringLiteral("No estimate"));
  EXPECT_EQ(dtf::direct_print_estimate_text(-1.0, UiLanguage::English), QStringLiteral("No estimate"));
}

}  // namespace
}  // namespace dtf::qtui

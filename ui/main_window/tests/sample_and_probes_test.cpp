// The sample snapshot and the probe accessors.
#include <QCache>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/main_window/sample_snapshot.h"
#include "ui/probes/probe_accessors.h"

namespace dtf::qtui {
namespace {

std::uint32_t pixel(const PreviewSheet& sheet, int x, int y) {
  return sheet.raster_pixels[static_cast<std::size_t>(y) * 920 + static_cast<std::size_t>(x)];
}

TEST(SampleSnapshot, IsFixedAndSelfContained) {
  const MainWindowSnapshot first = MakePreviewMainWindowSnapshot();
  const MainWindowSnapshot second = MakePreviewMainWindowSnapshot();
  ASSERT_EQ(first.preparation_rows.size(), 4u);
  EXPECT_EQ(first.preparation_rows[1].id, "nestfile:nests:nested-file");
  EXPECT_EQ(first.preparation_rows[1].parent_id, "nests");
  EXPECT_EQ(first.preparation_rows[3].dpi_text, "180 dpi");
  EXPECT_TRUE(first.preparation_rows[3].alpha_badge);
  EXPECT_EQ(first.selected_preparation_ids, std::vector<std::string>{"nests"});
  ASSERT_EQ(first.queue_rows.size(), 1u);
  EXPECT_EQ(first.queue_rows[0].state, QueueRowStateKind::waiting);
  EXPECT_TRUE(first.rip_output_rows.empty());
  EXPECT_TRUE(first.direct_print_rows.empty());

  ASSERT_EQ(first.preview_sheets.size(), 1u);
  const PreviewSheet& sheet = first.preview_sheets[0];
  ASSERT_EQ(sheet.raster_pixels.size(), 257600u);
  EXPECT_EQ(sheet.raster_pixels, second.preview_sheets[0].raster_pixels);
  EXPECT_EQ(sheet.raster_image.pixels, sheet.raster_pixels);
  EXPECT_EQ(sheet.raster_image.shared_pixels, nullptr);
  EXPECT_EQ(sheet.raster_image.stride, 3680);
  EXPECT_TRUE(sheet.raster_image.valid());
  EXPECT_EQ(pixel(sheet, 0, 0), 0xFFD6DEE6u);
  EXPECT_EQ(pixel(sheet, 14, 0), 0xFFEDF2F6u);
  EXPECT_EQ(pixel(sheet, 70, 44), 0xFF0A7FD7u);
  EXPECT_EQ(pixel(sheet, 279, 193), 0xFF0A7FD7u);
  EXPECT_TRUE(pixel(sheet, 280, 193) == 0xFFD6DEE6u || pixel(sheet, 280, 193) == 0xFFEDF2F6u);
  EXPECT_EQ(pixel(sheet, 819, 217), 0xFF6EB7FFu);
  EXPECT_TRUE(pixel(sheet, 819, 218) == 0xFFD6DEE6u || pixel(sheet, 819, 218) == 0xFFEDF2F6u);
  ASSERT_EQ(sheet.items.size(), 1u);
  EXPECT_EQ(sheet.items[0].image_path, ":/zuvra/ZU-small.png");
  EXPECT_FALSE(QPixmap(QStringLiteral(":/zuvra/ZU-small.png")).isNull());

  EXPECT_EQ(first.log_text,
            "ZUVRA Qt main shell preview started.\nBottom log height is controlled by the vertical splitter.\n"
            "The right pane is reserved for RIP output progress.");
  EXPECT_EQ(first.log_text, second.log_text);
}

TEST(ProbeAccessors, EngineeringConfirmationNeedsTrueExactly) {
  EXPECT_TRUE(engineering_utilities_confirmation_value(QVariant(true)));
  EXPECT_TRUE(engineering_utilities_confirmation_value(QVariant(QStringLiteral("true"))));
  for (const QVariant& value : {QVariant(1), QVariant(QStringLiteral("yes")), QVariant(QStringLiteral("True")),
                                QVariant(QStringLiteral("1")), QVariant(false), QVariant()}) {
    EXPECT_FALSE(engineering_utilities_confirmation_value(value)) << value.toString().toStdString();
  }
}

TEST(ProbeAccessors, NullButtonAndEmptyCache) {
  const nlohmann::json state = button_state_json(nullptr);
  EXPECT_EQ(state, (nlohmann::json{{"text", ""},
                                   {"enabled", false},
                                   {"visible", false},
                                   {"tooltip", ""},
                                   {"icon_present", false},
                                   {"icon_lightness", -1},
                                   {"disabled_icon_lightness", -1},
                                   {"icon_only", false}}));
  QCache<QString, QPixmap> cache(4096);
  EXPECT_EQ(preview_cache_stats_json(cache), (nlohmann::json{{"entries", 0}, {"total_cost", 0}, {"max_cost", 4096}}));
  cache.insert(QStringLiteral("a"), new QPixmap(2, 2), 100);
  EXPECT_EQ(preview_cache_stats_json(cache)["total_cost"], 100);
  EXPECT_TRUE(widget_accessibility_json(nullptr).is_null());
}

TEST(ProbeAccessors, LabelsAndAccessibility) {
  QWidget parent;
  auto* label = new QLabel(QStringLiteral("Hello"), &parent);
  label->setObjectName(QStringLiteral("greeting"));
  label->setGeometry(0, 0, 77, 20);
  EXPECT_EQ(label_text(&parent, "greeting"), "Hello");
  EXPECT_EQ(label_width(&parent, "greeting"), 77);
  EXPECT_EQ(label_text(&parent, "missing"), "");
  EXPECT_EQ(label_width(nullptr, "greeting"), 0);

  QPushButton button(QStringLiteral("Go"));
  button.setAccessibleName(QStringLiteral("Go now"));
  button.setFocusPolicy(Qt::StrongFocus);
  EXPECT_EQ(
      widget_accessibility_json(&button),
      (nlohmann::json{{"accessible_name", "Go now"}, {"accessible_description", ""}, {"keyboard_focusable", true}}));
}

TEST(ProbeAccessors, RecordingHookKeepsCallsInOrder) {
  auto record = std::make_shared<RipOutputActionRecord>();
  RipOutputIdsActionCallback hook = recording_rip_output_action_hook(record);
  hook({"ripout:a"}, "delete", 1);
  hook({"ripout:b", "ripout:c"}, "toggle_group", 2);
  ASSERT_EQ(record->calls.size(), 2u);
  EXPECT_EQ(record->calls[0].second, "delete");
  EXPECT_EQ(record->calls[1].first, (std::vector<std::string>{"ripout:b", "ripout:c"}));
}

}  // namespace
}  // namespace dtf::qtui

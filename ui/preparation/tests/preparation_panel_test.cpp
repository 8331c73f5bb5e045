// The preparation list through the window: structure and card reuse,
// cards and their actions, selection mirroring and reporting.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/main_window/main_window.h"
#include "testing/ui/window_test_support.h"
#include "ui/preparation/preparation_card.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

using Ids = std::vector<std::string>;

PreparationRow prep_row(const std::string& id, const std::string& kind, const std::string& parent = {}) {
  PreparationRow row;
  row.id = id;
  row.kind = kind;
  row.parent_id = parent;
  row.title = id + " title";
  row.subtitle = "/art/" + id + ".png";
  row.size_text = "10.00 x 12.00 in";
  row.copies_text = "2 copies";
  row.quantity = 2;
  row.nest_mode = "box";
  return row;
}

std::vector<PreparationRow> nest_and_files() {
  return {prep_row("nest:1", "nest"), prep_row("nestfile:1:file:5", "nest_file", "nest:1"), prep_row("file:2", "file"),
          prep_row("file:3", "file")};
}

struct PrepWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::pair<std::string, std::string>> actions;
  std::vector<Ids> selections;
  std::vector<Ids> rip_selections;
  bool cancelled = false;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit PrepWindow(std::vector<PreparationRow> rows) {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.auto_refresh = false;
    callbacks.preparation_row_action = [this](std::string id, std::string action, std::uint64_t) {
      actions.emplace_back(std::move(id), std::move(action));
    };
    callbacks.select_preparation = [this](Ids ids, std::uint64_t) { selections.push_back(std::move(ids)); };
    callbacks.select_rip_outputs = RipOutputIdsCallback([this](Ids ids, std::uint64_t) { rip_selections.push_back(ids); });
    callbacks.cancel_import = [this] { cancelled = true; };
    runtime->snapshot.preparation_rows = std::move(rows);
    window = std::make_unique<QtMainWindowPreview>(runtime->snapshot, std::move(callbacks));
    window->resize(1400, 900);
  }
  PreparationListWidget& list() const { return *window->preparation_list(); }
  void apply(std::vector<PreparationRow> rows) {
    runtime->snapshot.preparation_rows = std::move(rows);
    list().apply_preparation_rows(runtime->snapshot.preparation_rows, false);
  }
  QWidget* card(const std::string& id) const { return list().itemWidget(list().preparation_item_by_id(id)); }
};

TEST(PreparationPanel, NestsComeBeforeASeparatorAndTheLooseFiles) {
  PrepWindow fixture(nest_and_files());
  PreparationListWidget& list = fixture.list();
  ASSERT_EQ(list.count(), 5);
  QListWidgetItem* separator = list.item(2);
  EXPECT_EQ(separator->flags(), Qt::NoItemFlags);
  EXPECT_EQ(separator->sizeHint(), QSize(0, 10));
  EXPECT_TRUE(separator->data(PreparationListWidget::IdRole).toString().isEmpty());
  EXPECT_EQ(list.item(3)->data(PreparationListWidget::IdRole).toString(), QStringLiteral("file:2"));
  EXPECT_EQ(list.item(0)->sizeHint(), QSize(0, 76));
  EXPECT_EQ(list.item(1)->sizeHint(), QSize(0, 60));
  // The first build selects the first row.
  EXPECT_TRUE(list.item(0)->isSelected());
  EXPECT_EQ(fixture.window->preparation_list()->preparation_panel_title(fixture.runtime->snapshot.preparation_rows),
            QStringLiteral("FILES (2)  |  NESTS (1)"));

  fixture.apply({prep_row("file:2", "file"), prep_row("file:3", "file")});
  EXPECT_EQ(list.count(), 2);  // no nest, no separator
}

TEST(PreparationPanel, CardsAreRebuiltOnlyWhenTheirRowChanged) {
  PrepWindow fixture(nest_and_files());
  PreparationListWidget& list = fixture.list();
  const std::uint64_t updates = list.item_update_count();
  fixture.apply(nest_and_files());
  EXPECT_EQ(list.item_update_count(), updates);

  std::vector<PreparationRow> rows = nest_and_files();
  rows[3].size_text = "11.00 x 12.00 in";
  QWidget* untouched = fixture.card("file:2");
  fixture.apply(rows);
  EXPECT_EQ(list.item_update_count(), updates + 1);
  EXPECT_EQ(fixture.card("file:2"), untouched);

  rows.push_back(prep_row("file:4", "file"));  // appended: the others stay
  fixture.apply(rows);
  EXPECT_EQ(list.item_update_count(), updates + 2);
  EXPECT_EQ(fixture.card("file:2"), untouched);

  rows.erase(rows.begin() + 2);  // removed in the middle: rebuilt, nothing selected
  list.clearSelection();
  fixture.apply(rows);
  EXPECT_EQ(list.count(), 5);
  EXPECT_TRUE(list.selectedItems().isEmpty());
}

TEST(PreparationPanel, TooltipsItemTextAndPendingCopies) {
  PreparationRow nest = prep_row("nest:1", "nest");
  nest.subtitle.clear();
  nest.unplaced_count = 2;
  PreparationRow contents = prep_row("file:9", "file");
  contents.quantity = 0;
  contents.copies_text = "12 files / 2 sheets";
  PrepWindow fixture({nest, prep_row("file:2", "file"), contents});
  PreparationListWidget& list = fixture.list();
  EXPECT_EQ(list.preparation_item_by_id("nest:1")->toolTip(), QStringLiteral("nest:1 title\nNot all items fit"));
  EXPECT_EQ(list.preparation_item_by_id("file:9")->text(),
            QStringLiteral("file:9 title | 12 files / 2 sheets | /art/file:9.png"));
  EXPECT_TRUE(fixture.card("nest:1")->property("fitError").toBool());
  EXPECT_NE(fixture.card("nest:1")->findChild<QLabel*>(QStringLiteral("fitBadge")), nullptr);
  EXPECT_EQ(fixture.card("file:9")->findChild<QSpinBox*>(QStringLiteral("prepQtySpin")), nullptr);

  fixture.window->queue_preparation_quantity_set("file:2", 1500000);
  EXPECT_EQ(list.visible_preparation_quantity_for_row(prep_row("file:2", "file")), 999999);
}

TEST(PreparationCards, ButtonsSendTheirActionsForTheirRow) {
  PrepWindow fixture(nest_and_files());
  fixture.window->show();
  auto* nest_card = fixture.card("nest:1");
  QToolButton* vector_mode = nullptr;
  for (QToolButton* button : nest_card->findChildren<QToolButton*>(QStringLiteral("nestModeButton"))) {
    if (button->toolTip() == QStringLiteral("Vector nesting mode")) vector_mode = button;
  }
  ASSERT_NE(vector_mode, nullptr);
  QTest::mouseClick(vector_mode, Qt::LeftButton);
  QTest::mouseClick(fixture.card("file:2")->findChild<QToolButton*>(QStringLiteral("prepDeleteButton")), Qt::LeftButton);
  ASSERT_EQ(fixture.actions.size(), 2u);
  EXPECT_EQ(fixture.actions[0], std::make_pair(std::string("nest:1"), std::string("set_nest_mode:vector")));
  EXPECT_EQ(fixture.actions[1], std::make_pair(std::string("file:2"), std::string("delete")));

  // Plus queues a copies edit that leaves as "qty_set:"; a later action flushes it first.
  QWidget* card = fixture.card("file:3");
  QToolButton* plus = nullptr;
  for (QToolButton* button : card->findChildren<QToolButton*>()) {
    if (button->toolTip().startsWith(QStringLiteral("Increase copies"))) plus = button;
  }
  ASSERT_NE(plus, nullptr);
  fixture.actions.clear();
  QTest::mouseClick(plus, Qt::LeftButton);
  fixture.list().emit_preparation_action("file:3", "toggle_single_copy_edit");
  ASSERT_EQ(fixture.actions.size(), 2u);
  EXPECT_EQ(fixture.actions[0], std::make_pair(std::string("file:3"), std::string("qty_set:3")));
  EXPECT_EQ(fixture.actions[1].second, "toggle_single_copy_edit");
  EXPECT_TRUE(PreparationListWidget::is_preparation_quantity_action("qty_set:4"));
  EXPECT_FALSE(PreparationListWidget::is_preparation_quantity_action("qty_set4"));

  card = fixture.card("file:3");  // rebuilt when its copies changed
  EXPECT_EQ(card->accessibleDescription(),
            QStringLiteral("zuvra-prep-state|id=file:3|kind=file|title=file:3 title|path=/art/file:3.png|quantity=2|"
                           "selected=false|unplaced=0"));
  QTest::qWait(20);  // the cards take the viewport's width
  EXPECT_EQ(card->width(), fixture.list().viewport()->width());
  dtf::testing::grab_to_test_output(*fixture.list().parentWidget(), "preparation_panel");
}

TEST(PreparationSelection, MirroredOnCardsReportedAndEndsTheOutputSelection) {
  PrepWindow fixture(nest_and_files());
  MainWindowSnapshot with_outputs = fixture.runtime->snapshot;
  with_outputs.rip_output_rows = {test::output_row("ripout:a", true)};
  fixture.runtime->snapshot = with_outputs;
  fixture.window->apply_snapshot(with_outputs, false);
  RipOutputListWidget& outputs = *fixture.window->rip_output_list();
  outputs.item(0)->setSelected(true);
  ASSERT_FALSE(outputs.selectedItems().isEmpty());
  fixture.selections.clear();

  PreparationListWidget& list = fixture.list();
  list.clearSelection();
  list.preparation_item_by_id("file:2")->setSelected(true);
  EXPECT_TRUE(outputs.selectedItems().isEmpty());
  ASSERT_FALSE(fixture.selections.empty());
  EXPECT_EQ(fixture.selections.back(), (Ids{"file:2"}));
  QWidget* card = fixture.card("file:2");
  EXPECT_TRUE(card->property("selected").toBool());
  EXPECT_TRUE(card->accessibleDescription().endsWith(QStringLiteral("|selected=true")));
  EXPECT_FALSE(card->accessibleDescription().contains(QStringLiteral("unplaced")));

  // Clicks on cards: Control adds and keeps, Shift without a current row selects one.
  fixture.selections.clear();
  list.select_preparation_row_for_card("file:3", Qt::ControlModifier);
  list.select_preparation_row_for_card("file:3", Qt::ControlModifier);
  EXPECT_EQ(list.selectedItems().size(), 2);
  EXPECT_TRUE(fixture.selections.empty());  // the caller reports card clicks
  list.setCurrentRow(-1);
  list.select_preparation_row_for_card("nest:1", Qt::ShiftModifier);
  EXPECT_EQ(list.selectedItems().size(), 1);
}

TEST(PreparationCards, ScreenReadersPressTheSizeLineToEditTheSize) {
  PrepWindow fixture({prep_row("file:2", "file")});
  auto* size_line = fixture.card("file:2")->findChild<PreparationSizeActionLabel*>(QStringLiteral("prepMeta"));
  ASSERT_NE(size_line, nullptr);
  EXPECT_EQ(size_line->accessibleName(), QStringLiteral("Edit Size... file:2 title"));
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(size_line);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Button);
  ASSERT_NE(face->actionInterface(), nullptr);
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(fixture.actions.size(), 1u);
  EXPECT_EQ(fixture.actions[0], std::make_pair(std::string("file:2"), std::string("edit_size")));
}

TEST(PreparationPanel, CancelImportSaysSoAtOnce) {
  MainWindowSnapshot importing;
  PrepWindow fixture({});
  importing.import_visible = true;
  importing.import_total = 10;
  fixture.runtime->snapshot = importing;
  fixture.window->apply_snapshot(importing, false);
  auto* button = fixture.window->findChild<QPushButton*>(QStringLiteral("cancelImportButton"));
  ASSERT_NE(button, nullptr);
  fixture.runtime->snapshot.import_cancelling = true;
  button->click();
  EXPECT_TRUE(fixture.cancelled);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(fixture.window->findChild<QProgressBar*>(QStringLiteral("importProgressBar"))->accessibleName(),
            QStringLiteral("Cancelling import. Added items will stay in the list."));
}

TEST(PreparationCards, DpiToneColours) {
  EXPECT_EQ(dpi_tone_color("dpi:300"), QColor(0x22, 0xc5, 0x5e));
  EXPECT_EQ(dpi_tone_color("dpi:225"), QColor(0x8c, 0xb2, 0x35));  // halfway amber to green
  EXPECT_EQ(dpi_tone_color("dpi:72"), QColor(0xef, 0x44, 0x44));
  EXPECT_EQ(dpi_tone_color("dpi:10"), QColor(0xef, 0x44, 0x44));
  EXPECT_EQ(dpi_tone_color("dpi:abc"), QColor(0x5f, 0x82, 0xa8));
  EXPECT_EQ(dpi_tone_color("dpi:-5"), QColor(0x5f, 0x82, 0xa8));
  EXPECT_EQ(dpi_tone_color("yellow"), QColor(0xf5, 0x9e, 0x0b));
}

}  // namespace
}  // namespace dtf::qtui

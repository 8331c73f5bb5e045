// The preview panel's overlay buttons follow the snapshot and send their
// actions for the rows the snapshot names; canvas results reach the hooks.
#include <gtest/gtest.h>

#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preview_panel.h"
#include "ui/queue/direct_print_panel.h"

namespace dtf::qtui {
namespace {

PreviewSheet titled_sheet(const std::string& id, const std::string& title) {
  PreviewSheet sheet;
  sheet.id = id;
  sheet.title = title;
  sheet.width_in = 22;
  sheet.height_in = 20;
  return sheet;
}

MainWindowSnapshot effects_snapshot() {
  MainWindowSnapshot snapshot;
  snapshot.preview_sheets = {titled_sheet("file:1", "logo.png")};
  snapshot.ai_upscale_row_id = "file:1";
  snapshot.ai_upscale_available = true;
  snapshot.background_removal_row_id = "file:1";
  snapshot.background_removal_present = true;
  snapshot.knockout_row_id = "file:1";
  snapshot.knockout_present = true;
  snapshot.halftone_row_id = "file:1";
  snapshot.halftone_present = true;
  snapshot.halftone_active = true;
  return snapshot;
}

class PreviewPanelTest : public ::testing::Test {
 protected:
  void build(const MainWindowSnapshot& snapshot) {
    MainWindowCallbacks callbacks;
    callbacks.preparation_row_action = [this](std::string row, std::string action, std::uint64_t) {
      actions.emplace_back(std::move(row), std::move(action));
    };
    callbacks.set_direct_print_region = [this](std::vector<std::string> ids, double top, double bottom, std::uint64_t) {
      regions.push_back({std::move(ids), top, bottom});
    };
    window = std::make_unique<QtMainWindowPreview>(snapshot, std::move(callbacks));
    window->resize(1400, 900);
    panel()->apply_snapshot(snapshot);
  }
  PreviewPanel* panel() const { return window->preview_panel(); }
  QToolButton* tool(const char* role) const { return panel()->button(role); }

  struct Region {
    std::vector<std::string> ids;
    double top;
    double bottom;
  };
  test::TempSettings settings;
  std::vector<std::pair<std::string, std::string>> actions;
  std::vector<Region> regions;
  std::unique_ptr<QtMainWindowPreview> window;
};

TEST_F(PreviewPanelTest, ButtonsFollowSheetsAndCards) {
  MainWindowSnapshot snapshot = effects_snapshot();
  snapshot.halftone_row_id.clear();  // present but without a row: hidden
  build(snapshot);
  window->show();
  EXPECT_TRUE(tool("fit")->isVisibleTo(window.get()));
  EXPECT_TRUE(tool("ai")->isVisibleTo(window.get()));
  EXPECT_TRUE(tool("knockout_menu")->isVisibleTo(window.get()));
  EXPECT_FALSE(tool("halftone")->isVisibleTo(window.get()));
  EXPECT_FALSE(tool("halftone_menu")->isVisibleTo(window.get()));
  EXPECT_FALSE(tool("crop")->isVisibleTo(window.get()));
  // Each effect's arrow follows its own button; knockout comes before halftone.
  QLayout* row = tool("fit")->parentWidget()->layout();
  const auto position = [row, this](const char* role) { return row->indexOf(tool(role)); };
  EXPECT_EQ(position("background_menu"), position("background") + 1);
  EXPECT_EQ(position("knockout"), position("background_menu") + 1);
  EXPECT_EQ(position("knockout_menu"), position("knockout") + 1);
  EXPECT_EQ(position("halftone"), position("knockout_menu") + 1);
  dtf::testing::grab_to_test_output(*panel(), "preview_panel_effect_buttons");

  panel()->apply_snapshot(MainWindowSnapshot{});
  for (const char* role : {"fit", "checker", "solid", "colour"}) {
    EXPECT_FALSE(tool(role)->isVisibleTo(window.get())) << role;
    EXPECT_FALSE(tool(role)->isEnabled()) << role;
  }
}

TEST_F(PreviewPanelTest, RunningUpscaleOffersCancel) {
  MainWindowSnapshot snapshot = effects_snapshot();
  snapshot.ai_upscale_running = true;
  build(snapshot);
  EXPECT_EQ(tool("ai")->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(tool("ai")->isChecked());
  EXPECT_EQ(tool("ai")->accessibleName(), QStringLiteral("Cancel AI upscaling"));

  MainWindowSnapshot busy = effects_snapshot();
  busy.knockout_loading = true;
  panel()->apply_snapshot(busy);
  EXPECT_FALSE(tool("knockout")->isEnabled());
  EXPECT_TRUE(tool("knockout")->isChecked());
  EXPECT_TRUE(tool("knockout_menu")->isEnabled());
}

TEST_F(PreviewPanelTest, ClicksSendActionsForTheSnapshotRows) {
  build(effects_snapshot());
  window->show();
  QTest::mouseClick(tool("ai"), Qt::LeftButton);
  QTest::mouseClick(tool("background"), Qt::LeftButton);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0], (std::pair<std::string, std::string>{"file:1", "toggle_ai_upscale_preview"}));
  EXPECT_EQ(actions[1], (std::pair<std::string, std::string>{"file:1", "set_background_enabled:1"}));
  EXPECT_TRUE(panel()->background_enabled());

  // Switching removal off drops the hint tool.
  panel()->set_preview_background_hint_mode(QStringLiteral("keep"));
  EXPECT_TRUE(window->preview_canvas()->background_hint_mode_enabled());
  QTest::mouseClick(tool("background"), Qt::LeftButton);
  EXPECT_EQ(actions.back().second, "set_background_enabled:0");
  EXPECT_EQ(panel()->background_hint_mode(), QStringLiteral("off"));
  EXPECT_FALSE(window->preview_canvas()->background_hint_mode_enabled());
}

TEST_F(PreviewPanelTest, KnockoutColourPickSendsHexAndReports) {
  build(effects_snapshot());
  panel()->begin_preview_color_pick(PreviewPanel::ColorPickTarget::Knockout);
  EXPECT_TRUE(window->preview_canvas()->color_pick_active());
  window->preview_canvas()->on_color_picked(0x00FF80);
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back().second, "set_knockout_color_rgb:00FF80");
  EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Knockout color picked #00FF80"));
  EXPECT_FALSE(window->preview_canvas()->color_pick_active());
}

TEST_F(PreviewPanelTest, BrushSizeIsClampedAndShown) {
  build(effects_snapshot());
  panel()->set_preview_background_hint_brush_px(600);
  EXPECT_EQ(panel()->background_hint_brush_px(), 512);
  EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Brush size: 512 px"));
}

TEST_F(PreviewPanelTest, PrintRegionGoesToTheSelectedDirectPrintRows) {
  build(effects_snapshot());
  window->preview_canvas()->on_print_region_changed(0.1, 0.9);
  EXPECT_TRUE(regions.empty());
  QueueRow row = test::output_row("direct:3", false, false, "direct_print_job");
  test::add_queue_item(*window->direct_print_panel()->list, row)->setSelected(true);
  window->preview_canvas()->on_print_region_changed(0.1, 0.9);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].ids, std::vector<std::string>{"direct:3"});
  EXPECT_DOUBLE_EQ(regions[0].top, 0.1);
  EXPECT_DOUBLE_EQ(regions[0].bottom, 0.9);
}

TEST_F(PreviewPanelTest, HintGesturesBecomeHintActions) {
  MainWindowSnapshot snapshot = effects_snapshot();
  snapshot.background_removal_active = true;
  build(snapshot);
  panel()->set_preview_background_hint_mode(QStringLiteral("keep_fill"));
  window->preview_canvas()->on_background_hint_point(0.25, 1.5, true);
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back().second, "add_background_hint:keep_fill:24:0.250000:1.000000:1");

  panel()->set_preview_background_hint_mode(QStringLiteral("remove"));
  window->preview_canvas()->on_background_hint_stroke(QStringLiteral("remove"), 600, {{0.1, 0.2}, {0.3, 0.4}}, true);
  EXPECT_EQ(actions.back().second, "add_background_hint_batch:remove:512:0.100000,0.200000;0.300000,0.400000:1");

  // Another row for background removal turns the tool off.
  MainWindowSnapshot other = snapshot;
  other.background_removal_row_id = "file:9";
  panel()->apply_snapshot(other);
  EXPECT_EQ(panel()->background_hint_mode(), QStringLiteral("off"));
}

TEST_F(PreviewPanelTest, HintMenuChoosesToolsAndClearsTheOpeningRow) {
  MainWindowSnapshot snapshot = effects_snapshot();
  snapshot.background_removal_active = true;
  build(snapshot);
  window->show();
  const auto run_menu = [this](const QString& caption) {
    QTimer::singleShot(0, [this, caption] {
      QMenu* menu = panel()->open_hint_menu();
      ASSERT_NE(menu, nullptr);
      dtf::testing::grab_to_test_output(*menu, "preview_hint_menu");
      for (QAction* action : menu->actions()) {
        if (action->text() == caption) {
          action->trigger();
          break;
        }
      }
      menu->close();
    });
    panel()->show_preview_background_hint_context_menu(QPoint(50, 50));
  };
  run_menu(QStringLiteral("Keep brush"));
  EXPECT_EQ(panel()->background_hint_mode(), QStringLiteral("keep"));
  EXPECT_TRUE(window->preview_canvas()->background_hint_mode_enabled());
  run_menu(QStringLiteral("Clear mask"));
  EXPECT_EQ(actions.back(), (std::pair<std::string, std::string>{"file:1", "clear_background_hints"}));
}

TEST_F(PreviewPanelTest, DetailsNameTheFirstThreeSheets) {
  build(MainWindowSnapshot{});
  const std::vector<PreviewSheet> four = {titled_sheet("a", "A"), titled_sheet("b", "B"), titled_sheet("c", "C"),
                                          titled_sheet("d", "D")};
  EXPECT_EQ(panel()->preview_details_text("Nest", four, " 4 sheets "),
            QStringLiteral("A   |   B   |   C   |   +1 more\n4 sheets"));
  EXPECT_EQ(panel()->preview_details_text("Nest", {titled_sheet("a", "")}, ""), QStringLiteral("Nest"));
  EXPECT_EQ(rgb_hex_text(0x00ff80), QStringLiteral("#00FF80"));
}

TEST_F(PreviewPanelTest, EmptySnapshotTextsKeepTheirDefaults) {
  MainWindowSnapshot snapshot;
  snapshot.halftone_pattern.clear();
  snapshot.ai_pack_status_text.clear();
  build(snapshot);
  EXPECT_EQ(panel()->processing_settings().halftone_pattern, QStringLiteral("grid"));
  EXPECT_EQ(panel()->processing_settings().ai_pack_status, QStringLiteral("AI pack missing - not installed"));
}

}  // namespace
}  // namespace dtf::qtui

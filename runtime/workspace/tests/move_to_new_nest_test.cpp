#include "runtime/workspace/move_to_new_nest.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nesting/output_naming/gang_sheet_titles.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::ids_of;
using test::make_row;


class MoveFilesToNewNest : public ::testing::Test {
 protected:
  MoveFilesToNewNest() {
    s().workspace.rows = {make_row("nest:1", "nest"), make_row("nestfile:1:file:9", "nest_file", "nest:1"),
                          make_row("file:2", "file"), make_row("file:3", "file"), make_row("file:4", "file")};
    s().workspace.next_id = 10;
  }
  ProductQtRuntimeService& s() { return harness.s(); }

  test::WorkspaceHarness harness;
  testing::ScriptedPlatformServices platform;
};

// Rows come in the order asked, behind the new nest, which stands after the
// existing nests and before the first loose file; the nest alone is selected.
TEST_F(MoveFilesToNewNest, MovesInTheRequestedOrderAndSelectsTheNest) {
  s().state.selection.ready_output_id = "ripout:1";
  const std::vector<std::string> moved =
      move_file_rows_to_new_nest(s(), {"file:4", "file:2", "file:4"}, "Logos", true, false);
  EXPECT_EQ(moved, (std::vector<std::string>{"nestfile:10:file:4", "nestfile:10:file:2"}));
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:1", "nestfile:1:file:9", "nest:10", "nestfile:10:file:4",
                                                   "nestfile:10:file:2", "file:3"}));
  const dtf::qtui::PreparationRow& nest = s().workspace.rows[2];
  EXPECT_EQ(nest.title, "Logos");
  EXPECT_EQ(nest.nest_mode, "box");
  EXPECT_EQ(nest.subtitle, "box");
  EXPECT_TRUE(nest.expanded);
  const dtf::qtui::PreparationRow& file = s().workspace.rows[3];
  EXPECT_EQ(file.kind, "nest_file");
  EXPECT_EQ(file.parent_id, "nest:10");
  EXPECT_FALSE(file.can_edit_single_copy || file.edit_single_copy_active);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"nest:10"});
  EXPECT_EQ(s().state.selection.nest_id, "nest:10");
  EXPECT_TRUE(s().state.selection.ready_output_id.empty());
  // File and nest ids draw from one counter.
  EXPECT_EQ(s().workspace.next_id, 11u);
}

TEST_F(MoveFilesToNewNest, NestsAndNestFilesDoNotMove) {
  const std::vector<std::string> before = ids_of(s());
  EXPECT_TRUE(move_file_rows_to_new_nest(s(), {"nest:1", "nestfile:1:file:9"}, "", true, false).empty());
  EXPECT_TRUE(move_file_rows_to_new_nest(s(), {}, "x", true, false).empty());
  EXPECT_EQ(ids_of(s()), before);
  EXPECT_EQ(s().workspace.next_id, 10u);  // no id, no title consumed
}

// Without a title the next gang-sheet number of the day is reserved, above
// every nest title of today; a ready output's child does not count.
TEST_F(MoveFilesToNewNest, ReservesTheNextGangSheetTitleAboveTodaysNests) {
  const GangSheetDate today = local_gang_sheet_date(std::chrono::system_clock::now());
  s().workspace.rows[0].title = "GangSheet " + today.title_date + " - 4";
  RuntimeRipOutputRecord child;
  child.record_kind = "rip_output_child";
  child.preview_title = "GangSheet " + today.title_date + " - 9";
  s().outputs.coordinator.records["ripout:5"] = child;

  move_file_rows_to_new_nest(s(), {"file:2"}, "", false, false);
  const dtf::qtui::PreparationRow* nest = nullptr;
  for (const auto& row : s().workspace.rows) {
    if (row.id == "nest:10") nest = &row;
  }
  ASSERT_NE(nest, nullptr);
  EXPECT_EQ(nest->title, "GangSheet " + today.title_date + " - 5");
  EXPECT_TRUE(std::filesystem::exists(harness.homes.config_home() / RipSettings::app_config_dir_name() /
                                      "gangsheet_sequence" / today.local_date / "5.reservation"));
}

TEST_F(MoveFilesToNewNest, WithoutAConfigurationFolderNothingMovesAndTheOperatorIsTold) {
  testing::TempDir elsewhere;
  const std::filesystem::path blocker = elsewhere.path() / "not-a-folder";
  testing::write_file(blocker, "");
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", blocker.string().c_str());
  const std::vector<std::string> before = ids_of(s());

  EXPECT_TRUE(move_file_rows_to_new_nest(s(), {"file:2"}, "", true, false).empty());
  EXPECT_EQ(ids_of(s()), before);
  EXPECT_EQ(s().workspace.next_id, 10u);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].title, "Cannot create GangSheet");
  EXPECT_EQ(platform.messages[0].text.rfind(
                "ZUVRA could not reserve a unique GangSheet number for today.\n\nZUVRA user configuration directory "
                "is unavailable",
                0),
            0u);
  EXPECT_NE(platform.messages[0].text.find("\n\nNo files were moved."), std::string::npos);
  EXPECT_NE(s().state.recent_log_text().find("GangSheet creation failed: ZUVRA user configuration directory"),
            std::string::npos);
}

}  // namespace
}  // namespace dtf::gui::runtime

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/file_pickers.h"
#include "runtime/service/command_handlers.h"
#include "runtime/workspace/output_actions.h"
#include "runtime/workspace/rip_output_selection.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using dtf::qtui::CommandResult;
using dtf::qtui::FilePickerHooks;
using dtf::qtui::PickerParent;
using dtf::qtui::clear_file_picker_hooks;
using dtf::qtui::set_file_picker_hooks;

// Outputs: "out:1" and "out:2" are the two sheets of group "group:1" (both
// files named sheet.prt, in different folders); "out:3" is a single output;
// "out:4" has lost its file.
class RipOutputActions : public ::testing::Test {
 protected:
  RipOutputActions() {
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    sheet_a = (dir.path() / "a" / "sheet.prt").string();
    sheet_b = (dir.path() / "b" / "sheet.prt").string();
    single = (dir.path() / "a" / "Logo.PRN").string();
    testing::write_file(sheet_a, "AAAA");
    testing::write_file(sheet_b, "BBBB");
    testing::write_file(single, "CCCC");
    add("group:1", "", kRipOutputGroupKind, {sheet_a, sheet_b});
    add("out:1", "group:1", "rip_output_child", {sheet_a});
    add("out:2", "group:1", "rip_output_child", {sheet_b});
    add("out:3", "", "", {single});
    add("out:4", "", "", {(dir.path() / "gone.prt").string()});
    s().config.settings.working_folder_path.clear();
    install_runtime_dispatch(s());
  }
  ~RipOutputActions() override { clear_file_picker_hooks(); }

  void add(const std::string& id, const std::string& parent, const std::string& kind,
           std::vector<std::string> paths) {
    ProductGuiQueueRowState row;
    row.id = id;
    row.kind = kind;
    row.parent_id = parent;
    RuntimeRipOutputRecord record;
    record.output_paths = std::move(paths);
    record.record_kind = kind;
    record.record_parent_id = parent;
    s().outputs.coordinator.rows.push_back(row);
    s().outputs.coordinator.records[id] = record;
  }
  CommandResult action(std::vector<std::string> ids, const std::string& name) {
    return s().dispatch.side_effects->dispatch_output_action({std::move(ids), name}, {3, "qt"});
  }
  ProductQtRuntimeService& s() { return harness.s(); }

  test::WorkspaceHarness harness;
  testing::TempDir dir;
  std::string sheet_a, sheet_b, single;
};

TEST_F(RipOutputActions, SelectingOutputsReplacesEveryOtherSelection) {
  s().state.selection.preparation_ids = {"file:1"};
  s().direct_print.selected_id = "dp:1";
  CommandResult result = s().dispatch.side_effects->dispatch_output_selection({{"out:3", "out:1"}}, {});
  EXPECT_EQ(result.code, "product_gui_runtime.output_selection");
  EXPECT_TRUE(s().state.selection.preparation_ids.empty());
  EXPECT_TRUE(s().direct_print.selected_id.empty());
  EXPECT_EQ(s().state.selection.ready_output_id, "out:3");
  EXPECT_EQ(s().state.selection.ready_output_ids, (std::set<std::string>{"out:1", "out:3"}));
  EXPECT_TRUE(s().outputs.coordinator.rows[3].selected);
  EXPECT_FALSE(s().outputs.coordinator.rows[0].selected);

  s().state.selection.preparation_ids = {"file:1"};
  select_rip_output_with_result(s(), {}, {});
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"file:1"}) << "an empty selection keeps it";
  EXPECT_TRUE(s().state.selection.ready_output_ids.empty());
}

TEST_F(RipOutputActions, FilesOfASelectionCountOnce) {
  EXPECT_EQ(runtime_rip_output_paths_for_ids(s(), {"out:2", "group:1", "out:1", "nothing"}),
            (std::vector<std::string>{sheet_a, sheet_b}));
  EXPECT_EQ(runtime_rip_output_paths_for_ids(s(), {"out:2", "out:3", "out:2"}),
            (std::vector<std::string>{sheet_b, single}));
}

TEST_F(RipOutputActions, DefaultSaveNamesAndExtensions) {
  EXPECT_EQ(runtime_rip_output_default_save_path(s(), "out:3"), single) << "beside the source";
  s().config.settings.custom_output_folder_enabled = true;
  s().config.settings.custom_output_folder_path = "/custom";
  EXPECT_EQ(runtime_rip_output_default_save_path(s(), "out:3"), "/custom/Logo.PRN");
  s().config.settings.working_folder_path = "/work";
  EXPECT_EQ(fs::path(runtime_rip_output_default_save_path(s(), "out:3")).filename(), "Logo.PRN");
  EXPECT_NE(runtime_rip_output_default_save_path(s(), "out:3").find("/work/"), std::string::npos);
  s().config.settings = {};
  s().config.settings.working_folder_path.clear();
  const fs::path unknown = runtime_rip_output_default_save_path(s(), "nothing");
  EXPECT_EQ(unknown.parent_path(), fs::current_path());
  EXPECT_EQ(unknown.stem(), "rip_output");

  EXPECT_EQ(runtime_save_dialog_default_extension(single), L"PRN");
  EXPECT_EQ(runtime_save_dialog_default_extension("/x/noext"), L"prt");
}

TEST_F(RipOutputActions, CopyingOneOutput) {
  std::string error;
  const std::string target = (dir.path() / "saved" / "copy.prt").string();
  EXPECT_TRUE(copy_runtime_rip_output_to_path(s(), "out:3", target, error)) << error;
  EXPECT_EQ(testing::read_file(target), "CCCC");
  EXPECT_TRUE(copy_runtime_rip_output_to_path(s(), "out:3", single, error)) << "onto itself";
  EXPECT_EQ(testing::read_file(single), "CCCC");
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"", "No RIP output selected."},
      {"nothing", "Selected RIP output is no longer available."},
      {"group:1", "Select one RIP output file to save."},
      {"out:4", "Source output is missing: " + (dir.path() / "gone.prt").string()}};
  for (const auto& [id, message] : refusals) {
    EXPECT_FALSE(copy_runtime_rip_output_to_path(s(), id, target, error));
    EXPECT_EQ(error, message);
  }
  EXPECT_FALSE(copy_runtime_rip_output_to_path(s(), "out:3", "", error));
  EXPECT_EQ(error, "No output file selected.");
  EXPECT_EQ(testing::read_file(target), "CCCC") << "a failed save leaves the earlier file";
}

// Both sheets are called sheet.prt: the second is kept beside the first
// instead of overwriting it.
TEST_F(RipOutputActions, SavingIntoAFolderKeepsOutputsWithTheSameName) {
  std::string error;
  const fs::path folder = dir.path() / "out";
  ASSERT_TRUE(copy_runtime_rip_outputs_to_folder(s(), {"group:1", "out:3"}, folder.string(), error)) << error;
  EXPECT_EQ(testing::read_file(folder / "sheet.prt"), "AAAA");
  EXPECT_EQ(testing::read_file(folder / "sheet (2).prt"), "BBBB");
  EXPECT_EQ(testing::read_file(folder / "Logo.PRN"), "CCCC");
  EXPECT_FALSE(copy_runtime_rip_outputs_to_folder(s(), {"out:3"}, "", error));
  EXPECT_EQ(error, "No output folder selected.");
  EXPECT_FALSE(copy_runtime_rip_outputs_to_folder(s(), {"out:4"}, folder.string(), error));
  EXPECT_EQ(error.rfind("Cannot copy RIP output: ", 0), 0u);
}

TEST_F(RipOutputActions, SaveAskedThroughThePickers) {
  FilePickerHooks pickers;
  std::wstring asked_extension, asked_name;
  std::string chosen = (dir.path() / "picked.prn").string();
  pickers.pick_save_path = [&](PickerParent, const wchar_t*, const wchar_t*, const wchar_t* extension,
                               const wchar_t* name, std::string& path) {
    asked_extension = extension;
    asked_name = name;
    path = chosen;
    return !chosen.empty();
  };
  bool folder_asked = false;
  pickers.pick_existing_folder = [&](PickerParent, const wchar_t*, const std::string&, std::string& folder) {
    folder_asked = true;
    folder = (dir.path() / "many").string();
    return true;
  };
  set_file_picker_hooks(pickers);
  CommandResult result = action({"out:3"}, "save_to_folder");
  EXPECT_EQ(result.code, "product_gui_runtime.output_save");
  EXPECT_EQ(asked_extension, L"PRN");
  EXPECT_EQ(testing::read_file(chosen), "CCCC");
  result = action({"group:1"}, "save_to_folder");
  EXPECT_TRUE(folder_asked) << "a group of two files goes to a folder";
  EXPECT_TRUE(fs::exists(dir.path() / "many" / "sheet (2).prt"));
  chosen.clear();
  EXPECT_EQ(action({"out:3"}, "save_to_folder").status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(action({"nothing"}, "save_to_folder").code, "product_gui_runtime.output_save_requires_selection");
}

TEST_F(RipOutputActions, GroupsExpandAndCollapse) {
  EXPECT_EQ(action({"group:1"}, "toggle_group").code, "product_gui_runtime.output_group_toggle");
  EXPECT_TRUE(s().outputs.coordinator.rows[0].expanded);
  ProductGuiSideEffectPlan plan;
  plan.operation = ProductGuiSideEffectOperation::toggle_output_group;
  plan.row_id = "group:1";
  EXPECT_EQ(apply_output_side_effect(s(), plan, {}).status, dtf::qtui::kCommandOk);
  EXPECT_FALSE(s().outputs.coordinator.rows[0].expanded);
  EXPECT_EQ(action({"out:3"}, "toggle_group").code, "product_gui_runtime.output_group_missing");
}

TEST_F(RipOutputActions, EnqueueWhenReadyNeedsDirectPrintAndLiveJobs) {
  using Kind = dtf::qtui::QueueRowStateKind;
  for (const auto& [id, kind, live] : std::vector<std::tuple<std::string, Kind, bool>>{
           {"queue:1", Kind::queued, true}, {"queue:2", Kind::running, true}, {"queue:3", Kind::completed, false}}) {
    ProductGuiQueueRowState row;
    row.id = id;
    row.state_kind = kind;
    row.cancelable = live;
    s().state.queue_rows.push_back(row);
  }
  s().config.settings.output_target = "tcp";
  EXPECT_EQ(action({"queue:1"}, "enqueue_when_ready").code,
            "product_gui_runtime.output_enqueue_when_ready_wrong_mode");
  s().config.settings.output_target = "hoson_direct";
  EXPECT_EQ(action({"queue:1", "queue:3"}, "enqueue_when_ready").code,
            "product_gui_runtime.output_enqueue_when_ready_unavailable");
  EXPECT_FALSE(s().state.queue_rows[0].enqueue_when_ready) << "neither is marked";
  EXPECT_EQ(action({}, "enqueue_when_ready").code, "product_gui_runtime.output_enqueue_when_ready_empty");
  EXPECT_EQ(action({"queue:1", "queue:2"}, "enqueue_when_ready").code, "product_gui_runtime.output_enqueue_when_ready");
  EXPECT_TRUE(s().state.queue_rows[0].enqueue_when_ready && s().state.queue_rows[1].enqueue_when_ready);
  const std::string log = s().state.recent_log_text();
  action({"queue:1"}, "enqueue_when_ready");
  EXPECT_EQ(s().state.recent_log_text(), log) << "already marked: no new log line";
}

}  // namespace
}  // namespace dtf::gui::runtime

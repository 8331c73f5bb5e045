#include "runtime/workspace/preparation_context_menu_actions.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/dialog_hooks.h"
#include "runtime/workspace/job_settings_override.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::ids_of;
using test::make_row;
using MenuKind = PreparationContextMenuRequest::Kind;

class PreparationContextMenu : public ::testing::Test {
 protected:
  PreparationContextMenu() {
    dtf::qtui::PreparationRow poster = make_row("nest:3", "nest");
    poster.title = "Poster";
    s().workspace.rows = {poster, make_row("nest:4", "nest"), make_row("nestfile:4:file:1", "nest_file", "nest:4"),
                          make_row("file:7", "file"), make_row("file:8", "file"), make_row("file:9", "file")};
  }
  ~PreparationContextMenu() override { clear_dialog_hooks(); }
  // The menu answers `value` (and `picked` for the add-to-nest entries).
  void answer(std::int32_t value, std::optional<std::size_t> picked = std::nullopt) {
    DialogHooks hooks = dialog_hooks();
    hooks.show_preparation_context_menu = [this, value, picked](const PreparationContextMenuRequest& request) {
      shown.push_back(request);
      return PreparationContextMenuChoice{value, picked};
    };
    set_dialog_hooks(hooks);
  }
  ProductQtRuntimeService& s() { return harness.s(); }

  test::WorkspaceHarness harness;
  std::vector<PreparationContextMenuRequest> shown;
};

TEST_F(PreparationContextMenu, RemovingFilesTakesOnlyTheSelectedLooseFiles) {
  answer(999);
  show_preparation_context_menu(s(), "file:7", {"file:7", "file:8", "nest:4", "file:8"}, 10, 20, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, MenuKind::files);
  EXPECT_EQ(shown[0].global_x, 10);
  EXPECT_EQ(shown[0].nest_captions, (std::vector<std::string>{"Poster", "nest:4"}));
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:3", "nest:4", "nestfile:4:file:1", "file:9"}));
}

// A row outside the selection is acted on alone and becomes the selection.
TEST_F(PreparationContextMenu, ARowOutsideTheSelectionActsAlone) {
  answer(1000, 0);
  show_preparation_context_menu(s(), "file:9", {"file:7", "file:8"}, 0, 0, 1);
  EXPECT_NE(find_preparation_row_const(s(), "nestfile:3:file:9"), nullptr);
  EXPECT_NE(find_preparation_row_const(s(), "file:7"), nullptr);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"nest:3"});
}

TEST_F(PreparationContextMenu, NestAndNestFileMenus) {
  answer(14);  // Edit Sizes on a nest without files
  show_preparation_context_menu(s(), "nest:3", {}, 0, 0, 1);
  EXPECT_EQ(shown.back().kind, MenuKind::nest_header);
  EXPECT_EQ(s().state.status_text(), "Edit Sizes requires at least one file in the nest.");
  answer(1);
  show_preparation_context_menu(s(), "nestfile:4:file:1", {}, 0, 0, 1);
  EXPECT_EQ(shown.back().kind, MenuKind::nest_file);
  EXPECT_NE(find_preparation_row_const(s(), "file:1"), nullptr);
  EXPECT_EQ(find_preparation_row_const(s(), "nest:4"), nullptr) << "its last file left";
  answer(13);
  show_preparation_context_menu(s(), "nest:3", {}, 0, 0, 1);
  EXPECT_EQ(find_preparation_row_const(s(), "nest:3"), nullptr);
}

TEST_F(PreparationContextMenu, AGoneRowShowsNoMenu) {
  answer(999);
  show_preparation_context_menu(s(), "file:99", {}, 0, 0, 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(s().workspace.rows.size(), 6u);
}

TEST_F(PreparationContextMenu, LooseFileIdsOnceEach) {
  EXPECT_EQ(selected_loose_file_ids_from(s(), {"file:8", "nest:3", "file:8", "nestfile:4:file:1", "x"}),
            std::vector<std::string>{"file:8"});
  EXPECT_TRUE(selected_loose_file_ids_from(s(), {"nest:3", "nest:4"}).empty());
}

class JobSettingsOverrideDialog : public PreparationContextMenu {
 protected:
  // The dialog accepts with `override_settings`, after running `meanwhile`.
  void accept_with(std::optional<JobSettingsOverride> override_settings, std::function<void()> meanwhile = {}) {
    DialogHooks hooks = dialog_hooks();
    hooks.ShowJobSettingsDialog = [this, override_settings, meanwhile](DialogParent, const JobSettingsDialogRequest& request,
                                                                       JobSettingsDialogResult& result) {
      asked.push_back(request);
      if (meanwhile) meanwhile();
      result.has_override = override_settings.has_value();
      result.override_settings = override_settings;
      return true;
    };
    set_dialog_hooks(hooks);
  }
  std::vector<JobSettingsDialogRequest> asked;
};

TEST_F(JobSettingsOverrideDialog, StoresOrRemovesTheRowsOverride) {
  JobSettingsOverride mirrored;
  mirrored.nesting_gap_in = 0.5f;
  accept_with(mirrored);
  dtf::qtui::CommandResult result = show_job_settings_for_row(s(), "nest:4", {});
  EXPECT_EQ(result.message, "Job settings override applied.");
  EXPECT_EQ(asked.at(0).mode, 2);
  ASSERT_NE(s().workspace.overrides.job_override("nest:4"), nullptr);
  EXPECT_EQ(s().workspace.overrides.job_override("nest:4")->nesting_gap_in, 0.5f);

  accept_with(std::nullopt);
  result = show_job_settings_for_row(s(), "nest:4", {});
  EXPECT_EQ(result.message, "Job settings override removed.");
  EXPECT_TRUE(asked.at(1).override_settings.has_value()) << "the dialog starts from the stored override";
  EXPECT_EQ(s().workspace.overrides.job_override("nest:4"), nullptr);

  EXPECT_EQ(show_job_settings_for_row(s(), "nestfile:4:file:1", {}).code,
            "product_gui_runtime.job_settings_nested_file_unsupported");
  EXPECT_EQ(show_job_settings_for_row(s(), "file:99", {}).code, "product_gui_runtime.job_settings_target_missing");
}

// The row was sent to the RIP while the dialog was open: nothing is stored.
TEST_F(JobSettingsOverrideDialog, ARowTakenMeanwhileKeepsItsSettings) {
  JobSettingsOverride mirrored;
  mirrored.nesting_gap_in = 0.5f;
  accept_with(mirrored, [this] { s().rip.active_sources.row_ids().insert("file:7"); });
  EXPECT_EQ(show_job_settings_for_row(s(), "file:7", {}).code, "product_gui_runtime.job_settings_target_changed");
  EXPECT_EQ(s().workspace.overrides.job_override("file:7"), nullptr);
}

}  // namespace
}  // namespace dtf::gui::runtime

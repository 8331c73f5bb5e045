#include "runtime/workspace/quantity_size_actions.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/dialog_hooks.h"
#include "runtime/service/command_handlers.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using test::ids_of;
using test::make_row;

// Probed metadata: the row's print size is width/height in inches at 100 dpi.
void give_metadata(ProductQtRuntimeService& service, const std::string& id, std::uint32_t width,
                   std::uint32_t height) {
  RuntimeFilePreviewMeta& meta = service.workspace.file_previews.metadata_or_default(id);
  meta.path = "/art/" + id + ".png";
  meta.width = width;
  meta.height = height;
  meta.dpi_x = meta.dpi_y = 100.0f;
  meta.print_width_in = static_cast<float>(width) / 100.0f;
  meta.print_height_in = static_cast<float>(height) / 100.0f;
  meta.probed = meta.valid = true;
}

class QuantitySizeActions : public ::testing::Test {
 protected:
  QuantitySizeActions() {
    s().workspace.rows = {make_row("nest:1", "nest"), make_row("nestfile:1:file:5", "nest_file", "nest:1"),
                          make_row("file:2", "file"), make_row("file:3", "file"), make_row("file:4", "file")};
    for (const std::string id : {"nestfile:1:file:5", "file:2", "file:3"}) give_metadata(s(), id, 200, 100);
    install_runtime_dispatch(s());
  }
  ~QuantitySizeActions() override { clear_dialog_hooks(); }
  ProductQtRuntimeService& s() { return harness.s(); }
  CommandResult line(const std::string& id, const std::string& action) {
    return s().dispatch.side_effects->dispatch_quantity_size_line({id, {}, action}, {7, "qt"});
  }
  dtf::qtui::PreparationRow& row(const std::string& id) {
    for (auto& each : s().workspace.rows) {
      if (each.id == id) return each;
    }
    throw std::runtime_error("no row " + id);
  }
  // Answers the Edit Size dialog with `answer` and records what it was asked.
  void answer_edit_size(EditSizeDialogResult answer) {
    DialogHooks hooks = dialog_hooks();
    hooks.ShowEditSizeDialog = [this, answer](DialogParent, const EditSizeDialogRequest& request,
                                              EditSizeDialogResult& result) {
      asked.push_back(request);
      result = answer;
      return answer.accepted;
    };
    set_dialog_hooks(hooks);
  }

  test::WorkspaceHarness harness;
  std::vector<EditSizeDialogRequest> asked;
};

TEST_F(QuantitySizeActions, CopiesAreAtLeastOneAndANestFileSelectsItsNest) {
  CommandResult result = line("nestfile:1:file:5", "qty_set:4");
  EXPECT_EQ(result.code, "product_gui_runtime.quantity");
  EXPECT_EQ(result.message, "Quantity updated: nestfile:1:file:5 x4");
  EXPECT_EQ(row("nestfile:1:file:5").quantity, 4);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"nest:1"});
  line("file:2", "qty_set:0");
  EXPECT_EQ(row("file:2").quantity, 1);

  ProductGuiSideEffectPlan plan;
  plan.operation = ProductGuiSideEffectOperation::quantity;
  plan.row_id = "file:2";
  plan.scope_id = "nest:99";
  plan.quantity = -5;
  EXPECT_EQ(apply_quantity_size_side_effect(s(), plan, {}).status, dtf::qtui::kCommandOk);
  EXPECT_EQ(row("file:2").quantity, 1);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"file:2"}) << "a missing scope selects the row";
}

TEST_F(QuantitySizeActions, SingleCopyEditingMovesBetweenRowsAndEndsBelowTwoCopies) {
  EXPECT_EQ(line("file:2", "toggle_single_copy_edit").code, "product_gui_runtime.single_copy_unavailable");
  line("file:2", "qty_set:3");
  line("file:3", "qty_set:2");
  CommandResult result = line("file:2", "toggle_single_copy_edit");
  EXPECT_EQ(result.message, "Single-copy edit enabled: file:2");
  EXPECT_EQ(result.code, "product_gui_runtime.line_toggle");
  line("file:3", "toggle_single_copy_edit");
  EXPECT_EQ(s().state.selection.single_copy_edit_id, "file:3");
  EXPECT_FALSE(row("file:2").edit_single_copy_active);
  EXPECT_TRUE(row("file:3").edit_single_copy_active);
  EXPECT_EQ(line("file:3", "toggle_single_copy_edit").message, "Single-copy edit disabled: file:3");
  EXPECT_TRUE(s().state.selection.single_copy_edit_id.empty());

  line("file:3", "toggle_single_copy_edit");
  line("file:3", "qty_set:1");
  EXPECT_TRUE(s().state.selection.single_copy_edit_id.empty());
  EXPECT_FALSE(row("file:3").edit_single_copy_active);
}

TEST_F(QuantitySizeActions, EditSizeOfOneRowStoresTheSizeItWasAskedFor) {
  answer_edit_size({true, 4.0, 0.001, false, 0.0});
  s().state.selection.preparation_ids = {"file:3", "file:4"};  // file:2 is not part of it
  CommandResult result = line("file:2", "edit_size");
  EXPECT_EQ(result.code, "product_gui_runtime.size");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "file:2");
  EXPECT_DOUBLE_EQ(asked[0].width, 2.0);
  EXPECT_DOUBLE_EQ(asked[0].height, 1.0);
  EXPECT_FALSE(asked[0].group);
  EXPECT_EQ(*s().workspace.overrides.size_override("file:2"), std::make_pair(4.0, 0.01));
  EXPECT_EQ(result.message, "Size updated: file:2 (" + row("file:2").size_text + ")");

  answer_edit_size({false, 1.0, 1.0, false, 0.0});
  s().state.selection.preparation_ids = {"file:3"};
  result = line("file:3", "edit_size");
  EXPECT_EQ(result.status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(result.code, "product_gui_runtime.size_cancelled");
  EXPECT_EQ(s().workspace.overrides.size_override("file:3"), nullptr);
}

TEST_F(QuantitySizeActions, GroupEditSizeKeepsEachAspectRatio) {
  s().state.selection.preparation_ids = {"file:2", "file:3", "nestfile:1:file:5"};
  answer_edit_size({true, 0.0, 0.0, true, 10.0});
  CommandResult result = line("file:2", "edit_size");
  EXPECT_EQ(result.code, "product_gui_runtime.size_group");
  EXPECT_EQ(result.message, "Size updated for 3 selected files.");
  EXPECT_TRUE(asked.at(0).group);
  EXPECT_TRUE(asked.at(0).title.empty());
  for (const std::string id : {"file:2", "file:3", "nestfile:1:file:5"}) {
    ASSERT_NE(s().workspace.overrides.size_override(id), nullptr) << id;
    EXPECT_NEAR(s().workspace.overrides.size_override(id)->first, 10.0, 1e-4);
    EXPECT_NEAR(s().workspace.overrides.size_override(id)->second, 5.0, 1e-4);
  }
  answer_edit_size({true, 0.0, 0.0, true, 0.0});
  EXPECT_EQ(line("file:2", "edit_size").code, "product_gui_runtime.size_unchanged");
  answer_edit_size({true, 3.0, 3.0, false, 0.0});  // both sides at once breaks the aspect
  EXPECT_EQ(line("file:2", "edit_size").code, "product_gui_runtime.size_group_invalid");
  EXPECT_NEAR(s().workspace.overrides.size_override("file:2")->first, 10.0, 1e-4) << "all or nothing";
}

TEST_F(QuantitySizeActions, EditSizeWaitsForMetadataAndRefusesNests) {
  answer_edit_size({true, 1.0, 1.0, false, 0.0});
  s().state.selection.preparation_ids = {"file:2", "file:3", "file:4"};
  CommandResult result = line("file:2", "edit_size");
  EXPECT_EQ(result.code, "product_gui_runtime.size_target_metadata_pending");
  EXPECT_EQ(result.message,
            "Selected image dimensions are still loading (1 of 3). Edit Size was not changed; try again when loading "
            "finishes.");
  EXPECT_TRUE(asked.empty());
  s().state.selection.preparation_ids = {"file:2", "nest:1"};
  EXPECT_EQ(line("file:2", "edit_size").code, "product_gui_runtime.size_target_unsupported");
}

TEST_F(QuantitySizeActions, RemovalReportsWhatWasAskedFor) {
  CommandResult result = s().dispatch.side_effects->dispatch_queue_remove_preparation(
      {"", {"nest:1", "file:2"}, "delete"}, {7, "qt"});
  EXPECT_EQ(result.code, "product_gui_runtime.remove");
  EXPECT_EQ(result.message, "Removed 2 selected items.");
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"file:3", "file:4"}));
  result = s().dispatch.side_effects->dispatch_queue_remove_preparation({"file:3", {}, "delete"}, {7, "qt"});
  EXPECT_EQ(result.message, "Removed from list: file:3");

  ProductGuiSideEffectPlan plan;
  plan.operation = ProductGuiSideEffectOperation::remove_preparation;
  plan.row_id = "file:3";
  EXPECT_EQ(apply_quantity_size_side_effect(s(), plan, {}).code, "product_gui_runtime.remove_target_missing");
}

}  // namespace
}  // namespace dtf::gui::runtime

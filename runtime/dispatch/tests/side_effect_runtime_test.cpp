#include "runtime/dispatch/side_effect_runtime.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using Family = ProductGuiSideEffectFamily;
using Op = ProductGuiSideEffectOperation;

// A workspace of a few rows and adapters that record the plans they get.
struct RecordingWorkspace {
  std::map<std::string, ProductGuiPreparationRowState> rows = {
      {"file:1", {1, true, 2, false}},     {"file:big", {1, true, 999998, false}},
      {"file:max", {1, true, 999999, false}}, {"file:one", {1, true, 1, false}},
      {"nest:7", {3, true, 1, false}},     {"nestfile:7:1", {2, true, 3, false}},
      {"nestfile:x", {2, true, 1, false}}, {"nestfile::1", {2, true, 1, false}},
  };
  std::vector<ProductGuiSideEffectPlan> plans;

  ProductGuiSideEffectRuntimeAdapters adapters(bool with_query = true) {
    ProductGuiSideEffectRuntimeAdapters a;
    if (with_query) {
      a.query_row = [this](const std::string& id) {
        const auto it = rows.find(id);
        return it == rows.end() ? ProductGuiPreparationRowState{} : it->second;
      };
    }
    const auto record = [this](const ProductGuiSideEffectPlan& plan, const dtf::qtui::UiWindowContext&) {
      plans.push_back(plan);
      return dtf::qtui::CommandResult{0, product_gui_side_effect_family_name(plan.family), "", 0};
    };
    a.apply_quantity_size_line = record;
    a.apply_queue_remove = record;
    a.apply_preview_navigation = record;
    a.apply_settings = record;
    a.apply_preparation_setup = record;
    a.apply_color_config = record;
    a.select_queue_outputs = record;
    return a;
  }
};

class SideEffectRuntimeTest : public ::testing::Test {
 protected:
  RecordingWorkspace workspace;
  ProductGuiSideEffectRuntime runtime{workspace.adapters()};
  const dtf::qtui::UiWindowContext context = dtf::qtui::make_runtime_parent(9);

  // The plan the last accepted request produced.
  const ProductGuiSideEffectPlan& last() const { return workspace.plans.back(); }
};

struct QuantityCase {
  const char* name;
  std::string row;
  std::string action;
  std::uint32_t status;
  std::string code;  // for refusals
  std::optional<std::int32_t> quantity;
};

class QuantityActions : public SideEffectRuntimeTest, public ::testing::WithParamInterface<QuantityCase> {};

TEST_P(QuantityActions, GiveThePlanOrTheRefusal) {
  const QuantityCase& c = GetParam();
  const dtf::qtui::CommandResult result = runtime.dispatch_quantity_size_line({c.row, {}, c.action}, context);
  EXPECT_EQ(result.status, c.status);
  if (c.status != dtf::qtui::kCommandOk) {
    EXPECT_EQ(result.code, c.code);
    EXPECT_TRUE(workspace.plans.empty());
    return;
  }
  ASSERT_EQ(workspace.plans.size(), 1u);
  EXPECT_EQ(last().family, Family::quantity_size_line);
  if (c.quantity) {
    EXPECT_EQ(last().operation, Op::quantity);
    EXPECT_EQ(last().quantity, *c.quantity);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantityActions,
    ::testing::Values(
        QuantityCase{"MinusFromTwo", "file:1", "qty_minus", 0, "", 1},
        QuantityCase{"MinusFromOne", "file:one", "qty_minus", 0, "", 1},
        QuantityCase{"PlusBelowCap", "file:big", "qty_plus", 0, "", 999999},
        QuantityCase{"PlusAtCap", "file:max", "qty_plus", 0, "", 999999},
        QuantityCase{"SetZero", "file:1", "qty_set:0", 0, "", 1},
        QuantityCase{"SetNegative", "file:1", "qty_set:-5", 0, "", 1},
        QuantityCase{"SetAboveCap", "file:1", "qty_set:2000000", 0, "", 999999},
        QuantityCase{"SetHuge", "file:1", "qty_set:99999999999999999999999", 0, "", 999999},
        QuantityCase{"SetWithLeadingBlank", "file:1", "qty_set: 7", 0, "", 7},
        QuantityCase{"SetWithPlusSign", "file:1", "qty_set:+12", 0, "", 12},
        QuantityCase{"SetTrailingJunk", "file:1", "qty_set:7x", 1,
                     "product_gui_runtime.side_effect.quantity_action_unsupported", std::nullopt},
        QuantityCase{"SetNothing", "file:1", "qty_set:", 1,
                     "product_gui_runtime.side_effect.quantity_action_unsupported", std::nullopt},
        QuantityCase{"SetSignOnly", "file:1", "qty_set:-", 1,
                     "product_gui_runtime.side_effect.quantity_action_unsupported", std::nullopt},
        QuantityCase{"EditSize", "file:1", "edit_size", 0, "", std::nullopt},
        QuantityCase{"SingleCopyOnNestFile", "nestfile:7:1", "toggle_single_copy_edit", 3,
                     "product_gui_runtime.side_effect.single_copy_target_invalid", std::nullopt},
        QuantityCase{"EmptyRow", "", "qty_plus", 3, "product_gui_runtime.side_effect.quantity_request_empty",
                     std::nullopt},
        QuantityCase{"MissingRow", "file:gone", "qty_plus", 3,
                     "product_gui_runtime.side_effect.quantity_target_missing", std::nullopt},
        QuantityCase{"Unsupported", "file:1", "qty_double", 1,
                     "product_gui_runtime.side_effect.quantity_action_unsupported", std::nullopt}),
    [](const ::testing::TestParamInfo<QuantityCase>& info) { return std::string(info.param.name); });

TEST_F(SideEffectRuntimeTest, QuantityOfANestFileIsScopedToItsNest) {
  runtime.dispatch_quantity_size_line({"nestfile:7:1", {}, "qty_plus"}, context);
  EXPECT_EQ(last().scope_id, "nest:7");
  EXPECT_EQ(last().row_id, "nestfile:7:1");
  runtime.dispatch_quantity_size_line({"nestfile:x", {}, "qty_plus"}, context);
  EXPECT_EQ(last().scope_id, "nestfile:x");  // no nest key
  runtime.dispatch_quantity_size_line({"nestfile::1", {}, "qty_plus"}, context);
  EXPECT_EQ(last().scope_id, "nestfile::1");  // empty nest key
  runtime.dispatch_quantity_size_line({"nestfile:7:1", {}, "edit_size"}, context);
  EXPECT_EQ(last().operation, Op::edit_size);
  EXPECT_EQ(last().scope_id, "nestfile:7:1");  // only copies changes move to the nest
}

TEST_F(SideEffectRuntimeTest, RemovalKeepsExistingRowsOnceInOrder) {
  runtime.dispatch_queue_remove_preparation({"", {"file:1", "file:gone", "file:1", "nest:7"}, "delete"}, context);
  EXPECT_EQ(last().family, Family::queue_remove);
  EXPECT_EQ(last().operation, Op::remove_preparation);
  EXPECT_EQ(last().row_ids, (std::vector<std::string>{"file:1", "nest:7"}));
  EXPECT_EQ(last().row_id, "file:1");
  EXPECT_EQ(last().scope_id, "file:1");

  runtime.dispatch_queue_remove_preparation({"file:one", {"file:1"}, "delete"}, context);
  EXPECT_EQ(last().row_ids, std::vector<std::string>{"file:1"});  // the list wins over row_id

  EXPECT_EQ(runtime.dispatch_queue_remove_preparation({"", {"file:gone"}, "delete"}, context).code,
            "product_gui_runtime.side_effect.queue_remove_target_missing");
  EXPECT_EQ(runtime.dispatch_queue_remove_preparation({"file:1", {}, "remove"}, context).code,
            "product_gui_runtime.side_effect.queue_remove_action_unsupported");
}

TEST_F(SideEffectRuntimeTest, OutputActionsAndSelection) {
  const std::pair<const char*, Op> actions[] = {{"delete", Op::delete_output},
                                                {"cancel", Op::cancel_output},
                                                {"save_to_folder", Op::save_output},
                                                {"toggle_group", Op::toggle_output_group},
                                                {"enqueue_when_ready", Op::enqueue_output_when_ready}};
  for (const auto& [action, op] : actions) {
    runtime.dispatch_output_action({{"ripout:1"}, action}, context);
    EXPECT_EQ(last().operation, op) << action;
    EXPECT_EQ(last().family, Family::queue_remove);
  }
  EXPECT_EQ(runtime.dispatch_output_action({{}, "print"}, context).code,
            "product_gui_runtime.side_effect.output_action_unsupported");

  runtime.dispatch_output_selection({{"ripout:1", "ripout:2"}}, context);
  EXPECT_EQ(last().operation, Op::select_output);
  EXPECT_EQ(last().ids.size(), 2u);
  ProductGuiSideEffectRuntimeAdapters without_selection = workspace.adapters();
  without_selection.select_queue_outputs = nullptr;
  const ProductGuiSideEffectRuntime bare(std::move(without_selection));
  EXPECT_EQ(bare.dispatch_output_selection({{"ripout:1"}}, context).code,
            "product_gui_runtime.side_effect.queue_selection_adapter_missing");
}

TEST_F(SideEffectRuntimeTest, PreviewActionsAndCommands) {
  const std::pair<const char*, Op> toggles[] = {{"toggle_ai_upscale_preview", Op::toggle_ai_upscale_preview},
                                                {"toggle_halftone_preview", Op::toggle_halftone_preview},
                                                {"toggle_knockout_preview", Op::toggle_knockout_preview},
                                                {"toggle_background_removal_preview",
                                                 Op::toggle_background_removal_preview},
                                                {"toggle_processed_preview_crop", Op::toggle_processed_preview_crop},
                                                {"export_processed_preview_png", Op::export_processed_preview_png},
                                                {"set_halftone_angle:45", Op::preview_effect_settings},
                                                {"refresh_background_hints", Op::preview_effect_settings}};
  for (const auto& [action, op] : toggles) {
    runtime.dispatch_preview_navigation_preparation({"file:1", {}, action}, context);
    EXPECT_EQ(last().operation, op) << action;
    EXPECT_EQ(last().family, Family::preview_navigation);
  }
  const std::size_t plans = workspace.plans.size();
  EXPECT_EQ(runtime.dispatch_preview_navigation_preparation({"file:1", {}, "set_knockout_color_rgb:1,2,3"}, context)
                .code,
            "product_gui_runtime.side_effect.preview_action_unsupported");
  EXPECT_EQ(runtime.dispatch_preview_navigation_preparation({"file:gone", {}, "toggle_halftone_preview"}, context)
                .code,
            "product_gui_runtime.side_effect.preview_target_missing");
  EXPECT_EQ(workspace.plans.size(), plans);

  runtime.dispatch_preview_navigation_command({Command::zoom_fit}, context);
  EXPECT_EQ(last().operation, Op::preview_zoom_fit);
  EXPECT_EQ(runtime.dispatch_preview_navigation_command({Command::about}, context).code,
            "product_gui_runtime.side_effect.preview_command_unsupported");

  runtime.dispatch_preview_background({"solid", 0xAB123456u}, context);
  EXPECT_EQ(last().operation, Op::preview_background);
  EXPECT_EQ(last().background, "solid");
  EXPECT_EQ(last().background_rgb, 0x00123456u);
}

TEST_F(SideEffectRuntimeTest, SettingsPreparationAndColourCommands) {
  for (std::uint32_t command = 15; command <= 23; ++command) {
    runtime.dispatch_settings_command({static_cast<Command>(command)}, context);
    EXPECT_EQ(static_cast<std::uint32_t>(last().operation), command + 16);
    EXPECT_EQ(last().family, Family::settings);
  }
  runtime.dispatch_settings_command({Command::working_folder}, context);
  EXPECT_EQ(last().operation, Op::working_folder);
  EXPECT_EQ(runtime.dispatch_settings_command({Command::zoom_in}, context).code,
            "product_gui_runtime.side_effect.settings_command_unsupported");

  runtime.dispatch_preparation_setup_command({Command::linearization_wizard}, context);
  EXPECT_EQ(last().operation, Op::linearization_wizard);
  EXPECT_EQ(runtime.dispatch_preparation_setup_command({Command::quit}, context).code,
            "product_gui_runtime.side_effect.preparation_command_unsupported");

  runtime.dispatch_color_config_command({Command::import_color_config}, context);
  EXPECT_EQ(last().operation, Op::import_color_config);
  EXPECT_EQ(last().family, Family::color_config);
  EXPECT_EQ(runtime.dispatch_color_config_command({Command::offer_bundled_color_config}, context).code,
            "product_gui_runtime.side_effect.color_command_unsupported");
}

TEST_F(SideEffectRuntimeTest, NestActionsNeedANestRow) {
  const std::pair<const char*, Op> actions[] = {{"toggle", Op::toggle_nest},
                                                {"set_nest_mode:box", Op::set_nest_mode_box},
                                                {"set_nest_mode:vector", Op::set_nest_mode_vector},
                                                {"set_nest_mode:vector_grouped", Op::set_nest_mode_vector_grouped},
                                                {"rename_nest:Shirts", Op::rename_nest},
                                                {"ungroup", Op::ungroup_nest},
                                                {"delete", Op::remove_preparation}};
  for (const auto& [action, op] : actions) {
    runtime.dispatch_preparation_setup_preparation({"nest:7", {}, action}, context);
    EXPECT_EQ(last().operation, op) << action;
    EXPECT_EQ(last().family, Family::preparation_setup);
  }
  EXPECT_EQ(last().action, "delete");
  EXPECT_EQ(runtime.dispatch_preparation_setup_preparation({"file:1", {}, "toggle"}, context).code,
            "product_gui_runtime.side_effect.preparation_target_invalid");
  EXPECT_EQ(runtime.dispatch_preparation_setup_preparation({"nest:7", {}, "explode"}, context).code,
            "product_gui_runtime.side_effect.preparation_action_unsupported");

  runtime.dispatch_move_preparation({{"file:1"}, "nest:7"}, context);
  EXPECT_EQ(last().operation, Op::move_preparation);
  EXPECT_EQ(last().target_id, "nest:7");
  EXPECT_EQ(runtime.dispatch_move_preparation({{}, "nest:7"}, context).code,
            "product_gui_runtime.side_effect.move_preparation_empty");
}

TEST_F(SideEffectRuntimeTest, ColourActionsOnRows) {
  runtime.dispatch_color_config_preparation({"file:1", {}, "set_knockout_color_rgb:255,0,0"}, context);
  EXPECT_EQ(last().family, Family::color_config);
  EXPECT_EQ(last().operation, Op::preview_effect_settings);
  EXPECT_EQ(last().scope_id, "file:1");
  EXPECT_EQ(runtime.dispatch_color_config_preparation({"file:1", {}, "set_knockout_tolerance:3"}, context).code,
            "product_gui_runtime.side_effect.color_action_unsupported");
  EXPECT_EQ(runtime.dispatch_color_config_preparation({"", {}, "set_knockout_color_rgb:1"}, context).code,
            "product_gui_runtime.side_effect.color_request_empty");
}

// Without the row query every row-targeted request fails before anything
// changes; without family adapters every plan is refused.
TEST(SideEffectRuntime, MissingAdaptersRefuse) {
  RecordingWorkspace workspace;
  const ProductGuiSideEffectRuntime no_query(workspace.adapters(false));
  EXPECT_EQ(no_query.query_preparation_row("file:1").exists, false);
  EXPECT_EQ(no_query.query_preparation_row("file:1").quantity, 1);
  EXPECT_EQ(no_query.dispatch_quantity_size_line({"file:1", {}, "qty_plus"}, {}).code,
            "product_gui_runtime.side_effect.quantity_target_missing");
  EXPECT_EQ(no_query.dispatch_queue_remove_preparation({"file:1", {}, "delete"}, {}).code,
            "product_gui_runtime.side_effect.queue_remove_target_missing");
  EXPECT_EQ(no_query.dispatch_preparation_setup_preparation({"nest:7", {}, "toggle"}, {}).code,
            "product_gui_runtime.side_effect.preparation_target_invalid");
  EXPECT_EQ(no_query.dispatch_color_config_preparation({"file:1", {}, "set_background_manual_rgb:1"}, {}).code,
            "product_gui_runtime.side_effect.color_target_missing");
  EXPECT_TRUE(workspace.plans.empty());

  const ProductGuiSideEffectRuntime nothing(ProductGuiSideEffectRuntimeAdapters{});
  const dtf::qtui::CommandResult result = nothing.dispatch_preview_navigation_command({Command::zoom_in}, {});
  EXPECT_EQ(result.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(result.code, "product_gui_runtime.side_effect.adapter_missing");
  ProductGuiSideEffectPlan deferred;
  EXPECT_EQ(nothing.apply_plan(deferred, {}).message, "No runtime side-effect adapter is installed.");
}

TEST(SideEffectPlan, FamilyNamesAndPredicates) {
  EXPECT_STREQ(product_gui_side_effect_family_name(Family::settings), "settings");
  EXPECT_STREQ(product_gui_side_effect_family_name(static_cast<Family>(42)), "app_cpp_adapter_deferred");
  EXPECT_TRUE(product_gui_side_effect_family_is_runtime_owned(Family::color_config));
  EXPECT_FALSE(product_gui_side_effect_family_is_runtime_owned(Family::app_cpp_adapter_deferred));
  EXPECT_TRUE(is_preview_effect_settings_action("set_knockout_color_rgb:1"));
  EXPECT_TRUE(is_color_config_preview_action("set_knockout_color_rgb:1"));
  EXPECT_FALSE(is_color_config_preview_action("set_knockout_color_rgb"));
  const ProductGuiSideEffectPlan fresh;
  EXPECT_EQ(fresh.family, Family::app_cpp_adapter_deferred);
  EXPECT_EQ(fresh.operation, Op::deferred_route);
}

}  // namespace
}  // namespace dtf::gui::runtime

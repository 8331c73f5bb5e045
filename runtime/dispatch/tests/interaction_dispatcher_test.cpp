#include "runtime/dispatch/interaction_dispatcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

using Family = ProductGuiInteractionFamily;

struct ActionCase {
  const char* name;
  std::string row_id;
  std::vector<std::string> row_ids;
  std::string action;
  Family family;
};

class PreparationActionFamily : public ::testing::TestWithParam<ActionCase> {};

TEST_P(PreparationActionFamily, ClassifiesByActionAndRow) {
  const ActionCase& c = GetParam();
  EXPECT_EQ(product_gui_preparation_action_family({c.row_id, c.row_ids, c.action}), c.family);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PreparationActionFamily,
    ::testing::Values(
        ActionCase{"NoRowAtAllEvenDelete", "", {}, "delete", Family::legacy_deferred},
        ActionCase{"EmptyAction", "file:1", {}, "", Family::legacy_deferred},
        ActionCase{"Delete", "file:1", {}, "delete", Family::queue_remove},
        ActionCase{"DeleteWithRowListOnly", "", {"file:1", "file:2"}, "delete", Family::queue_remove},
        ActionCase{"CapitalDelete", "file:1", {}, "Delete", Family::legacy_deferred},
        ActionCase{"QtyPlus", "file:1", {}, "qty_plus", Family::quantity_size_line},
        ActionCase{"QtyMinus", "file:1", {}, "qty_minus", Family::quantity_size_line},
        ActionCase{"EditSize", "file:1", {}, "edit_size", Family::quantity_size_line},
        ActionCase{"SingleCopyEdit", "file:1", {}, "toggle_single_copy_edit", Family::quantity_size_line},
        ActionCase{"QtySetBarePrefix", "file:1", {}, "qty_set:", Family::quantity_size_line},
        ActionCase{"QtySetWithoutColon", "file:1", {}, "qty_set", Family::legacy_deferred},
        ActionCase{"KnockoutColour", "file:1", {}, "set_knockout_color_rgb:255,0,0", Family::color_config},
        ActionCase{"BackgroundManualColour", "file:1", {}, "set_background_manual_rgb:1,2,3", Family::color_config},
        ActionCase{"KnockoutColourWithoutColon", "file:1", {}, "set_knockout_color_rgb", Family::preview_navigation},
        ActionCase{"KnockoutTolerance", "file:1", {}, "set_knockout_tolerance:20", Family::preview_navigation},
        ActionCase{"HalftoneSetting", "file:1", {}, "set_halftone_cell:8", Family::preview_navigation},
        ActionCase{"ToggleAiUpscale", "file:1", {}, "toggle_ai_upscale_preview", Family::preview_navigation},
        ActionCase{"ExportPng", "file:1", {}, "export_processed_preview_png", Family::preview_navigation},
        ActionCase{"ClearHints", "file:1", {}, "clear_background_hints", Family::preview_navigation},
        ActionCase{"HintWithoutColon", "file:1", {}, "add_background_hint", Family::legacy_deferred},
        ActionCase{"HintWithColon", "file:1", {}, "add_background_hint:1,2", Family::preview_navigation},
        ActionCase{"HintBatch", "file:1", {}, "add_background_hint_batch:[]", Family::preview_navigation},
        ActionCase{"ToggleOnBareNestPrefix", "nest:", {}, "toggle", Family::preparation_setup},
        ActionCase{"ToggleOnFileRow", "file:1", {}, "toggle", Family::legacy_deferred},
        ActionCase{"NestModeVectorGrouped", "nest:3", {}, "set_nest_mode:vector_grouped", Family::preparation_setup},
        ActionCase{"NestModeUnknown", "nest:3", {}, "set_nest_mode:spiral", Family::legacy_deferred},
        ActionCase{"RenameNest", "nest:3", {}, "rename_nest:Shirts", Family::preparation_setup},
        ActionCase{"UngroupWithNestOnlyInList", "", {"nest:3"}, "ungroup", Family::legacy_deferred},
        ActionCase{"Unknown", "file:1", {}, "frobnicate", Family::legacy_deferred}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST(OutputActionFamily, OnlyTheFiveOutputActionsAreRouted) {
  for (const char* action : {"delete", "cancel", "save_to_folder", "toggle_group", "enqueue_when_ready"}) {
    EXPECT_EQ(product_gui_output_action_family({{}, action}), Family::queue_remove) << action;
  }
  for (const char* action : {"", "Cancel", "print"}) {
    EXPECT_EQ(product_gui_output_action_family({{"ripout:1"}, action}), Family::legacy_deferred) << action;
  }
}

TEST(InteractionFamilies, NamesOwnershipAndPrefixes) {
  EXPECT_STREQ(product_gui_interaction_family_name(Family::quantity_size_line), "quantity_size_line");
  EXPECT_STREQ(product_gui_interaction_family_name(static_cast<Family>(6)), "legacy_deferred");
  EXPECT_STREQ(product_gui_interaction_family_name(static_cast<Family>(99)), "legacy_deferred");
  EXPECT_TRUE(product_gui_interaction_family_is_runtime_owned(Family::color_config));
  EXPECT_FALSE(product_gui_interaction_family_is_runtime_owned(Family::legacy_deferred));
  EXPECT_TRUE(starts_with("anything", ""));
  EXPECT_FALSE(starts_with("qty", "qty_"));
}

// Each dispatch operation builds the one request record of its kind and
// runs the handler of its family.
TEST(InteractionDispatcher, EveryEntryBuildsItsRequestAndRunsItsFamily) {
  std::vector<std::pair<Family, ProductGuiInteractionRequest>> seen;
  ProductGuiInteractionHandlers handlers;
  for (std::size_t i = 0; i < kProductGuiInteractionFamilyCount; ++i) {
    handlers.families[i] = [&seen, i](const ProductGuiInteractionRequest& request, const dtf::qtui::UiWindowContext&) {
      seen.emplace_back(static_cast<Family>(i), request);
      return dtf::qtui::CommandResult{};
    };
  }
  const ProductGuiInteractionDispatcher dispatcher(std::move(handlers));
  const dtf::qtui::UiWindowContext context = dtf::qtui::make_runtime_parent(5);
  dispatcher.dispatch_select_preparation({{"file:1", "nest:2"}}, context);
  dispatcher.dispatch_preparation_action({"file:1", {"file:1"}, "qty_plus"}, context);
  dispatcher.dispatch_move_preparation({{"file:1"}, "nest:2"}, context);
  dispatcher.dispatch_output_action({{"ripout:1"}, "cancel"}, context);
  dispatcher.dispatch_output_action({{"ripout:1"}, "print"}, context);
  dispatcher.dispatch_preview_background({"solid", 0xFF123456u}, context);

  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].first, Family::selection);
  EXPECT_EQ(seen[0].second.kind, ProductGuiInteractionKind::selection);
  EXPECT_EQ(seen[0].second.ids.size(), 2u);
  EXPECT_EQ(seen[1].first, Family::quantity_size_line);
  EXPECT_EQ(seen[1].second.row_id, "file:1");
  EXPECT_EQ(seen[1].second.action, "qty_plus");
  EXPECT_EQ(seen[2].first, Family::preparation_setup);
  EXPECT_EQ(seen[2].second.kind, ProductGuiInteractionKind::move);
  EXPECT_EQ(seen[2].second.target_id, "nest:2");
  EXPECT_EQ(seen[3].first, Family::queue_remove);
  EXPECT_EQ(seen[3].second.kind, ProductGuiInteractionKind::output_action);
  EXPECT_EQ(seen[4].first, Family::legacy_deferred);
  EXPECT_EQ(seen[5].first, Family::preview_navigation);
  EXPECT_EQ(seen[5].second.background_rgb, 0xFF123456u);  // all 32 bits reach the handler
}

TEST(InteractionDispatcher, MissingHandlerAnswersWithTheFamilyName) {
  const ProductGuiInteractionDispatcher dispatcher(ProductGuiInteractionHandlers{});
  const dtf::qtui::CommandResult result = dispatcher.dispatch_move_preparation({{"file:1"}, "nest:2"}, {});
  EXPECT_EQ(result.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(result.code, "product_gui_runtime.interaction_handler_missing");
  EXPECT_EQ(result.message, "No runtime interaction handler is installed for preparation_setup.");
  EXPECT_FALSE(dispatcher.has_family_handler(Family::selection));
}

}  // namespace
}  // namespace dtf::gui::runtime

#pragma once

// Turns an interaction or a command, already sorted into its family, into
// one checked side-effect plan and hands it to the adapter of the plan's
// family. Checks that need the workspace (does the row exist, is it a nest,
// a file row) go through the row query; a refusal is a coded result, built
// before anything changes: nothing throws on bad input, nothing is logged
// and the runtime state is not touched here. Adapter exceptions pass
// through. GUI thread only.

#include <string>
#include <string_view>

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

// "clear_background_hints", "refresh_background_hints" and the actions
// starting "set_halftone_", "set_knockout_", "set_background_",
// "add_background_hint:" or "add_background_hint_batch:".
bool is_preview_effect_settings_action(std::string_view action);
// Actions starting "set_knockout_color_rgb:" or "set_background_manual_rgb:"
// (every one of them is also a preview-effect settings action).
bool is_color_config_preview_action(std::string_view action);

class ProductGuiSideEffectRuntime {
 public:
  explicit ProductGuiSideEffectRuntime(ProductGuiSideEffectRuntimeAdapters adapters);

  // Kind 0, not existing, quantity 1 without the row query.
  ProductGuiPreparationRowState query_preparation_row(const std::string& row_id) const;
  // A fresh plan for the request's row and action; for quantity changes on
  // a nest-file row the scope is the row's nest. The caller sets the family.
  static ProductGuiSideEffectPlan make_preparation_plan(const ProductGuiPreparationSideEffectRequest& request,
                                                        ProductGuiSideEffectOperation operation);
  // The adapter of the plan's family; status 1 without one.
  dtf::qtui::CommandResult apply_plan(const ProductGuiSideEffectPlan& plan,
                                      const dtf::qtui::UiWindowContext& context) const;

  dtf::qtui::CommandResult dispatch_quantity_size_line(const ProductGuiPreparationSideEffectRequest& request,
                                                       const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_queue_remove_preparation(const ProductGuiPreparationSideEffectRequest& request,
                                                             const dtf::qtui::UiWindowContext& context) const;
  // Goes to the queue-selection adapter directly, not through apply_plan.
  dtf::qtui::CommandResult dispatch_output_selection(const ProductGuiOutputSelectionSideEffectRequest& request,
                                                     const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_output_action(const ProductGuiOutputActionSideEffectRequest& request,
                                                  const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preview_navigation_command(const ProductGuiCommandSideEffectRequest& request,
                                                               const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preview_navigation_preparation(
      const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preview_background(const ProductGuiPreviewBackgroundSideEffectRequest& request,
                                                       const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_settings_command(const ProductGuiCommandSideEffectRequest& request,
                                                     const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preparation_setup_command(const ProductGuiCommandSideEffectRequest& request,
                                                              const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preparation_setup_preparation(
      const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_move_preparation(const ProductGuiMovePreparationSideEffectRequest& request,
                                                     const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_color_config_command(const ProductGuiCommandSideEffectRequest& request,
                                                         const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_color_config_preparation(const ProductGuiPreparationSideEffectRequest& request,
                                                             const dtf::qtui::UiWindowContext& context) const;

 private:
  ProductGuiSideEffectRuntimeAdapters adapters_;
};

}  // namespace dtf::gui::runtime

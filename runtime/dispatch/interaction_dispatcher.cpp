#include "runtime/dispatch/interaction_dispatcher.h"

#include <initializer_list>
#include <utility>

#include "runtime/dispatch/side_effect_runtime.h"

namespace dtf::gui::runtime {
namespace {

using Family = ProductGuiInteractionFamily;

std::size_t family_slot(Family family) {
  const auto value = static_cast<std::uint32_t>(family);
  return value > 5 ? 6 : value;
}

bool is_one_of(const std::string& action, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (action == name) return true;
  }
  return false;
}

}  // namespace

const char* product_gui_interaction_family_name(ProductGuiInteractionFamily family) {
  static constexpr const char* kNames[kProductGuiInteractionFamilyCount] = {
      "selection",         "queue_remove", "quantity_size_line", "preview_navigation",
      "preparation_setup", "color_config", "legacy_deferred"};
  return kNames[family_slot(family)];
}

bool product_gui_interaction_family_is_runtime_owned(ProductGuiInteractionFamily family) {
  return static_cast<std::uint32_t>(family) <= 5;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (starts_with(text, prefix)) return true;
  }
  return false;
}

ProductGuiInteractionHandler& ProductGuiInteractionHandlers::operator[](ProductGuiInteractionFamily family) {
  return families[family_slot(family)];
}

const ProductGuiInteractionHandler& ProductGuiInteractionHandlers::operator[](
    ProductGuiInteractionFamily family) const {
  return families[family_slot(family)];
}

ProductGuiInteractionFamily product_gui_preparation_action_family(const ProductGuiPreparationActionRequest& request) {
  const std::string& action = request.action;
  if (request.row_id.empty() && request.row_ids.empty()) return Family::legacy_deferred;
  if (action.empty()) return Family::legacy_deferred;
  if (action == "delete") return Family::queue_remove;
  if (is_one_of(action, {"qty_plus", "qty_minus", "edit_size", "toggle_single_copy_edit"}) ||
      starts_with(action, "qty_set:")) {
    return Family::quantity_size_line;
  }
  // Checked before the preview settings: "set_knockout_color_rgb:" also
  // starts with "set_knockout_".
  if (is_color_config_preview_action(action)) return Family::color_config;
  if (is_one_of(action, {"toggle_ai_upscale_preview", "toggle_halftone_preview", "toggle_knockout_preview",
                         "toggle_background_removal_preview", "toggle_processed_preview_crop",
                         "export_processed_preview_png"}) ||
      is_preview_effect_settings_action(action)) {
    return Family::preview_navigation;
  }
  if (starts_with(request.row_id, "nest:") &&
      (is_one_of(action, {"toggle", "ungroup", "set_nest_mode:box", "set_nest_mode:vector",
                          "set_nest_mode:vector_grouped"}) ||
       starts_with(action, "rename_nest:"))) {
    return Family::preparation_setup;
  }
  return Family::legacy_deferred;
}

ProductGuiInteractionFamily product_gui_output_action_family(const ProductGuiOutputActionRequest& request) {
  if (is_one_of(request.action, {"delete", "cancel", "save_to_folder", "toggle_group", "enqueue_when_ready"})) {
    return Family::queue_remove;
  }
  return Family::legacy_deferred;
}

ProductGuiInteractionDispatcher::ProductGuiInteractionDispatcher(ProductGuiInteractionHandlers handlers)
    : handlers_(std::move(handlers)) {}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_select_preparation(
    const ProductGuiSelectionRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiInteractionRequest interaction;
  interaction.kind = ProductGuiInteractionKind::selection;
  interaction.ids = request.ids;
  return dispatch_request(interaction, Family::selection, context);
}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_preparation_action(
    const ProductGuiPreparationActionRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiInteractionRequest interaction;
  interaction.kind = ProductGuiInteractionKind::preparation_action;
  interaction.row_id = request.row_id;
  interaction.row_ids = request.row_ids;
  interaction.action = request.action;
  return dispatch_request(interaction, product_gui_preparation_action_family(request), context);
}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_move_preparation(
    const ProductGuiMovePreparationRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiInteractionRequest interaction;
  interaction.kind = ProductGuiInteractionKind::move;
  interaction.row_ids = request.row_ids;
  interaction.target_id = request.target_id;
  return dispatch_request(interaction, Family::preparation_setup, context);
}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_output_action(
    const ProductGuiOutputActionRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiInteractionRequest interaction;
  interaction.kind = ProductGuiInteractionKind::output_action;
  interaction.ids = request.ids;
  interaction.action = request.action;
  return dispatch_request(interaction, product_gui_output_action_family(request), context);
}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_preview_background(
    const ProductGuiPreviewBackgroundRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiInteractionRequest interaction;
  interaction.kind = ProductGuiInteractionKind::preview_background;
  interaction.background = request.background;
  interaction.background_rgb = request.background_rgb;
  return dispatch_request(interaction, Family::preview_navigation, context);
}

dtf::qtui::CommandResult ProductGuiInteractionDispatcher::dispatch_request(
    const ProductGuiInteractionRequest& request, ProductGuiInteractionFamily family,
    const dtf::qtui::UiWindowContext& context) const {
  const ProductGuiInteractionHandler& handler = handler_for(family);
  if (handler) return handler(request, context);
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.interaction_handler_missing",
          std::string("No runtime interaction handler is installed for ") +
              product_gui_interaction_family_name(family) + ".",
          0};
}

const ProductGuiInteractionHandler& ProductGuiInteractionDispatcher::handler_for(
    ProductGuiInteractionFamily family) const {
  return handlers_[family];
}

bool ProductGuiInteractionDispatcher::has_family_handler(ProductGuiInteractionFamily family) const {
  return static_cast<bool>(handler_for(family));
}

}  // namespace dtf::gui::runtime

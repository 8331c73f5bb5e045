#include "runtime/dispatch/side_effect_runtime.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>

#include "runtime/dispatch/interaction_dispatcher.h"

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using Family = ProductGuiSideEffectFamily;
using Op = ProductGuiSideEffectOperation;

constexpr std::int32_t kMaxQuantity = 999999;

dtf::qtui::CommandResult refusal(std::uint32_t status, const char* code, const char* message) {
  return {status, code, message, 0};
}

dtf::qtui::CommandResult unsupported(const char* code, const char* message) {
  return refusal(dtf::qtui::kCommandRefused, code, message);
}

dtf::qtui::CommandResult target_problem(const char* code, const char* message) {
  return refusal(dtf::qtui::kCommandFailed, code, message);
}

// A base-10 integer as strtol reads it (leading white space and a sign),
// valid only when digits were read and nothing follows them. The value
// saturates far above the quantity cap, which is all a caller compares.
std::optional<std::int64_t> parse_whole_integer(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first_digit = i;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1'000'000'000) value = value * 10 + (text[i] - '0');
  }
  if (i == first_digit || i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::int32_t clamp_quantity(std::int64_t value) {
  if (value < 2) return 1;
  if (value > kMaxQuantity) return kMaxQuantity;
  return static_cast<std::int32_t>(value);
}

}  // namespace

bool is_preview_effect_settings_action(std::string_view action) {
  return action == "clear_background_hints" || action == "refresh_background_hints" ||
         starts_with_any(action, {"set_halftone_", "set_knockout_", "set_background_", "add_background_hint:",
                                  "add_background_hint_batch:"});
}

bool is_color_config_preview_action(std::string_view action) {
  return starts_with_any(action, {"set_knockout_color_rgb:", "set_background_manual_rgb:"});
}

ProductGuiSideEffectRuntime::ProductGuiSideEffectRuntime(ProductGuiSideEffectRuntimeAdapters adapters)
    : adapters_(std::move(adapters)) {}

ProductGuiPreparationRowState ProductGuiSideEffectRuntime::query_preparation_row(const std::string& row_id) const {
  if (!adapters_.query_row) return {};
  return adapters_.query_row(row_id);
}

ProductGuiSideEffectPlan ProductGuiSideEffectRuntime::make_preparation_plan(
    const ProductGuiPreparationSideEffectRequest& request, ProductGuiSideEffectOperation operation) {
  ProductGuiSideEffectPlan plan;
  plan.operation = operation;
  plan.row_id = request.row_id;
  plan.scope_id = request.row_id;
  plan.action = request.action;
  // A copies change of a file inside a nest re-lays the whole nest:
  // "nestfile:<nest key>:<file key>" is scoped to "nest:<nest key>".
  constexpr std::string_view kNestFilePrefix = "nestfile:";
  if (operation == Op::quantity && starts_with(request.row_id, kNestFilePrefix)) {
    const std::string_view rest = std::string_view(request.row_id).substr(kNestFilePrefix.size());
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon > 0) plan.scope_id = "nest:" + std::string(rest.substr(0, colon));
  }
  return plan;
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::apply_plan(const ProductGuiSideEffectPlan& plan,
                                                                 const dtf::qtui::UiWindowContext& context) const {
  const ProductGuiSideEffectPlanAdapter* adapter = nullptr;
  switch (plan.family) {
    case Family::quantity_size_line:
      adapter = &adapters_.apply_quantity_size_line;
      break;
    case Family::queue_remove:
      adapter = &adapters_.apply_queue_remove;
      break;
    case Family::preview_navigation:
      adapter = &adapters_.apply_preview_navigation;
      break;
    case Family::settings:
      adapter = &adapters_.apply_settings;
      break;
    case Family::preparation_setup:
      adapter = &adapters_.apply_preparation_setup;
      break;
    case Family::color_config:
      adapter = &adapters_.apply_color_config;
      break;
    case Family::app_cpp_adapter_deferred:
      break;
  }
  if (adapter == nullptr || !*adapter) {
    return unsupported("product_gui_runtime.side_effect.adapter_missing",
                       "No runtime side-effect adapter is installed.");
  }
  return (*adapter)(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_quantity_size_line(
    const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (request.row_id.empty() || request.action.empty()) {
    return target_problem("product_gui_runtime.side_effect.quantity_request_empty",
                          "Quantity/size request is missing a target row or action.");
  }
  const ProductGuiPreparationRowState row = query_preparation_row(request.row_id);
  if (!adapters_.query_row || !row.exists) {
    return target_problem("product_gui_runtime.side_effect.quantity_target_missing",
                          "Quantity/size request target does not exist.");
  }
  const std::int64_t current = row.quantity;
  Op operation = Op::deferred_route;
  std::int32_t quantity = 0;
  const std::string& action = request.action;
  std::optional<std::int64_t> set_value;
  if (starts_with(action, "qty_set:")) set_value = parse_whole_integer(std::string_view(action).substr(8));
  if (action == "qty_minus") {
    operation = Op::quantity;
    quantity = current > 2 ? static_cast<std::int32_t>(current - 1) : 1;
  } else if (action == "qty_plus") {
    operation = Op::quantity;
    quantity = current < kMaxQuantity - 1 ? static_cast<std::int32_t>(current + 1) : kMaxQuantity;
  } else if (set_value) {
    operation = Op::quantity;
    quantity = clamp_quantity(*set_value);
  } else if (action == "edit_size") {
    operation = Op::edit_size;
  } else if (action == "toggle_single_copy_edit") {
    if (row.kind != 1) {
      return target_problem("product_gui_runtime.side_effect.single_copy_target_invalid",
                            "Single-copy edit can only target a top-level file row.");
    }
    operation = Op::toggle_single_copy_edit;
  } else {
    return unsupported("product_gui_runtime.side_effect.quantity_action_unsupported",
                       "Unsupported quantity/size action.");
  }
  ProductGuiSideEffectPlan plan = make_preparation_plan(request, operation);
  plan.family = Family::quantity_size_line;
  if (operation == Op::quantity) plan.quantity = quantity;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_queue_remove_preparation(
    const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if ((request.row_id.empty() && request.row_ids.empty()) || request.action != "delete") {
    return unsupported("product_gui_runtime.side_effect.queue_remove_action_unsupported",
                       "Unsupported queue/remove preparation action.");
  }
  const std::vector<std::string> candidates =
      request.row_ids.empty() ? std::vector<std::string>{request.row_id} : request.row_ids;
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& id : candidates) {
    if (id.empty() || seen.count(id) > 0 || !adapters_.query_row) continue;
    if (!adapters_.query_row(id).exists) continue;
    seen.insert(id);
    kept.push_back(id);
  }
  if (kept.empty()) {
    return target_problem("product_gui_runtime.side_effect.queue_remove_target_missing",
                          "Queue/remove request targets do not exist.");
  }
  ProductGuiSideEffectPlan plan;
  plan.family = Family::queue_remove;
  plan.operation = Op::remove_preparation;
  plan.row_id = kept.front();
  plan.scope_id = kept.front();
  plan.action = request.action;
  plan.row_ids = std::move(kept);
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_output_selection(
    const ProductGuiOutputSelectionSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (!adapters_.select_queue_outputs) {
    return unsupported("product_gui_runtime.side_effect.queue_selection_adapter_missing",
                       "No runtime queue selection adapter is installed.");
  }
  ProductGuiSideEffectPlan plan;
  plan.family = Family::queue_remove;
  plan.operation = Op::select_output;
  plan.ids = request.ids;
  return adapters_.select_queue_outputs(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_output_action(
    const ProductGuiOutputActionSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  Op operation;
  if (request.action == "delete") {
    operation = Op::delete_output;
  } else if (request.action == "cancel") {
    operation = Op::cancel_output;
  } else if (request.action == "save_to_folder") {
    operation = Op::save_output;
  } else if (request.action == "toggle_group") {
    operation = Op::toggle_output_group;
  } else if (request.action == "enqueue_when_ready") {
    operation = Op::enqueue_output_when_ready;
  } else {
    return unsupported("product_gui_runtime.side_effect.output_action_unsupported",
                       "Unsupported runtime output action.");
  }
  ProductGuiSideEffectPlan plan;
  plan.family = Family::queue_remove;
  plan.operation = operation;
  plan.ids = request.ids;
  plan.action = request.action;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_preview_navigation_command(
    const ProductGuiCommandSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiSideEffectPlan plan;
  plan.family = Family::preview_navigation;
  switch (request.command) {
    case Command::zoom_out:
      plan.operation = Op::preview_zoom_out;
      break;
    case Command::zoom_in:
      plan.operation = Op::preview_zoom_in;
      break;
    case Command::zoom_fit:
      plan.operation = Op::preview_zoom_fit;
      break;
    default:
      return unsupported("product_gui_runtime.side_effect.preview_command_unsupported",
                         "Unsupported preview navigation command.");
  }
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_preview_navigation_preparation(
    const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (request.row_id.empty() || request.action.empty()) {
    return target_problem("product_gui_runtime.side_effect.preview_request_empty",
                          "Preview side-effect request is missing a target row or action.");
  }
  if (!adapters_.query_row || !query_preparation_row(request.row_id).exists) {
    return target_problem("product_gui_runtime.side_effect.preview_target_missing",
                          "Preview side-effect request target does not exist.");
  }
  const std::string& action = request.action;
  Op operation;
  if (action == "toggle_ai_upscale_preview") {
    operation = Op::toggle_ai_upscale_preview;
  } else if (action == "toggle_halftone_preview") {
    operation = Op::toggle_halftone_preview;
  } else if (action == "toggle_knockout_preview") {
    operation = Op::toggle_knockout_preview;
  } else if (action == "toggle_background_removal_preview") {
    operation = Op::toggle_background_removal_preview;
  } else if (action == "toggle_processed_preview_crop") {
    operation = Op::toggle_processed_preview_crop;
  } else if (action == "export_processed_preview_png") {
    operation = Op::export_processed_preview_png;
  } else if (is_preview_effect_settings_action(action) && !is_color_config_preview_action(action)) {
    operation = Op::preview_effect_settings;
  } else {
    return unsupported("product_gui_runtime.side_effect.preview_action_unsupported",
                       "Unsupported preview side-effect action.");
  }
  ProductGuiSideEffectPlan plan = make_preparation_plan(request, operation);
  plan.family = Family::preview_navigation;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_preview_background(
    const ProductGuiPreviewBackgroundSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiSideEffectPlan plan;
  plan.family = Family::preview_navigation;
  plan.operation = Op::preview_background;
  plan.background = request.background;
  plan.background_rgb = request.background_rgb & 0x00FFFFFFu;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_settings_command(
    const ProductGuiCommandSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  const auto value = static_cast<std::uint32_t>(request.command);
  ProductGuiSideEffectPlan plan;
  plan.family = Family::settings;
  if (value >= 15 && value <= 23) {
    plan.operation = static_cast<Op>(value + 16);
  } else if (request.command == Command::working_folder) {
    plan.operation = Op::working_folder;
  } else {
    return unsupported("product_gui_runtime.side_effect.settings_command_unsupported",
                       "Unsupported settings command.");
  }
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_preparation_setup_command(
    const ProductGuiCommandSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiSideEffectPlan plan;
  plan.family = Family::preparation_setup;
  switch (request.command) {
    case Command::draft_linearization:
      plan.operation = Op::draft_linearization;
      break;
    case Command::linearization:
      plan.operation = Op::linearization;
      break;
    case Command::linearization_wizard:
      plan.operation = Op::linearization_wizard;
      break;
    default:
      return unsupported("product_gui_runtime.side_effect.preparation_command_unsupported",
                         "Unsupported preparation/setup command.");
  }
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_preparation_setup_preparation(
    const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (request.row_id.empty() || request.action.empty()) {
    return target_problem("product_gui_runtime.side_effect.preparation_request_empty",
                          "Preparation/setup request is missing a target row or action.");
  }
  if (!adapters_.query_row) {
    return target_problem("product_gui_runtime.side_effect.preparation_target_invalid",
                          "Preparation/setup request target is not a nest group.");
  }
  const ProductGuiPreparationRowState row = query_preparation_row(request.row_id);
  if (!row.exists || row.kind != 3) {
    return target_problem("product_gui_runtime.side_effect.preparation_target_invalid",
                          "Preparation/setup request target is not a nest group.");
  }
  const std::string& action = request.action;
  Op operation;
  if (action == "toggle") {
    operation = Op::toggle_nest;
  } else if (action == "set_nest_mode:box") {
    operation = Op::set_nest_mode_box;
  } else if (action == "set_nest_mode:vector") {
    operation = Op::set_nest_mode_vector;
  } else if (action == "set_nest_mode:vector_grouped") {
    operation = Op::set_nest_mode_vector_grouped;
  } else if (starts_with(action, "rename_nest:")) {
    operation = Op::rename_nest;
  } else if (action == "ungroup") {
    operation = Op::ungroup_nest;
  } else if (action == "delete") {
    operation = Op::remove_preparation;
  } else {
    return unsupported("product_gui_runtime.side_effect.preparation_action_unsupported",
                       "Unsupported preparation/setup action.");
  }
  ProductGuiSideEffectPlan plan = make_preparation_plan(request, operation);
  plan.family = Family::preparation_setup;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_move_preparation(
    const ProductGuiMovePreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (request.row_ids.empty()) {
    return target_problem("product_gui_runtime.side_effect.move_preparation_empty",
                          "Move preparation request has no source rows.");
  }
  ProductGuiSideEffectPlan plan;
  plan.family = Family::preparation_setup;
  plan.operation = Op::move_preparation;
  plan.row_ids = request.row_ids;
  plan.target_id = request.target_id;
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_color_config_command(
    const ProductGuiCommandSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  ProductGuiSideEffectPlan plan;
  plan.family = Family::color_config;
  switch (request.command) {
    case Command::export_linearization:
      plan.operation = Op::export_linearization;
      break;
    case Command::import_linearization:
      plan.operation = Op::import_linearization;
      break;
    case Command::export_color_config:
      plan.operation = Op::export_color_config;
      break;
    case Command::import_color_config:
      plan.operation = Op::import_color_config;
      break;
    default:
      return unsupported("product_gui_runtime.side_effect.color_command_unsupported",
                         "Unsupported color config command.");
  }
  return apply_plan(plan, context);
}

dtf::qtui::CommandResult ProductGuiSideEffectRuntime::dispatch_color_config_preparation(
    const ProductGuiPreparationSideEffectRequest& request, const dtf::qtui::UiWindowContext& context) const {
  if (request.row_id.empty() || request.action.empty()) {
    return target_problem("product_gui_runtime.side_effect.color_request_empty",
                          "Color config request is missing a target row or action.");
  }
  if (!adapters_.query_row || !query_preparation_row(request.row_id).exists) {
    return target_problem("product_gui_runtime.side_effect.color_target_missing",
                          "Color config request target does not exist.");
  }
  if (!is_color_config_preview_action(request.action)) {
    return unsupported("product_gui_runtime.side_effect.color_action_unsupported",
                       "Unsupported color config preparation action.");
  }
  ProductGuiSideEffectPlan plan;
  plan.family = Family::color_config;
  plan.operation = Op::preview_effect_settings;
  plan.row_id = request.row_id;
  plan.action = request.action;
  plan.scope_id = request.row_id;
  return apply_plan(plan, context);
}

}  // namespace dtf::gui::runtime

#include "runtime/workspace/output_actions.h"

#include "core/foundation/strict_text.h"
#include "runtime/host/file_pickers.h"
#include "runtime/host/window_posting.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/update_sessions.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/rip_job_cancellation.h"
#include "runtime/workspace/rip_output_selection.h"
#include "settings/document/runtime_settings_validation.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using Op = ProductGuiSideEffectOperation;

CommandResult refused(std::string message, std::string code) {
  return {dtf::qtui::kCommandFailed, std::move(code), std::move(message), 0};
}

CommandResult cancelled(std::string message) {
  return {dtf::qtui::kCommandCancelled, "product_gui_runtime.output_save_cancelled", std::move(message), 0};
}

CommandResult save_outputs(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                           const dtf::qtui::UiWindowContext& context) {
  CommandResult guard = require_no_mandatory_update_for_output_action(service, context, "Save RIP output");
  if (guard.status != dtf::qtui::kCommandOk) return guard;
  const std::vector<std::string> files = runtime_rip_output_paths_for_ids(service, plan.ids);
  if (files.empty()) {
    return refused("Select at least one RIP output file to save.",
                   "product_gui_runtime.output_save_requires_selection");
  }
  std::string error;
  if (files.size() == 1) {
    std::wstring suggested = utf8_to_wide_strict(runtime_rip_output_default_save_path(service, plan.ids.front()));
    if (suggested.empty()) suggested = L"rip_output.prt";
    const std::wstring extension = runtime_save_dialog_default_extension(wide_to_utf8_strict(suggested));
    std::string chosen;
    if (!dtf::qtui::pick_save_path(context.window_id, L"Save RIP Output", L"Print files (*.prt;*.prn)", extension.c_str(),
                        suggested.c_str(), chosen)) {
      return cancelled("No output file selected.");
    }
    if (!copy_runtime_rip_output_to_path(service, plan.ids.front(), chosen, error)) {
      return runtime_command_failed(service, error.empty() ? "Cannot save RIP output." : error,
                                    "product_gui_runtime.output_save_failed");
    }
    return runtime_command_ok(service, "RIP output saved: " + runtime_display_path(chosen),
                              "product_gui_runtime.output_save");
  }
  std::string folder;
  if (!dtf::qtui::pick_existing_folder(context.window_id, L"Save RIP Outputs", "", folder)) {
    return cancelled("No output folder selected.");
  }
  if (!copy_runtime_rip_outputs_to_folder(service, plan.ids, folder, error)) {
    return runtime_command_failed(service, error.empty() ? "Cannot save RIP outputs." : error,
                                  "product_gui_runtime.output_save_failed");
  }
  return runtime_command_ok(service, "RIP outputs saved: " + runtime_display_path(folder),
                            "product_gui_runtime.output_save");
}

CommandResult toggle_group(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  const std::string& id = plan.ids.empty() ? plan.row_id : plan.ids.front();
  repair_runtime_rip_output_group_children(service);
  for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
    if (row.id != id) continue;
    if (row.kind != kRipOutputGroupKind) break;
    row.expanded = !row.expanded;
    ++service.state.queue_revision;
    persist_runtime_ready_rip_outputs_state(service);
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
    return {dtf::qtui::kCommandOk, "product_gui_runtime.output_group_toggle", "", 0};
  }
  return refused("Selected RIP output group is no longer available.", "product_gui_runtime.output_group_missing");
}

CommandResult enqueue_when_ready(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  const RipSettings& settings = service.config.settings;
  if (settings.output_target == "tavik" || settings_output_target_is_tcp(settings) ||
      !settings_output_target_is_direct(settings)) {
    return refused("Automatic queueing after RIP is available only in Direct Print mode.",
                   "product_gui_runtime.output_enqueue_when_ready_wrong_mode");
  }
  using Kind = dtf::qtui::QueueRowStateKind;
  std::vector<ProductGuiQueueRowState*> found;
  for (const std::string& id : plan.ids) {
    ProductGuiQueueRowState* match = nullptr;
    for (ProductGuiQueueRowState& row : service.state.queue_rows) {
      if (row.id == id) {
        match = &row;
        break;
      }
    }
    if (match == nullptr || !match->cancelable ||
        (match->state_kind != Kind::queued && match->state_kind != Kind::running)) {
      return refused("The selected RIP job is no longer waiting or running.",
                     "product_gui_runtime.output_enqueue_when_ready_unavailable");
    }
    found.push_back(match);
  }
  if (found.empty()) {
    return refused("Select a waiting or running RIP job.", "product_gui_runtime.output_enqueue_when_ready_empty");
  }
  bool changed = false;
  for (ProductGuiQueueRowState* row : found) {
    changed = changed || !row->enqueue_when_ready;
    row->enqueue_when_ready = true;
  }
  if (changed) {
    ++service.state.queue_revision;
    service.state.append_log_line("[INFO] RIP job will be added to the Direct Print queue after successful completion.");
    service.state.set_status("The RIP job will be added to Direct Print when ready.");
  }
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandOk, "product_gui_runtime.output_enqueue_when_ready", "", 0};
}

}  // namespace

CommandResult apply_output_side_effect(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                       const dtf::qtui::UiWindowContext& context) {
  switch (plan.operation) {
    case Op::select_output:
      return select_rip_output_with_result(service, plan.ids, context);
    case Op::cancel_output:
      return cancel_runtime_rip_jobs_by_queue_ids(service, plan.ids, context);
    case Op::save_output:
      return save_outputs(service, plan, context);
    case Op::toggle_output_group:
      return toggle_group(service, plan);
    case Op::enqueue_output_when_ready:
      return enqueue_when_ready(service, plan);
    default:
      // Deleting ready outputs needs the output store, which is not part of
      // this build yet.
      return {dtf::qtui::kCommandRefused, "product_gui_runtime.output_action_unavailable",
              "Actions on RIP outputs are not available in this build.", 0};
  }
}

}  // namespace dtf::gui::runtime

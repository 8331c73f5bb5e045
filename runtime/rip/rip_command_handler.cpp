// The RIP command family: Send to RIP goes to the send road; Cancel RIP
// asks the coordinator, the pre-RIP check and the optional-processing
// choices what there was to cancel and words the answer.
#include "runtime/rip/rip_command_handler.h"

#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/rip/send_to_rip.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

namespace {

dtf::qtui::CommandResult cancel_rip(ProductQtRuntimeService& service) {
  const auto [jobs_cancelled, job_count] = cancel_all_runtime_rip_jobs(service);
  // Requests still waiting for the pre-RIP check would otherwise start once
  // its verdict comes in, after the operator was told nothing was running.
  const std::uint32_t waiting = cancel_runtime_pre_rip_requests(service);
  const std::uint32_t revoked = cancel_pending_optional_rip_choices(service, 1, nullptr);
  if (jobs_cancelled || waiting != 0) {
    service.state.append_log_line("[INFO] RIP cancel requested by user.");
    service.state.set_status("Cancelling RIP...");
    ++service.state.queue_revision;
    return runtime_command_ok(service, "RIP cancellation requested.", "product_gui_runtime.cancel_rip");
  }
  if (revoked != 0) {
    service.state.set_status("RIP cancelled.");
    return runtime_command_ok(service, "RIP cancelled.", "product_gui_runtime.cancel_rip");
  }
  service.state.set_status("No active RIP job to cancel.");
  return runtime_command_ok(service, "No active RIP job to cancel.", "product_gui_runtime.cancel_rip");
}

}  // namespace

dtf::qtui::CommandResult handle_rip_output_command(ProductQtRuntimeService& service,
                                                   const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context) {
  switch (request.command) {
    case dtf::qtui::MainWindowCommand::send_to_rip:
      return send_to_rip_with_result(service, request.arguments, context);
    case dtf::qtui::MainWindowCommand::cancel_rip:
      return cancel_rip(service);
    default:
      return {dtf::qtui::kCommandRefused, "product_gui_runtime.rip_output_unsupported",
              "Unsupported RIP/output command.", 0};
  }
}

}  // namespace dtf::gui::runtime

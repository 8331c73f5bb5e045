// Stands in until rows can be sent to the RIP: the command is refused.
#include "runtime/rip/send_to_rip.h"

#include "runtime/outputs/output_paths.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

std::vector<std::string> runtime_rip_request_source_paths(const std::vector<RuntimeRipJobRequest>& requests) {
  std::vector<std::string> paths;
  for (const RuntimeRipJobRequest& request : requests) {
    if (!request.source_path.empty()) paths.push_back(request.source_path);
    for (const Sheet& sheet : request.sheets) {
      for (const PlacedItem& item : sheet.items) {
        if (!item.source_path.empty()) paths.push_back(item.source_path);
      }
    }
    for (const ImageSourceRef& pdf : request.pdf_sources) {
      if (!pdf.path.empty()) paths.push_back(pdf.path);
    }
  }
  return paths;
}

std::string working_folder_ready_error() {
  std::string error;
  (void)dtf::gui::prepare_ready_rip_output_store(&error);
  return error.empty() ? "Cannot create a RIP job in the working folder. Check disk space and write access." : error;
}

dtf::qtui::CommandResult send_to_rip_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                 const dtf::qtui::UiWindowContext&, bool) {
  if (runtime_optional_rip_choice_pending(service) || service.updates.closing) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.rip_optional_choice_inflight",
            "A RIP options decision is already open.", 0};
  }
  if (runtime_pre_rip_guard_in_progress(service)) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.pre_rip_guard_inflight",
            "Pre-RIP policy check is already running.", 0};
  }
  if (ids.empty()) ids.assign(service.state.selection.preparation_ids.begin(), service.state.selection.preparation_ids.end());
  if (ids.empty()) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.rip_selection_empty",
            "No preparation item is selected for RIP.", 0};
  }
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.rip_unavailable",
          "Sending items to the RIP is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime

// The batch hook of the coordinator: a checked batch of requests is moved
// onto its immutable source snapshots and given collision-free output
// names before it may join the queue; one failure drops the whole batch.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/foundation/error_contracts.h"
#include "imaging/formats/png/png_processed_colour.h"
#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/rip/output_deconfliction.h"
#include "runtime/rip/source_snapshot_store.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

namespace {

std::string file_name_of(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return std::filesystem::path(slashed).filename().string();
}

// Moves one source path of the request to its snapshot; binds the verified
// PNG colour of that source to the snapshot first when the request carries
// one. An empty path stays as it is.
bool apply_runtime_rip_source_snapshots(RuntimeRipJobRequest& request, const ProductGuiRipSourceSnapshotBatch& batch,
                                        std::string& path, std::string& error) {
  if (path.empty()) return true;
  const std::string snapshot = batch.snapshot_path(path);
  if (snapshot.empty()) {
    error = "An immutable queued RIP source is missing for: " + file_name_of(path);
    return false;
  }
  if (request.png_colour_provenance) {
    const auto it = request.png_colour_provenance->find(path);
    if (it != request.png_colour_provenance->end()) {
      try {
        request.png_snapshot_bindings.push_back(bind_verified_png_snapshot(it->second, snapshot));
      } catch (const std::exception& e) {
        error = e.what();
        return false;
      }
    }
  }
  path = snapshot;
  return true;
}

bool apply_snapshots_to_request(RuntimeRipJobRequest& request, std::string& error) {
  const ProductGuiRipSourceSnapshotBatch& batch = *request.snapshot_batch;
  if (!batch.staged || !batch.succeeded) {
    error = batch.error_text.empty() ? "Queued RIP sources were not preserved." : batch.error_text;
    return false;
  }
  if (!apply_runtime_rip_source_snapshots(request, batch, request.source_path, error)) return false;
  for (Sheet& sheet : request.sheets) {
    for (PlacedItem& item : sheet.items) {
      if (!apply_runtime_rip_source_snapshots(request, batch, item.source_path, error)) return false;
    }
  }
  for (ImageSourceRef& source : request.pdf_sources) {
    if (!apply_runtime_rip_source_snapshots(request, batch, source.path, error)) return false;
  }
  return true;
}

// One error for the whole batch: status line, runtime error, the window.
void report_batch_failure(ProductQtRuntimeService& service, const char* code, const char* title,
                          RecoveryErrorFlow flow, const std::string& error, const char* fallback, bool recoverable) {
  dtf::qtui::UiErrorModel model = dtf::gui::product_gui_event_error(
      code, title, format_recovery_error_message(flow, error.empty() ? std::string(fallback) : error));
  model.recoverable = recoverable;
  model.needs_attention = true;
  service.state.set_status(model.message);
  service.state.set_error(model);
  dtf::qtui::PresentQtMainWindowErrorNow(model);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
}

}  // namespace

bool prepare_runtime_rip_requests(ProductQtRuntimeService& service, std::vector<RuntimeRipJobRequest>& requests) {
  std::string error;
  for (RuntimeRipJobRequest& request : requests) {
    if (request.snapshot_batch && !apply_snapshots_to_request(request, error)) {
      report_batch_failure(service, "product_gui_runtime.rip_source_snapshot_failed",
                           "RIP source preparation failed", RecoveryErrorFlow::Input, error,
                           "Queued RIP sources could not be preserved.", true);
      return false;
    }
  }
  if (apply_runtime_output_collision_deconflict(service, requests, error)) return true;
  report_batch_failure(service, "product_gui_runtime.rip_output_collision_failed", "RIP output path failed",
                       RecoveryErrorFlow::RipOutput, error, "Cannot prepare safe RIP output paths.", false);
  return false;
}

}  // namespace dtf::gui::runtime

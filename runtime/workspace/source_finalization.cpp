#include "runtime/workspace/source_finalization.h"

#include "runtime/outputs/output_paths.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/disk_cache_ownership.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::PreparationRow;
using State = dtf::SourceFinalizationReadiness::State;

std::string display_path_of(const dtf::HotFolderReadyFile& file) {
  return runtime_display_path(file.source_path.empty() ? file.normalized_path : file.source_path);
}

// A row still in the list that shows this source (by its metadata path, or
// its subtitle) keeps the file.
bool row_references(const ProductQtRuntimeService& service, const PreparationRow& row,
                    const dtf::HotFolderReadyFile& file) {
  if (row.kind != "file" && row.kind != "nest_file") return false;
  const std::string wanted = display_path_of(file);
  const RuntimeFilePreviewMeta* meta = service.workspace.file_previews.metadata(row.id);
  if (meta != nullptr && !meta->path.empty() && runtime_display_path(meta->path) == wanted) return true;
  const std::string& shown = row.thumbnail_path.empty() ? row.subtitle : row.thumbnail_path;
  return !shown.empty() && runtime_display_path(shown) == wanted;
}

dtf::SourceFinalizationReadiness readiness(const ProductQtRuntimeService& service,
                                           const dtf::SourceFinalizationRequest& request) {
  for (const PreparationRow& row : service.workspace.rows) {
    if (row_references(service, row, request.file)) {
      return {State::retain, "Source acquired another preparation item before deletion; file retained."};
    }
  }
  const std::set<std::string> busy = service.rip.coordinator.source_ids(true);
  for (const std::string& id : request.consumer_ids) {
    if (service.workspace.file_preview_tasks.work_pending(id) || service.rip.active_sources.contains(id) ||
        busy.count(id) != 0) {
      return {State::wait, {}};
    }
  }
  return {State::ready, {}};
}

void apply_result(ProductQtRuntimeService& service, const dtf::SourceFinalizationResult& result) {
  const std::string path = display_path_of(result.request.file);
  if (result.cancelled_before_start) {
    service.state.append_log_line("[INFO] " + result.message + " (" + result.request.reason + "): " +
                                  runtime_display_path(result.request.file.source_path));
    return;
  }
  std::string line = std::string(result.deleted ? "[INFO] " : "[WARN] ") + "Hot Folder source deletion " +
                     (result.deleted ? "confirmed" : "stopped") + " (" + result.request.reason + "): " + path;
  if (!result.message.empty()) line += " (" + result.message + ")";
  service.state.append_log_line(line);
  if (result.deleted) {
    service.hotfolder.session.persist_runtime_state();
    return;
  }
  const std::string text = "Hot Folder source cleanup stopped: " + path + ". " + result.message;
  service.state.set_status(text);
  service.state.set_error(
      product_gui_event_error("product_gui_runtime.hotfolder_source_retained", "Source file cleanup stopped", text));
}

}  // namespace

void poll_runtime_source_finalization(ProductQtRuntimeService& service) {
  const auto results = service.finalization.session.poll(
      [&service](const dtf::SourceFinalizationRequest& request) { return readiness(service, request); });
  for (const dtf::SourceFinalizationResult& result : results) apply_result(service, result);
}

bool runtime_source_finalization_active(const ProductQtRuntimeService& service) {
  return service.finalization.session.busy();
}

void shutdown_runtime_source_finalization(ProductQtRuntimeService& service) {
  for (const dtf::SourceFinalizationResult& result : service.finalization.session.shutdown()) {
    apply_result(service, result);
  }
}

}  // namespace dtf::gui::runtime

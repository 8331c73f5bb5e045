#include "runtime/hotfolder/hotfolder_intake.h"

#include <atomic>
#include <set>
#include <string>
#include <utility>

#include "runtime/hotfolder/hotfolder_runtime.h"
#include "runtime/import/import_commands.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/deferred_source_removals.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {
namespace {

// The rows a queued or running RIP job uses: a file of a nest counts with
// its nest.
bool used_by_active_rip(const ProductQtRuntimeService& service, const std::set<std::string>& active,
                        const std::string& row_id) {
  if (active.count(row_id) != 0) return true;
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  return row != nullptr && !row->parent_id.empty() && active.count(row->parent_id) != 0;
}

void handle_missing_source(ProductQtRuntimeService& service, const dtf::HotFolderMissingSource& missing) {
  const std::vector<std::string> row_ids = collect_file_ids_for_disappeared_source(service, missing);
  if (row_ids.empty()) return;
  std::set<std::string> active = active_runtime_rip_source_ids(service);
  const std::set<std::string>& bound = service.rip.active_sources.row_ids();
  active.insert(bound.begin(), bound.end());
  const bool rip_running = runtime_rip_task_running(service);
  HotFolderAppRuntimeState& state = service.hotfolder.session.app_state();
  for (const std::string& row_id : row_ids) {
    if (!(rip_running && used_by_active_rip(service, active, row_id))) {
      remove_preparation_row(service, row_id, "external source removal", false);
      continue;
    }
    SourceIdentitySnapshot snapshot;
    snapshot.source_backed = true;
    snapshot.kind = missing.kind;
    snapshot.normalized_path = missing.path;
    snapshot.fingerprint = missing.archive_fingerprint;
    if (missing.kind == HotFolderSourceKind::zip_archive && !missing.archive_fingerprint.empty()) {
      state.deferred_archive_removals[missing.archive_fingerprint] = snapshot;
    } else {
      state.deferred_file_removals[row_id] = snapshot;
    }
    state.record_telemetry_event(nullptr, dtf::HotFolderTelemetryEvent::deferred, 1);
    service.state.append_log_line("[INFO] Hot Folder source removal deferred until RIP ends: " + row_id);
    service.hotfolder.session.persist_runtime_state();
  }
}

void handle_ready_file(ProductQtRuntimeService& service, const dtf::HotFolderReadyFile& ready) {
  const std::string path = !ready.source_path.empty() ? ready.source_path : ready.normalized_path;
  if (path.empty()) return;
  const ProductGuiHotFolderOwnership ownership =
      evaluate_product_gui_hotfolder_source_ownership(runtime_hotfolder_ownership_records(service), ready);
  if (!ownership.already_loaded) {
    start_runtime_import(service, {path}, dtf::qtui::make_runtime_parent(0), &ready);
    return;
  }
  if (!ownership.row_ids.empty()) {
    apply_hotfolder_source_identity_to_rows(service, ownership.row_ids, ready);
    save_runtime_preparation_session_state(service);
  }
  service.hotfolder.session.app_state().record_telemetry_event(nullptr,
                                                               dtf::HotFolderTelemetryEvent::dropped_duplicate, 1);
  service.hotfolder.session.persist_runtime_state();
  service.state.append_log_line("[INFO] Hot Folder skipped already loaded source: " + runtime_display_path(path));
}

}  // namespace

bool runtime_hotfolder_intake_allowed(const ProductQtRuntimeService& service) {
  return !runtime_import_work_pending(service) && !runtime_managed_cache_cleanup_active(service) &&
         !service.updates.closing && !service.updates.update_launch_in_progress.load(std::memory_order_acquire);
}

void take_runtime_hotfolder_intake(ProductQtRuntimeService& service) {
  ProductGuiHotFolderPendingEvents pending =
      service.hotfolder.session.take_pending_events(runtime_hotfolder_intake_allowed(service) ? 1 : 0);
  for (std::string& line : pending.log_lines) {
    if (!line.empty()) service.state.append_log_line(std::move(line));
  }
  for (dtf::HotFolderEvent& event : pending.events) append_runtime_hotfolder_history_event(service, std::move(event));
  for (const dtf::HotFolderMissingSource& missing : pending.missing_sources) handle_missing_source(service, missing);
  for (const dtf::HotFolderReadyFile& ready : pending.ready_files) handle_ready_file(service, ready);
}

}  // namespace dtf::gui::runtime

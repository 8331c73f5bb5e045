// What the service installs into its sessions while it is built. Each
// callable holds only a pointer to the service, which outlives the sessions
// it owns, and runs on the GUI thread unless noted.
#include "runtime/service/runtime_hooks.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/files/source_file_version.h"
#include "runtime/hotfolder/hotfolder_runtime.h"
#include "runtime/host/window_posting.h"
#include "runtime/import/import_commands.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/deferred_source_removals.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/selection_routing.h"
#include "runtime/zip_cache/cache_pruning.h"
#include "runtime/zip_cache/managed_extraction.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf::gui::runtime {
namespace {

// A manual clean-up of the managed ZIP cache, asked for from the hot
// folder's maintenance actions.
bool queue_manual_cache_cleanup(ProductQtRuntimeService& service, std::string* error) {
  const UiLanguage language = runtime_effective_language(service);
  if (service.updates.closing || service.updates.update_launch_in_progress.load(std::memory_order_acquire)) {
    if (error != nullptr) *error = ui_text(UiTextKey::ManagedCacheCleanupClosePending, language);
    return false;
  }
  bool already_pending = false;
  if (queue_runtime_managed_cache_cleanup(service, {}, "manual maintenance", true, &already_pending)) {
    service.state.set_status(ui_text(
        already_pending ? UiTextKey::ManagedCacheCleanupAlreadyPending : UiTextKey::ManagedCacheCleanupQueued, language));
    return true;
  }
  if (error != nullptr) *error = ui_text(UiTextKey::ManagedCacheCleanupIncomplete, language);
  return false;
}

ProductGuiImportSessionSettings import_settings_of(const HotFolderSettings& settings) {
  ProductGuiImportSessionSettings result;
  result.group_pdf_pages = settings.pdf_auto_nest_pages;
  result.folder_target = settings.folder_import_mode == HotFolderImportMode::import_to_new_nest ? 1 : 0;
  result.zip_target = settings.archive_import_mode == HotFolderImportMode::import_to_new_nest ? 1 : 0;
  return result;
}

}  // namespace

void configure_runtime_hotfolder_session_callbacks(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* self = &service;
  ProductGuiHotFolderSessionCallbacks callbacks;
  callbacks.log_line_sink = [self](const std::string& line) { self->state.append_log_line(line); };
  callbacks.status_sink = [self](const std::string& text) { self->state.set_status(text); };
  callbacks.history_event_sink = [self](const dtf::HotFolderEvent& event) {
    self->state.append_hotfolder_event(event.message, event.source_path, event.archive_fingerprint);
  };
  // On the hot-folder worker: only a coalesced refresh request, no state.
  callbacks.changed_notifier = [] { dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1); };
  callbacks.display_path_of = [](const std::string& path) { return runtime_display_path(path); };
  callbacks.intent_target_exists = [self](const dtf::gui::HotFolderAutoRipIntent& intent) {
    return hotfolder_intent_target_exists(*self, intent);
  };
  callbacks.dispatch_pending_auto_rip = [self] { dispatch_runtime_hotfolder_pending_auto_rip_jobs(*self); };
  callbacks.rip_active = [self] { return self->rip.coordinator.running_count() != 0; };
  callbacks.flush_deferred_source_removals = [self] { apply_deferred_runtime_source_removals(*self); };
  callbacks.active_archive_fingerprints = [self] { return collect_runtime_active_archive_fingerprints(*self); };
  callbacks.queue_manual_cache_cleanup = [self](std::string* error) { return queue_manual_cache_cleanup(*self, error); };
  callbacks.cache_cleanup_active = [self] { return runtime_managed_cache_cleanup_active(*self); };
  callbacks.cache_cleanup_running_text = [self] {
    return ui_text(UiTextKey::ManagedCacheJournalBusy, runtime_effective_language(*self));
  };
  service.hotfolder.session.configure_callbacks(std::move(callbacks));
}

void configure_runtime_import_session_callbacks(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* self = &service;
  ProductGuiImportSessionCallbacks callbacks;
  callbacks.settings = [self] { return import_settings_of(self->hotfolder.session.settings()); };
  callbacks.metrics = [self] {
    return ProductGuiImportSessionMetrics{self->workspace.rows.size(), runtime_file_preview_pending_count(*self),
                                          runtime_file_preview_active_count(*self)};
  };
  callbacks.add_file = [self](const FileImportSpec& spec) -> std::optional<std::string> {
    return add_runtime_import_file_row(*self, spec);
  };
  callbacks.move_to_new_nest = [self](const std::vector<std::string>& ids, const std::string& title, bool expanded,
                                      bool refresh_preview) {
    return move_file_rows_to_new_nest(*self, ids, title, expanded, refresh_preview);
  };
  callbacks.current_nest_id = [self] { return self->state.selection.nest_id; };
  callbacks.select_rows = [self](const std::vector<std::string>& ids, const dtf::qtui::UiWindowContext& window) {
    select_preparation_with_result(*self, ids, window);
  };
  callbacks.rebuild_preview = [self] { rebuild_preview_from_selection(*self); };
  callbacks.append_log_line = [self](const std::string& line) { self->state.append_log_line(line); };
  callbacks.append_perf_line = [](const std::string& line) { append_runtime_perf_telemetry_line(line); };
  callbacks.display_path = [](const std::string& path) { return runtime_display_path(path); };
  callbacks.perf_name_for_path = [](const std::string& path) { return runtime_perf_name_for_path(path); };
  callbacks.file_stem = [](const std::string& path) { return runtime_file_stem(path); };
  // On the import worker: touches no runtime state. The extraction cannot
  // be cancelled from here; the import's own cancel check is not passed on.
  callbacks.extract_zip = [](const std::string& archive) {
    return extract_zip_archive_to_managed_cache(archive, managed_import_archive_fingerprint(archive), {});
  };
  callbacks.select_first_only = [] { return true; };
  service.import.session.configure_callbacks(std::move(callbacks));
}

bool runtime_default_source_finalizer(const dtf::HotFolderReadyFile& ready, const std::atomic<bool>& cancel,
                                      std::string* error) {
  const std::string& path = !ready.source_path.empty() ? ready.source_path : ready.normalized_path;
  if (ready.kind == HotFolderSourceKind::directory) {
    return remove_source_directory_version(path, ready.native_source_version, error, {}, {}, &cancel);
  }
  return remove_source_file_version(path, ready.native_source_version, error, {}, {}, &cancel);
}

std::string runtime_file_stem(const std::string& path) {
  try {
    const std::string stem = std::filesystem::path(path).stem().string();
    if (!stem.empty()) return stem;
  } catch (...) {
  }
  const std::string title = runtime_path_title(path);
  const std::size_t dot = title.rfind('.');
  return dot == std::string::npos ? title : title.substr(0, dot);
}

}  // namespace dtf::gui::runtime

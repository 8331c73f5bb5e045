#include "runtime/import/import_commands.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <limits>
#include <utility>

#include "core/foundation/fnv1a.h"
#include "runtime/host/window_posting.h"
#include "runtime/hotfolder/hotfolder_runtime.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/source_identity_capture.h"
#include "runtime/zip_cache/cache_pruning.h"
#include "runtime/zip_cache/managed_extraction.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

constexpr std::uint64_t kSliceItems = 32;

std::string text_of(ProductQtRuntimeService& service, UiTextKey key) {
  return ui_text(key, service.query_language());
}

ZipExtractResult extract_into_managed_cache(const std::string& archive, const ImportCancelQuery& is_cancelled) {
  return extract_zip_archive_to_managed_cache(archive, managed_import_archive_fingerprint(archive), is_cancelled, {});
}

// The request as it stands now: the session's import settings, a copy of
// the application settings and the nest mode new rows get.
RuntimeImportRequest make_request(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                  const dtf::qtui::UiWindowContext& context, const HotFolderReadyFile* ready_file) {
  RuntimeImportRequest request;
  request.paths = std::move(paths);
  request.window = context;
  if (ready_file != nullptr) request.hot_folder_origin = *ready_file;
  request.session_settings = service.import.session.settings();
  request.settings_snapshot = service.config.settings;
  request.nest_mode = service.state.settings_bridge.nest_mode.empty() ? "box" : service.state.settings_bridge.nest_mode;
  return request;
}

void take_over_context(ImportState& import, RuntimeImportRequest& request) {
  import.window = request.window;
  import.hot_folder_origin = std::move(request.hot_folder_origin);
  import.settings_snapshot = std::move(request.settings_snapshot);
  import.nest_mode = std::move(request.nest_mode);
}

// An import that adds nothing, reported by the next poll like any other.
void begin_without_items(ImportState& import, const ProductGuiImportSessionSettings& settings, bool cancelled,
                         std::vector<std::string> errors) {
  ProductGuiPreparedImport prepared;
  prepared.settings = settings;
  prepared.cancelled = cancelled;
  prepared.errors = std::move(errors);
  import.session.begin_prepared(std::move(prepared), import.window, import.hot_folder_origin.has_value());
}

void report_result(ProductQtRuntimeService& service, const ProductGuiImportApplyResult& result) {
  const std::string& message = result.command.message;
  service.state.append_log_line((result.command.status == dtf::qtui::kCommandOk ? "[INFO] " : "[WARN] ") + message);
  service.state.set_status(message);
  const char* code = nullptr;
  if (result.problem_count > 0) {
    code = "product_gui_runtime.import_incomplete";
  } else if (!result.cleanup_notices.empty()) {
    code = "product_gui_runtime.import_cleanup_pending";
  }
  if (code != nullptr) {
    dtf::qtui::UiErrorModel error;
    error.code = code;
    error.title = "Import needs attention";
    error.message = message;
    dtf::qtui::PresentQtMainWindowErrorNow(error);
    service.state.set_error(std::move(error));
  }
}

// A hot-folder import that finished: its rows remember the ready file's
// identity, so the same version is recognised when it is handed over again.
void finish_hot_folder_import(ProductQtRuntimeService& service, const HotFolderReadyFile& ready,
                              const ProductGuiImportApplyResult& result) {
  if (result.command.status != dtf::qtui::kCommandOk) {
    service.state.append_log_line(
        "[WARN] Hot Folder automatic RIP was not started because this source was not imported completely. The "
        "original source was not finalized; check the import errors before retrying.");
    return;
  }
  apply_hotfolder_source_identity_to_rows(service, result.row_ids, ready);
  service.hotfolder.session.app_state().record_telemetry_event(nullptr, HotFolderTelemetryEvent::imported,
                                                               result.added_count);
  service.hotfolder.session.persist_runtime_state();
  queue_runtime_hotfolder_auto_rip_intents(service, result.row_ids);
}

struct PollingScope {
  explicit PollingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~PollingScope() { flag_ = false; }
  PollingScope(const PollingScope&) = delete;
  PollingScope& operator=(const PollingScope&) = delete;
  bool& flag_;
};

}  // namespace

dtf::qtui::CommandResult add_paths_with_result(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                               const dtf::qtui::UiWindowContext& context) {
  ImportState& import = service.import;
  if (import.closing) {
    return runtime_command_failed(service, text_of(service, UiTextKey::ImportClosePending),
                                  "product_gui_runtime.import_closing");
  }
  if (import.update_waiting_for_close.load(std::memory_order_acquire)) {
    return runtime_command_failed(service,
                                  "The update is waiting for ZUVRA to close. No new import was started; finish or "
                                  "cancel current work and close the window.",
                                  "product_gui_runtime.import_update_closing");
  }
  if (runtime_import_work_pending(service)) {
    return runtime_command_failed(
        service, "Another import is still running. Wait for its result or cancel it before adding these files.",
        "product_gui_runtime.import_busy");
  }
  if (paths.empty()) {
    return runtime_command_failed(service, "No files were selected for import.", "product_gui_runtime.import_empty");
  }
  if (start_runtime_import(service, std::move(paths), context, nullptr)) {
    return runtime_command_ok(service,
                              "Reading import sources. The result will show how many items were actually added.",
                              "product_gui_runtime.import_started");
  }
  return runtime_command_ok(service, text_of(service, UiTextKey::ManagedCacheImportQueued),
                            "product_gui_runtime.import_queued_cache_cleanup");
}

dtf::qtui::CommandResult ProductQtRuntimeService::add_paths(std::vector<std::string> paths, std::uint64_t window_id) {
  return add_paths_with_result(*this, std::move(paths), dtf::qtui::make_runtime_parent(window_id));
}

bool start_runtime_import(ProductQtRuntimeService& service, std::vector<std::string> paths,
                          const dtf::qtui::UiWindowContext& context, const HotFolderReadyFile* ready_file) {
  RuntimeImportRequest request = make_request(service, std::move(paths), context, ready_file);
  if (runtime_managed_cache_cleanup_active(service)) {
    service.import.cancel_requested = false;
    service.import.pending = std::move(request);  // a newer request replaces a waiting one
    service.state.set_status(text_of(service, UiTextKey::ManagedCacheImportQueued));
    return false;
  }
  launch_runtime_import(service, std::move(request));
  return true;
}

void launch_runtime_import(ProductQtRuntimeService& service, RuntimeImportRequest request) {
  ImportState& import = service.import;
  import.cancel_requested = false;
  std::vector<std::string> paths = std::move(request.paths);
  const ProductGuiImportSessionSettings settings = request.session_settings;
  take_over_context(import, request);
  try {
    import.task.start(std::move(paths), settings, extract_into_managed_cache, import.hot_folder_origin);
  } catch (const std::exception& e) {
    try {
      begin_without_items(import, settings, false,
                          {std::string("Import worker could not start; no items from this request were added. ") +
                           e.what()});
    } catch (const std::exception& again) {
      service.state.append_log_line(std::string("[ERROR] Import could not start: ") + again.what());
    }
  }
}

bool launch_pending_runtime_import(ProductQtRuntimeService& service) {
  ImportState& import = service.import;
  if (!import.pending || import.closing || import.update_waiting_for_close.load(std::memory_order_acquire)) {
    return false;
  }
  RuntimeImportRequest request = std::move(*import.pending);
  import.pending.reset();
  launch_runtime_import(service, std::move(request));
  return true;
}

void cancel_runtime_pending_import(ProductQtRuntimeService& service) {
  ImportState& import = service.import;
  if (!import.pending || import.session.active()) return;
  RuntimeImportRequest request = std::move(*import.pending);
  import.pending.reset();
  const ProductGuiImportSessionSettings settings = request.session_settings;
  take_over_context(import, request);
  begin_without_items(import, settings, true, {});
}

bool pump_runtime_import_work(ProductQtRuntimeService& service) {
  poll_runtime_managed_cache_cleanup(service);
  poll_runtime_import(service);
  return runtime_import_work_pending(service);
}

void poll_runtime_import(ProductQtRuntimeService& service) {
  ImportState& import = service.import;
  if (import.polling) return;
  PollingScope polling(import.polling);

  if (import.cancel_requested) cancel_runtime_pending_import(service);
  if (!import.session.active()) {
    if (std::optional<ProductGuiPreparedImport> prepared = import.task.take_ready()) {
      if (import.cancel_requested) prepared->cancelled = true;
      import.session.begin_prepared(std::move(*prepared), import.window, import.hot_folder_origin.has_value());
    }
  }
  if (!import.session.active()) return;

  import.applying = true;
  std::optional<ProductGuiImportApplyResult> result;
  try {
    result = import.session.apply_next(kSliceItems, import.cancel_requested);
  } catch (...) {
    import.applying = false;
    throw;
  }
  import.applying = false;
  if (!result) return;

  report_result(service, *result);
  if (import.hot_folder_origin) finish_hot_folder_import(service, *import.hot_folder_origin, *result);
  import.hot_folder_origin.reset();
  import.settings_snapshot.reset();
  import.last_result = std::move(result);
  save_runtime_preparation_session_state(service);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

bool runtime_import_work_pending(const ProductQtRuntimeService& service) {
  const ImportState& import = service.import;
  return import.task.active() || import.session.active() || import.polling || import.pending.has_value();
}

void cancel_runtime_import(ProductQtRuntimeService& service) {
  if (!runtime_import_work_pending(service)) return;
  service.import.cancel_requested = true;
  service.import.task.request_cancel();
}

void shutdown_runtime_import(ProductQtRuntimeService& service) {
  ImportState& import = service.import;
  import.cancel_requested = true;
  import.task.request_cancel();
  if (import.task.pending.valid()) {
    import.task.pending.wait();
    import.task.take_ready();  // results arriving at teardown are dropped
  }
}

RuntimeImportProgress runtime_import_progress(const ProductQtRuntimeService& service) {
  const ImportState& import = service.import;
  RuntimeImportProgress progress;
  progress.visible = runtime_import_work_pending(service);
  progress.adding = import.session.active();
  progress.reading = import.task.active() && !progress.adding;
  progress.waiting_for_cache_cleanup = import.pending.has_value();
  progress.cancelling = import.cancel_requested && progress.visible;
  if (progress.adding) {
    progress.done = import.session.processed_items();
    progress.total = import.session.total_items();
  } else if (progress.reading) {
    progress.done = import.task.sources_done();
    progress.total = import.task.sources_total();
  }
  return progress;
}

std::string runtime_archive_fingerprint(const std::string& path) {
  namespace fs = std::filesystem;
  std::string text = path;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && fs::exists(status)) {
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) size = std::numeric_limits<std::uint64_t>::max();
    text += "|" + std::to_string(static_cast<std::uint64_t>(size));
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (!ec) {
      // In 128 bits: the file clock's epoch lies centuries away from the
      // Unix epoch, and the sum is saturated rather than wrapped.
      using namespace std::chrono;
      const __int128 offset =
          duration_cast<nanoseconds>(file_clock::to_sys(file_clock::time_point{}).time_since_epoch()).count();
      __int128 nanos = static_cast<__int128>(duration_cast<nanoseconds>(written.time_since_epoch()).count()) + offset;
      nanos = std::clamp<__int128>(nanos, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max());
      text += "|" + std::to_string(static_cast<std::int64_t>(nanos));
    }
  }
  return std::to_string(fnv1a64(text));
}

}  // namespace dtf::gui::runtime

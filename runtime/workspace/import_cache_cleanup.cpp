#include "runtime/workspace/import_cache_cleanup.h"

#include "runtime/host/platform_services.h"
#include "runtime/host/window_posting.h"
#include "runtime/import/import_commands.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf::gui::runtime {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// While an import is prepared, applied or waiting, the rows are about to
// change: the prune waits for a later poll.
std::optional<std::set<std::string>> active_sources(const ProductQtRuntimeService& service) {
  const ImportState& import = service.import;
  if (import.task.active() || import.session.active() || import.polling || import.pending.has_value()) {
    return std::nullopt;
  }
  return collect_runtime_active_archive_fingerprints(service);
}

}  // namespace

std::set<std::string> collect_runtime_active_archive_fingerprints(const ProductQtRuntimeService& service,
                                                                  const std::set<std::string>& excluded) {
  std::set<std::string> fingerprints;
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (excluded.count(row.id) != 0) continue;
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
    if (meta == nullptr || !meta->has_source_identity) continue;
    const SourceIdentitySnapshot& identity = meta->source_identity;
    if (identity.kind == HotFolderSourceKind::zip_archive && !identity.fingerprint.empty()) {
      fingerprints.insert(identity.fingerprint);
    }
  }
  return fingerprints;
}

bool queue_runtime_managed_cache_cleanup(ProductQtRuntimeService& service, const std::set<std::string>& fingerprints,
                                         const std::string& reason, bool announce, bool* already_pending) {
  dtf::ManagedImportCachePruneIntent intent;
  intent.released_fingerprints = fingerprints;
  intent.tmp_min_age_seconds = 60;
  intent.context = reason;
  intent.notify_user = announce;
  try {
    const bool queued = service.zip_cache.prune.enqueue(intent);
    if (already_pending != nullptr) *already_pending = !queued;
    service.state.append_log_line(std::string("[INFO] ZIP cache cleanup ") + (queued ? "queued" : "already pending") +
                                  " (" + reason + "). No cleanup completion is reported yet.");
    dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
    return true;
  } catch (const std::exception& e) {
    dtf::ManagedImportCachePruneCompletion failed{intent, {}};
    failed.result.status = dtf::ManagedImportCachePruneStatus::incomplete;
    failed.result.issues.push_back({intent.root, "queue_cleanup", 0, e.what()});
    deliver_runtime_managed_cache_cleanup(service, failed, true);
    return false;
  }
}

ManagedCacheCleanupPresentation managed_cache_cleanup_presentation(const dtf::ManagedImportCachePruneCompletion& done,
                                                                   UiLanguage language) {
  using Status = dtf::ManagedImportCachePruneStatus;
  const dtf::ManagedImportCachePruneResult& result = done.result;
  ManagedCacheCleanupPresentation out;
  dtf::qtui::UiErrorModel& model = out.model;
  model.title = ui_text(UiTextKey::ManagedCacheCleanupTitle, language);
  if (!result.issues.empty() || result.status == Status::incomplete) {
    out.warning = true;
    model.code = "product_gui_runtime.cache_cleanup_incomplete";
    model.message = ui_text(UiTextKey::ManagedCacheCleanupIncomplete, language);
  } else if (result.status == Status::deferred) {
    out.warning = true;
    model.code = "product_gui_runtime.cache_cleanup_deferred";
    model.message = ui_text(UiTextKey::ManagedCacheCleanupDeferred, language);
  } else if (result.status == Status::cancelled) {
    model.code = "product_gui_runtime.cache_cleanup_cancelled";
    model.message = ui_text(UiTextKey::ManagedCacheCleanupCancelled, language);
  } else {
    model.code = "product_gui_runtime.cache_cleanup_completed";
    model.message = replace_all(replace_all(ui_text(UiTextKey::ManagedCacheCleanupCompleted, language), "{archives}",
                                            std::to_string(result.removed_archive_dirs)),
                                "{temporary}", std::to_string(result.removed_tmp_dirs));
  }
  if (result.cancelled && (out.warning || result.status != Status::cancelled)) {
    model.message += "\n\n" + ui_text(UiTextKey::ManagedCacheCleanupCancelled, language);
  }
  model.detail = "context=" + done.intent.context + "\nroot=" + done.intent.root +
                 "\nremoved_archive_dirs=" + std::to_string(result.removed_archive_dirs) +
                 "\nremoved_tmp_dirs=" + std::to_string(result.removed_tmp_dirs);
  if (!result.message.empty()) model.detail += "\n" + result.message;
  for (const dtf::ManagedImportCachePruneIssue& issue : result.issues) {
    model.detail += "\n" + issue.operation + " [" + std::to_string(issue.code) + "]: " + issue.path + "\n" +
                    issue.message;
  }
  model.needs_attention = out.warning;
  return out;
}

void deliver_runtime_managed_cache_cleanup(ProductQtRuntimeService& service,
                                           const dtf::ManagedImportCachePruneCompletion& done, bool interactive) {
  const ManagedCacheCleanupPresentation shown =
      managed_cache_cleanup_presentation(done, runtime_effective_language(service));
  service.state.append_log_line((shown.warning ? "[WARN] " : "[INFO] ") + shown.model.message + "\n" +
                                shown.model.detail);
  service.state.set_status(shown.model.message);
  if (!interactive) return;
  if (shown.warning) {
    service.state.set_error(shown.model);
    dtf::qtui::PresentQtMainWindowErrorNow(shown.model);
    return;
  }
  if (!service.updates.closing && done.intent.notify_user) {
    product_gui_platform_services().show_message(
        {0, shown.model.title, shown.model.message, ProductGuiDialogIcon::information});
  }
}

void poll_runtime_managed_cache_cleanup(ProductQtRuntimeService& service) {
  ZipCacheState& cache = service.zip_cache;
  if (cache.polling) return;
  cache.polling = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{cache.polling};
  for (const dtf::ManagedImportCachePruneCompletion& completion : cache.prune.take_ready()) {
    deliver_runtime_managed_cache_cleanup(service, completion, true);
  }
  if (service.updates.closing || service.updates.update_launch_in_progress.load(std::memory_order_acquire)) return;
  // A waiting request the operator cancelled is not started here: the
  // import poll turns it into a cancelled import that added nothing.
  if (!cache.prune.active() && service.import.pending.has_value() && !service.import.cancel_requested) {
    launch_pending_runtime_import(service);
  }
  cache.prune.dispatch_next(
      [&service](const dtf::ManagedImportCachePruneIntent&) { return active_sources(service); });
}

bool runtime_managed_cache_cleanup_active(const ProductQtRuntimeService& service) {
  return service.zip_cache.prune.pending();
}

void shutdown_runtime_managed_cache_cleanup(ProductQtRuntimeService& service) {
  for (const dtf::ManagedImportCachePruneCompletion& completion : service.zip_cache.prune.shutdown()) {
    deliver_runtime_managed_cache_cleanup(service, completion, false);
  }
}

}  // namespace dtf::gui::runtime

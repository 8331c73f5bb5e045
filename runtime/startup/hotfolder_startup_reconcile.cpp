// Checks the hot folder's restored pending work against the preparation
// list and the disk once both are back, re-queues what can still run, drops
// what no longer holds and records it in the hot-folder history. Only what
// is proven gone is dropped: a source that cannot be checked keeps its rows
// and its pending work, and an unavailable folder defers everything.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/hotfolder/hotfolder_runtime.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kInfo = 0;
constexpr std::int32_t kWarn = 1;
constexpr std::int32_t kKindDroppedInvalid = 5;
constexpr std::int32_t kKindSourceRemoved = 7;
constexpr std::int32_t kKindPathUnavailable = 12;
constexpr std::int32_t kKindRestoreSummary = 14;

void append_event(ProductQtRuntimeService& service, std::int32_t level, std::int32_t kind, std::string message,
                  std::string source_path = {}) {
  dtf::HotFolderEvent event;
  event.level = level;
  event.kind = kind;
  event.message = std::move(message);
  event.source_path = std::move(source_path);
  append_runtime_hotfolder_history_event(service, std::move(event));
}

}  // namespace

HotFolderSourceProbe probe_hotfolder_source(const SourceIdentitySnapshot& source) {
  if (!source.source_backed || source.normalized_path.empty()) return HotFolderSourceProbe::present;
  std::error_code ec;
  const fs::file_status status = fs::status(fs::u8path(source.normalized_path), ec);
  if (status.type() == fs::file_type::not_found) return HotFolderSourceProbe::gone;
  if (ec) return HotFolderSourceProbe::unchecked;
  return HotFolderSourceProbe::present;
}

HotFolderStartupReconcileOutcome reconcile_hotfolder_startup(const HotFolderStartupReconcileInput& input) {
  HotFolderStartupReconcileOutcome outcome;
  if (!input.root_available) {
    outcome.deferred = true;
    return outcome;
  }
  const auto note_unchecked = [&](const std::string& path) {
    if (!outcome.some_sources_unchecked) outcome.unchecked_detail = path;
    outcome.some_sources_unchecked = true;
  };
  for (const HotFolderStartupRowSource& row : input.rows) {
    switch (probe_hotfolder_source(row.source)) {
      case HotFolderSourceProbe::gone:
        outcome.invalid_row_ids.push_back(row.row_id);
        if (row.source.kind == HotFolderSourceKind::zip_archive && !row.source.fingerprint.empty()) {
          outcome.pruned_archive_fingerprints.insert(row.source.fingerprint);
        }
        break;
      case HotFolderSourceProbe::unchecked:
        note_unchecked(row.source.normalized_path);
        break;
      case HotFolderSourceProbe::present:
        break;
    }
  }
  for (const HotFolderRuntimeIntent& intent : input.intents) {
    const HotFolderSourceProbe probe = probe_hotfolder_source(intent.source);
    if (probe == HotFolderSourceProbe::gone) {
      ++outcome.invalid_intent_count;
      continue;
    }
    if (probe == HotFolderSourceProbe::unchecked) note_unchecked(intent.source.normalized_path);
    outcome.intents.push_back(intent);
  }
  // A removal whose source is already gone has nothing left to do.
  for (const HotFolderRuntimeDeferredFileRemoval& removal : input.file_removals) {
    if (probe_hotfolder_source(removal.source) != HotFolderSourceProbe::gone) outcome.file_removals.push_back(removal);
  }
  for (const HotFolderRuntimeDeferredArchiveRemoval& removal : input.archive_removals) {
    if (probe_hotfolder_source(removal.source) != HotFolderSourceProbe::gone) outcome.archive_removals.push_back(removal);
  }
  return outcome;
}

void reconcile_runtime_hotfolder_startup(ProductQtRuntimeService& service) {
  ProductGuiHotFolderSession& session = service.hotfolder.session;
  dtf::gui::HotFolderAppRuntimeState& app = session.app_state();
  const HotFolderSettings& settings = session.settings();
  const std::uint32_t queued = app.restored_intent_count;
  const std::uint32_t unresolved = app.unresolved_intent_count;
  const std::uint32_t stale = app.restore_expired_count;
  const std::uint32_t invalid = app.restore_invalidated_count;

  if (!settings.enabled || settings.folder_path.empty()) {
    if (queued > 0 || stale > 0 || invalid > 0) {
      append_event(service, kInfo, kKindRestoreSummary,
                   "Hot Folder runtime restore: queued=" + std::to_string(queued) + ", unresolved=" +
                       std::to_string(unresolved) + ", dropped_stale=" + std::to_string(stale) +
                       ", dropped_invalid=" + std::to_string(invalid) + ".");
    }
    return;
  }

  HotFolderStartupReconcileInput input;
  std::error_code ec;
  input.root_available = fs::is_directory(fs::u8path(settings.folder_path), ec) && !ec;
  for (const auto& [row_id, meta] : service.workspace.file_previews.all()) {
    if (meta.has_source_identity && meta.source_identity.source_backed) input.rows.push_back({row_id, meta.source_identity});
  }
  const HotFolderRuntimeState persisted = app.snapshot_for_persist(now_unix_seconds(), nullptr);
  input.intents = persisted.pending_intents;
  input.file_removals = persisted.deferred_file_removals;
  input.archive_removals = persisted.deferred_archive_removals;
  const HotFolderStartupReconcileOutcome outcome = reconcile_hotfolder_startup(input);

  if (outcome.deferred) {
    append_event(service, kWarn, kKindPathUnavailable,
                 "Hot Folder startup root unavailable, reconcile deferred: " + settings.folder_path, settings.folder_path);
    service.state.set_status("Hot Folder startup reconcile deferred: path unavailable.");
    session.persist_runtime_state();
    return;
  }
  if (outcome.some_sources_unchecked) {
    const std::string text =
        "Some Hot Folder sources could not be checked. Their items and pending work are retained; restore file access "
        "before RIP. " +
        outcome.unchecked_detail;
    service.state.append_log_line("[WARN] " + text);
    service.state.set_status(text);
  }

  app.pending_intents.clear();
  app.intent_keys.clear();
  app.unresolved_intents.clear();
  std::uint64_t requeued = 0;
  for (const HotFolderRuntimeIntent& kept : outcome.intents) {
    dtf::gui::HotFolderAutoRipIntent intent;
    intent.kind = kept.kind == HotFolderRuntimeIntentKind::nest ? dtf::gui::HotFolderAutoRipIntent::kNest : 0;
    intent.id = kept.id;
    intent.source = kept.source;
    intent.created_at_unix_seconds = kept.created_at_unix_seconds;
    if (hotfolder_intent_target_exists(service, intent)) {
      if (enqueue_runtime_hotfolder_auto_rip_intent(service, intent, "startup reconcile")) ++requeued;
    } else if (kept.source.source_backed) {
      app.unresolved_intents.push_back(kept);
    }
  }
  app.reindex_intent_keys();
  app.deferred_file_removals.clear();
  for (const auto& removal : outcome.file_removals) {
    if (!removal.file_id.empty()) app.deferred_file_removals[removal.file_id] = removal.source;
  }
  app.deferred_archive_removals.clear();
  for (const auto& removal : outcome.archive_removals) {
    if (!removal.archive_fingerprint.empty()) app.deferred_archive_removals[removal.archive_fingerprint] = removal.source;
  }

  if (!outcome.invalid_row_ids.empty()) {
    append_event(service, kInfo, kKindSourceRemoved,
                 "Hot Folder startup reconcile removed invalid source-backed items: " +
                     std::to_string(outcome.invalid_row_ids.size()) + ".");
    for (const std::string& id : outcome.invalid_row_ids) {
      remove_preparation_row(service, id, "startup reconcile source removed", false);
    }
  }
  if (!outcome.pruned_archive_fingerprints.empty()) {
    queue_runtime_managed_cache_cleanup(service, outcome.pruned_archive_fingerprints, "startup reconcile source removed");
  }
  if (stale > 0) {
    append_event(service, kInfo, kKindDroppedInvalid,
                 "Hot Folder startup reconcile dropped stale intent(s): " + std::to_string(stale) + ".");
  }
  const std::uint64_t dropped_invalid = invalid + outcome.invalid_intent_count;
  if (dropped_invalid > 0) {
    append_event(service, kInfo, kKindDroppedInvalid,
                 "Hot Folder startup reconcile dropped invalid intent(s): " + std::to_string(dropped_invalid) + ".");
  }
  if (queued > 0 || unresolved > 0 || requeued > 0) {
    append_event(service, kInfo, kKindRestoreSummary,
                 "Hot Folder runtime restore: queued=" + std::to_string(queued) + ", unresolved=" +
                     std::to_string(unresolved) + ", startup requeued=" + std::to_string(requeued) + ".");
  }
  session.persist_runtime_state();
  dispatch_runtime_hotfolder_pending_auto_rip_jobs(service);
}

}  // namespace dtf::gui::runtime

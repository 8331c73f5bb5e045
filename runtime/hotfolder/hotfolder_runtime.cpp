#include "runtime/hotfolder/hotfolder_runtime.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "runtime/import/import_commands.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/send_to_rip.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/source_identity_capture.h"

namespace dtf::gui::runtime {
namespace {

using dtf::gui::HotFolderAutoRipIntent;
using dtf::qtui::PreparationRow;

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string row_file_path(const PreparationRow& row) {
  return !row.thumbnail_path.empty() ? row.thumbnail_path : row.subtitle;
}

// The identity recorded with the row when it came in, if any.
const SourceIdentitySnapshot* recorded_identity(const ProductQtRuntimeService& service, const PreparationRow& row) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta == nullptr || !meta->has_source_identity || !meta->source_identity.source_backed) return nullptr;
  return &meta->source_identity;
}

HotFolderAppRuntimeState& app_state(ProductQtRuntimeService& service) { return service.hotfolder.session.app_state(); }

// What an intent for the row carries as its source: the file's recorded
// identity (captured now when it has none); a nest's is that of its first
// file that has one.
SourceIdentitySnapshot intent_source(const ProductQtRuntimeService& service, const PreparationRow& target) {
  if (target.kind == "nest") {
    for (const PreparationRow& row : service.workspace.rows) {
      if (row.kind != "nest_file" || row.parent_id != target.id) continue;
      if (const SourceIdentitySnapshot* identity = recorded_identity(service, row)) return *identity;
    }
    return {};
  }
  if (const SourceIdentitySnapshot* identity = recorded_identity(service, target)) return *identity;
  return capture_product_gui_source_identity(row_file_path(target));
}

// The runtime is idle enough to start automatic RIP jobs.
bool auto_rip_dispatch_allowed(const ProductQtRuntimeService& service) {
  return !service.updates.closing && !runtime_import_work_pending(service) &&
         !runtime_pre_rip_guard_in_progress(service) && !runtime_optional_rip_choice_pending(service);
}

}  // namespace

void append_runtime_hotfolder_history_event(ProductQtRuntimeService& service, dtf::HotFolderEvent event) {
  const std::string message = event.message;
  const std::string source_path = event.source_path;
  const std::string fingerprint = event.archive_fingerprint;
  app_state(service).append_history_event(std::move(event), now_unix_seconds());
  if (message.empty()) return;
  service.state.append_hotfolder_event(message, source_path, fingerprint);
  service.state.append_log_line(message);
  service.state.set_status(message);
}

void apply_hotfolder_source_identity_to_rows(ProductQtRuntimeService& service, const std::vector<std::string>& row_ids,
                                             const dtf::HotFolderReadyFile& ready) {
  const SourceIdentitySnapshot identity = product_gui_source_identity_from_hotfolder_ready(ready);
  for (const std::string& id : row_ids) record_runtime_source_identity(service, id, identity);
}

std::vector<ProductGuiHotFolderOwnershipRecord> runtime_hotfolder_ownership_records(
    const ProductQtRuntimeService& service) {
  std::vector<ProductGuiHotFolderOwnershipRecord> records;
  records.reserve(service.workspace.rows.size());
  for (const PreparationRow& row : service.workspace.rows) {
    ProductGuiHotFolderOwnershipRecord record{row.id, row.kind, row_file_path(row), {}};
    if (const SourceIdentitySnapshot* identity = recorded_identity(service, row)) record.identity = *identity;
    records.push_back(std::move(record));
  }
  return records;
}

ProductGuiHotFolderOwnership evaluate_product_gui_hotfolder_source_ownership(
    const std::vector<ProductGuiHotFolderOwnershipRecord>& records, const dtf::HotFolderReadyFile& ready) {
  const SourceIdentitySnapshot wanted = product_gui_source_identity_from_hotfolder_ready(ready);
  ProductGuiHotFolderOwnership ownership;
  for (const ProductGuiHotFolderOwnershipRecord& record : records) {
    bool holds = false;
    if (record.identity.source_backed) {
      holds = product_gui_source_identity_matches(record.identity, wanted);
    } else if (!record.file_path.empty() && (record.kind == "file" || record.kind == "nest_file")) {
      SourceIdentitySnapshot by_path;
      by_path.source_backed = true;
      by_path.kind = wanted.kind;
      by_path.normalized_path = normalize_product_gui_source_path_utf8(record.file_path);
      holds = product_gui_source_identity_matches(by_path, wanted);
    }
    if (holds) ownership.row_ids.push_back(record.row_id);
  }
  ownership.already_loaded = !ownership.row_ids.empty();
  return ownership;
}

std::vector<std::string> collect_file_ids_for_disappeared_source(const ProductQtRuntimeService& service,
                                                                 const dtf::HotFolderMissingSource& missing) {
  const std::string missing_path = missing.path.empty() ? std::string() : normalize_product_gui_source_path_utf8(missing.path);
  std::set<std::string> ids;
  for (const PreparationRow& row : service.workspace.rows) {
    if (row.kind != "file" && row.kind != "nest_file") continue;
    const SourceIdentitySnapshot* identity = recorded_identity(service, row);
    if (identity == nullptr || identity->kind != missing.kind) continue;
    const bool same_archive = missing.kind == HotFolderSourceKind::zip_archive && !missing.archive_fingerprint.empty() &&
                              identity->fingerprint == missing.archive_fingerprint;
    const bool same_path = !missing_path.empty() && identity->normalized_path == missing_path;
    if (same_archive || same_path) ids.insert(row.id);
  }
  return {ids.begin(), ids.end()};
}

bool hotfolder_intent_target_exists(const ProductQtRuntimeService& service, const HotFolderAutoRipIntent& intent) {
  const PreparationRow* row = find_preparation_row_const(service, intent.id);
  if (row == nullptr) return false;
  return row->kind == (intent.kind == HotFolderAutoRipIntent::kNest ? "nest" : "file");
}

bool enqueue_runtime_hotfolder_auto_rip_intent(ProductQtRuntimeService& service, HotFolderAutoRipIntent intent,
                                               const std::string& label) {
  if (intent.id.empty()) return false;
  HotFolderAppRuntimeState& state = app_state(service);
  if (intent.created_at_unix_seconds < 1) intent.created_at_unix_seconds = now_unix_seconds();
  const std::string key = HotFolderAppRuntimeState::intent_key(intent);
  if (state.intent_keys.count(key) != 0) {
    state.record_telemetry_event(nullptr, dtf::HotFolderTelemetryEvent::dropped_duplicate, 1);
    return false;
  }
  const auto limit =
      static_cast<std::size_t>(std::max(1, service.hotfolder.session.settings().max_pending_auto_rip_intents));
  if (state.pending_intents.size() >= limit) {
    ++state.dropped_by_limits_total;
    state.record_telemetry_event(nullptr, dtf::HotFolderTelemetryEvent::dropped_invalid, 1);
    dtf::HotFolderEvent warning;
    warning.level = 1;
    warning.message = "Hot Folder auto RIP backlog limit reached (" + std::to_string(limit) +
                      "); skipping intent: " + label;
    append_runtime_hotfolder_history_event(service, std::move(warning));
    return false;
  }
  state.intent_keys.insert(key);
  state.pending_intents.push_back(std::move(intent));
  state.record_telemetry_event(nullptr, dtf::HotFolderTelemetryEvent::queued_for_rip, 1);
  service.hotfolder.session.persist_runtime_state();
  return true;
}

// Every new file row and every new nest gets its own intent: a file
// imported on its own is RIPped on its own, the files of a new nest once,
// through their nest.
void queue_runtime_hotfolder_auto_rip_intents(ProductQtRuntimeService& service,
                                              const std::vector<std::string>& added_row_ids) {
  if (service.hotfolder.session.settings().incoming_file_mode != HotFolderIncomingFileMode::auto_rip) return;
  std::set<std::string> targeted;
  for (const std::string& id : added_row_ids) {
    const PreparationRow* row = find_preparation_row_const(service, id);
    if (row == nullptr) continue;
    const PreparationRow* target = row;
    if (row->kind == "nest_file") {
      target = find_preparation_row_const(service, row->parent_id);
      if (target == nullptr || target->kind != "nest") continue;
    } else if (row->kind != "file" && row->kind != "nest") {
      continue;
    }
    HotFolderAutoRipIntent intent;
    intent.kind = target->kind == "nest" ? HotFolderAutoRipIntent::kNest : 0;
    intent.id = target->id;
    if (!targeted.insert(HotFolderAppRuntimeState::intent_key(intent)).second) continue;
    intent.source = intent_source(service, *target);
    intent.created_at_unix_seconds = now_unix_seconds();
    enqueue_runtime_hotfolder_auto_rip_intent(service, std::move(intent),
                                              target->title.empty() ? target->id : target->title);
  }
  dispatch_runtime_hotfolder_pending_auto_rip_jobs(service);
}

void dispatch_runtime_hotfolder_pending_auto_rip_jobs(ProductQtRuntimeService& service) {
  HotFolderAppRuntimeState& state = app_state(service);
  if (state.pending_intents.empty() || !auto_rip_dispatch_allowed(service)) return;
  std::vector<HotFolderAutoRipIntent> sending;
  for (auto it = state.pending_intents.begin(); it != state.pending_intents.end();) {
    const std::string key = HotFolderAppRuntimeState::intent_key(*it);
    if (state.intent_keys.count(key) == 0) {
      it = state.pending_intents.erase(it);
      continue;
    }
    if (!hotfolder_intent_target_exists(service, *it)) {
      state.intent_keys.erase(key);
      state.record_telemetry_event(nullptr, dtf::HotFolderTelemetryEvent::dropped_invalid, 1);
      it = state.pending_intents.erase(it);
      continue;
    }
    sending.push_back(*it);
    ++it;
  }
  if (sending.empty()) {
    service.hotfolder.session.persist_runtime_state();
    return;
  }
  std::vector<std::string> ids;
  ids.reserve(sending.size());
  for (const HotFolderAutoRipIntent& intent : sending) ids.push_back(intent.id);
  const dtf::qtui::CommandResult result = send_to_rip_with_result(service, ids, dtf::qtui::make_runtime_parent(0), false);
  if (result.status == dtf::qtui::kCommandOk || result.code == "product_gui_runtime.rip_optional_choice_cancelled") {
    state.retire_auto_rip_intents(sending);
  }
  service.hotfolder.session.persist_runtime_state();
}

}  // namespace dtf::gui::runtime

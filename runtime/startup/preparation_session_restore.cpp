// Puts the previous run's preparation list back at start-up. All or
// nothing: one row the decoder refuses leaves the list and every per-row
// store empty, the saved file untouched, and its automatic overwrite off
// for the rest of the run, so the operator's saved work is never replaced
// by a half-restored list.
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/filename_copy_markers.h"
#include "platform/files/json_file.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/job_settings_override_document.h"
#include "runtime/persistence/session_effect_state_document.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
using dtf::qtui::PreparationRow;

constexpr const char* kRestoreReviewReason =
    "This older workspace did not store individual print settings or effects. Previous values cannot be verified. "
    "Review effects and apply Job Settings, or reimport this item, before RIP.";
constexpr const char* kLegacyReviewMessage =
    "Workspace items restored, but this older session did not record individual print settings/effects. Their "
    "previous values cannot be verified. Review effects and apply Job Settings, or reimport, before RIP.";

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

const json& row_template() {
  static const json value = [] {
    json t = json::object();
    t["ai_output_path"] = "";
    t["crop_status"] = "";
    t["edit_single_copy_active"] = false;
    t["expanded"] = false;
    t["id"] = "";
    t["kind"] = "";
    t["nest_mode"] = "";
    t["page_count"] = json(std::uint64_t{0});
    t["page_index"] = json(std::uint64_t{0});
    t["parent_id"] = "";
    t["quantity"] = json(std::int64_t{-1});
    t["subtitle"] = "";
    t["thumbnail_path"] = "";
    t["title"] = "";
    return t;
  }();
  return value;
}

void check_version2_row_types(const json& row) {
  // Visit in the template's (ascending) key order so the first bad key reported is stable.
  const json& t = row_template();
  for (auto it = t.begin(); it != t.end(); ++it) validate_session_number_types(row.at(it.key()), it.value());
  if (row.at("quantity").get<std::int64_t>() < 0) fail("Saved quantity is negative.");
  if (row.contains("size_override_width_in") || row.contains("size_override_height_in")) {
    const json& width = row.at("size_override_width_in");
    const json& height = row.at("size_override_height_in");
    const double w = width.get<double>();
    const double h = height.get<double>();
    if (!width.is_number() || !height.is_number() || !std::isfinite(w) || !std::isfinite(h) || w <= 0.0 || h <= 0.0) {
      fail("Saved item size is invalid.");
    }
  }
}

SourceIdentitySnapshot read_source_identity(const json& identity) {
  SourceIdentitySnapshot snapshot;
  snapshot.source_backed = restore_value_or(identity, "source_backed", false);
  const std::string kind = restore_value_or<std::string>(identity, "kind", "");
  snapshot.kind = kind == "zip_archive" ? HotFolderSourceKind::zip_archive
                  : kind == "directory" ? HotFolderSourceKind::directory
                                        : HotFolderSourceKind::image_file;
  snapshot.normalized_path = restore_value_or<std::string>(identity, "normalized_path", "");
  snapshot.size_bytes = restore_value_or<std::uint64_t>(identity, "size_bytes", 0);
  snapshot.last_write_unix_seconds = restore_value_or<std::int64_t>(identity, "last_write_unix_seconds", 0);
  snapshot.fingerprint = restore_value_or<std::string>(identity, "fingerprint", "");
  snapshot.content_signature = restore_value_or<std::string>(identity, "content_signature", "");
  snapshot.native_source_version = restore_value_or<std::string>(identity, "native_source_version", "");
  return snapshot;
}

struct PreparationRestoreWork {
  std::int64_t version = 1;
  std::set<std::string> seen_ids;
  std::set<std::string> nest_ids;
  std::map<std::string, RuntimeFilePreviewMeta> metadata;
  std::vector<PreparationRow> rows;
};

void decode_file_row_source(ProductQtRuntimeService& service, const json& r, PreparationRow& row,
                            PreparationRestoreWork& work) {
  const std::string source = !row.thumbnail_path.empty() ? row.thumbnail_path : row.subtitle;
  if (source.empty()) fail("Workspace row identity or source path is invalid.");
  const bool exists = runtime_source_path_exists_for_restore(source);
  row.thumbnail_path = source;
  row.subtitle = source;

  const double width = restore_value_or(r, "size_override_width_in", 0.0);
  const double height = restore_value_or(r, "size_override_height_in", 0.0);
  if (std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0) {
    service.workspace.overrides.set_size_override(row.id, {width, height});
  }

  if (work.version == 1 && row.quantity < 1) {
    row.quantity = 1;
    if (auto copies = dtf::parse_filename_copies(row.title, service.config.settings.filename_copies, 1, 999999)) {
      row.quantity = std::max(1, *copies);
    }
  }
  row.size_text = exists ? "Loading..." : "Source unavailable";
  if (!exists) {
    row.row_status_text = "Source unavailable. Restore access to the original file and retry; this item is retained.";
  }
  dtf::gui::refresh_runtime_row_policy(row);

  if (!restore_value_or(r, "source_lifecycle_managed", false)) return;
  const json identity_value = restore_value_or(r, "source_identity", json::object());
  SourceIdentitySnapshot identity;
  if (identity_value.is_object()) identity = read_source_identity(identity_value);
  const bool valid = identity_value.is_object() && identity.source_backed && !identity.normalized_path.empty();
  if (valid) {
    RuntimeFilePreviewMeta meta;
    meta.path = source;
    meta.page_index = row.page_index;
    meta.page_count = row.page_count;
    meta.source_identity = identity;
    meta.has_source_identity = true;
    work.metadata[row.id] = std::move(meta);
  } else if (work.version >= 2) {
    fail("Managed workspace source identity is missing or invalid; source protection was not disabled.");
  }
}

void decode_row_effects(ProductQtRuntimeService& service, const json& r, const std::string& id) {
  WorkspaceState& ws = service.workspace;
  const json& job = r.at("job_override");
  if (!job.is_null()) {
    JobSettingsOverride override_value;
    dtf::job_session_detail::decode_document(job, override_value);
    ws.overrides.set_job_override(id, override_value);
  }
  ProductGuiSessionEffectState& state = preview_effect_state_for_row(service, id);
  state = decode_session_effect_state(r.at("effects"));

  const json& active = r.at("active_effects");
  if (!active.is_object() || active.size() != 4) fail("Invalid saved effect activation map.");
  static const std::pair<const char*, ProductGuiPreviewEffectKind> kEffects[] = {
      {"ai", ProductGuiPreviewEffectKind::ai_upscale},
      {"background", ProductGuiPreviewEffectKind::background_removal},
      {"halftone", ProductGuiPreviewEffectKind::halftone},
      {"knockout", ProductGuiPreviewEffectKind::knockout},
  };
  bool ai_on = false;
  for (const auto& [name, kind] : kEffects) {
    const json& flag = active.at(name);
    if (!flag.is_boolean()) fail("Invalid effect activation flag.");
    if (flag.get<bool>()) {
      ws.effect_activation.set(kind, id, true);
      if (kind == ProductGuiPreviewEffectKind::ai_upscale) ai_on = true;
    }
  }
  if (ai_on) {
    RuntimeAiUpscaleState& ai = ws.ai_states[id];
    ai.active = true;
    ai.output_path = r.at("ai_output_path").get<std::string>();
    if (!runtime_source_path_exists_for_restore(ai.output_path)) {
      ai.error = "Saved AI upscale output is unavailable. Run AI upscale again before RIP.";
      ai.output_path.clear();
    }
  }

  const std::string crop_status = r.at("crop_status").get<std::string>();
  if (crop_status == "none") return;
  if (crop_status == "pending") {
    ws.crops.forget(id);
    ws.crops.pending.insert(id);
    ws.crop_queue.enqueue(id);
  } else if (crop_status == "ready") {
    ws.crops.crops[id] = decode_session_crop(r.at("processed_crop"));
    ws.crops.pending.erase(id);
    ws.crops.errors.erase(id);
    ws.crops.ready.insert(id);
  } else if (crop_status == "error") {
    const std::string error = r.at("crop_error").get<std::string>();
    ws.crops.ready.erase(id);
    ws.crops.pending.erase(id);
    ws.crops.errors[id] = error;
  } else {
    fail("Unknown saved crop state.");
  }
}

void decode_preparation_row(ProductQtRuntimeService& service, const json& r, PreparationRestoreWork& work) {
  if (work.version >= 2) check_version2_row_types(r);
  PreparationRow row;
  row.id = restore_value_or<std::string>(r, "id", "");
  row.parent_id = restore_value_or<std::string>(r, "parent_id", "");
  row.kind = restore_value_or<std::string>(r, "kind", "");
  row.title = restore_value_or<std::string>(r, "title", "");
  row.subtitle = restore_value_or<std::string>(r, "subtitle", "");
  row.thumbnail_path = restore_value_or<std::string>(r, "thumbnail_path", "");
  row.page_index = restore_value_or<std::uint32_t>(r, "page_index", 0);
  row.page_count = restore_value_or<std::uint32_t>(r, "page_count", 1);
  if (work.version == 1 && row.page_count < 1) row.page_count = 1;
  row.quantity = std::max(0, restore_value_or<std::int32_t>(r, "quantity", 0));
  row.nest_mode = restore_value_or<std::string>(r, "nest_mode", "");
  row.expanded = restore_value_or(r, "expanded", false);
  row.edit_single_copy_active = restore_value_or(r, "edit_single_copy_active", false);

  const bool known_kind = row.kind == "file" || row.kind == "nest" || row.kind == "nest_file";
  if (row.id.empty() || !known_kind) fail("Workspace row identity or source path is invalid.");
  if (row.kind == "nest") {
    if (row.title.empty()) row.title = "Nest";
    if (row.nest_mode.empty()) row.nest_mode = service.state.settings_bridge.nest_mode;
    if (row.nest_mode.empty()) row.nest_mode = "box";
    row.subtitle = row.nest_mode;
    row.row_status_text.clear();
  } else {
    decode_file_row_source(service, r, row, work);
  }
  if (!work.seen_ids.insert(row.id).second) fail("Workspace contains duplicate item identities.");

  ProductGuiSessionEffectState& effects = preview_effect_state_for_row(service, row.id);
  if (work.version == 1) {
    effects.restore_review_reason = kRestoreReviewReason;
  } else {
    decode_row_effects(service, r, row.id);
  }
  raise_runtime_id_counter_from_id(row.id, service.workspace.next_id);
  if (row.kind == "nest") work.nest_ids.insert(row.id);
  work.rows.push_back(std::move(row));
}

void discard_restored_preparation(ProductQtRuntimeService& service) {
  WorkspaceState& ws = service.workspace;
  ws.rows.clear();
  ws.overrides = ProductGuiPreparationOverrideStore{};
  ws.effect_states.clear();
  ws.effect_activation.clear_all();
  ws.ai_states.clear();
  ws.crops = ProductGuiProcessedEffectCropStore<ProductGuiSessionCrop>{};
  ws.crop_queue = ProductGuiProcessedEffectCropPendingQueueSession{};
  std::vector<std::string> ids;
  for (const auto& [id, meta] : ws.file_previews.all()) ids.push_back(id);
  for (const std::string& id : ids) ws.file_previews.erase(id);
}

void install_restored_preparation(ProductQtRuntimeService& service, const json& root, PreparationRestoreWork& work) {
  std::set<std::string> kept;
  for (const PreparationRow& row : work.rows) kept.insert(row.id);
  for (const PreparationRow& row : work.rows) {
    if (row.kind == "nest_file" && work.nest_ids.count(row.parent_id) == 0) {
      fail("Workspace nested item refers to an unavailable parent record.");
    }
  }
  WorkspaceState& ws = service.workspace;
  ws.rows = std::move(work.rows);
  dtf::qtui::normalize_preparation_rows_nests_first(ws.rows);
  ws.overrides.retain_size_overrides_for(kept);
  std::vector<std::string> stale;
  for (const auto& [id, meta] : ws.file_previews.all()) stale.push_back(id);
  for (const std::string& id : stale) ws.file_previews.erase(id);
  for (auto& [id, meta] : work.metadata) {
    if (kept.count(id) != 0) ws.file_previews.set_metadata(id, std::move(meta));
  }

  ProductGuiSelectionState& selection = service.state.selection;
  selection.preparation_ids.clear();
  const json selected = restore_value_or(root, "selected_preparation_ids", json::array());
  if (selected.is_array()) {
    for (const json& id : selected) {
      if (id.is_string() && kept.count(id.get<std::string>()) != 0) selection.preparation_ids.insert(id.get<std::string>());
    }
  }
  const auto kept_or_empty = [&](const char* key) {
    const std::string id = restore_value_or<std::string>(root, key, "");
    return kept.count(id) != 0 ? id : std::string();
  };
  selection.nest_id = kept_or_empty("selected_nest_id");
  selection.nest_file_id = kept_or_empty("selected_nest_file_id");
  selection.single_copy_edit_id = kept_or_empty("edit_single_copy_file_id");
  if (selection.preparation_ids.empty() && !ws.rows.empty()) selection.preparation_ids.insert(ws.rows.front().id);

  const PreparationRow* priority = nullptr;
  for (const PreparationRow& row : ws.rows) {
    if (selection.preparation_ids.count(row.id) != 0) {
      priority = &row;
      break;
    }
  }
  set_runtime_file_preview_priority_for_row(service, priority);
  for (const PreparationRow& row : ws.rows) {
    if (row.kind == "file" || row.kind == "nest_file") schedule_runtime_file_preview_load(service, row, false);
  }
  drain_runtime_file_preview_queue(service);
  refresh_nest_row_counts(service);
  rebuild_preview_from_selection(service);
  service.state.append_log_line("[INFO] Workspace session restored (" + std::to_string(ws.rows.size()) + " item(s)).");
}

}  // namespace

bool runtime_source_path_exists_for_restore(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
  return regular && !ec;
}

void raise_runtime_id_counter_from_id(const std::string& id, std::uint64_t& counter) {
  const auto colon = id.rfind(':');
  if (colon == std::string::npos || colon + 1 >= id.size()) return;
  std::size_t at = colon + 1;
  while (at < id.size() && (id[at] == ' ' || id[at] == '\t')) ++at;
  std::uint64_t n = 0;
  bool any = false;
  for (; at < id.size() && id[at] >= '0' && id[at] <= '9'; ++at) {
    const std::uint64_t digit = static_cast<std::uint64_t>(id[at] - '0');
    // A number beyond the counter's range cannot be a real id: ignore it
    // rather than wrap the counter back to a used value.
    if (n > (UINT64_MAX - digit) / 10) return;
    n = n * 10 + digit;
    any = true;
  }
  if (any && n != UINT64_MAX) counter = std::max(counter, n + 1);
}

void restore_runtime_preparation_session_from(ProductQtRuntimeService& service, const std::string& path) {
  StartupRestoreNotice notice;
  notice.scope = 0;
  notice.data_path = path;
  bool& allowed = service.config.workspace_session_autosave_allowed;
  if (path.empty()) {
    allowed = false;
    return;
  }
  const std::string source = resolve_startup_restore_source(service, path, allowed, notice, nullptr);
  if (!source.empty()) restore_preparation_from_source(service, source, notice);
  if (notice.state != 0 || notice.recovery_pending) service.config.startup_notices.push_back(std::move(notice));
}

void restore_preparation_from_source(ProductQtRuntimeService& service, const std::string& source,
                                     StartupRestoreNotice& notice) {
  bool& allowed = service.config.workspace_session_autosave_allowed;
  json root;
  std::string error;
  bool not_found = false;
  if (!dtf::parse_json_file_bounded(source, kStartupRestoreByteCap, root, &error, &not_found)) {
    if (not_found) return;
    allowed = false;
    const std::string message =
        "Workspace session could not be read. Original state is preserved; automatic overwrite disabled. " + error;
    service.state.append_log_line("[ERROR] " + message);
    const auto model =
        product_gui_event_error("product_gui_runtime.workspace_restore_failed", "Workspace not restored", message);
    service.state.set_error(model);
    notice.failed(model);
    return;
  }
  try {
    if (root.is_object() && root.contains("version") && !root.at("version").is_number_integer()) {
      fail("Workspace session version must be an integer.");
    }
    PreparationRestoreWork work;
    work.version = root.is_object() ? restore_value_or<std::int64_t>(root, "version", 1) : 1;
    if (!root.is_object() || (work.version != 1 && work.version != 2) || !root.contains("rows") ||
        !root.at("rows").is_array()) {
      fail("Unsupported or malformed workspace session schema.");
    }
    service.workspace.next_id = std::max(service.workspace.next_id,
                                         restore_value_or<std::uint64_t>(root, "next_id", service.workspace.next_id));
    for (const json& row : root.at("rows")) decode_preparation_row(service, row, work);
    if (work.rows.empty()) return;
    const std::int64_t version = work.version;
    install_restored_preparation(service, root, work);
    if (version == 1) {
      service.state.append_log_line(std::string("[WARN] ") + kLegacyReviewMessage);
      const auto model = product_gui_event_error("product_gui_runtime.workspace_legacy_review",
                                                 "Restored items need review", kLegacyReviewMessage);
      service.state.set_error(model);
      notice.state = 2;
      notice.error = model;
    }
  } catch (const std::exception& e) {
    allowed = false;
    discard_restored_preparation(service);
    const std::string message =
        std::string("Workspace session could not be restored completely. Original state retained; automatic "
                    "overwrite disabled. ") +
        e.what();
    service.state.append_log_line("[ERROR] " + message);
    const auto model =
        product_gui_event_error("product_gui_runtime.workspace_restore_failed", "Workspace not restored", message);
    service.state.set_error(model);
    notice.failed(model);
  }
}

void restore_runtime_preparation_session_state(ProductQtRuntimeService& service) {
  restore_runtime_preparation_session_from(service, runtime_preparation_session_state_path(service));
}

}  // namespace dtf::gui::runtime

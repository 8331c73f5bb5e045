#include "runtime/persistence/workspace_session_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/foundation/filename_copy_markers.h"
#include "platform/files/json_file.h"
#include "platform/paths/platform_paths.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/job_settings_override_document.h"
#include "runtime/persistence/session_document_writer.h"
#include "runtime/persistence/session_effect_state_document.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preview_effect_stores.h"

namespace dtf::gui::runtime {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Kind = ProductGuiPreviewEffectKind;

const char* identity_kind(HotFolderSourceKind kind) {
  switch (kind) {
    case HotFolderSourceKind::zip_archive: return "zip_archive";
    case HotFolderSourceKind::directory: return "directory";
    default: return "image_file";
  }
}

std::string crop_status(const ProductQtRuntimeService& service, const std::string& id) {
  const auto& crops = service.workspace.crops;
  if (crops.crop(id) && crops.ready.count(id) != 0) return "ready";
  if (crops.errors.count(id) != 0) return "error";
  if (crops.pending.count(id) != 0 || service.workspace.crop_queue.contains(id)) return "pending";
  return "none";
}

Json row_record(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row) {
  const WorkspaceState& ws = service.workspace;
  Json r = Json::object();
  r["id"] = row.id;
  r["parent_id"] = row.parent_id;
  r["kind"] = row.kind;
  r["title"] = row.title;
  r["subtitle"] = row.subtitle;
  r["thumbnail_path"] = row.thumbnail_path;
  r["page_index"] = row.page_index;
  r["page_count"] = row.page_count;
  r["quantity"] = row.quantity;
  r["nest_mode"] = row.nest_mode;
  r["expanded"] = row.expanded;
  r["edit_single_copy_active"] = row.edit_single_copy_active;
  const JobSettingsOverride* job = ws.overrides.job_override(row.id);
  r["job_override"] = job != nullptr ? job_session_detail::encode_document(*job) : Json(nullptr);
  const auto state = ws.effect_states.find(row.id);
  r["effects"] = encode_session_effect_state(state != ws.effect_states.end() ? state->second
                                                                               : default_preview_effect_state(service));
  r["active_effects"] = Json{{"ai", ws.effect_activation.active(Kind::ai_upscale, row.id)},
                             {"background", ws.effect_activation.active(Kind::background_removal, row.id)},
                             {"halftone", ws.effect_activation.active(Kind::halftone, row.id)},
                             {"knockout", ws.effect_activation.active(Kind::knockout, row.id)}};
  const auto ai = ws.ai_states.find(row.id);
  r["ai_output_path"] = ai != ws.ai_states.end() ? ai->second.output_path : std::string();
  const std::string status = crop_status(service, row.id);
  r["crop_status"] = status;
  if (status == "ready") {
    Json crop;
    to_json(crop, *ws.crops.crop(row.id));
    r["processed_crop"] = std::move(crop);
  } else if (status == "error") {
    r["crop_error"] = ws.crops.errors.at(row.id);
  }
  if (const auto* size = ws.overrides.size_override(row.id);
      size != nullptr && std::isfinite(size->first) && std::isfinite(size->second) && size->first > 0 &&
      size->second > 0) {
    r["size_override_width_in"] = size->first;
    r["size_override_height_in"] = size->second;
  }
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta != nullptr && meta->has_source_identity && meta->source_identity.source_backed &&
      !meta->source_identity.normalized_path.empty()) {
    const SourceIdentitySnapshot& id = meta->source_identity;
    r["source_lifecycle_managed"] = true;
    r["source_identity"] = Json{{"source_backed", true},
                                {"kind", identity_kind(id.kind)},
                                {"normalized_path", id.normalized_path},
                                {"size_bytes", id.size_bytes},
                                {"last_write_unix_seconds", id.last_write_unix_seconds},
                                {"fingerprint", id.fingerprint},
                                {"content_signature", id.content_signature},
                                {"native_source_version", id.native_source_version}};
  }
  return r;
}

}  // namespace

std::string runtime_preparation_session_state_path(const ProductQtRuntimeService&) {
  const PlatformPathResult file =
      platform_user_config_file(RipSettings::app_config_dir_name(), "workspace_session.json");
  if (file.ok && !file.path.empty()) return file.path;
  const std::string settings = RipSettings::settings_path();
  if (settings.empty()) return {};
  return (fs::path(settings).parent_path() / "workspace_session.json").string();
}

Json build_runtime_preparation_session_document(const ProductQtRuntimeService& service) {
  const ProductGuiSelectionState& selection = service.state.selection;
  Json doc = Json::object();
  doc["version"] = 2;
  doc["next_id"] = service.workspace.next_id;
  doc["selected_preparation_ids"] = Json(selection.preparation_ids);
  doc["selected_nest_id"] = selection.nest_id;
  doc["selected_nest_file_id"] = selection.nest_file_id;
  doc["edit_single_copy_file_id"] = selection.single_copy_edit_id;
  Json rows = Json::array();
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "file" || row.kind == "nest" || row.kind == "nest_file") rows.push_back(row_record(service, row));
  }
  doc["rows"] = std::move(rows);
  return doc;
}

bool persist_runtime_preparation_session_state(ProductQtRuntimeService& service) {
  RuntimeConfigState& config = service.config;
  const std::string path = runtime_preparation_session_state_path(service);
  if (path.empty() || (!config.workspace_session_autosave_allowed && !config.close_save)) return false;
  const Json doc = build_runtime_preparation_session_document(service);
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) throw std::runtime_error(ec.message());
  std::string error;
  if (!write_runtime_session_document(service, path, doc, config.workspace_session_autosave_allowed, error)) {
    throw std::runtime_error(error);
  }
  return true;
}

bool save_runtime_preparation_session_state(ProductQtRuntimeService& service) noexcept {
  try {
    return persist_runtime_preparation_session_state(service);
  } catch (const std::exception& e) {
    const std::string message = std::string("Workspace session could not be saved: ") + e.what();
    service.state.append_log_line("[ERROR] " + message);
    service.state.set_status(message);
  } catch (...) {
    service.state.append_log_line("[ERROR] Workspace session could not be saved.");
  }
  return false;
}

}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {

namespace {

// What one restore read, applied only when all of the document passed.
struct RestoredSession {
  std::vector<dtf::qtui::PreparationRow> rows;
  std::uint64_t next_id = 0;
  std::map<std::string, JobSettingsOverride> job_overrides;
  std::map<std::string, std::pair<double, double>> sizes;
  std::map<std::string, ProductGuiSessionEffectState> effects;
  std::map<std::string, std::array<bool, kPreviewEffectKindCount>> activations;
  std::map<std::string, std::string> ai_outputs;
  std::map<std::string, std::string> ai_errors;
  std::map<std::string, ProductGuiSessionCrop> crops;
  std::map<std::string, std::string> crop_errors;
  std::vector<std::string> crops_pending;
  std::map<std::string, SourceIdentitySnapshot> identities;
  bool legacy = false;
};

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

const Json& member(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end()) refuse(std::string("Workspace row is missing \"") + key + "\".");
  return *it;
}

std::string text_of(const Json& row, const char* key, bool strict) {
  const auto it = row.find(key);
  if (it == row.end()) return {};
  if (!it->is_string()) {
    if (strict) refuse("Session text must be a string.");
    return {};
  }
  return it->get<std::string>();
}

std::uint32_t unsigned_of(const Json& row, const char* key, std::uint32_t fallback, bool strict) {
  const auto it = row.find(key);
  if (it == row.end()) return fallback;
  if (!it->is_number_integer() || (it->is_number_integer() && it->get<std::int64_t>() < 0 && !it->is_number_unsigned()) ||
      (it->is_number_unsigned() && it->get<std::uint64_t>() > 4294967295ull)) {
    if (strict) refuse("Session unsigned value is out of range.");
    return fallback;
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

bool flag_of(const Json& row, const char* key, bool strict) {
  const auto it = row.find(key);
  if (it == row.end()) return false;
  if (!it->is_boolean()) {
    if (strict) refuse("Session flag must be boolean.");
    return false;
  }
  return it->get<bool>();
}

std::int32_t quantity_of(const Json& row, bool strict) {
  const auto it = row.find("quantity");
  if (it == row.end()) return 0;
  if (!it->is_number_integer()) {
    if (strict) refuse("Session integer is out of range.");
    return 0;
  }
  const std::int64_t q = it->get<std::int64_t>();
  if (q < -2147483648ll || q > 2147483647ll) refuse("Session integer is out of range.");
  if (q < 0 && strict) refuse("Saved quantity is negative.");
  return q < 0 ? 0 : static_cast<std::int32_t>(q);
}

HotFolderSourceKind identity_kind_from(const std::string& kind) {
  if (kind == "zip_archive") return HotFolderSourceKind::zip_archive;
  if (kind == "directory") return HotFolderSourceKind::directory;
  return HotFolderSourceKind::image_file;
}

void read_row(const ProductQtRuntimeService& service, const Json& in, bool v2, RestoredSession& out,
              std::set<std::string>& ids) {
  if (!in.is_object()) refuse("Workspace row identity or source path is invalid.");
  if (v2) {
    for (const char* key : {"id", "parent_id", "kind", "title", "subtitle", "thumbnail_path", "page_index",
                            "page_count", "quantity", "nest_mode", "expanded", "edit_single_copy_active",
                            "ai_output_path", "crop_status"}) {
      member(in, key);
    }
  }
  dtf::qtui::PreparationRow row;
  row.id = text_of(in, "id", v2);
  row.parent_id = text_of(in, "parent_id", v2);
  row.kind = text_of(in, "kind", v2);
  row.title = text_of(in, "title", v2);
  row.subtitle = text_of(in, "subtitle", v2);
  row.thumbnail_path = text_of(in, "thumbnail_path", v2);
  row.page_index = unsigned_of(in, "page_index", 0, v2);
  row.page_count = unsigned_of(in, "page_count", 1, v2);
  if (!v2 && row.page_count == 0) row.page_count = 1;
  row.quantity = quantity_of(in, v2);
  row.nest_mode = text_of(in, "nest_mode", v2);
  row.expanded = flag_of(in, "expanded", v2);
  row.edit_single_copy_active = flag_of(in, "edit_single_copy_active", v2);
  const bool has_w = in.contains("size_override_width_in");
  const bool has_h = in.contains("size_override_height_in");
  if (has_w || has_h) {
    const Json* w = has_w ? &in["size_override_width_in"] : nullptr;
    const Json* h = has_h ? &in["size_override_height_in"] : nullptr;
    if (w == nullptr || h == nullptr || !w->is_number() || !h->is_number() || !std::isfinite(w->get<double>()) ||
        !std::isfinite(h->get<double>()) || w->get<double>() <= 0 || h->get<double>() <= 0) {
      refuse("Saved item size is invalid.");
    }
  }
  if (row.id.empty() || (row.kind != "file" && row.kind != "nest" && row.kind != "nest_file")) {
    refuse("Workspace row identity or source path is invalid.");
  }
  if (row.kind == "nest") {
    if (row.title.empty()) row.title = "Nest";
    if (row.nest_mode.empty()) row.nest_mode = service.config.settings.default_nesting_mode.empty() ? "box" : service.config.settings.default_nesting_mode;
    row.subtitle = row.nest_mode;
  } else {
    const std::string source = row.thumbnail_path.empty() ? row.subtitle : row.thumbnail_path;
    if (source.empty()) refuse("Workspace row identity or source path is invalid.");
    row.subtitle = row.thumbnail_path = source;
    std::error_code ec;
    if (!fs::exists(source, ec)) {
      row.row_status_text = "Source unavailable. Restore access to the original file and retry; this item is retained.";
      row.size_text = "Source unavailable";
    } else {
      row.size_text = "Loading...";
    }
    if (has_w && has_h) out.sizes[row.id] = {in["size_override_width_in"].get<double>(), in["size_override_height_in"].get<double>()};
    if (!v2 && row.quantity < 1) {
      row.quantity = parse_filename_copies(row.title, service.config.settings.filename_copies, 1, 999999).value_or(1);
    }
  }
  if (flag_of(in, "source_lifecycle_managed", false)) {
    const auto identity = in.find("source_identity");
    const bool valid = identity != in.end() && identity->is_object() && identity->value("source_backed", false) &&
                       !identity->value("normalized_path", std::string()).empty();
    if (!valid && v2) refuse("Managed workspace source identity is missing or invalid; source protection was not disabled.");
    if (valid) {
      SourceIdentitySnapshot snapshot;
      snapshot.source_backed = true;
      snapshot.kind = identity_kind_from(identity->value("kind", std::string()));
      snapshot.normalized_path = identity->value("normalized_path", std::string());
      snapshot.size_bytes = identity->value("size_bytes", std::uint64_t{0});
      snapshot.last_write_unix_seconds = identity->value("last_write_unix_seconds", std::int64_t{0});
      snapshot.fingerprint = identity->value("fingerprint", std::string());
      snapshot.content_signature = identity->value("content_signature", std::string());
      snapshot.native_source_version = identity->value("native_source_version", std::string());
      out.identities[row.id] = snapshot;
    }
  }
  if (!ids.insert(row.id).second) refuse("Workspace contains duplicate item identities.");
  if (!v2) {
    ProductGuiSessionEffectState state = default_preview_effect_state(service);
    state.restore_review_reason =
        "This older workspace did not store individual print settings or effects. Previous values cannot be verified. "
        "Review effects and apply Job Settings, or reimport this item, before RIP.";
    out.effects[row.id] = state;
  } else {
    const Json& job = member(in, "job_override");
    if (!job.is_null()) {
      JobSettingsOverride decoded;
      job_session_detail::decode_document(job, decoded);
      out.job_overrides[row.id] = decoded;
    }
    out.effects[row.id] = decode_session_effect_state(member(in, "effects"));
    const Json& active = member(in, "active_effects");
    if (!active.is_object() || active.size() != 4) refuse("Invalid saved effect activation map.");
    std::array<bool, kPreviewEffectKindCount> flags{};
    const std::pair<const char*, Kind> kinds[] = {{"ai", Kind::ai_upscale},
                                                  {"background", Kind::background_removal},
                                                  {"halftone", Kind::halftone},
                                                  {"knockout", Kind::knockout}};
    for (const auto& [key, kind] : kinds) {
      const auto it = active.find(key);
      if (it == active.end() || !it->is_boolean()) refuse("Invalid effect activation flag.");
      flags[static_cast<std::size_t>(kind)] = it->get<bool>();
    }
    out.activations[row.id] = flags;
    if (flags[static_cast<std::size_t>(Kind::ai_upscale)]) {
      const std::string ai = text_of(in, "ai_output_path", true);
      std::error_code ec;
      if (!ai.empty() && fs::is_regular_file(ai, ec)) {
        out.ai_outputs[row.id] = ai;
      } else {
        out.ai_errors[row.id] = "Saved AI upscale output is unavailable. Run AI upscale again before RIP.";
      }
    }
    const std::string status = text_of(in, "crop_status", true);
    if (status == "pending") {
      out.crops_pending.push_back(row.id);
    } else if (status == "ready") {
      const Json& c = member(in, "processed_crop");
      ProductGuiSessionCrop crop;
      const Json& rect = member(c, "crop");
      crop.x = rect.value("x", 0u);
      crop.y = rect.value("y", 0u);
      crop.width = rect.value("w", 0u);
      crop.height = rect.value("h", 0u);
      crop.image_width = c.value("image_width_px", 0u);
      crop.image_height = c.value("image_height_px", 0u);
      if (std::uint64_t{crop.x} + crop.width > crop.image_width || std::uint64_t{crop.y} + crop.height > crop.image_height) {
        refuse("Saved crop lies outside its image canvas.");
      }
      out.crops[row.id] = crop;
    } else if (status == "error") {
      out.crop_errors[row.id] = text_of(in, "crop_error", true);
    } else if (status != "none") {
      refuse("Unknown saved crop state.");
    }
  }
  const std::size_t colon = row.id.rfind(':');
  if (colon != std::string::npos) {
    try {
      std::size_t used = 0;
      const std::string tail = row.id.substr(colon + 1);
      const unsigned long long n = std::stoull(tail, &used);
      if (used == tail.size()) out.next_id = std::max<std::uint64_t>(out.next_id, n + 1);
    } catch (...) {
    }
  }
  out.rows.push_back(std::move(row));
}

RestoredSession read_session(const ProductQtRuntimeService& service, const Json& doc) {
  if (!doc.is_object()) refuse("Unsupported or malformed workspace session schema.");
  int version = 1;
  if (const auto it = doc.find("version"); it != doc.end()) {
    if (!it->is_number_integer()) refuse("Workspace session version must be an integer.");
    version = it->get<int>();
  }
  const auto rows = doc.find("rows");
  if ((version != 1 && version != 2) || rows == doc.end() || !rows->is_array()) {
    refuse("Unsupported or malformed workspace session schema.");
  }
  RestoredSession out;
  out.legacy = version == 1;
  out.next_id = service.workspace.next_id;
  if (const auto it = doc.find("next_id"); it != doc.end() && it->is_number_unsigned()) {
    out.next_id = std::max<std::uint64_t>(out.next_id, it->get<std::uint64_t>());
  }
  std::set<std::string> ids;
  for (const Json& row : *rows) read_row(service, row, version == 2, out, ids);
  for (const dtf::qtui::PreparationRow& row : out.rows) {
    if (row.kind != "nest_file") continue;
    const bool parent = std::any_of(out.rows.begin(), out.rows.end(),
                                    [&](const dtf::qtui::PreparationRow& r) { return r.kind == "nest" && r.id == row.parent_id; });
    if (!parent) refuse("Workspace nested item refers to an unavailable parent record.");
  }
  return out;
}

void report_restore_failure(ProductQtRuntimeService& service, const std::string& log, const std::string& reason) {
  service.config.workspace_session_autosave_allowed = false;
  service.state.append_log_line("[ERROR] " + log + " " + reason);
  StartupRestoreNotice notice;
  notice.scope = 0;
  notice.data_path = runtime_preparation_session_state_path(service);
  notice.failed(dtf::gui::product_gui_event_error("product_gui_runtime.workspace_restore_failed",
                                                  "Workspace not restored", log + " " + reason));
  service.config.startup_notices.push_back(std::move(notice));
}

void apply_session(ProductQtRuntimeService& service, RestoredSession restored, const Json& doc) {
  WorkspaceState& ws = service.workspace;
  ws.rows = std::move(restored.rows);
  ws.next_id = restored.next_id;
  std::set<std::string> live;
  for (const auto& row : ws.rows) live.insert(row.id);
  ws.overrides.retain_size_overrides_for(live);
  for (const auto& [id, size] : restored.sizes) ws.overrides.set_size_override(id, size);
  for (auto& [id, job] : restored.job_overrides) ws.overrides.set_job_override(id, std::move(job));
  for (auto& [id, state] : restored.effects) ws.effect_states[id] = std::move(state);
  for (const auto& [id, flags] : restored.activations) {
    for (std::size_t k = 0; k < kPreviewEffectKindCount; ++k) {
      if (flags[k]) ws.effect_activation.set(static_cast<Kind>(k), id, true);
    }
  }
  for (const auto& [id, path] : restored.ai_outputs) ws.ai_states[id].output_path = path;
  for (const auto& [id, error] : restored.ai_errors) ws.ai_states[id].error = error;
  for (const auto& [id, crop] : restored.crops) {
    ws.crops.crops[id] = crop;
    ws.crops.ready.insert(id);
  }
  for (const auto& [id, error] : restored.crop_errors) ws.crops.errors[id] = error;
  for (const std::string& id : restored.crops_pending) ws.crop_queue.enqueue(id);
  for (const auto& [id, identity] : restored.identities) {
    RuntimeFilePreviewMeta& meta = ws.file_previews.metadata_or_default(id);
    meta.source_identity = identity;
    meta.has_source_identity = true;
  }
  ProductGuiSelectionState& selection = service.state.selection;
  selection.preparation_ids.clear();
  if (const auto it = doc.find("selected_preparation_ids"); it != doc.end() && it->is_array()) {
    for (const Json& id : *it) {
      if (id.is_string() && live.count(id.get<std::string>()) != 0) selection.preparation_ids.insert(id.get<std::string>());
    }
  }
  const auto kept = [&](const char* key) {
    const std::string id = doc.value(key, std::string());
    return live.count(id) != 0 ? id : std::string();
  };
  selection.nest_id = kept("selected_nest_id");
  selection.nest_file_id = kept("selected_nest_file_id");
  selection.single_copy_edit_id = kept("edit_single_copy_file_id");
  for (const dtf::qtui::PreparationRow& row : ws.rows) {
    if (row.kind == "file" || row.kind == "nest_file") schedule_runtime_file_preview_load(service, row, false);
  }
  ++ws.revision;
  service.state.append_log_line("[INFO] Workspace session restored (" + std::to_string(ws.rows.size()) + " item(s)).");
  if (restored.legacy) {
    const std::string text =
        "Workspace items restored, but this older session did not record individual print settings/effects. Their "
        "previous values cannot be verified. Review effects and apply Job Settings, or reimport, before RIP.";
    service.state.append_log_line("[WARN] " + text);
    StartupRestoreNotice notice;
    notice.state = 2;
    notice.error = dtf::gui::product_gui_event_error("product_gui_runtime.workspace_legacy_review",
                                                     "Restored items need review", text);
    service.config.startup_notices.push_back(std::move(notice));
  }
}

}  // namespace

void restore_runtime_preparation_session_document(ProductQtRuntimeService& service) {
  const std::string path = runtime_preparation_session_state_path(service);
  if (path.empty()) return;
  Json doc;
  bool not_found = false;
  std::string error;
  if (!parse_json_file_bounded(path, kSessionDocumentMaxBytes, doc, &error, &not_found)) {
    if (not_found) return;
    report_restore_failure(service,
                           "Workspace session could not be read. Original state is preserved; automatic overwrite "
                           "disabled.",
                           error);
    return;
  }
  try {
    apply_session(service, read_session(service, doc), doc);
  } catch (const std::exception& e) {
    report_restore_failure(service,
                           "Workspace session could not be restored completely. Original state retained; automatic "
                           "overwrite disabled.",
                           e.what());
  }
}

}  // namespace dtf::gui::runtime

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


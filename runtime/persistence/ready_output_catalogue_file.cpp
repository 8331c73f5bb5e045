#include "runtime/persistence/ready_output_catalogue_file.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/job_settings_document.h"
#include "runtime/persistence/session_document_writer.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/ready_restore_io.h"

namespace dtf::gui::runtime {

namespace {

using Json = nlohmann::json;

const char* detail_kind_token(std::int32_t kind) {
  if (kind == 0) return "status";
  if (kind == 1) return "dimensions";
  throw std::invalid_argument("Unknown Ready queue detail kind.");
}

Json entry_for(const ProductGuiQueueRowState& row, const RuntimeRipOutputRecord& record) {
  Json entry = Json::object();
  entry["id"] = row.id;
  entry["title"] = row.title;
  entry["state"] = row.state;
  entry["state_code"] = dtf::qtui::queue_row_state_code(row.state_kind);
  entry["verified"] = row.verified;
  entry["detail"] = row.detail;
  entry["detail_kind"] = detail_kind_token(row.detail_kind);
  entry["kind"] = row.kind;
  entry["parent_id"] = row.parent_id;
  entry["order_index"] = row.order_index != 0 ? row.order_index : record.order_index;
  entry["child_count"] = row.child_count;
  entry["expanded"] = row.expanded;
  entry["output_paths"] = record.output_paths;
  entry["child_ids"] = record.child_ids;
  entry["record_kind"] = record.record_kind;
  entry["record_parent_id"] = record.record_parent_id;
  entry["prepared_for_tcp"] = record.prepared_for_tcp;
  entry["sendable"] = record.sendable;
  entry["save_to_folder"] = record.save_to_folder;
  entry["preview_title"] = record.preview_title;
  if (!record.preview_store_root.empty()) entry["preview_store_root"] = record.preview_store_root;
  entry["preview_store_version"] = record.preview_sheets.empty() ? 0 : 1;
  entry["preview_sheet_count"] = static_cast<std::uint64_t>(record.preview_sheets.size());
  if (record.tavik_job) {
    entry["tavik_job"] = job_session_detail::encode_document(*record.tavik_job);
    Json digests = Json::object();
    for (const auto& [path, digest] : record.tavik_prn_sha256) digests[path] = digest;
    entry["tavik_prn_sha256"] = std::move(digests);
  }
  return entry;
}

bool create_catalogue_dir(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) error = ec.message();
  return !ec;
}

void report(ProductQtRuntimeService& service, const std::string& message, bool status) {
  service.state.append_log_line("[ERROR] " + message);
  if (status) service.state.set_status(message);
  service.state.set_error(
      dtf::gui::product_gui_event_error("product_gui_runtime.ready_catalog_save_failed", "Ready catalog not saved", message));
}

}  // namespace

std::string runtime_ready_rip_output_state_path(const ProductQtRuntimeService&) {
  const std::filesystem::path dir = dtf::gui::ready_rip_output_catalog_dir();
  return dir.empty() ? std::string() : (dir / "state.json").string();
}

Json build_runtime_ready_rip_outputs_document(const ProductQtRuntimeService& service) {
  Json document = Json::object();
  document["version"] = 2;
  document["next_id"] = service.outputs.next_ready_id;
  document["selected_id"] = service.state.selection.ready_output_id;
  Json outputs = Json::array();
  const auto& records = service.outputs.coordinator.records;
  for (const ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
    if (row.kind == "rip_output_child") continue;
    const auto record = records.find(row.id);
    if (record == records.end() || record->second.output_paths.empty()) continue;
    if (record->second.tavik_job) document["version"] = 3;
    outputs.push_back(entry_for(row, record->second));
  }
  document["outputs"] = std::move(outputs);
  return document;
}

bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service) {
  return persist_runtime_ready_rip_outputs_state(service, nullptr);
}

bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service, ProductGuiReadyRestoreIo* io) {
  RuntimeConfigState& config = service.config;
  config.ready_catalog_saved = false;
  if (!config.ready_catalog_autosave_allowed && !config.close_save) {
    service.state.append_log_line(
        "[ERROR] Ready catalog was not saved: the existing catalog could not be restored and is preserved for "
        "recovery.");
    return false;
  }
  const std::string path = runtime_ready_rip_output_state_path(service);
  std::string error;
  bool ok = false;
  try {
    const Json document = build_runtime_ready_rip_outputs_document(service);
    if (io == nullptr) {
      ok = create_catalogue_dir(path, error) &&
           write_runtime_session_document(service, path, document, config.ready_catalog_autosave_allowed, error);
    } else {
      // The restore may be cancelled while it waits; the cancellation is
      // honoured before the file is replaced, never after, so a cancelled
      // write leaves the previous catalogue whole.
      ok = io->read([&] {
        if (io->cancel_requested.load()) throw ProductGuiReadyRestoreIo::Cancelled{};
        return create_catalogue_dir(path, error) &&
               write_product_gui_session(path, document, &error, kSessionDocumentMaxBytes);
      });
    }
  } catch (const ProductGuiReadyRestoreIo::Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    report(service,
           std::string("Ready output catalog could not be serialized; the previous catalog is retained, but recent "
                       "queue changes may be missing after restart. ") +
               e.what(),
           false);
    return false;
  }
  if (!ok) {
    report(service,
           "Ready output catalog could not be saved. The previous catalog is retained; recent queue changes may be "
           "missing after restart. Free disk space or restore write access, then retry. " +
               error,
           true);
    return false;
  }
  config.ready_catalog_saved = true;
  return true;
}

}  // namespace dtf::gui::runtime

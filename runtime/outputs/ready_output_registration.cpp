#include "runtime/outputs/ready_output_registration.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/files/working_folder.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/ready_output_preview_store.h"
#include "runtime/persistence/job_settings_document.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/document/runtime_settings_validation.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui::runtime {

namespace {

namespace fs = std::filesystem;

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

std::string print_size_detail(const ProductQtRuntimeService& service,
                              const std::vector<dtf::qtui::PreviewSheet>& sheets) {
  return runtime_rip_output_print_size_detail(sheets, service.config.settings.display_units);
}

// The folder all outputs share, or empty.
fs::path shared_parent(const std::vector<std::string>& outputs) {
  fs::path shared;
  for (const std::string& output : outputs) {
    if (output.empty()) return {};
    const fs::path parent = fs::path(output).lexically_normal().parent_path();
    if (shared.empty()) shared = parent;
    if (parent != shared) return {};
  }
  return shared;
}

// A job's pending folder in the store moves into the item folder by one
// rename; anything else is copied file by file. Neither failure is an
// error: the files then stay where the RIP wrote them.
std::vector<std::string> materialize_outputs(const std::vector<std::string>& outputs, const std::string& id) {
  const auto start = std::chrono::steady_clock::now();
  const bool working = !session_working_folder().empty();
  const fs::path store_root = dtf::gui::ready_rip_output_store_dir().lexically_normal();
  const fs::path item = runtime_ready_rip_output_item_dir(id, working ? store_root : fs::path(), true);
  if (item.empty()) throw std::runtime_error("Ready output storage is unavailable. Reconnect the working drive and retry.");
  const fs::path pending = shared_parent(outputs);
  const bool renamable = !pending.empty() && pending.parent_path() == store_root &&
                         pending.filename().string().rfind("pending_job_", 0) == 0 &&
                         (!working || working_folder_contains_directory(store_root, WorkingFolderArea::ReadyRipOutputs,
                                                                        pending, false));
  const std::string count = std::to_string(outputs.size());
  if (renamable) {
    std::error_code ec;
    fs::rename(pending, item, ec);
    if (ec) {
      append_runtime_perf_telemetry_line("event=ready_output_materialize mode=persistent_pending ms=" +
                                         std::to_string(elapsed_ms(start)) + " outputs=" + count +
                                         " rename_error=" + ec.message());
      return outputs;
    }
    dtf::gui::detail::ready_output_store_step("register.renamed");
    std::vector<std::string> moved;
    for (const std::string& output : outputs) moved.push_back((item / fs::path(output).filename()).string());
    append_runtime_perf_telemetry_line("event=ready_output_materialize mode=rename ms=" +
                                       std::to_string(elapsed_ms(start)) + " outputs=" + count);
    return moved;
  }
  std::error_code ec;
  fs::create_directories(item, ec);
  if (ec) return outputs;
  std::vector<std::string> copied;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].empty()) continue;
    const fs::path source(outputs[i]);
    const std::string n = std::to_string(i + 1);
    fs::path target = item / (source.has_filename() ? source.filename() : fs::path("output_" + n + ".prt"));
    if (fs::exists(target, ec)) target = item / (target.stem().string() + "_" + n + target.extension().string());
    std::error_code copy_ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, copy_ec);
    copied.push_back(copy_ec ? outputs[i] : target.string());
  }
  append_runtime_perf_telemetry_line("event=ready_output_materialize mode=copy_fallback ms=" +
                                     std::to_string(elapsed_ms(start)) + " outputs=" + std::to_string(copied.size()));
  return copied.empty() ? outputs : copied;
}

bool tavik_file_delivery(const JobSettings& job) { return job.tavik.delivery == 0; }

}  // namespace

void ProductGuiOutputQueueCoordinator::append_output(ProductGuiQueueRowState row, RuntimeRipOutputRecord record) {
  records[row.id] = std::move(record);
  rows.push_back(std::move(row));
}

void ProductGuiOutputQueueCoordinator::reset_ready_outputs() {
  rows.clear();
  records.clear();
}

void runtime_sort_output_queue_rows_by_live_order(ProductQtRuntimeService& service) {
  auto& rows = service.outputs.coordinator.rows;
  std::stable_sort(rows.begin(), rows.end(), [](const ProductGuiQueueRowState& a, const ProductGuiQueueRowState& b) {
    return a.order_index < b.order_index;
  });
}

std::string register_runtime_rip_output(ProductQtRuntimeService& service, RuntimeRipOutputRegistration output) {
  if (output.outputs.empty()) return {};
  if (output.tavik_job &&
      (!is_tavik_device(output.tavik_job->device) || output.checksums.size() != output.outputs.size())) {
    throw std::runtime_error("Tavik Ready handoff is missing its model or complete checksum manifest.");
  }
  const std::string id = "ripout:" + std::to_string(service.outputs.next_ready_id++);
  const bool child = output.kind == "rip_output_child";

  ProductGuiQueueRowState row;
  row.id = id;
  row.title = output.title.empty() ? "RIP output" : output.title;
  row.state = dtf::qtui::queue_row_state_default_text(output.state);
  row.state_kind = output.state;
  row.kind = output.kind;
  row.parent_id = output.parent_id;
  row.order_index = output.job_id;
  row.child_count = output.child_count;
  row.progress_percent = 100;
  row.detail = print_size_detail(service, output.sheets);
  row.detail_kind = 1;
  row.cancelable = false;
  row.actions_enabled = false;
  row.sendable = output.sendable;
  row.save_to_folder = output.save_to_folder;

  std::vector<std::string> paths = output.outputs;
  if (output.move_files && !output.save_to_folder) paths = materialize_outputs(paths, id);

  RuntimeRipOutputRecord record;
  record.output_paths = paths;
  record.preview_sheets = output.sheets;
  record.preview_title = row.title;
  record.record_kind = row.kind;
  record.record_parent_id = row.parent_id;
  record.order_index = output.job_id;
  record.prepared_for_tcp = output.sendable || output.save_to_folder;
  record.sendable = output.sendable;
  record.save_to_folder = output.save_to_folder;
  if (output.tavik_job) {
    record.tavik_job = *output.tavik_job;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (output.checksums[i].size() != 64) throw std::runtime_error("Invalid generated Tavik PRN checksum.");
      record.tavik_prn_sha256[paths[i]] = output.checksums[i];
    }
  }
  if (!session_working_folder().empty()) {
    record.preview_store_root = dtf::gui::ready_rip_output_store_dir().string();
    if (!output.sheets.empty() && !child) {
      std::string error;
      if (dtf::gui::prepare_ready_rip_output_store(&error).empty()) {
        service.state.append_log_line("[WARN] Ready preview cannot be saved: " + error);
      }
    }
  }
  if (!child) schedule_runtime_rip_output_preview_store_materialize(service, id, record);
  service.outputs.coordinator.append_output(std::move(row), std::move(record));
  runtime_sort_output_queue_rows_by_live_order(service);
  sync_runtime_ready_output_actions_for_output_mode(service, false);
  if (output.save_now) persist_runtime_ready_rip_outputs_state(service);
  return id;
}

std::string register_runtime_rip_outputs(ProductQtRuntimeService& service, const std::string& title,
                                         const std::vector<std::string>& outputs,
                                         const std::vector<dtf::qtui::PreviewSheet>& sheets,
                                         dtf::qtui::QueueRowStateKind state, bool sendable, bool save_to_folder,
                                         std::uint64_t job_id, const std::optional<JobSettings>& tavik_job,
                                         const std::vector<std::string>& prn_checksums) {
  if (outputs.empty()) return {};
  if (tavik_job && prn_checksums.size() != outputs.size()) {
    throw std::runtime_error("Incomplete Tavik Ready checksum manifest.");
  }
  RuntimeRipOutputRegistration base;
  base.title = title;
  base.state = state;
  base.sendable = sendable;
  base.save_to_folder = save_to_folder;
  base.job_id = job_id;
  base.tavik_job = tavik_job;
  std::string id;
  if (outputs.size() == 1) {
    RuntimeRipOutputRegistration one = base;
    one.outputs = outputs;
    one.sheets = sheets;
    one.save_now = true;
    one.move_files = true;
    one.checksums = prn_checksums;
    id = register_runtime_rip_output(service, std::move(one));
  } else {
    RuntimeRipOutputRegistration group = base;
    group.outputs = outputs;
    group.sheets = sheets;
    group.kind = "rip_output_group";
    group.child_count = static_cast<std::int32_t>(outputs.size());
    group.move_files = true;
    group.checksums = prn_checksums;
    id = register_runtime_rip_output(service, std::move(group));
    std::vector<std::string> child_paths = outputs;
    const auto& group_paths = service.outputs.coordinator.records[id].output_paths;
    if (group_paths.size() == outputs.size()) child_paths = group_paths;
    std::vector<std::string> children;
    for (std::size_t i = 0; i < child_paths.size(); ++i) {
      RuntimeRipOutputRegistration child = base;
      child.title = title + " sheet " + std::to_string(i + 1);
      child.outputs = {child_paths[i]};
      if (sheets.size() == outputs.size()) child.sheets = {sheets[i]};
      child.kind = "rip_output_child";
      child.parent_id = id;
      if (tavik_job) child.checksums = {prn_checksums[i]};
      const std::string child_id = register_runtime_rip_output(service, std::move(child));
      if (child_id.empty()) continue;
      for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
        if (row.id == child_id) row.sheet_index = static_cast<std::int32_t>(i + 1);
      }
      children.push_back(child_id);
    }
    service.outputs.coordinator.records[id].child_ids = children;
    for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
      if (row.id == id) row.child_count = static_cast<std::int32_t>(children.size());
    }
    repair_runtime_rip_output_group_children(service);
    runtime_sort_output_queue_rows_by_live_order(service);
    persist_runtime_ready_rip_outputs_state(service);
  }
  service.state.outputs_available = sendable || save_to_folder;
  return id;
}

bool repair_runtime_rip_output_group_children(ProductQtRuntimeService& service) {
  ProductGuiOutputQueueCoordinator& outputs = service.outputs.coordinator;
  auto& records = outputs.records;
  std::map<std::string, std::vector<ProductGuiQueueRowState>> children;
  for (const ProductGuiQueueRowState& row : outputs.rows) {
    if (row.kind != "rip_output_child" || row.parent_id.empty()) continue;
    const auto own = records.find(row.id);
    if (own == records.end()) continue;
    const auto parent = records.find(row.parent_id);
    if (own->second.tavik_job || (parent != records.end() && parent->second.tavik_job)) {
      if (parent == records.end() || !own->second.tavik_job || !parent->second.tavik_job ||
          job_session_detail::encode_document(*own->second.tavik_job) !=
              job_session_detail::encode_document(*parent->second.tavik_job)) {
        throw std::runtime_error("Tavik group/sheet destination snapshot mismatch; restore or regenerate this output.");
      }
      const auto& paths = own->second.output_paths;
      const auto digest = paths.size() == 1 ? parent->second.tavik_prn_sha256.find(paths[0])
                                            : parent->second.tavik_prn_sha256.end();
      const auto own_digest = paths.size() == 1 ? own->second.tavik_prn_sha256.find(paths[0])
                                                : own->second.tavik_prn_sha256.end();
      if (digest == parent->second.tavik_prn_sha256.end() || own_digest == own->second.tavik_prn_sha256.end() ||
          digest->second != own_digest->second) {
        throw std::runtime_error("Tavik group/sheet checksum mismatch; restore or regenerate this output.");
      }
    }
    children[row.parent_id].push_back(row);
  }
  bool changed = false;
  std::vector<ProductGuiQueueRowState> rebuilt;
  for (const ProductGuiQueueRowState& row : outputs.rows) {
    if (row.kind == "rip_output_child") continue;
    const auto record_it = records.find(row.id);
    if (row.kind != "rip_output_group" || record_it == records.end()) {
      rebuilt.push_back(row);
      continue;
    }
    ProductGuiQueueRowState group = row;
    std::vector<ProductGuiQueueRowState> kids = children[row.id];
    const RuntimeRipOutputRecord group_record = record_it->second;
    const auto& paths = group_record.output_paths;
    if (kids.empty() && paths.size() > 1) {
      for (std::size_t k = 0; k < paths.size(); ++k) {
        ProductGuiQueueRowState kid;
        kid.id = row.id + ":sheet:" + std::to_string(k + 1);
        kid.title = row.title + " sheet " + std::to_string(k + 1);
        kid.state = row.state;
        kid.state_kind = row.state_kind;
        kid.verified = row.verified;
        kid.order_index = row.order_index;
        kid.sendable = row.sendable;
        kid.save_to_folder = row.save_to_folder;
        kid.kind = "rip_output_child";
        kid.parent_id = row.id;
        kid.sheet_index = static_cast<std::int32_t>(k + 1);
        kid.progress_percent = 100;
        kid.cancelable = false;
        kid.actions_enabled = false;
        std::vector<dtf::qtui::PreviewSheet> sheet;
        if (group_record.preview_sheets.size() == paths.size()) sheet = {group_record.preview_sheets[k]};
        if (group_record.tavik_job && row.state_kind == dtf::qtui::QueueRowStateKind::unknown) {
          kid.detail = row.detail;
          kid.detail_kind = 0;
        } else {
          kid.detail = print_size_detail(service, sheet);
          kid.detail_kind = 1;
        }
        RuntimeRipOutputRecord kid_record;
        kid_record.output_paths = {paths[k]};
        kid_record.preview_sheets = sheet;
        kid_record.preview_title = kid.title;
        kid_record.record_kind = "rip_output_child";
        kid_record.record_parent_id = row.id;
        kid_record.order_index = row.order_index;
        kid_record.prepared_for_tcp = group_record.prepared_for_tcp;
        kid_record.sendable = group_record.sendable;
        kid_record.save_to_folder = group_record.save_to_folder;
        kid_record.tavik_job = group_record.tavik_job;
        const auto digest = group_record.tavik_prn_sha256.find(paths[k]);
        if (digest != group_record.tavik_prn_sha256.end()) kid_record.tavik_prn_sha256[paths[k]] = digest->second;
        records[kid.id] = std::move(kid_record);
        kids.push_back(std::move(kid));
      }
      changed = true;
    }
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const auto index = static_cast<std::int32_t>(i + 1);
      if (kids[i].sheet_index != index) changed = true;
      kids[i].sheet_index = index;
      ids.push_back(kids[i].id);
    }
    RuntimeRipOutputRecord& live_record = records[row.id];
    if (group.child_count != static_cast<std::int32_t>(kids.size()) || live_record.child_ids != ids) changed = true;
    group.child_count = static_cast<std::int32_t>(kids.size());
    live_record.child_ids = ids;
    if (group.detail_kind == 1) group.detail = print_size_detail(service, live_record.preview_sheets);
    rebuilt.push_back(std::move(group));
    for (ProductGuiQueueRowState& kid : kids) rebuilt.push_back(std::move(kid));
  }
  if (!changed) return false;
  outputs.rows = std::move(rebuilt);
  return true;
}

void sync_runtime_ready_output_actions_for_output_mode(ProductQtRuntimeService& service, bool save) {
  const RipSettings& settings = service.config.settings;
  const bool tcp_or_direct = settings_output_target_is_tcp(settings) || settings_output_target_is_direct(settings);
  ProductGuiOutputQueueCoordinator& outputs = service.outputs.coordinator;
  bool changed = false;
  bool any_sendable = false;
  for (ProductGuiQueueRowState& row : outputs.rows) {
    const auto it = outputs.records.find(row.id);
    if (it == outputs.records.end()) continue;
    RuntimeRipOutputRecord& record = it->second;
    const bool has_files = !record.output_paths.empty();
    bool sendable = false;
    bool folder = false;
    if (record.tavik_job) {
      sendable = has_files;
      folder = tavik_file_delivery(*record.tavik_job);
    } else {
      sendable = record.prepared_for_tcp && has_files;
      folder = record.prepared_for_tcp && has_files && !tcp_or_direct;
    }
    if (row.sendable != sendable || row.save_to_folder != folder || record.sendable != sendable ||
        record.save_to_folder != folder) {
      changed = true;
    }
    row.sendable = record.sendable = sendable;
    row.save_to_folder = record.save_to_folder = folder;
    any_sendable = any_sendable || sendable;
  }
  if (service.state.outputs_available != any_sendable) changed = true;
  service.state.outputs_available = any_sendable;
  if (!changed) return;
  ++service.state.queue_revision;
  if (save) persist_runtime_ready_rip_outputs_state(service);
}

}  // namespace dtf::gui::runtime

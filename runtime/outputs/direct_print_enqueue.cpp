// Ready outputs handed on: into the Direct Print queue (all or nothing),
// or into the pending sends that go to the TCP receiver or vendor printer
// one at a time, never twice.
#include "runtime/outputs/direct_print_enqueue.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/retained_outputs.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

namespace {

const ProductGuiQueueRowState* output_row(const ProductQtRuntimeService& service, const std::string& id) {
  for (const ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> runtime_expanded_output_ids(const ProductQtRuntimeService& service, const std::string& id) {
  const auto& records = service.outputs.coordinator.records;
  const auto record = records.find(id);
  if (record == records.end()) return {};
  const ProductGuiQueueRowState* row = output_row(service, id);
  if (row != nullptr && row->kind == "rip_output_group" && !record->second.child_ids.empty()) {
    return record->second.child_ids;
  }
  return {id};
}

std::vector<std::string> runtime_normalized_output_ids(const ProductQtRuntimeService& service,
                                                       const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    for (const std::string& expanded : runtime_expanded_output_ids(service, id)) {
      if (seen.insert(expanded).second) out.push_back(expanded);
    }
  }
  return out;
}

void enqueue_direct_print_outputs(ProductQtRuntimeService& service, std::vector<std::string> ids, std::uint64_t) {
  poll_direct_print_task(service);
  DirectPrintRuntimeState& dp = service.direct_print;
  std::vector<RuntimeDirectPrintQueueItem> items;
  std::string failure;
  for (const std::string& id : runtime_normalized_output_ids(service, ids)) {
    const auto record = service.outputs.coordinator.records.find(id);
    if (record == service.outputs.coordinator.records.end()) continue;
    const ProductGuiQueueRowState* row = output_row(service, id);
    const std::vector<std::string>& paths = record->second.output_paths;
    const auto& sheets = record->second.preview_sheets;
    for (std::size_t i = 0; i < paths.size() && failure.empty(); ++i) {
      if (paths[i].empty()) continue;
      RuntimeDirectPrintQueueItem item;
      do {
        item.id = "direct:" + std::to_string(dp.next_item_id++);
      } while (find_direct_print_item(service, item.id) != nullptr);
      item.kind = RuntimeDirectPrintJobKind::print;
      item.source_output_id = id;
      const std::string title = row != nullptr && !row->title.empty()
                                    ? row->title
                                    : std::filesystem::path(paths[i]).filename().string();
      item.title = paths.size() > 1 ? title + " sheet " + std::to_string(i + 1) : title;
      item.output_path = paths[i];
      item.preview_sheets = sheets.size() == paths.size() ? std::vector<dtf::qtui::PreviewSheet>{sheets[i]} : sheets;
      const DirectPrintQueueRetainResult retained = dtf::gui::retain_ready_output_for_direct_print(paths[i], item.id);
      if (!retained.ok) {
        failure = retained.error.empty() ? "The ready output could not be retained for the Direct Print queue."
                                         : retained.error;
        break;
      }
      item.retained_output_path = retained.retained_path.string();
      items.push_back(std::move(item));
    }
    if (!failure.empty()) break;
  }
  if (!failure.empty()) {
    // All or nothing: what this call retained goes again.
    for (const RuntimeDirectPrintQueueItem& item : items) {
      dtf::gui::release_retained_direct_print_output(item.retained_output_path);
    }
    const std::string message = "Direct Print jobs were not queued: " + failure;
    dp.status_text = message;
    service.state.append_log_line("[ERROR] " + message);
    dtf::qtui::UiErrorModel error = dtf::gui::product_gui_event_error(
        "product_gui_runtime.direct_print_queue_retain_failed", "Cannot add job to Direct Print queue", message);
    error.detail = message;
    service.state.set_error(error);
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
    return;
  }
  if (items.empty()) {
    service.state.append_log_line("[INFO] Selected Direct Print jobs have no ready file.");
    return;
  }
  const std::size_t count = items.size();
  for (RuntimeDirectPrintQueueItem& item : items) {
    item.order_index = dp.next_order++;
    dp.items.push_back(std::move(item));
  }
  // No printer client exists in this build: the jobs wait for a connection.
  dp.status_text = "Direct Print jobs queued. Connect to start printing.";
  service.state.append_log_line("[INFO] Added " + std::to_string(count) + " ready job(s) to Direct Print queue.");
  ++service.state.queue_revision;
  persist_runtime_direct_print_queue_state(service);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

void queue_pending_rip_output_for_print(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                        bool automatic, std::uint64_t) {
  const std::vector<std::string> normalized = runtime_normalized_output_ids(service, ids);
  if (normalized.empty()) {
    if (!automatic) service.state.append_log_line("[WARN] No RIP output selected for TCP/IP send.");
    return;
  }
  std::set<std::string> busy;
  for (const auto& request : service.outputs.pending_sends) {
    for (const std::string& id : request.ids) {
      for (const std::string& expanded : runtime_expanded_output_ids(service, id)) busy.insert(expanded);
    }
  }
  std::vector<std::string> kept;
  bool tavik = false;
  for (const std::string& id : ids) {
    std::vector<std::string> expanded = runtime_expanded_output_ids(service, id);
    if (expanded.empty()) expanded = {id};
    if (std::any_of(expanded.begin(), expanded.end(), [&](const std::string& e) { return busy.count(e) != 0; })) {
      continue;
    }
    kept.push_back(id);
    for (const std::string& e : expanded) {
      busy.insert(e);
      const auto record = service.outputs.coordinator.records.find(e);
      tavik = tavik || (record != service.outputs.coordinator.records.end() && record->second.tavik_job);
    }
  }
  const char* what = automatic ? (tavik ? "Tavik automatic transfer" : "TCP/IP auto-send") : "RIP output send";
  if (kept.empty()) {
    service.state.append_log_line(std::string("[INFO] ") + what + " is already queued or sending.");
    return;
  }
  for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
    if (std::find(kept.begin(), kept.end(), row.id) != kept.end()) row.state = "Queued";
  }
  service.outputs.pending_sends.push_back({kept, automatic});
  service.state.set_status("RIP output send queued.");
  service.state.append_log_line(std::string("[INFO] ") + what + " queued.");
  ++service.state.queue_revision;
  persist_runtime_ready_rip_outputs_state(service);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

void drain_pending_rip_output_print_queue(ProductQtRuntimeService& service) {
  while (!runtime_output_send_work_active(service) && !service.outputs.pending_sends.empty()) {
    RuntimeOutputPendingSend request = std::move(service.outputs.pending_sends.front());
    service.outputs.pending_sends.pop_front();
    const std::vector<std::string> ids = runtime_normalized_output_ids(service, request.ids);
    if (ids.empty()) continue;
    enqueue_rip_output_for_print(service, ids, 0);
    if (runtime_output_send_work_active(service)) return;
  }
}

}  // namespace dtf::gui::runtime

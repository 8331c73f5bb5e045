#include "runtime/workspace/rip_job_cancellation.h"

#include <algorithm>

#include "runtime/rip/optional_processing.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

bool any_selected(const std::vector<std::string>& ids, const std::set<std::string>& selected) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return selected.count(id) != 0; });
}

void add_once(std::vector<std::string>& list, std::set<std::string>& seen, const std::string& id) {
  if (!id.empty() && seen.insert(id).second) list.push_back(id);
}

}  // namespace

RuntimeSendCancellationPlan plan_running_send_cancellation(const std::vector<RuntimeTcpOutputSendItem>& items,
                                                           const RuntimeTcpOutputSendProgress& progress,
                                                           const std::set<std::string>& selected) {
  RuntimeSendCancellationPlan plan;
  std::set<std::string> seen;
  for (std::size_t j = 1; j <= items.size(); ++j) {
    const RuntimeTcpOutputSendItem& item = items[j - 1];
    // An item the worker has finished is over, whether it is named as a
    // whole or through one of its parts.
    const bool item_finished = progress.started && j < progress.current_item_ordinal;
    if (item_finished) continue;
    const bool current_item = progress.started && item.id == progress.current_item_id;
    if (selected.count(item.id) != 0) {
      plan.cancelled_ids.insert(item.id);
      for (const std::string& row : item.covered_row_ids) add_once(plan.cancelling_rows, seen, row);
      ++plan.count;
      continue;
    }
    for (std::size_t p = 1; p <= item.part_row_ids.size(); ++p) {
      const std::vector<std::string>& part = item.part_row_ids[p - 1];
      if (!any_selected(part, selected)) continue;
      if (current_item && p < progress.current_part_ordinal) continue;  // already sent
      ++plan.count;
      const bool on_the_wire = !progress.started || (current_item && p == progress.current_part_ordinal);
      std::vector<std::string>& list = on_the_wire ? plan.cancelling_rows : plan.ready_rows;
      for (const std::string& row : part) {
        if (row.empty()) continue;
        plan.cancelled_ids.insert(row);
        add_once(list, seen, row);
      }
    }
  }
  return plan;
}

std::uint32_t cancel_queued_sends(std::deque<std::vector<std::string>>& requests, const std::set<std::string>& selected,
                                  const std::function<std::vector<std::string>(const std::string&)>& expand,
                                  std::vector<std::string>& released_rows) {
  std::uint32_t count = 0;
  std::set<std::string> seen(released_rows.begin(), released_rows.end());
  for (auto request = requests.begin(); request != requests.end();) {
    std::vector<std::string> kept;
    for (const std::string& entry : *request) {
      std::vector<std::string> rows = expand ? expand(entry) : std::vector<std::string>{};
      if (rows.empty()) rows.push_back(entry);
      if (selected.count(entry) == 0 && !any_selected(rows, selected)) {
        kept.push_back(entry);
        continue;
      }
      ++count;
      for (const std::string& row : rows) add_once(released_rows, seen, row);
    }
    if (kept.empty()) {
      request = requests.erase(request);
    } else {
      *request = std::move(kept);
      ++request;
    }
  }
  return count;
}

dtf::qtui::CommandResult cancel_runtime_rip_jobs_by_queue_ids(ProductQtRuntimeService& service,
                                                              const std::vector<std::string>& ids,
                                                              const dtf::qtui::UiWindowContext&) {
  if (ids.empty()) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.cancel_rip_selection_empty",
            "No RIP job selected for cancellation.", 0};
  }
  // Output sends are not part of this build, so only RIP jobs can match.
  const std::set<std::string> selected(ids.begin(), ids.end());
  const std::uint32_t count = service.rip.coordinator.cancel(selected);
  const std::uint32_t revoked = cancel_pending_optional_rip_choices(service, kOptionalChoiceCancelled, &ids);
  if (count == 0 && revoked != 0) {
    service.state.set_status("RIP cancelled.");
    return runtime_command_ok(service, "RIP cancelled.", "product_gui_runtime.cancel_rip");
  }
  if (count == 1) return runtime_command_ok(service, "RIP cancellation requested.", "product_gui_runtime.cancel_rip");
  if (count > 1) {
    return runtime_command_ok(service, "Selected RIP cancellations requested.", "product_gui_runtime.cancel_rip");
  }
  return {dtf::qtui::kCommandFailed, "product_gui_runtime.cancel_rip_target_missing",
          "Selected RIP job is no longer active.", 0};
}

void remove_terminal_runtime_queue_rows(ProductQtRuntimeService& service, const std::vector<std::string>& ids) {
  using Kind = dtf::qtui::QueueRowStateKind;
  const std::set<std::string> named(ids.begin(), ids.end());
  std::vector<ProductGuiQueueRowState>& rows = service.state.queue_rows;
  const std::size_t before = rows.size();
  std::erase_if(rows, [&](const ProductGuiQueueRowState& row) {
    const bool terminal =
        row.state_kind == Kind::failed || row.state_kind == Kind::cancelled || row.state_kind == Kind::completed;
    return named.count(row.id) != 0 && terminal && !row.cancelable;
  });
  if (rows.size() != before) ++service.state.queue_revision;
}

}  // namespace dtf::gui::runtime

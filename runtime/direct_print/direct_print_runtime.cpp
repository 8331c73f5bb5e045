#include "runtime/direct_print/direct_print_runtime_state.h"

#include <exception>
#include <utility>

#include "core/foundation/logger.h"
#include "direct_print/session/run_control.h"
#include "runtime/host/window_posting.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kDirectPrintUnavailable = "Direct Print is not available in this build.";

bool task_finished(const RuntimeDirectPrintTask& task) {
  return !task.done.valid() || task.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool connection_operation(const std::string& operation) {
  return operation == "connect" || operation == "idle_reconnect";
}

void log_both(ProductQtRuntimeService& service, LogLevel level, const std::string& line) {
  Logger::instance().log(level, line);
  service.state.append_log_line(std::string(level == LogLevel::ERROR ? "[ERROR] " : "[WARN] ") + line);
}

}  // namespace

// The task's outcome is not applied to the queue: the printer runtime that
// would read it is not part of this build. A finished task is let go.
void poll_direct_print_task(ProductQtRuntimeService& service) {
  std::optional<RuntimeDirectPrintTask>& task = service.direct_print.task;
  if (!task || !task_finished(*task)) return;
  try {
    if (task->done.valid()) task->done.get();
  } catch (const std::exception& e) {
    log_both(service, LogLevel::WARN, std::string("Direct Print operation failed: ") + e.what());
  } catch (...) {
    log_both(service, LogLevel::WARN, "Direct Print operation failed.");
  }
  task.reset();
}

void poll_direct_print_idle_connection(ProductQtRuntimeService&) {}

bool direct_print_task_running(const ProductQtRuntimeService& service) {
  const std::optional<RuntimeDirectPrintTask>& task = service.direct_print.task;
  return task.has_value() && task->done.valid();
}

std::string direct_print_operation_name(const ProductQtRuntimeService& service) {
  return direct_print_task_running(service) ? service.direct_print.task->operation : std::string();
}

RuntimeDirectPrintQueueItem* find_direct_print_item(ProductQtRuntimeService& service, const std::string& id) {
  for (RuntimeDirectPrintQueueItem& item : service.direct_print.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

void show_direct_print_item(ProductQtRuntimeService&, const RuntimeDirectPrintQueueItem&, bool) {}

// The queue document belongs to the Direct Print runtime; without it there
// is nothing this build could write.
bool persist_runtime_direct_print_queue_state(ProductQtRuntimeService&) { return false; }

void direct_print_action(ProductQtRuntimeService& service, std::vector<std::string>, const std::string&,
                         std::uint64_t) {
  service.direct_print.status_text = kDirectPrintUnavailable;
}

bool reset_direct_print_media_roll(ProductQtRuntimeService& service, double, std::int32_t) {
  service.direct_print.status_text = kDirectPrintUnavailable;
  return false;
}

std::vector<RuntimeDirectPrintQueueItem*> waiting_direct_print_jobs(ProductQtRuntimeService& service,
                                                                    const std::vector<std::string>& ids) {
  std::vector<RuntimeDirectPrintQueueItem*> items;
  for (const std::string& id : ids) {
    RuntimeDirectPrintQueueItem* item = find_direct_print_item(service, id);
    if (item == nullptr || item->kind != RuntimeDirectPrintJobKind::print || item->in_flight ||
        item->state != dtf::qtui::QueueRowStateKind::queued) {
      return {};
    }
    items.push_back(item);
  }
  return items;
}

void clear_direct_print_region(ProductQtRuntimeService& service, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  const std::vector<RuntimeDirectPrintQueueItem*> items = waiting_direct_print_jobs(service, ids);
  if (items.empty()) {
    const std::string message =
        "A print region can be cleared only while every selected job is waiting in the Direct Print queue.";
    service.direct_print.status_text = message;
    service.state.append_log_line("[ERROR] " + message);
    return;
  }
  for (RuntimeDirectPrintQueueItem* item : items) {
    item->region_enabled = false;
    item->region_top_fraction = 0.0;
    item->region_bottom_fraction = 1.0;
    item->detail = "Waiting in Direct Print queue.";
  }
  service.direct_print.status_text = "Direct Print region cleared; the full sheet will print.";
  persist_runtime_direct_print_queue_state(service);
  ++service.state.queue_revision;
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

// One rule for every printer operation, whatever its name: ask it to stop
// (a job or feed is cancelled and a held motion released; a connection
// attempt has nothing to finish and is disconnected at once), wait a
// bounded time, then force the disconnect, which ends any wait on a
// printer that stopped answering, and wait again. Only a worker that
// ignores even that is waited for without a bound, and that is logged: a
// thread is never left running behind the runtime.
void shutdown_runtime_direct_print(ProductQtRuntimeService& service) {
  using dtf::direct_print::DirectPrintControlRequest;
  std::optional<RuntimeDirectPrintTask>& task = service.direct_print.task;
  if (!task) return;
  if (task->done.valid()) {
    const std::string& operation = task->operation;
    const std::chrono::milliseconds grace = service.direct_print.task_stop_grace;
    if (task->control) {
      if (connection_operation(operation)) {
        task->control->request(DirectPrintControlRequest::ForceDisconnect);
      } else {
        task->control->request(DirectPrintControlRequest::Cancel);
        task->control->request(DirectPrintControlRequest::MotionRelease);
      }
    }
    if (task->done.wait_for(grace) != std::future_status::ready) {
      log_both(service, LogLevel::WARN,
               "Direct Print operation \"" + operation + "\" did not stop within " + std::to_string(grace.count()) +
                   " ms while closing; it is being disconnected.");
      if (task->control) task->control->request(DirectPrintControlRequest::ForceDisconnect);
      if (task->done.wait_for(grace) != std::future_status::ready) {
        log_both(service, LogLevel::ERROR,
                 "Direct Print operation \"" + operation +
                     "\" is still running after its disconnect; ZUVRA waits for it to end.");
        task->done.wait();
      }
    }
    try {
      task->done.get();  // the result is dropped, never applied to the queue
    } catch (...) {
    }
  }
  task.reset();
}

}  // namespace dtf::gui::runtime

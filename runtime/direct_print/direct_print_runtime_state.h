#pragma once

// The service's Direct Print members and the queue item record. The Direct
// Print runtime (printer connection, job runner, live state) is not part of
// this build: the group is inert. No profile is loaded, no client exists,
// the queue holds only what a restore put there, and every printer action
// refuses with a sentence; the window sees Direct Print as unavailable.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/preview_model.h"
#include "runtime/contract/queue_row_state_kind.h"

namespace dtf::direct_print {
struct DirectPrintProfile;
class DirectPrintRunControl;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

enum class RuntimeDirectPrintJobKind : std::int32_t { print = 0, media_feed = 1, nozzle_check = 2 };

// One printer job of the Direct Print queue; a value copied and moved whole.
struct RuntimeDirectPrintQueueItem {
  RuntimeDirectPrintJobKind kind = RuntimeDirectPrintJobKind::print;
  std::string id;                // "direct:" + the counter at creation
  std::string source_output_id;  // the ready output it came from
  std::string speed_key;
  std::string print_head;
  std::string title;
  std::string output_path;
  std::string retained_output_path;  // the queue-owned file actually printed
  std::vector<dtf::qtui::PreviewSheet> preview_sheets;
  dtf::qtui::QueueRowStateKind state = dtf::qtui::QueueRowStateKind::queued;
  std::string state_text = "Waiting";
  std::string detail;
  std::uint32_t passes_accepted = 0;
  std::uint32_t passes_total = 0;
  double completed_length_mm = 0.0;
  double total_length_mm = 0.0;
  double print_width_mm = 0.0;
  double feed_distance_m = 0.0;
  double feed_speed_m_per_hour = 0.0;
  bool physical_progress_valid = false;
  bool remaining_region_boundary_confirmed = false;
  bool region_enabled = false;
  double region_top_fraction = 0.0;
  double region_bottom_fraction = 1.0;
  double job_x_margin_mm = 0.0;
  bool has_job_x_margin = false;
  std::string accepted_drop_warning;
  std::uint64_t order_index = 0;  // the largest value: no position
  bool in_flight = false;
  std::chrono::steady_clock::time_point started_at{};
  std::chrono::steady_clock::time_point physical_started_at{};
  std::chrono::steady_clock::time_point physical_ended_at{};
  std::chrono::steady_clock::time_point paused_since{};
  std::chrono::steady_clock::duration paused_total{};
};

// A printer operation running on its worker: "connect", "idle_reconnect",
// names beginning "job_", "feed_" or "jog_", and others.
struct RuntimeDirectPrintTask {
  std::string operation;
  // The operator's requests to the operation, shared with its worker.
  std::shared_ptr<dtf::direct_print::DirectPrintRunControl> control;
  std::future<void> done;  // the worker's end; a task exists while it is valid
};

struct DirectPrintRuntimeState {
  std::shared_ptr<const dtf::direct_print::DirectPrintProfile> profile;  // none loaded
  std::string profile_error;
  std::vector<RuntimeDirectPrintQueueItem> items;
  std::uint64_t next_item_id = 0;
  std::uint64_t next_order = 0;
  std::string selected_id;
  std::vector<std::string> selected_ids;
  bool selected_item_started = false;
  std::string status_text;
  // Off when the saved queue could not be restored as a whole: the file is
  // kept for the operator instead of being replaced by what this run holds
  // (the queue writer refuses while it is off).
  bool queue_autosave_allowed = true;
  std::optional<RuntimeDirectPrintTask> task;
  // Teardown waits this long for a task it asked to stop, and as long again
  // after closing the task's connection.
  std::chrono::milliseconds task_stop_grace{3000};
};

// The Direct Print operations other parts of the runtime call. Nothing in
// this build starts a printer task, so the polls find nothing and the
// actions refuse; a task placed in `task` is collected and stopped.
void poll_direct_print_task(ProductQtRuntimeService& service);
void poll_direct_print_idle_connection(ProductQtRuntimeService& service);
bool direct_print_task_running(const ProductQtRuntimeService& service);
// The running printer operation ("connect", "idle_reconnect", ...); empty when none.
std::string direct_print_operation_name(const ProductQtRuntimeService& service);
RuntimeDirectPrintQueueItem* find_direct_print_item(ProductQtRuntimeService& service, const std::string& id);
void show_direct_print_item(ProductQtRuntimeService& service, const RuntimeDirectPrintQueueItem& item, bool follow);
// Saves the queue document; false when it was not written.
bool persist_runtime_direct_print_queue_state(ProductQtRuntimeService& service);
void direct_print_action(ProductQtRuntimeService& service, std::vector<std::string> ids, const std::string& action,
                         std::uint64_t window_id);
// Records a new media roll; false (the counter unchanged) when refused.
bool reset_direct_print_media_roll(ProductQtRuntimeService& service, double length_m, std::int32_t replacement_source);
// Removes the print region of waiting print jobs (refused, with the reason
// as status and log line, when any of them is not one).
void clear_direct_print_region(ProductQtRuntimeService& service, const std::vector<std::string>& ids);
// The items of those ids when every one is an ordinary print waiting in the
// queue (not in flight); empty otherwise.
std::vector<RuntimeDirectPrintQueueItem*> waiting_direct_print_jobs(ProductQtRuntimeService& service,
                                                                    const std::vector<std::string>& ids);
// Teardown: any running printer task is asked to stop (a connection attempt
// is disconnected at once) and waited for a bounded time; one still running
// is disconnected by force and waited for again; its result is dropped.
void shutdown_runtime_direct_print(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

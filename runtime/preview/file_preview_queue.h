#pragma once

// Loading the file previews of preparation rows off the GUI thread: a
// "metadata" request probes the source, a "thumbnail" request decodes a
// small picture. Requests are queued once per row (selected rows first) and
// started on a small worker pool while fewer tasks run than the limit the
// machine allows (2 below 6 hardware threads, 3 below 12, else 4). The GUI
// thread queues, drains and collects; only the task bodies run elsewhere,
// on copies of what they need.

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf {
class ThreadPool;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeFilePreviewCompletion {
  RuntimeFilePreviewMeta meta;         // filled by a metadata task
  dtf::qtui::PreviewImage preview;     // filled by a thumbnail task
  bool thumbnail = false;
};

template <typename Completion>
class ProductGuiFilePreviewTaskSession {
 public:
  using Clock = std::chrono::steady_clock;

  struct Request {
    std::string row_id;
    std::string source_path;
    std::int32_t page_index = 0;
    bool thumbnail = false;
    Clock::time_point enqueued_at;
  };

  struct Task {
    std::string row_id;
    std::string source_path;
    std::int32_t page_index = 0;
    bool thumbnail = false;
    Clock::time_point started_at;
    std::future<Completion> completion;
  };

  // A metadata request for the id is queued or its metadata task runs.
  bool metadata_pending(const std::string& row_id) const {
    auto it = tasks.find(row_id);
    if (it != tasks.end() && !it->second.thumbnail) return true;
    for (const Request& request : requests) {
      if (request.row_id == row_id && !request.thumbnail) return true;
    }
    return false;
  }
  // Any request or task for the id.
  bool work_pending(const std::string& row_id) const {
    if (tasks.count(row_id) != 0) return true;
    for (const Request& request : requests) {
      if (request.row_id == row_id) return true;
    }
    return false;
  }
  // The tasks whose results are ready, taken out; running ones stay.
  std::vector<Task> take_ready() {
    std::vector<Task> ready;
    for (auto it = tasks.begin(); it != tasks.end();) {
      std::future<Completion>& future = it->second.completion;
      if (!future.valid() || future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ready.push_back(std::move(it->second));
        it = tasks.erase(it);
      } else {
        ++it;
      }
    }
    return ready;
  }

  std::deque<Request> requests;     // front starts first
  std::map<std::string, Task> tasks;  // running or finished and not yet collected
  // The hardware thread count the limit is computed from; the machine's
  // when unset (tests set it).
  std::optional<unsigned> hardware_threads;
};

using RuntimeFilePreviewTaskSession = ProductGuiFilePreviewTaskSession<RuntimeFilePreviewCompletion>;

// 2 below 6 hardware threads (or an unknown count), 3 below 12, else 4.
std::size_t runtime_file_preview_concurrency_limit(unsigned hardware_threads);

// Queues a metadata request (when the row's metadata is missing or not
// loaded) or else a thumbnail request (when its thumbnail is not valid);
// `urgent` drains the queue at once. Only file rows with a source path.
void schedule_runtime_file_preview_load(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                        bool urgent);
// Queues one request unless the row already has one queued or running.
void enqueue_runtime_file_preview_request(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                          bool thumbnail, bool drain);
// The selected row (a nest: its files) goes first; null clears the priority.
void set_runtime_file_preview_priority_for_row(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow* row);
// Starts queued requests while fewer tasks run than the limit. Lets the
// pool's refusal through; the request taken is lost, the tasks unchanged.
void drain_runtime_file_preview_queue(ProductQtRuntimeService& service);
// Snapshot poll: applies finished tasks to their rows and drains again;
// true when any row's metadata changed.
bool poll_runtime_file_previews(ProductQtRuntimeService& service);
bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService& service, const std::string& row_id);
// Requests or tasks are pending (snapshot activity flag).
bool runtime_file_preview_work_active(const ProductQtRuntimeService& service);
std::size_t runtime_file_preview_pending_count(const ProductQtRuntimeService& service);
std::size_t runtime_file_preview_active_count(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

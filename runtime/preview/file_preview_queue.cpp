#include "runtime/preview/file_preview_queue.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/concurrency/thread_pool.h"
#include "core/concurrency/thread_priority.h"
#include "core/foundation/logger.h"
#include "runtime/host/window_posting.h"
#include "runtime/preview/scaled_preview_decoding.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_metadata_probe.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"

namespace dtf::gui::runtime {
namespace {

using Session = RuntimeFilePreviewTaskSession;
using Clock = Session::Clock;

constexpr std::size_t kDeepQueue = 25;
constexpr std::size_t kPoolWorkers = 4;  // the largest limit; the drain keeps to the current one

bool has_file_preview(const dtf::qtui::PreparationRow& row) {
  return (row.kind == "file" || row.kind == "nest_file") && !row.subtitle.empty();
}

const char* kind_name(bool thumbnail) { return thumbnail ? "thumbnail" : "metadata"; }

std::int64_t whole_ms(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

RuntimeFilePreviewCompletion run_file_preview_task(const std::string& path, std::int32_t page, bool thumbnail,
                                                   const ImageProcessingSettings& settings) {
  ScopedBackgroundThreadPriority background;
  RuntimeFilePreviewCompletion completion;
  completion.thumbnail = thumbnail;
  const auto page_index = static_cast<std::uint32_t>(std::max(page, 0));
  if (thumbnail) {
    completion.preview = load_runtime_scaled_preview(path, page_index, 512, 2000000,
                                                     runtime_thumbnail_long_side_cap_for_request(512), "thumbnail")
                             .image;
  } else {
    completion.meta = runtime_probe_file_preview_meta(path, page_index, settings);
  }
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(75);
  return completion;
}

dtf::ThreadPool& file_preview_pool(ProductQtRuntimeService& service) {
  std::unique_ptr<dtf::ThreadPool>& pool = service.workspace.file_preview_pool;
  if (!pool) pool = std::make_unique<dtf::ThreadPool>(kPoolWorkers, dtf::ThreadPoolWorkerPriority::background);
  return *pool;
}

void apply_completion(ProductQtRuntimeService& service, const std::string& row_id, RuntimeFilePreviewCompletion done,
                      bool& metadata_changed) {
  dtf::qtui::PreparationRow* row = find_preparation_row(service, row_id);
  if (row == nullptr) return;  // removed while its task ran
  if (done.thumbnail) {
    if (!done.preview.valid()) return;
    row->thumbnail_width = done.preview.width;
    row->thumbnail_height = done.preview.height;
    row->thumbnail = std::move(done.preview);
    return;
  }
  service.workspace.file_previews.set_metadata(row_id, done.meta);
  metadata_changed = true;
  if (const RuntimeFilePreviewMeta* stored = service.workspace.file_previews.metadata(row_id)) {
    apply_meta_to_runtime_row(service, *row, *stored, true);
  }
  dtf::gui::refresh_runtime_row_policy(*row);
}

}  // namespace

std::size_t runtime_file_preview_concurrency_limit(unsigned hardware_threads) {
  if (hardware_threads < 6) return 2;
  if (hardware_threads < 12) return 3;
  return 4;
}

void schedule_runtime_file_preview_load(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                        bool urgent) {
  if (!has_file_preview(row)) return;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta == nullptr || !meta->valid) {
    enqueue_runtime_file_preview_request(service, row, false, urgent);
    return;
  }
  if (row.thumbnail.valid()) return;
  enqueue_runtime_file_preview_request(service, row, true, urgent);
}

void enqueue_runtime_file_preview_request(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                          bool thumbnail, bool drain) {
  if (!has_file_preview(row)) return;
  Session& session = service.workspace.file_preview_tasks;
  if (session.tasks.count(row.id) != 0) return;
  for (const Session::Request& queued : session.requests) {
    if (queued.row_id == row.id) return;
  }
  Session::Request request{row.id, row.subtitle, static_cast<std::int32_t>(row.page_index), thumbnail, Clock::now()};
  const auto& priority = service.workspace.file_preview_priority_ids;
  if (priority.count(row.id) != 0) {
    auto behind = std::find_if(session.requests.begin(), session.requests.end(),
                               [&](const Session::Request& queued) { return priority.count(queued.row_id) == 0; });
    session.requests.insert(behind, std::move(request));
  } else {
    session.requests.push_back(std::move(request));
  }
  if (session.requests.size() >= kDeepQueue) {
    append_runtime_perf_telemetry_line("event=preview_queue_depth pending=" + std::to_string(session.requests.size()) +
                                       " active=" + std::to_string(session.tasks.size()) +
                                       " kind=" + kind_name(thumbnail));
  }
  if (drain) drain_runtime_file_preview_queue(service);
}

void set_runtime_file_preview_priority_for_row(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow* row) {
  auto& priority = service.workspace.file_preview_priority_ids;
  priority.clear();
  if (row != nullptr) {
    if (row->kind == "nest") {
      for (const dtf::qtui::PreparationRow& child : service.workspace.rows) {
        if (child.kind == "nest_file" && child.parent_id == row->id && !child.id.empty()) priority.insert(child.id);
      }
    } else if ((row->kind == "file" || row->kind == "nest_file") && !row->id.empty()) {
      priority.insert(row->id);
    }
  }
  auto& requests = service.workspace.file_preview_tasks.requests;
  std::stable_partition(requests.begin(), requests.end(),
                        [&](const Session::Request& request) { return priority.count(request.row_id) != 0; });
}

void drain_runtime_file_preview_queue(ProductQtRuntimeService& service) {
  Session& session = service.workspace.file_preview_tasks;
  const unsigned hardware = session.hardware_threads.value_or(std::thread::hardware_concurrency());
  const std::size_t limit = runtime_file_preview_concurrency_limit(hardware);
  while (!session.requests.empty() && session.tasks.size() < limit) {
    Session::Request request = std::move(session.requests.front());
    session.requests.pop_front();
    if (find_preparation_row_const(service, request.row_id) == nullptr) continue;  // removed meanwhile
    const Clock::time_point started = Clock::now();
    const Clock::duration waited = started - request.enqueued_at;
    if (waited >= std::chrono::milliseconds(100) || session.requests.size() >= kDeepQueue) {
      append_runtime_perf_telemetry_line(
          std::string("event=preview_task_start kind=") + kind_name(request.thumbnail) +
          " wait_ms=" + std::to_string(whole_ms(waited)) + " pending=" + std::to_string(session.requests.size()) +
          " active=" + std::to_string(session.tasks.size() + 1) + " limit=" + std::to_string(limit) +
          " file=" + runtime_perf_name_for_path(request.source_path));
    }
    std::future<RuntimeFilePreviewCompletion> completion =
        file_preview_pool(service).submit(run_file_preview_task, request.source_path, request.page_index,
                                          request.thumbnail, service.config.image_processing);
    Session::Task task{request.row_id, request.source_path, request.page_index, request.thumbnail, started,
                       std::move(completion)};
    session.tasks[request.row_id] = std::move(task);
  }
}

bool poll_runtime_file_previews(ProductQtRuntimeService& service) {
  Session& session = service.workspace.file_preview_tasks;
  bool metadata_changed = false;
  for (Session::Task& task : session.take_ready()) {
    RuntimeFilePreviewCompletion done;
    try {
      if (!task.completion.valid()) continue;
      done = task.completion.get();
    } catch (const std::exception& e) {
      Logger::instance().log(LogCategory::general, LogLevel::WARN, "ProductGuiRuntimeMain: file preview ",
                             kind_name(task.thumbnail), " failed for ", task.source_path, ": ", e.what());
      continue;
    }
    apply_completion(service, task.row_id, std::move(done), metadata_changed);
    // A row whose metadata has just arrived wants its picture next. A
    // failed thumbnail is not asked again here: it would fail forever.
    if (!task.thumbnail) {
      if (const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, task.row_id)) {
        if (!row->thumbnail.valid()) enqueue_runtime_file_preview_request(service, *row, true, false);
      }
    }
  }
  drain_runtime_file_preview_queue(service);
  return metadata_changed;
}

bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService& service, const std::string& row_id) {
  return service.workspace.file_preview_tasks.work_pending(row_id);
}

bool runtime_file_preview_work_active(const ProductQtRuntimeService& service) {
  const Session& session = service.workspace.file_preview_tasks;
  return !session.requests.empty() || !session.tasks.empty();
}

std::size_t runtime_file_preview_pending_count(const ProductQtRuntimeService& service) {
  return service.workspace.file_preview_tasks.requests.size();
}

std::size_t runtime_file_preview_active_count(const ProductQtRuntimeService& service) {
  return service.workspace.file_preview_tasks.tasks.size();
}

}  // namespace dtf::gui::runtime

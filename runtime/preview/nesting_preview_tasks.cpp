#include "runtime/preview/nesting_preview_tasks.h"

#include <exception>

namespace dtf::gui::runtime {
namespace {

ProductGuiNestingPreviewCompletion run_nesting_task(ProductGuiNestingPreviewTaskRequest request,
                                                    ProductGuiNestingPreviewTaskSession::TaskFunction function) {
  ProductGuiNestingPreviewCompletion fallback;
  fallback.generation = request.generation;
  fallback.row_id = request.build_request.row_id;
  fallback.caption = request.build_request.caption;
  try {
    return function(std::move(request));
  } catch (const std::exception& e) {
    fallback.build_result.error = std::string("Nesting preview calculation failed: ") + e.what();
  } catch (...) {
    fallback.build_result.error = "Nesting preview calculation failed unexpectedly.";
  }
  fallback.build_result.ok = false;
  fallback.build_result.log_lines.push_back("[ERROR] " + fallback.build_result.error);
  return fallback;
}

}  // namespace

bool ProductGuiNestingPreviewTaskSession::start(ProductGuiNestingPreviewTaskRequest request, TaskFunction function) {
  if (in_progress() || !function) return false;
  if (task_.future.valid()) {
    // Finished and never polled: outdated by this start, dropped unseen.
    std::future<ProductGuiNestingPreviewCompletion> old = std::move(task_.future);
    task_ = Task{};
    old.get();
  }
  const Clock::time_point now = Clock::now();
  if (request.requested_at == Clock::time_point{}) request.requested_at = now;
  if (!request.cancel_flag) request.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  request.build_request.preview_request.cancel = [flag = request.cancel_flag] {
    return flag ? flag->load(std::memory_order_acquire) : false;
  };
  Task task;
  if (!request.build_request.row_id.empty()) task.source_ids.insert(request.build_request.row_id);
  for (const dtf::gui::QtNestingPreviewSource& source : request.build_request.preview_request.sources) {
    if (!source.id.empty()) task.source_ids.insert(source.id);
  }
  task.cancel_flag = request.cancel_flag;
  task.requested_at = request.requested_at;
  task.started_at = now;
  task.requested_sources = request.build_request.preview_request.sources.size();
  task.requested_max_preview_sheets = request.build_request.preview_request.max_preview_sheets;
  task.future = std::async(std::launch::async, run_nesting_task, std::move(request), std::move(function));
  task_ = std::move(task);
  return true;
}

bool ProductGuiNestingPreviewTaskSession::in_progress() const {
  return task_.future.valid() && task_.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void ProductGuiNestingPreviewTaskSession::cancel() {
  if (task_.cancel_flag) task_.cancel_flag->store(true);
}

std::optional<ProductGuiNestingPreviewTaskSession::CompletedTask> ProductGuiNestingPreviewTaskSession::poll() {
  if (!task_.future.valid() || task_.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return std::nullopt;
  }
  Task task = std::move(task_);
  task_ = Task{};
  ProductGuiNestingPreviewCompletion completion = task.future.get();
  CompletedTask done;
  done.generation = completion.generation;
  done.row_id = std::move(completion.row_id);
  done.caption = std::move(completion.caption);
  done.build_result = std::move(completion.build_result);
  done.requested_at = task.requested_at;
  done.started_at = task.started_at;
  done.requested_sources = task.requested_sources;
  done.requested_max_preview_sheets = task.requested_max_preview_sheets;
  return done;
}

}  // namespace dtf::gui::runtime

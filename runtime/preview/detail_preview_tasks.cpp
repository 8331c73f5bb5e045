#include "runtime/preview/detail_preview_tasks.h"

#include <exception>

namespace dtf::gui::runtime {

bool ProductGuiDetailPreviewTaskSession::start(ProductGuiDetailPreviewTaskRequest request, TaskFunction function) {
  if (!function || tasks_.count(request.row_id) != 0) return false;
  Task task;
  task.cache_key = std::move(request.cache_key);
  task.row_id = request.row_id;
  task.future = std::async(std::launch::async, std::move(function), std::move(request.source_path),
                           request.page_index);
  tasks_.emplace(std::move(request.row_id), std::move(task));
  return true;
}

std::vector<ProductGuiDetailPreviewTaskCompletion> ProductGuiDetailPreviewTaskSession::poll_ready() {
  std::vector<ProductGuiDetailPreviewTaskCompletion> done;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    Task& task = it->second;
    if (task.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    ProductGuiDetailPreviewTaskCompletion completion;
    completion.cache_key = std::move(task.cache_key);
    completion.row_id = std::move(task.row_id);
    try {
      ProductGuiDetailPreviewTaskResult result = task.future.get();
      completion.image = std::move(result.image);
      completion.ok = result.ok;
    } catch (...) {
      // A throwing decode is a failed decode: the row may try again later
      // instead of being held busy by a task that can never be collected.
      completion.ok = false;
    }
    done.push_back(std::move(completion));
    it = tasks_.erase(it);
  }
  return done;
}

void ProductGuiDetailPreviewTaskSession::remap_rows(const std::unordered_map<std::string, std::string>& old_to_new) {
  for (const auto& [old_id, new_id] : old_to_new) {
    auto it = tasks_.find(old_id);
    if (it == tasks_.end()) continue;
    Task task = std::move(it->second);
    tasks_.erase(it);
    tasks_.erase(new_id);
    tasks_.emplace(new_id, std::move(task));
  }
  for (auto& [row_id, task] : tasks_) {
    if (auto mapped = old_to_new.find(task.row_id); mapped != old_to_new.end()) task.row_id = mapped->second;
    const std::size_t line_end = task.cache_key.find('\n');
    if (line_end == std::string::npos) continue;
    if (auto mapped = old_to_new.find(task.cache_key.substr(0, line_end)); mapped != old_to_new.end()) {
      task.cache_key = mapped->second + task.cache_key.substr(line_end);
    }
  }
}

}  // namespace dtf::gui::runtime

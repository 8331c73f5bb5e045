#pragma once

// Detail previews decode on threads of their own, at most one per row; the
// GUI thread starts them, collects finished ones without waiting and moves
// them along when rows are renamed. Processed previews use the sibling
// session keyed by processed cache key. GUI thread only: the task bodies
// get their inputs moved in and hand their result back through the future.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

struct ProductGuiDetailPreviewTaskRequest {
  std::string cache_key;  // begins with the row id and a line feed
  std::string row_id;
  std::string source_path;
  std::uint32_t page_index = 0;
};

struct ProductGuiDetailPreviewTaskResult {
  dtf::qtui::PreviewImage image;
  bool ok = false;
};

struct ProductGuiDetailPreviewTaskCompletion {
  std::string cache_key;
  std::string row_id;
  dtf::qtui::PreviewImage image;
  bool ok = false;
};

class ProductGuiDetailPreviewTaskSession {
 public:
  using TaskFunction = std::function<ProductGuiDetailPreviewTaskResult(std::string, std::uint32_t)>;

  // False for an empty function or a row that already has a task (finished
  // or not); a second request for the row is dropped even with another key.
  bool start(ProductGuiDetailPreviewTaskRequest request, TaskFunction function);
  bool contains(const std::string& row_id) const { return tasks_.count(row_id) != 0; }
  // Finished tasks, taken out in row order; never blocks. A task whose
  // function threw is dropped with its exception rather than kept forever.
  std::vector<ProductGuiDetailPreviewTaskCompletion> poll_ready();
  // A task moves to its row's new id (replacing a task already there); its
  // cache key's row-id line follows.
  void remap_rows(const std::unordered_map<std::string, std::string>& old_to_new);
  // Waits for running decodes (their futures block on destruction).
  void clear() { tasks_.clear(); }
  std::size_t size() const { return tasks_.size(); }

 private:
  struct Task {
    std::string cache_key;
    std::string row_id;
    std::future<ProductGuiDetailPreviewTaskResult> future;
  };
  std::map<std::string, Task> tasks_;
};

// Running processed builds by processed cache key.
template <typename Completion>
class ProductGuiProcessedDetailPreviewTaskSession {
 public:
  struct Task {
    std::string key;
    std::string row_id;
    std::future<Completion> future;
  };

  // False (the future dropped) for an empty key or row, an invalid future,
  // or a key that already has a task.
  bool add(std::string key, std::string row_id, std::future<Completion> future) {
    if (key.empty() || row_id.empty() || !future.valid() || tasks_.count(key) != 0) return false;
    Task task{key, std::move(row_id), std::move(future)};
    tasks_.emplace(std::move(key), std::move(task));
    return true;
  }
  bool contains(const std::string& key) const { return tasks_.count(key) != 0; }
  bool contains_row(const std::string& row_id) const {
    for (const auto& [key, task] : tasks_) {
      if (task.row_id == row_id) return true;
    }
    return false;
  }
  std::vector<Task> take_ready() {
    std::vector<Task> ready;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->second.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ready.push_back(std::move(it->second));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
    return ready;
  }
  void clear() { tasks_.clear(); }
  std::size_t size() const { return tasks_.size(); }

 private:
  std::map<std::string, Task> tasks_;
};

}  // namespace dtf::gui::runtime

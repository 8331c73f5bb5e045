#pragma once

// The one nesting preview build at a time: started on a thread of its own,
// stopped early through a shared flag the builder polls, collected without
// waiting. A newer choice of what to show cancels the running build; its
// result still arrives and is told apart by its generation. GUI thread
// only; destroying the session waits for a running build.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "runtime/preview/nesting_preview_request.h"

namespace dtf::gui::runtime {

struct ProductGuiNestingPreviewTaskRequest {
  std::uint64_t generation = 0;
  std::shared_ptr<std::atomic<bool>> cancel_flag;  // created by start when missing
  std::chrono::steady_clock::time_point requested_at{};  // zero: stamped by start
  ProductGuiNestingPreviewBuildRequest build_request;
};

struct ProductGuiNestingPreviewCompletion {
  std::uint64_t generation = 0;
  std::string row_id;
  std::string caption;
  dtf::gui::QtNestingPreviewBuildResult build_result;
};

class ProductGuiNestingPreviewTaskSession {
 public:
  using Clock = std::chrono::steady_clock;
  using TaskFunction = std::function<ProductGuiNestingPreviewCompletion(ProductGuiNestingPreviewTaskRequest)>;

  struct CompletedTask {
    std::uint64_t generation = 0;
    std::string row_id;
    std::string caption;
    dtf::gui::QtNestingPreviewBuildResult build_result;
    Clock::time_point requested_at{};
    Clock::time_point started_at{};
    std::uint64_t requested_sources = 0;
    std::uint64_t requested_max_preview_sheets = 0;
  };

  // False while a build runs or for an empty function. A finished build
  // never polled is discarded unseen.
  bool start(ProductGuiNestingPreviewTaskRequest request, TaskFunction function);
  bool in_progress() const;
  bool active() const { return task_.future.valid(); }
  void cancel();
  // The previewed row or one of its member rows.
  bool contains_source(const std::string& id) const { return active() && task_.source_ids.count(id) != 0; }
  std::optional<CompletedTask> poll();

 private:
  struct Task {
    std::set<std::string> source_ids;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
    Clock::time_point requested_at{};
    Clock::time_point started_at{};
    std::uint64_t requested_sources = 0;
    std::uint64_t requested_max_preview_sheets = 0;
    std::future<ProductGuiNestingPreviewCompletion> future;
  };
  Task task_;
};

}  // namespace dtf::gui::runtime

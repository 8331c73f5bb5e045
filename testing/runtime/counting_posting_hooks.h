#pragma once

// Window posting for runtime tests: a stand-in window that counts every
// call, keeps the log lines and errors it was sent, and holds posted tasks
// until the test runs them. Safe to call from any thread. Installed while
// it lives; every function answers `window_present`.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/window_posting.h"

namespace dtf::testing {

class CountingPostingHooks {
 public:
  explicit CountingPostingHooks(bool window_present = true);
  ~CountingPostingHooks();
  CountingPostingHooks(const CountingPostingHooks&) = delete;
  CountingPostingHooks& operator=(const CountingPostingHooks&) = delete;

  std::atomic<int> refresh_now{0};
  std::atomic<int> notify_now{0};
  std::atomic<int> notify_soon{0};
  std::atomic<int> close_requests{0};

  std::vector<std::string> log_lines() const;
  std::vector<qtui::UiErrorModel> errors() const;
  std::size_t pending_tasks() const;
  // Runs the posted tasks on the calling thread, in posting order, until
  // none is left (tasks may post more); returns how many ran.
  std::size_t run_posted_tasks();

 private:
  const bool window_present_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_lines_;
  std::vector<qtui::UiErrorModel> errors_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace dtf::testing

#include "testing/runtime/counting_posting_hooks.h"

#include <utility>

namespace dtf::testing {

CountingPostingHooks::CountingPostingHooks(bool window_present) : window_present_(window_present) {
  qtui::WindowPostingHooks hooks;
  hooks.refresh_now = [this] {
    ++refresh_now;
    return window_present_;
  };
  hooks.notify_now = [this] {
    ++notify_now;
    return window_present_;
  };
  hooks.notify_soon = [this](int) {
    ++notify_soon;
    return window_present_;
  };
  hooks.append_log_line = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    log_lines_.push_back(line);
    return window_present_;
  };
  hooks.present_error = [this](const qtui::UiErrorModel& error) {
    std::lock_guard lock(mutex_);
    errors_.push_back(error);
    return window_present_;
  };
  hooks.request_close = [this] {
    ++close_requests;
    return window_present_;
  };
  hooks.post_task = [this](std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return true;
  };
  qtui::set_window_posting_hooks(std::move(hooks));
}

CountingPostingHooks::~CountingPostingHooks() { qtui::clear_window_posting_hooks(); }

std::vector<std::string> CountingPostingHooks::log_lines() const {
  std::lock_guard lock(mutex_);
  return log_lines_;
}

std::vector<qtui::UiErrorModel> CountingPostingHooks::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

std::size_t CountingPostingHooks::pending_tasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

std::size_t CountingPostingHooks::run_posted_tasks() {
  std::size_t ran = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(tasks_);
    }
    if (batch.empty()) return ran;
    for (auto& task : batch) {
      task();
      ++ran;
    }
  }
}

}  // namespace dtf::testing

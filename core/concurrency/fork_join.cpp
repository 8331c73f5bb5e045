#include "core/concurrency/fork_join.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/concurrency/thread_priority.h"
#include "core/foundation/logger.h"

namespace dtf {

namespace {

// What the participants share: the next index nobody took, and the failure
// of the lowest failing index so far.
class ForkJoinRun {
 public:
  ForkJoinRun(std::size_t n, const std::function<void(std::size_t)>& f) : n_(n), f_(f) {}

  // One participant's loop: take indices until none is left.
  void participate(bool background) {
    std::optional<ScopedBackgroundThreadPriority> scope;
    if (background) scope.emplace();
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < n_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
      try {
        f_(i);
      } catch (...) {
        record_failure(i, std::current_exception());
      }
    }
  }

  void rethrow_first_failure() const {
    if (first_error_) std::rethrow_exception(first_error_);
  }

 private:
  void record_failure(std::size_t index, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (index < first_failed_index_) {
      first_failed_index_ = index;
      first_error_ = std::move(error);
    }
  }

  const std::size_t n_;
  const std::function<void(std::size_t)>& f_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::size_t first_failed_index_ = static_cast<std::size_t>(-1);
  std::exception_ptr first_error_;
};

// Joins every thread that was started, however the call ends.
class JoinAll {
 public:
  explicit JoinAll(std::vector<std::thread>& threads) : threads_(threads) {}
  ~JoinAll() {
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  JoinAll(const JoinAll&) = delete;
  JoinAll& operator=(const JoinAll&) = delete;

 private:
  std::vector<std::thread>& threads_;
};

std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void fork_join(std::size_t n, std::size_t k, const std::function<void(std::size_t)>& f,
               const ForkJoinOptions& options) {
  const std::size_t threads = std::min(n, std::max<std::size_t>(k, 1));
  ForkJoinRun run(n, f);
  const bool background = threads > 1;
  {
    std::vector<std::thread> workers;
    workers.reserve(threads > 0 ? threads - 1 : 0);
    JoinAll join(workers);
    for (std::size_t t = 1; t < threads; ++t) {
      std::function<void()> body = [&run, background] { run.participate(background); };
      try {
        workers.push_back(options.start_thread ? options.start_thread(std::move(body)) : std::thread(std::move(body)));
      } catch (...) {
        // Asking again right away would only meet the same shortage.
        Logger::instance().log(LogLevel::WARN, "Could not start a worker thread (", current_exception_text(),
                               "); running on ", workers.size() + 1, " of ", threads, " threads.");
        break;
      }
    }
    run.participate(background);
  }
  run.rethrow_first_failure();
}

}  // namespace dtf

#pragma once

// A fixed set of worker threads taking tasks from one queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/concurrency/fork_join.h"

namespace dtf {

enum class ThreadPoolWorkerPriority : int { normal = 0, background = 1 };

class ThreadPool {
 public:
  // Starts a thread that runs the given body; empty: a plain std::thread.
  using Launcher = ThreadStarter;

  // With the background priority every worker runs its whole loop inside a
  // background-priority scope.
  explicit ThreadPool(std::size_t workers, ThreadPoolWorkerPriority priority = ThreadPoolWorkerPriority::normal,
                      Launcher launcher = {});
  // Stops taking new tasks, lets the queued ones finish and joins every
  // worker. Must not run on one of the pool's own workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t worker_count() const { return workers_.size(); }

  // The future carries the task's result or its exception. Throws
  // std::runtime_error "ThreadPool stopped" once the pool is stopping.
  template <typename F, typename... Args>
  auto submit(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    auto task = std::make_shared<std::packaged_task<R()>>(
        [fn = std::forward<F>(f), ... a = std::forward<Args>(args)]() mutable { return fn(a...); });
    std::future<R> result = task->get_future();
    enqueue([task] { (*task)(); });
    return result;
  }

 private:
  void enqueue(std::function<void()> task);
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  ThreadPoolWorkerPriority priority_;
  std::vector<std::thread> workers_;
};

}  // namespace dtf

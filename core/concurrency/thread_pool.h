#pragma once

// A fixed set of worker threads taking tasks from one first-in, first-out
// queue.
//
// The queue and its lock live in a state shared between the pool and its
// workers, so they stay valid until the last worker has left. A stop is
// final: without discard the workers drain every task queued before it;
// with discard the queued tasks are dropped unrun (their futures report a
// broken promise) while running ones finish. The pool joins its workers; no
// worker is ever detached.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/concurrency/fork_join.h"

namespace dtf {

enum class ThreadPoolWorkerPriority : int { normal = 0, background = 1 };

class ThreadPool {
 public:
  // Starts a thread that runs the given body; empty: a plain std::thread.
  // A launcher must hand back a joinable thread running exactly that body.
  using Launcher = ThreadStarter;

  // `worker_count` 0 means one worker per hardware thread (at least one).
  // With the background priority every worker runs its whole loop inside a
  // background-priority scope. When a worker cannot be started (the system
  // refuses a thread, or the launcher returns an empty one: std::logic_error
  // "ThreadPool launcher returned no worker thread") the workers already
  // started are stopped and joined before the error leaves the constructor.
  explicit ThreadPool(std::size_t worker_count,
                      ThreadPoolWorkerPriority priority = ThreadPoolWorkerPriority::normal, Launcher launcher = {});
  // Drains the queue and joins every worker. Destroying the pool from one
  // of its own workers is a contract violation: the process terminates.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t worker_count() const { return workers_.size(); }

  // The future carries the task's result or its exception. Throws
  // std::runtime_error "ThreadPool stopped" once a stop was requested.
  template <typename F, typename... Args>
  auto submit(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    auto task = std::make_shared<std::packaged_task<R()>>(
        [fn = std::forward<F>(f), ... a = std::forward<Args>(args)]() mutable { return fn(a...); });
    std::future<R> result = task->get_future();
    enqueue([task] { (*task)(); });
    return result;
  }

  // Refuses new tasks from now on and wakes every worker; with
  // `discard_pending` the queued tasks are dropped unrun. Does not wait.
  // Any thread may call it, a worker of this pool too (that is how a task
  // stops its own pool); calling it again is harmless.
  void request_stop(bool discard_pending);
  // request_stop, then joins every worker in order. Throws std::logic_error
  // when called from one of this pool's workers (nothing is stopped then).
  void shutdown(bool discard_pending);

 private:
  struct State {
    std::deque<std::function<void()>> tasks;
    std::mutex mutex;  // guards tasks and stop_requested
    std::condition_variable wake;
    bool stop_requested = false;
    ThreadPoolWorkerPriority priority = ThreadPoolWorkerPriority::normal;
  };

  void enqueue(std::function<void()> task);
  bool called_from_worker() const;
  void join_workers();
  static void worker_loop(std::shared_ptr<State> state);
  static void worker_loop_body(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> workers_;
};

}  // namespace dtf

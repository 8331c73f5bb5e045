#include "core/concurrency/thread_pool.h"

#include <exception>
#include <utility>

#include "core/concurrency/thread_priority.h"

namespace dtf {

ThreadPool::ThreadPool(std::size_t worker_count, ThreadPoolWorkerPriority priority, Launcher launcher)
    : state_(std::make_shared<State>()) {
  state_->priority = priority;
  if (worker_count == 0) {
    const unsigned hardware = std::thread::hardware_concurrency();
    worker_count = hardware > 1 ? hardware : 1;
  }
  workers_.reserve(worker_count);
  try {
    for (std::size_t i = 0; i < worker_count; ++i) {
      std::function<void()> body = [state = state_] { worker_loop(state); };
      std::thread worker = launcher ? launcher(std::move(body)) : std::thread(std::move(body));
      if (!worker.joinable()) throw std::logic_error("ThreadPool launcher returned no worker thread");
      workers_.push_back(std::move(worker));
    }
  } catch (...) {
    request_stop(false);
    join_workers();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  // A worker cannot join itself; waiting for the others from inside one of
  // them could never end cleanly either.
  if (called_from_worker()) std::terminate();
  try {
    shutdown(false);
  } catch (...) {
  }
}

void ThreadPool::enqueue(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stop_requested) throw std::runtime_error("ThreadPool stopped");
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

void ThreadPool::request_stop(bool discard_pending) {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (discard_pending) discarded.swap(state_->tasks);
    state_->stop_requested = true;
  }
  state_->wake.notify_all();
  // The dropped tasks are destroyed here, outside the lock: their promises
  // break, and whatever they hold is released on this thread.
}

void ThreadPool::shutdown(bool discard_pending) {
  if (called_from_worker()) {
    throw std::logic_error(
        "ThreadPool::shutdown cannot be called from a worker thread; use request_stop_from_worker");
  }
  request_stop(discard_pending);
  join_workers();
}

bool ThreadPool::called_from_worker() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const std::thread& worker : workers_) {
    if (worker.get_id() == self) return true;
  }
  return false;
}

void ThreadPool::join_workers() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void ThreadPool::worker_loop(std::shared_ptr<State> state) {
  if (state->priority == ThreadPoolWorkerPriority::background) {
    ScopedBackgroundThreadPriority scope;
    worker_loop_body(state);
  } else {
    worker_loop_body(state);
  }
}

void ThreadPool::worker_loop_body(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stop_requested || !state->tasks.empty(); });
      if (state->tasks.empty()) return;  // stopped with nothing left to run
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    task();  // a packaged task keeps its own exception
  }
}

}  // namespace dtf

#include "core/concurrency/thread_pool.h"

#include <stdexcept>

#include "core/concurrency/thread_priority.h"

namespace dtf {

ThreadPool::ThreadPool(std::size_t workers, ThreadPoolWorkerPriority priority, Launcher launcher)
    : priority_(priority) {
  workers_.reserve(workers);
  try {
    for (std::size_t i = 0; i < workers; ++i) {
      std::function<void()> body = [this] { worker_loop(); };
      workers_.push_back(launcher ? launcher(std::move(body)) : std::thread(std::move(body)));
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) {
      if (t.joinable()) t.join();
    }
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
}

void ThreadPool::enqueue(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) throw std::runtime_error("ThreadPool stopped");
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::worker_loop() {
  std::unique_ptr<ScopedBackgroundThreadPriority> scope;
  if (priority_ == ThreadPoolWorkerPriority::background) scope = std::make_unique<ScopedBackgroundThreadPriority>();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();  // a packaged task keeps its own exception
  }
}

}  // namespace dtf

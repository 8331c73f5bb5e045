#pragma once

// Runs the callers' notification callbacks: one worker thread of the library
// takes tasks from a bounded queue, so a flood of notifications costs neither
// unbounded memory nor a thread each. Every task names its owner (the
// printer); whoever is about to invalidate what a callback uses (removing a
// receiver, closing the printer, unloading the library) first waits until the
// owner's running callback has finished.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace msc {

class NotificationDispatcher {
 public:
  static constexpr size_t kQueueLimit = 64;

  static NotificationDispatcher& Get();

  NotificationDispatcher() = default;
  ~NotificationDispatcher();
  NotificationDispatcher(const NotificationDispatcher&) = delete;
  NotificationDispatcher& operator=(const NotificationDispatcher&) = delete;

  // Queues the task; false when it was dropped (queue full, shut down, or no
  // worker could be started). The task keeps its owner alive itself.
  bool Post(const void* owner, std::function<void()> task);
  // Returns once no task of this owner is running. On the worker thread (a
  // callback that removes a receiver or releases its printer) it returns at
  // once: the running task is the caller.
  void WaitIdle(const void* owner);
  // Drops the queued tasks and waits for the running one; no task runs
  // afterwards.
  void Shutdown();

 private:
  struct Task {
    const void* owner = nullptr;
    std::function<void()> run;
  };
  void Worker();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Task> m_queue;
  std::thread m_worker;
  std::thread::id m_worker_id;
  const void* m_running = nullptr;
  bool m_shut_down = false;
};

}  // namespace msc

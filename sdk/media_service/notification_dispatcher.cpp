#include "sdk/media_service/notification_dispatcher.h"

#include "sdk/media_service/library_state.h"
#include "sdk/media_service/thread_join.h"

namespace msc {

NotificationDispatcher& NotificationDispatcher::Get() { return LibraryState::Instance().dispatcher; }

NotificationDispatcher::~NotificationDispatcher() { Shutdown(); }

bool NotificationDispatcher::Post(const void* owner, std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_shut_down || m_queue.size() >= kQueueLimit) return false;
  if (!m_worker.joinable()) {
    try {
      m_worker = std::thread(&NotificationDispatcher::Worker, this);
      m_worker_id = m_worker.get_id();
    } catch (...) {
      return false;
    }
  }
  try {
    m_queue.push_back(Task{owner, std::move(task)});
  } catch (...) {
    return false;
  }
  m_cv.notify_all();
  return true;
}

void NotificationDispatcher::WaitIdle(const void* owner) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (std::this_thread::get_id() == m_worker_id) return;
  m_cv.wait(lock, [&] { return m_running != owner; });
}

void NotificationDispatcher::Shutdown() {
  std::deque<Task> dropped;
  std::thread worker;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_shut_down = true;
    dropped.swap(m_queue);
    worker = std::move(m_worker);
    m_cv.notify_all();
  }
  // Dropping a task may release the last reference to its printer, whose
  // destructor waits here again: outside the lock.
  dropped.clear();
  JoinUnlessSelf(worker);
}

void NotificationDispatcher::Worker() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [this] { return m_shut_down || !m_queue.empty(); });
    if (m_queue.empty()) return;
    Task task = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = task.owner;
    lock.unlock();
    try {
      task.run();
    } catch (...) {
      // A callback's failure stays on this thread.
    }
    // The task may hold the last reference to its printer: released before
    // anyone waiting for the printer is told it is idle.
    try {
      task.run = nullptr;
    } catch (...) {
    }
    lock.lock();
    m_running = nullptr;
    m_cv.notify_all();
  }
}

}  // namespace msc

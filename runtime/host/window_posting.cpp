#include "runtime/host/window_posting.h"

#include <memory>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace dtf::qtui {
namespace {

// Posting happens from workers while the window installs or removes its
// hooks on the GUI thread: a caller takes its own reference to the table
// under the lock and calls the hook outside it, so a hook that posts again
// cannot deadlock.
std::mutex hooks_mutex;
std::shared_ptr<const WindowPostingHooks> installed_hooks;

std::shared_ptr<const WindowPostingHooks> current_hooks() {
  std::lock_guard lock(hooks_mutex);
  return installed_hooks;
}

}  // namespace

void set_window_posting_hooks(WindowPostingHooks hooks) {
  auto table = std::make_shared<const WindowPostingHooks>(std::move(hooks));
  std::lock_guard lock(hooks_mutex);
  installed_hooks = std::move(table);
}

void clear_window_posting_hooks() {
  std::lock_guard lock(hooks_mutex);
  installed_hooks.reset();
}

bool RefreshQtMainWindowFromRuntimeNow() {
  const auto hooks = current_hooks();
  return hooks && hooks->refresh_now && hooks->refresh_now();
}

bool NotifyQtMainWindowSnapshotChangedNow() {
  const auto hooks = current_hooks();
  return hooks && hooks->notify_now && hooks->notify_now();
}

bool NotifyQtMainWindowSnapshotChangedSoon(int delay_ms) {
  const auto hooks = current_hooks();
  return hooks && hooks->notify_soon && hooks->notify_soon(delay_ms);
}

bool AppendQtMainWindowLogLineNow(const std::string& line) {
  const auto hooks = current_hooks();
  return hooks && hooks->append_log_line && hooks->append_log_line(line);
}

bool PresentQtMainWindowErrorNow(const UiErrorModel& error) {
  if (error.message.empty()) return false;
  const auto hooks = current_hooks();
  return hooks && hooks->present_error && hooks->present_error(error);
}

bool RequestQtMainWindowCloseNow() {
  const auto hooks = current_hooks();
  return hooks && hooks->request_close && hooks->request_close();
}

bool PostQtMainThreadTask(std::function<void()> task) {
  if (!task) return false;
  if (const auto hooks = current_hooks(); hooks && hooks->post_task) return hooks->post_task(std::move(task));
  // Without a window the task still belongs on the application's thread;
  // that needs only the application object.
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (QThread::currentThread() == application->thread()) {
    task();
    return true;
  }
  return QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

}  // namespace dtf::qtui

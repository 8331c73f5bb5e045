// How work posted from any thread reaches the window on the GUI thread.
//
// The registry pointer is touched only on the GUI thread: the window sets
// and clears it there, and a worker never copies it. A worker's request is
// wrapped in a functor queued on the application object, and the functor
// looks the window up when it runs, on the GUI thread, so a window that
// closed meanwhile is simply not found. Whether a window is registered at
// all is known on any thread from the installed posting hooks (their table
// is guarded by a lock): the window installs them when it registers and
// removes them when it goes.
//
// Refresh requests are coalesced by two flags, one per kind of request, so
// a burst of notifications from many tasks costs one rebuild: at most one
// refresh-now functor and one refresh-soon chain are outstanding at a time.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include "runtime/host/window_posting.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_entry.h"

namespace dtf::qtui {
namespace {

QPointer<QtMainWindowPreview> current_main_window;  // GUI thread only
std::atomic<bool> refresh_posted{false};
std::atomic<bool> refresh_soon_pending{false};

bool on_gui_thread(const QCoreApplication& application) { return QThread::currentThread() == application.thread(); }

// Claims a coalescing flag: true for the one caller that set it.
bool claim(std::atomic<bool>& flag) {
  bool expected = false;
  return flag.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void refresh_registered_window() {
  if (QtMainWindowPreview* window = current_main_window.data(); window != nullptr) {
    window->refresh_from_runtime(RuntimeRefreshSource::Posted);
  }
}

bool post_refresh_now() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (on_gui_thread(*application)) {
    refresh_posted.store(false, std::memory_order_release);
    if (current_main_window.isNull()) return false;
    refresh_registered_window();
    return true;
  }
  if (!claim(refresh_posted)) return true;  // the queued refresh covers this request
  const bool queued = QMetaObject::invokeMethod(
      application,
      [] {
        // Cleared before refreshing, so a request made during the refresh
        // queues a new one and no change is missed.
        refresh_posted.store(false, std::memory_order_release);
        refresh_registered_window();
      },
      Qt::QueuedConnection);
  if (!queued) refresh_posted.store(false, std::memory_order_release);
  return true;
}

void start_refresh_soon_timer(QCoreApplication* application, int delay_ms) {
  QTimer::singleShot(delay_ms, Qt::PreciseTimer, application, [] {
    refresh_soon_pending.store(false, std::memory_order_release);
    RefreshQtMainWindowFromRuntimeNow();
  });
}

bool post_refresh_soon(int delay_ms) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  const int delay = clamp_refresh_soon_delay(delay_ms);
  if (!claim(refresh_soon_pending)) return true;  // the scheduled refresh covers this request
  if (on_gui_thread(*application)) {
    start_refresh_soon_timer(application, delay);
    return true;
  }
  const bool queued = QMetaObject::invokeMethod(
      application,
      [delay] {
        QCoreApplication* gui_application = QCoreApplication::instance();
        if (gui_application == nullptr) {
          refresh_soon_pending.store(false, std::memory_order_release);
          return;
        }
        start_refresh_soon_timer(gui_application, delay);
      },
      Qt::QueuedConnection);
  if (!queued) refresh_soon_pending.store(false, std::memory_order_release);
  return true;
}

bool post_log_line(const std::string& line) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (on_gui_thread(*application)) {
    QtMainWindowPreview* window = current_main_window.data();
    if (window == nullptr) return false;
    window->append_log_line_from_runtime(line);
    return true;
  }
  QMetaObject::invokeMethod(
      application,
      [line] {
        if (QtMainWindowPreview* window = current_main_window.data(); window != nullptr) {
          window->append_log_line_from_runtime(line);
        }
      },
      Qt::QueuedConnection);
  return true;
}

bool post_error(const UiErrorModel& error) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || error.message.empty()) return false;
  if (on_gui_thread(*application)) {
    QtMainWindowPreview* window = current_main_window.data();
    return window != nullptr && window->present_runtime_error(error);
  }
  return QMetaObject::invokeMethod(
      application,
      [error] {
        if (QtMainWindowPreview* window = current_main_window.data(); window != nullptr) {
          window->present_runtime_error(error);
        }
      },
      Qt::QueuedConnection);
}

bool post_close() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (on_gui_thread(*application)) {
    QtMainWindowPreview* window = current_main_window.data();
    return window != nullptr && window->close();
  }
  return QMetaObject::invokeMethod(
      application,
      [] {
        if (QtMainWindowPreview* window = current_main_window.data(); window != nullptr) window->close();
      },
      Qt::QueuedConnection);
}

}  // namespace

int clamp_refresh_soon_delay(int delay_ms) { return std::clamp(delay_ms, 1, 1000); }

void register_main_window(QtMainWindowPreview* window) {
  current_main_window = window;
  WindowPostingHooks hooks;
  hooks.refresh_now = post_refresh_now;
  hooks.notify_now = post_refresh_now;
  hooks.notify_soon = post_refresh_soon;
  hooks.append_log_line = post_log_line;
  hooks.present_error = post_error;
  hooks.request_close = post_close;
  // Tasks need no window: PostQtMainThreadTask posts them to the
  // application object itself.
  set_window_posting_hooks(std::move(hooks));
}

void unregister_main_window(QtMainWindowPreview* window) {
  if (window == nullptr || current_main_window.data() != window) return;
  current_main_window = nullptr;
  clear_window_posting_hooks();
}

QtMainWindowPreview* registered_main_window() { return current_main_window.data(); }

}  // namespace dtf::qtui

#include "ui/main_window/main_window_entry.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/application_owner.h"
#include "ui/main_window/context_menus.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/qt_perf_telemetry.h"
#include "ui/main_window/sample_snapshot.h"

namespace dtf::qtui {

void place_window_on_available_screen(QWidget& window, QApplication&) {
  if (window.property("zuvra.mainWindowGeometryRestored").toBool()) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize allowed(std::max(area.width(), 980) - 80, std::max(area.height(), 700) - 80);
  const QSize size = window.size();
  if (size.width() > allowed.width() || size.height() > allowed.height()) window.resize(size.boundedTo(allowed));
  window.move(area.left() + 40, area.top() + 40);
}

void process_qt_probe_events(QApplication& application) { application.processEvents(); }

int RunQtMainWindowPreview(const MainWindowSnapshot& snapshot, MainWindowCallbacks callbacks) {
  QApplication* application = ensure_application();
  if (application == nullptr) return 2;
  install_preparation_context_menu_hook();
  auto window = std::make_unique<QtMainWindowPreview>(snapshot, std::move(callbacks));
  place_window_on_available_screen(*window, *application);
  window->show();
  place_window_on_available_screen(*window, *application);
  QPointer<QtMainWindowPreview> alive(window.get());
  for (const UiErrorModel& error : window->take_startup_errors()) {
    if (!alive) break;
    alive->present_runtime_error(error);
  }
  const int result = QApplication::exec();
  window.reset();
  return result;
}

int RunQtMainWindowPreview(const MainWindowSnapshot& snapshot) {
  MainWindowCallbacks callbacks;
  callbacks.auto_refresh = true;
  return RunQtMainWindowPreview(snapshot, std::move(callbacks));
}

int RunQtMainWindowPreview() { return RunQtMainWindowPreview(MakePreviewMainWindowSnapshot()); }

std::vector<UiErrorModel> QtMainWindowPreview::take_startup_errors() {
  return std::exchange(callbacks_.startup_errors, {});
}

void QtMainWindowPreview::append_log_line_from_runtime(const std::string& line) {
  QPlainTextEdit* view = log_pane_ != nullptr ? log_pane_->view : nullptr;
  if (view == nullptr) return;
  view->appendPlainText(from_utf8(line));
  last_log_text_ = view->toPlainText();
  view->moveCursor(QTextCursor::End);
}

bool QtMainWindowPreview::present_runtime_error(const UiErrorModel& error) {
  if (error.message.empty()) {
    append_qt_runtime_perf_telemetry("event=runtime_error_message_missing code=" + error.code);
    return false;
  }
  QString body = from_utf8(error.message);
  if (!error.detail.empty()) body += QStringLiteral("\n\n") + from_utf8(error.detail);
  return show_full_text_non_modal_message(this, localized_text(UiTextKey::RuntimeActionFailedTitle), body,
                                          localized_text(UiTextKey::CommonOk)) != nullptr;
}

}  // namespace dtf::qtui

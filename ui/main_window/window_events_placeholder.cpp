// Stands in until the window's events are handled: the toolkit's defaults,
// closing always allowed, dropped files ignored.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

bool QtMainWindowPreview::eventFilter(QObject* watched, QEvent* event) {
  return QMainWindow::eventFilter(watched, event);
}

void QtMainWindowPreview::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }

void QtMainWindowPreview::dragEnterEvent(QDragEnterEvent* event) { QMainWindow::dragEnterEvent(event); }

void QtMainWindowPreview::dropEvent(QDropEvent* event) { QMainWindow::dropEvent(event); }

void QtMainWindowPreview::add_dropped_paths(const std::vector<std::string>&) {}

}  // namespace dtf::qtui

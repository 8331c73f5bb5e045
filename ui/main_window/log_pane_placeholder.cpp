// Stands in until the log pane opens and closes: it stays as built.
#include "ui/main_window/log_pane.h"

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

LogPane::LogPane(QtMainWindowPreview& window, QWidget* parent) : QWidget(parent), window_(window) {}

LogPane::~LogPane() = default;

void LogPane::attach_highlighter() {}

void LogPane::set_log_visible(bool) {}

void LogPane::update_log_toggle_accessibility() {}

}  // namespace dtf::qtui

// Stands in until the Direct Print queue pane follows snapshots.
#include "ui/queue/direct_print_panel.h"

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

DirectPrintPanel::DirectPrintPanel(QtMainWindowPreview& window, QWidget* parent) : QWidget(parent), window_(window) {}

DirectPrintPanel::~DirectPrintPanel() = default;

void DirectPrintPanel::apply_snapshot(const MainWindowSnapshot&) {}

bool DirectPrintPanel::direct_print_move_available(int) const { return false; }

void DirectPrintPanel::show_media_roll_dialog() {}

}  // namespace dtf::qtui

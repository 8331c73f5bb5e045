// Stands in until the menus are built: no menu bar, no text refresh.
#include "ui/main_window/menus.h"

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

MainWindowMenus::MainWindowMenus(QtMainWindowPreview& window) : QObject(&window), window_(window) {}

MainWindowMenus::~MainWindowMenus() = default;

void MainWindowMenus::apply_snapshot(const MainWindowSnapshot&) {}

void MainWindowMenus::run_command(MainWindowCommand) {}

void MainWindowMenus::refresh_localization_if_language_changed() {}

void MainWindowMenus::refresh_rip_output_header_localization() {}

void MainWindowMenus::refresh_direct_print_time_estimate() {}

void MainWindowMenus::refresh_direct_print_media_roll() {}

}  // namespace dtf::qtui

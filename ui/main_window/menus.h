#pragma once

// The menu bar of the main window, its command actions, the zoom commands
// the window handles itself, and the refresh of every language-dependent
// text of the window when the effective UI language changes.

#include <QObject>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_snapshot.h"

namespace dtf::qtui {

class QtMainWindowPreview;

class MainWindowMenus : public QObject {
  Q_OBJECT

 public:
  // Builds the menu bar of `window` (native menu bar, arrow cursor).
  explicit MainWindowMenus(QtMainWindowPreview& window);
  ~MainWindowMenus() override;

  // Texts that follow the snapshot (Direct Print estimate, media roll,
  // panel titles by output target).
  void apply_snapshot(const MainWindowSnapshot& snapshot);
  // Zoom commands go to the canvas; the others to the runtime.
  void run_command(MainWindowCommand command);
  void refresh_localization_if_language_changed();
  void refresh_rip_output_header_localization();
  void refresh_direct_print_time_estimate();
  void refresh_direct_print_media_roll();

 protected:
  QtMainWindowPreview& window_;
};

}  // namespace dtf::qtui

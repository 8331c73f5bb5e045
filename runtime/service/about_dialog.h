#pragma once

// The About dialog: its texts from the running build, shown through the
// dialog hook (nothing is shown without one). Used by the About command and
// by the program's "--show-qt-about-dialog" switch.

#include "runtime/host/dialog_hooks.h"

namespace dtf::gui::runtime {

AboutDialogRequest make_about_dialog_request();
// Blocks until the dialog closes.
void show_about_dialog();

}  // namespace dtf::gui::runtime

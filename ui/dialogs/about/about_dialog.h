#pragma once

// The About window: product, version, build and channel lines, a tagline,
// the notices in a read-only text box and a Close button. Modal.

#include "runtime/host/dialog_hooks.h"

class QDialog;
class QWidget;

namespace dtf::qtui {

// Built, not shown; the caller owns it.
QDialog* make_about_dialog(const AboutDialogRequest& request, QWidget* parent);
// Shows the dialog and returns when it is closed; nothing without an
// application object.
void show_about_qt_dialog(const AboutDialogRequest& request);
// Puts show_about_qt_dialog in the runtime's dialog table.
void install_about_dialog_hook();

}  // namespace dtf::qtui

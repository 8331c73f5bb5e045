#pragma once

// The PRN converter: inspection, dot analysis and per-channel BigTIFF
// export of print files, as a modal dialog of the running program or as
// the whole of a small stand-alone program.

class QWidget;

namespace dtf::qtui {

// Runs the converter modally over `parent` and returns once it has closed;
// the host application's name, organisation and style stay as they are.
void show_prn_converter_dialog(QWidget* parent);

// The entry of a stand-alone converter program: creates and styles the
// application, opens the file named by the second argument if any, and
// runs the event loop. Returns the loop's exit code.
int run_prn_converter_application(int argc, char** argv);

}  // namespace dtf::qtui

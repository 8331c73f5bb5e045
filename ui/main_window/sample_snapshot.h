#pragma once

// A fixed snapshot with which the main window runs without a runtime: a
// nest with one file, two loose files, one waiting RIP row, a preview sheet
// with a drawn sample raster and one placed item, and a short log.

#include "runtime/contract/main_window_snapshot.h"

namespace dtf::qtui {

// Every call returns an equal snapshot.
MainWindowSnapshot MakePreviewMainWindowSnapshot();

}  // namespace dtf::qtui

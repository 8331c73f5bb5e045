#pragma once

// Entering the main window: build it, place it on the screen, show the
// errors start-up left for it and run the event loop until it closes. The
// window registers itself here while it is attached to a runtime, which is
// what lets the posting functions of runtime/host/window_posting.h reach it.

#include <cstdint>

#include "runtime/contract/main_window_callbacks.h"
#include "runtime/contract/main_window_snapshot.h"

class QApplication;
class QWidget;

namespace dtf::qtui {

class QtMainWindowPreview;

// Each returns the process exit code: 2 when there is no application
// object, else the event loop's result.
int RunQtMainWindowPreview(const MainWindowSnapshot& snapshot, MainWindowCallbacks callbacks);
// With an empty bundle (a window that talks to no runtime).
int RunQtMainWindowPreview(const MainWindowSnapshot& snapshot);
// With the sample snapshot and an empty bundle.
int RunQtMainWindowPreview();

// Fits the window into the primary screen's available area and moves it
// 40 pixels from its corner, unless its saved geometry was restored.
void place_window_on_available_screen(QWidget& window, QApplication& application);
// Processes pending events once (the self-probes drive the window so).
void process_qt_probe_events(QApplication& application);

// The registry of the one attached window (GUI thread only). Registering
// installs the posting hooks; unregistering the registered window removes
// them.
void register_main_window(QtMainWindowPreview* window);
void unregister_main_window(QtMainWindowPreview* window);
QtMainWindowPreview* registered_main_window();

// The refresh-soon delay as the posting function uses it: 1 to 1000 ms.
int clamp_refresh_soon_delay(int delay_ms);

}  // namespace dtf::qtui

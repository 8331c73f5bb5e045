#pragma once

// Two small helpers of the program's start: whether a settings file already
// exists (a first launch has none), and the one-second heartbeat that tells
// the diagnostics hang watchdog the GUI event loop is still turning.

#include <memory>
#include <string>

class QTimer;

namespace dtf::gui::runtime {

// True when anything (a file, a folder, …) exists at `file_name` in the
// per-user configuration folder `folder_name` (null counts as ""). A path
// that cannot be resolved or whose status cannot be read counts as absent.
bool runtime_app_config_file_exists(const char* folder_name, const std::string& file_name);

// False on a first launch: "settings.json" is neither in this program's
// configuration folder nor in the former product's folder.
bool runtime_settings_file_present();

// The timer's slot. Its first beat also leaves the breadcrumb
// "gui_event_loop_heartbeat"; every beat reaches the watchdog.
class RuntimeEventLoopHeartbeat {
 public:
  void tick();

 private:
  bool first_tick_ = true;
};

inline constexpr int kRuntimeEventLoopHeartbeatIntervalMs = 1000;

// Sends one beat now and starts the one-second timer that sends the rest,
// on the calling (GUI) thread, which needs a QCoreApplication. The beats
// stop when the timer is destroyed.
std::unique_ptr<QTimer> start_runtime_event_loop_heartbeat();

}  // namespace dtf::gui::runtime

#pragma once

// The Direct Print toolbar in the middle of the top strip (output target
// "hoson_direct"): pause or resume, cancel, nozzle check, three cleans,
// press-and-hold carriage and media motion, X reset, X margin, printer
// settings, calibrations, and a retry button that becomes "Force
// Disconnect" or "Unlock" when the printer needs it. Every button sends a
// Direct Print action through the window; the runtime answers in later
// snapshots.

#include <QWidget>

#include <string>

class QToolButton;

namespace dtf::qtui {

class QtMainWindowPreview;

class DirectPrintToolbar : public QWidget {
  Q_OBJECT

 public:
  DirectPrintToolbar(QtMainWindowPreview& window, QWidget* parent);

  // Enabled states, pause and retry texts and icons from the window's
  // copied Direct Print flags.
  void apply_direct_print_states();
  // Starts a motion ("jog_left", "jog_right", "feed_forward", "feed_back")
  // unless one is held.
  void press_motion(const std::string& motion);
  // Ends the held motion, sending its release; nothing when none is held.
  void release_direct_print_motion_hold();
  // The anti-collision alarm dialog (only while the alarm is set and no
  // task runs).
  void show_direct_print_protective_alarm_dialog();
  void run_pause();
  void run_margin();
  void run_retry();

  const std::string& held_motion() const { return held_motion_; }
  QToolButton* button(const char* object_name) const;

 private:
  QtMainWindowPreview& window_;
  std::string held_motion_;
};

}  // namespace dtf::qtui

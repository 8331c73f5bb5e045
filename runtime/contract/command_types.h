#pragma once

// What the main window and the runtime exchange for one command: the window
// a command came from, the command itself, and the answer. Plain values; no
// Qt, so the runtime and its tests never depend on a widget toolkit.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::qtui {

// Where a command or interaction comes from: the native id of the window
// (QWidget::winId; 0 for requests without a window, such as hot-folder
// imports) and the name of the context ("qt" for the main window).
struct UiWindowContext {
  std::uint64_t window_id = 0;
  std::string context_name;
};

// The context of a command the main window with this id sent.
inline UiWindowContext make_runtime_parent(std::uint64_t window_id) { return {window_id, "qt"}; }

// An error shown to the operator. The window shows the message, and the
// detail after a blank line; it does not read the two flags, which the
// runtime carries for diagnostics (the first is false in every record the
// runtime builds; the second marks failures that need attention).
struct UiErrorModel {
  std::string code;
  std::string title;
  std::string message;
  std::string detail;
  bool recoverable = false;
  bool needs_attention = false;
};

// The window commands, by their fixed ids (the menus and toolbar send them
// without arguments; the ids are stable because start-up command lists and
// probes name them by number). 31 is not a command.
enum class MainWindowCommand : std::uint32_t {
  add_files = 0,
  add_folder = 1,
  add_archive = 2,
  send_to_rip = 3,
  zoom_out = 4,
  zoom_in = 5,
  zoom_fit = 6,
  draft_linearization = 7,
  linearization = 8,
  linearization_wizard = 9,
  export_linearization = 10,
  import_linearization = 11,
  export_color_config = 12,
  import_color_config = 13,
  offer_bundled_color_config = 14,
  nesting_settings = 15,
  default_job_settings = 16,
  printer_settings = 17,
  image_processing = 18,
  filename_copies = 19,
  sheet_annotations = 20,
  rip_performance = 21,
  hot_folder = 22,
  output = 23,
  startup_update_check = 24,
  update_activity_tick = 25,
  updates = 26,
  install_background_ai_pack = 27,
  whats_new = 28,
  send_diagnostics = 29,
  language = 30,
  cancel_rip = 32,
  quit = 33,
  about = 34,
  working_folder = 35,
};

// One window command: the command, its string arguments (row, output or
// queue ids) and one number (60 unless the sender says otherwise; the
// update-activity tick carries elapsed seconds in it).
struct MainWindowCommandRequest {
  MainWindowCommand command = MainWindowCommand::add_files;
  std::vector<std::string> arguments;
  std::uint64_t number = 60;
};

// Status values of a CommandResult.
inline constexpr std::uint32_t kCommandOk = 0;
inline constexpr std::uint32_t kCommandRefused = 1;  // not handled: unsupported route or command
inline constexpr std::uint32_t kCommandFailed = 3;
inline constexpr std::uint32_t kCommandCancelled = 5;  // the operator cancelled; nothing to show

// The answer to a command. The window presents it as an error when the
// status is neither ok nor cancelled and nothing has presented it yet.
struct CommandResult {
  std::uint32_t status = kCommandOk;
  std::string code;     // "product_gui_runtime." + a name
  std::string message;  // one sentence; may be empty for success
  std::uint32_t presented = 0;
};

// Whether a command may run now: both flags set and no reason means yes.
struct CommandAvailability {
  bool enabled = false;
  bool visible = false;
  std::string reason;
};

}  // namespace dtf::qtui

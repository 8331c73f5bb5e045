#pragma once

// The one value through which the main window reaches the runtime: the
// service interface, plain hooks for what the interface does not cover, the
// support chat session, and what start-up prepared (commands to run once,
// errors to show). The window receives it by value at construction and keeps
// it for its whole life; every hook of the product bundle holds its own
// reference to the service, so the service outlives every copy.
//
// The window is attached to a runtime when `runtime` or `query_snapshot` is
// set. For snapshots, language and commands it prefers `runtime` and falls
// back to the hook; every other operation goes only through its hook, and an
// empty hook makes the window skip it. Every hook runs on the GUI thread and
// takes the window id (QWidget::winId) last, except the two support-identity
// hooks, which are safe on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_runtime_service.h"
#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::support {
struct ProductSupportIdentity;
class ProductSupportSession;
}  // namespace dtf::support

namespace dtf::qtui {

// A hook over a list of ids that the window may call unconditionally:
// calling it moves the ids into the function and does nothing when empty.
class RipOutputIdsCallback {
 public:
  using Function = std::function<void(std::vector<std::string>, std::uint64_t)>;
  RipOutputIdsCallback() = default;
  RipOutputIdsCallback(Function function) : function_(std::move(function)) {}  // NOLINT: implicit by design

  void operator()(std::vector<std::string> ids, std::uint64_t window_id) const {
    if (function_) function_(std::move(ids), window_id);
  }
  explicit operator bool() const { return static_cast<bool>(function_); }

 private:
  Function function_;
};

// As RipOutputIdsCallback, with an action word passed through unchanged.
class RipOutputIdsActionCallback {
 public:
  using Function = std::function<void(std::vector<std::string>, std::string, std::uint64_t)>;
  RipOutputIdsActionCallback() = default;
  RipOutputIdsActionCallback(Function function) : function_(std::move(function)) {}  // NOLINT: implicit by design

  void operator()(std::vector<std::string> ids, std::string action, std::uint64_t window_id) const {
    if (function_) function_(std::move(ids), std::move(action), window_id);
  }
  explicit operator bool() const { return static_cast<bool>(function_); }

 private:
  Function function_;
};

struct MainWindowCallbacks {
  std::shared_ptr<MainWindowRuntimeService> runtime;
  bool auto_refresh = true;  // the 30-second refresh while attached
  std::function<MainWindowSnapshot()> query_snapshot;
  std::function<UiLanguage()> query_language;
  // The identity held now; empty while the provider is busy. Never blocks.
  std::function<std::optional<support::ProductSupportIdentity>()> support_identity;
  // The renewed identity, empty when renewal fails; may block.
  std::function<std::optional<support::ProductSupportIdentity>()> refresh_support_identity;
  std::shared_ptr<support::ProductSupportSession> support_session;
  // True when the window may close now; otherwise fills the reason.
  std::function<bool(std::string& reason)> prepare_close;
  std::function<void(MainWindowCommand, std::uint64_t)> run_command;
  std::function<CommandResult(std::vector<std::string> paths, std::uint64_t)> add_paths;
  std::function<void()> cancel_import;
  std::function<void(std::string row_id, std::vector<std::string> selected_ids, std::int32_t global_x,
                     std::int32_t global_y, std::uint64_t)>
      show_preparation_context_menu;
  std::function<void(std::vector<std::string> ids, std::uint64_t)> select_preparation;
  std::function<void(std::vector<std::string> ids, std::uint64_t)> send_to_rip;
  RipOutputIdsCallback select_rip_outputs;
  RipOutputIdsCallback send_rip_outputs_to_printer;
  RipOutputIdsActionCallback rip_output_action;
  std::function<bool()> direct_print_interlock_active;
  RipOutputIdsCallback select_direct_print_items;
  RipOutputIdsActionCallback direct_print_action;
  std::function<void(double length, std::uint64_t)> reset_media_roll;
  std::function<void(std::vector<std::string> ids, double top, double bottom, std::uint64_t)> set_direct_print_region;
  std::function<void(std::vector<std::string> ids, std::string target, std::uint64_t)> move_preparation;
  std::function<void(std::vector<std::string> ids, std::string action, std::uint64_t)> preparation_action;
  std::function<void(std::string row_id, std::string action, std::uint64_t)> preparation_row_action;
  std::function<void(std::string mode, std::uint32_t rgb, std::uint64_t)> set_preview_background;
  std::vector<MainWindowCommandRequest> startup_commands;
  std::vector<UiErrorModel> startup_errors;
};

}  // namespace dtf::qtui

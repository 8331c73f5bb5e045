#pragma once

// The command handlers whose logic lives in the service itself: the
// application menu (What's New, diagnostics report, language, About), the
// close command with its guard, and the guard in front of the settings
// dialogs. GUI thread.

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::CommandResult handle_app_menu_command(ProductQtRuntimeService& service,
                                                 const dtf::qtui::MainWindowCommandRequest& request,
                                                 const dtf::qtui::UiWindowContext& context);

// Refused while a printer operation other than a (re)connect runs;
// otherwise asks the window to close.
dtf::qtui::CommandResult handle_close_command(ProductQtRuntimeService& service,
                                              const dtf::qtui::MainWindowCommandRequest& request,
                                              const dtf::qtui::UiWindowContext& context);
dtf::qtui::CommandAvailability close_command_availability(const ProductQtRuntimeService& service,
                                                          const dtf::qtui::MainWindowCommandRequest& request);

// The output settings (command 23) do not open while any printer operation
// runs; every settings command then becomes a settings plan.
dtf::qtui::CommandResult handle_settings_command(ProductQtRuntimeService& service,
                                                 const dtf::qtui::MainWindowCommandRequest& request,
                                                 const dtf::qtui::UiWindowContext& context);
dtf::qtui::CommandAvailability settings_command_availability(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::MainWindowCommandRequest& request);

}  // namespace dtf::gui::runtime

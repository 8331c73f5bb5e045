#include "runtime/dispatch/command_dispatcher.h"

#include <string>
#include <utility>

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using Family = ProductGuiCommandFamily;

// Values above 8 all mean legacy_deferred.
std::size_t family_slot(Family family) {
  const auto value = static_cast<std::uint32_t>(family);
  return value > 8 ? 9 : value;
}

}  // namespace

const char* product_gui_command_family_name(ProductGuiCommandFamily family) {
  static constexpr const char* kNames[kProductGuiCommandFamilyCount] = {
      "app_menu",           "file_import",       "rip_output", "app_update",   "close_quit",
      "preview_navigation", "preparation_setup", "settings",   "color_config", "legacy_deferred"};
  return kNames[family_slot(family)];
}

ProductGuiCommandFamily product_gui_command_family_for(dtf::qtui::MainWindowCommand command) {
  switch (command) {
    case Command::add_files:
    case Command::add_folder:
    case Command::add_archive:
      return Family::file_import;
    case Command::send_to_rip:
    case Command::cancel_rip:
      return Family::rip_output;
    case Command::zoom_out:
    case Command::zoom_in:
    case Command::zoom_fit:
      return Family::preview_navigation;
    case Command::draft_linearization:
    case Command::linearization:
    case Command::linearization_wizard:
      return Family::preparation_setup;
    case Command::export_linearization:
    case Command::import_linearization:
    case Command::export_color_config:
    case Command::import_color_config:
    case Command::offer_bundled_color_config:
      return Family::color_config;
    case Command::nesting_settings:
    case Command::default_job_settings:
    case Command::printer_settings:
    case Command::image_processing:
    case Command::filename_copies:
    case Command::sheet_annotations:
    case Command::rip_performance:
    case Command::hot_folder:
    case Command::output:
    case Command::working_folder:
      return Family::settings;
    case Command::startup_update_check:
    case Command::update_activity_tick:
    case Command::updates:
    case Command::install_background_ai_pack:
      return Family::app_update;
    case Command::whats_new:
    case Command::send_diagnostics:
    case Command::language:
    case Command::about:
      return Family::app_menu;
    case Command::quit:
      return Family::close_quit;
  }
  // 31 and every value above 35 are no window commands.
  return Family::legacy_deferred;
}

bool product_gui_command_family_is_runtime_owned(ProductGuiCommandFamily family) {
  return static_cast<std::uint32_t>(family) <= 8;
}

ProductGuiCommandHandler& ProductGuiCommandHandlers::operator[](ProductGuiCommandFamily family) {
  return families[family_slot(family)];
}

const ProductGuiCommandHandler& ProductGuiCommandHandlers::operator[](ProductGuiCommandFamily family) const {
  return families[family_slot(family)];
}

ProductGuiCommandDispatcher::ProductGuiCommandDispatcher(ProductGuiCommandHandlers handlers)
    : handlers_(std::move(handlers)) {}

dtf::qtui::CommandAvailability ProductGuiCommandDispatcher::command_availability(
    const dtf::qtui::MainWindowCommandRequest& request) const {
  const ProductGuiCommandHandler& handler = handler_for(product_gui_command_family_for(request.command));
  if (handler.availability) return handler.availability(request);
  if (handler.dispatch) return {true, true, {}};
  return {false, false, "No runtime command handler is installed for this command family."};
}

dtf::qtui::CommandResult ProductGuiCommandDispatcher::dispatch_command_result(
    const dtf::qtui::MainWindowCommandRequest& request, const dtf::qtui::UiWindowContext& context) const {
  const ProductGuiCommandFamily family = product_gui_command_family_for(request.command);
  const ProductGuiCommandHandler& handler = handler_for(family);
  if (handler.dispatch) return handler.dispatch(request, context);
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.family_handler_missing",
          std::string("No runtime command handler is installed for ") + product_gui_command_family_name(family) + ".",
          0};
}

const ProductGuiCommandHandler& ProductGuiCommandDispatcher::handler_for(ProductGuiCommandFamily family) const {
  return handlers_[family];
}

bool ProductGuiCommandDispatcher::has_family_handler(ProductGuiCommandFamily family) const {
  return static_cast<bool>(handler_for(family).dispatch);
}

}  // namespace dtf::gui::runtime

#include "runtime/service/app_menu_and_close.h"

#include <utility>

#include "core/foundation/display_units.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/host/dialog_hooks.h"
#include "runtime/host/platform_services.h"
#include "runtime/host/window_posting.h"
#include "runtime/service/about_dialog.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/settings_bridge.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/diagnostics/manual_report.h"
#include "services/updates/release_notes.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;

dtf::qtui::CommandResult direct_result(std::uint32_t status, const char* code, std::string message) {
  return {status, code, std::move(message), 0};
}

// A running printer operation that is not just a (re)connect must reach a
// confirmed end before the program may close.
bool printer_operation_blocks_close(const ProductQtRuntimeService& service) {
  if (!direct_print_task_running(service)) return false;
  const std::string operation = direct_print_operation_name(service);
  return operation != "connect" && operation != "idle_reconnect";
}

dtf::qtui::CommandResult show_whats_new(ProductQtRuntimeService& service, const dtf::qtui::UiWindowContext& context) {
  const UiLanguage language = runtime_effective_language(service);
  WhatsNewDialogViewModel model;
  model.caption = ui_text(UiTextKey::WhatsNewDialogCaption, language);
  model.close_label = ui_text(UiTextKey::CommonClose, language);
  std::string error;
  ReleaseNotesDocument notes;
  bool usable = false;
  const std::string directory = product_gui_platform_services().app_executable_directory();
  if (directory.empty()) {
    error = "Cannot resolve executable directory for release notes.";
  } else {
    const std::string path = (std::filesystem::u8path(directory) / "release_notes.json").string();
    if (!load_release_notes_document_from_file(path, notes, &error)) {
      usable = false;
    } else if (!release_notes_matches_app_build(notes, current_app_version_info())) {
      error = "Release notes do not match current app build.";
    } else {
      usable = true;
    }
  }
  if (usable) {
    model.headline = select_release_notes_text(notes.title, language);
    if (model.headline.empty()) model.headline = ui_text(UiTextKey::WhatsNewFallbackTitle, language);
    model.body = select_release_notes_text(notes.body, language);
  } else {
    model.headline = ui_text(UiTextKey::WhatsNewNoNotesTitle, language);
    model.body = error.empty() ? ui_text(UiTextKey::WhatsNewNoNotesBody, language) : error;
  }
  ShowWhatsNewDialog(context.window_id, model);
  return runtime_command_ok(service, "What's New dialog completed.", "product_gui_runtime.whats_new_dialog");
}

dtf::qtui::CommandResult send_diagnostics(ProductQtRuntimeService& service, const dtf::qtui::UiWindowContext& context) {
  const UiLanguage language = runtime_effective_language(service);
  ProductGuiPlatformServices& platform = product_gui_platform_services();
  const std::string title = ui_text(UiTextKey::DiagnosticsReportCaption, language);
  ProductGuiChoicePromptRequest consent;
  consent.window = context.window_id;
  consent.title = title;
  consent.message = ui_text(UiTextKey::DiagnosticsReportConsent, language);
  consent.icon = ProductGuiDialogIcon::question;
  consent.buttons = {{"ok", ui_text(UiTextKey::CommonOk, language), false},
                     {"cancel", ui_text(UiTextKey::CommonCancel, language), true}};
  consent.default_id = "cancel";
  consent.escape_id = "cancel";
  if (platform.show_choice_prompt(consent) != "ok") {
    return direct_result(dtf::qtui::kCommandCancelled, "product_gui_runtime.diagnostics_cancelled",
                         "Diagnostic report was not sent.");
  }
  diagnostics_record_breadcrumb("manual_diagnostics_requested");
  const ManualDiagnosticsReportResult report =
      queue_manual_diagnostics_report(manual_diagnostics_operation_details(service));
  if (report.queued) {
    std::string text = ui_text(UiTextKey::DiagnosticsReportSent, language) + "\n\n" + report.report_id;
    if (!report.evidence_note.empty()) text += "\n\nEvidence incomplete: " + report.evidence_note;
    platform.show_message({context.window_id, title, text,
                           report.evidence_note.empty() ? ProductGuiDialogIcon::information
                                                        : ProductGuiDialogIcon::warning});
    return direct_result(dtf::qtui::kCommandOk, "product_gui_runtime.diagnostics_queued", {});
  }
  platform.show_message({context.window_id, title,
                         ui_text(UiTextKey::DiagnosticsReportFailed, language) + "\n\n" + report.error,
                         ProductGuiDialogIcon::error});
  dtf::qtui::CommandResult failed = runtime_command_failed(service, "Diagnostic report could not be queued.",
                                                           "product_gui_runtime.diagnostics_failed");
  failed.presented = 1;
  return failed;
}

dtf::qtui::CommandResult change_language(ProductQtRuntimeService& service) {
  // The file is read afresh so that only the two edited fields change; a
  // file that cannot be read throws into the command's exception result.
  RipSettings settings = RipSettings::load();
  const UiLanguage current = ui_language_from_string(settings.ui_language);
  const std::string units = display_units_to_string(display_units_from_string(settings.display_units));
  UiLanguage chosen = current;
  std::string chosen_units = units;
  if (!ShowLanguageQtDialog(current, units, resolve_effective_ui_language(current), chosen, chosen_units)) {
    return direct_result(dtf::qtui::kCommandCancelled, "product_gui_runtime.language_cancelled",
                         "Language/units dialog cancelled.");
  }
  settings.ui_language = ui_language_to_string(chosen);
  settings.display_units = display_units_to_string(display_units_from_string(chosen_units));
  if (!settings.save()) {
    return runtime_command_failed(service, "Language/units settings could not be saved.",
                                  "product_gui_runtime.language_save_failed");
  }
  store_runtime_settings_bridge(service, settings);
  refresh_display_unit_text_from_cached_state(service);
  return runtime_command_ok(service, "Language/units settings saved.", "product_gui_runtime.language");
}

}  // namespace

dtf::qtui::CommandResult handle_app_menu_command(ProductQtRuntimeService& service,
                                                 const dtf::qtui::MainWindowCommandRequest& request,
                                                 const dtf::qtui::UiWindowContext& context) {
  switch (request.command) {
    case Command::whats_new:
      return show_whats_new(service, context);
    case Command::send_diagnostics:
      return send_diagnostics(service, context);
    case Command::language:
      return change_language(service);
    case Command::about:
      show_about_dialog();
      return runtime_command_ok(service, "About dialog completed.", "product_gui_runtime.about");
    default:
      return direct_result(dtf::qtui::kCommandRefused, "product_gui_runtime.app_menu_unsupported",
                           "Unsupported application menu command.");
  }
}

dtf::qtui::CommandResult handle_close_command(ProductQtRuntimeService& service,
                                              const dtf::qtui::MainWindowCommandRequest&,
                                              const dtf::qtui::UiWindowContext&) {
  // A printer operation that has just ended is applied first, so that it no
  // longer blocks.
  poll_direct_print_task(service);
  if (printer_operation_blocks_close(service)) {
    return direct_result(dtf::qtui::kCommandFailed, "product_gui_runtime.direct_print_close_blocked",
                         "ZUVRA cannot close until the current printer operation reaches a confirmed terminal "
                         "state. Cancel an active print explicitly and wait for it to drain first.");
  }
  if (dtf::qtui::RequestQtMainWindowCloseNow()) {
    return runtime_command_ok(service, "Close requested.", "product_gui_runtime.close_requested");
  }
  return direct_result(dtf::qtui::kCommandFailed, "product_gui_runtime.close_window_missing",
                       "No active Qt main window is available to close.");
}

dtf::qtui::CommandAvailability close_command_availability(const ProductQtRuntimeService& service,
                                                          const dtf::qtui::MainWindowCommandRequest&) {
  if (printer_operation_blocks_close(service)) {
    return {true, false, "A printer operation must reach its terminal state before ZUVRA can close."};
  }
  return {true, true, {}};
}

dtf::qtui::CommandResult handle_settings_command(ProductQtRuntimeService& service,
                                                 const dtf::qtui::MainWindowCommandRequest& request,
                                                 const dtf::qtui::UiWindowContext& context) {
  if (request.command == Command::output) {
    poll_direct_print_task(service);
    if (direct_print_task_running(service)) {
      return direct_result(dtf::qtui::kCommandFailed, "product_gui_runtime.direct_print_settings_busy",
                           "Direct Print settings cannot open while a printer operation is active. Wait for its "
                           "confirmed terminal state.");
    }
  }
  return service.dispatch.side_effects->dispatch_settings_command({request.command}, context);
}

dtf::qtui::CommandAvailability settings_command_availability(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::MainWindowCommandRequest& request) {
  if (request.command == Command::output && direct_print_task_running(service)) {
    return {true, false, "Wait for the current printer operation to finish before opening Direct Print settings."};
  }
  return {true, true, {}};
}

}  // namespace dtf::gui::runtime

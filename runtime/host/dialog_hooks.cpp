#include "runtime/host/dialog_hooks.h"

#include <utility>

namespace dtf {
namespace {

DialogHooks& table() {
  static DialogHooks hooks;
  return hooks;
}

}  // namespace

void set_dialog_hooks(DialogHooks hooks) { table() = std::move(hooks); }

void clear_dialog_hooks() { table() = DialogHooks{}; }

const DialogHooks& dialog_hooks() { return table(); }

qtui::CommandResult dialog_not_shown_result() {
  return {qtui::kCommandCancelled, "product_gui_runtime.dialog_not_shown",
          "This dialog is not available in this build.", 0};
}

void ShowAboutQtDialog(const AboutDialogRequest& request) {
  if (table().ShowAboutQtDialog) table().ShowAboutQtDialog(request);
}

bool ShowLanguageQtDialog(UiLanguage current, const std::string& units, UiLanguage effective, UiLanguage& chosen,
                          std::string& chosen_units) {
  return table().ShowLanguageQtDialog && table().ShowLanguageQtDialog(current, units, effective, chosen, chosen_units);
}

void ShowWhatsNewDialog(DialogParent parent, const WhatsNewDialogViewModel& model) {
  if (table().ShowWhatsNewDialog) table().ShowWhatsNewDialog(parent, model);
}

bool ShowNestingSettingsQtDialog(const NestingSettingsDialogRequest& request, NestingSettingsDialogResult& result) {
  return table().ShowNestingSettingsQtDialog && table().ShowNestingSettingsQtDialog(request, result);
}

bool ShowJobSettingsDialog(DialogParent parent, const JobSettingsDialogRequest& request,
                           JobSettingsDialogResult& result) {
  return table().ShowJobSettingsDialog && table().ShowJobSettingsDialog(parent, request, result);
}

bool ShowPerformanceSettingsQtDialog(const PerformanceSettingsDialogRequest& request,
                                     RipPerformanceSettings& performance) {
  return table().ShowPerformanceSettingsQtDialog && table().ShowPerformanceSettingsQtDialog(request, performance);
}

bool ShowImageProcessingQtDialog(const ImageProcessingSettings& current, ImageProcessingSettings& edited,
                                 UiLanguage language) {
  return table().ShowImageProcessingQtDialog && table().ShowImageProcessingQtDialog(current, edited, language);
}

bool ShowFilenameCopiesQtDialog(const FilenameCopiesSettings& current, UiLanguage language,
                                FilenameCopiesSettings& result) {
  return table().ShowFilenameCopiesQtDialog && table().ShowFilenameCopiesQtDialog(current, language, result);
}

bool ShowSheetAnnotationsQtDialog(const SheetAnnotationSettings& current, UiLanguage language,
                                  const std::string& display_units, SheetAnnotationSettings& result) {
  return table().ShowSheetAnnotationsQtDialog &&
         table().ShowSheetAnnotationsQtDialog(current, language, display_units, result);
}

bool ShowHotFolderQtDialog(const HotFolderSettings& current, HotFolderSettings& edited, UiLanguage language,
                           const HotFolderDialogOps& ops) {
  return table().ShowHotFolderQtDialog && table().ShowHotFolderQtDialog(current, edited, language, ops);
}

bool ShowDraftLinDialog(DialogParent parent, RipSettings& settings, UiLanguage language,
                        const JobSettings* job_settings) {
  return table().ShowDraftLinDialog && table().ShowDraftLinDialog(parent, settings, language, job_settings);
}

bool show_linearization_dialog(DialogParent parent, RipSettings& settings, UiLanguage language) {
  return table().show_linearization_dialog && table().show_linearization_dialog(parent, settings, language);
}

bool show_linearization_dialog_for_job(DialogParent parent, RipSettings& settings, const JobSettings& job_settings,
                                       UiLanguage language) {
  return table().show_linearization_dialog_for_job &&
         table().show_linearization_dialog_for_job(parent, settings, job_settings, language);
}

void ShowLinearizationWizardQtDialog(DialogParent parent, LinearizationWizardSession& session,
                                     const LinearizationWizardQtCallbacks& callbacks, UiLanguage language) {
  if (table().ShowLinearizationWizardQtDialog)
    table().ShowLinearizationWizardQtDialog(parent, session, callbacks, language);
}

bool ShowEditSizeDialog(DialogParent parent, const EditSizeDialogRequest& request, EditSizeDialogResult& result) {
  return table().ShowEditSizeDialog && table().ShowEditSizeDialog(parent, request, result);
}

qtui::CommandResult show_printer_settings_dialog(const qtui::UiWindowContext& context, bool confirm_destination) {
  if (!table().show_printer_settings) return dialog_not_shown_result();
  return table().show_printer_settings(context, confirm_destination);
}

qtui::CommandResult show_output_settings_dialog(const qtui::UiWindowContext& context,
                                                const std::string& vendor_output_action,
                                                const JobSettings* job_settings) {
  if (!table().show_output_settings) return dialog_not_shown_result();
  return table().show_output_settings(context, vendor_output_action, job_settings);
}

PreparationContextMenuChoice show_preparation_context_menu_popup(const PreparationContextMenuRequest& request) {
  if (!table().show_preparation_context_menu) return {};
  return table().show_preparation_context_menu(request);
}

std::unique_ptr<BusyProgressWindow> make_busy_progress_window(const BusyProgressRequest& request) {
  if (!table().make_busy_progress_window) return nullptr;
  return table().make_busy_progress_window(request);
}

}  // namespace dtf

#pragma once

// The dialogs the runtime opens while it carries out a command (About,
// Language, What's New, the settings dialogs, the linearization dialogs and
// wizard, Edit Size, the preparation context menu, the busy progress window
// of long restores). They live in ui/, which the runtime never includes:
// each dialog's owner installs its entry in the hook table; the runtime
// calls the functions below, which keep the dialogs' own names.
//
// Without an installed entry a dialog is not shown and the call gives the
// answer of a dialog the operator closed: false (nothing accepted, outputs
// untouched), nothing for dialogs without a result, a dismissed menu, no
// progress window, and for the dialogs that answer a CommandResult, status
// 5 (cancelled, nothing to show).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/filename_copy_markers.h"
#include "runtime/contract/command_types.h"
#include "settings/document/hotfolder_settings.h"
#include "settings/document/image_processing_settings.h"
#include "settings/document/performance_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/document/sheet_annotation_settings.h"
#include "settings/job/job_settings.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {

// Native id of a parent window (QWidget::winId); 0 for none.
using DialogParent = std::uint64_t;

struct AboutDialogRequest {
  std::string window_title;
  std::string product_name;
  std::string version_line;
  std::string build_line;
  std::string channel_line;
  std::string tagline;
  std::string notices_title;
  std::string notices_text;
  std::string close_button_text;
};

struct WhatsNewDialogViewModel {
  std::string caption;
  std::string headline;
  std::string body;
  std::string close_label;
};

struct NestingSettingsDialogRequest {
  std::string nest_mode;
  HotFolderSettings hotfolder;
  UiLanguage language = UiLanguage::English;
};

struct NestingSettingsDialogResult {
  std::string nest_mode;
  HotFolderSettings hotfolder;
};

struct PerformanceSettingsDialogRequest {
  RipPerformanceSettings performance;
  JobSettings job_settings;
  UiLanguage language = UiLanguage::English;
};

// The job-settings dialog, for the default job settings (mode 0) or an
// override of one row or nest. The channel-map button prints the channel
// colour map for the settings being edited through `channel_map`.
struct JobSettingsDialogRequest {
  std::int32_t mode = 0;
  std::string target_label;
  JobSettings job_settings;
  std::optional<JobSettingsOverride> override_settings;
  std::string display_units;
  UiLanguage language = UiLanguage::English;
  std::function<qtui::CommandResult(DialogParent parent, const JobSettings& settings)> channel_map;
};

struct JobSettingsDialogResult {
  JobSettings job_settings;
  // For modes other than 0: set exactly when an override with at least one
  // field was produced.
  bool has_override = false;
  std::optional<JobSettingsOverride> override_settings;
};

struct EditSizeDialogRequest {
  std::string title;
  double width = 0.0;
  double height = 0.0;
  std::string display_unit;
  UiLanguage language = UiLanguage::English;
  bool group = false;
};

struct EditSizeDialogResult {
  bool accepted = false;
  double width = 0.0;
  double height = 0.0;
  bool max_dimension_mode = false;
  double max_dimension = 0.0;
};

class LinearizationWizardSession;
struct LinearizationWizardQtCallbacks;
struct HotFolderDialogOps;

// The context menu of a preparation card: which of the three menus, where,
// and for a file row the nests it can be added to (captions in row order;
// the last entry of that menu adds to a new nest).
struct PreparationContextMenuRequest {
  enum class Kind : std::int32_t { files = 0, nest_header = 1, nest_file = 2 };
  Kind kind = Kind::files;
  std::int32_t global_x = 0;
  std::int32_t global_y = 0;
  bool single_row_entries_enabled = true;
  std::vector<std::string> nest_captions;
  UiLanguage language = UiLanguage::English;
};

// The chosen entry's value (-1: dismissed) and, for an add-to-nest entry,
// the index of the picked nest.
struct PreparationContextMenuChoice {
  std::int32_t value = -1;
  std::optional<std::size_t> picked_index;
};

// A busy progress window for work that blocks the GUI thread's caller in a
// nested event loop (the ready-output restore): shown only when the work is
// still running after `show_after_ms`, application-modal, with a cancel
// button that calls `on_cancel` (on the GUI thread).
struct BusyProgressRequest {
  std::string title;
  std::string label;
  std::string cancel_label;
  int show_after_ms = 500;
  std::function<void()> on_cancel;
};

class BusyProgressWindow {
 public:
  virtual ~BusyProgressWindow() = default;
  virtual void set_label(const std::string& label) = 0;
  // Without cancelling, the window also loses its close button; a cancel
  // pressed before that keeps the window visible until it is destroyed.
  virtual void set_cancellable(bool cancellable) = 0;
};

// The installed dialogs. Every entry runs on the GUI thread and is modal
// where it shows a dialog.
struct DialogHooks {
  std::function<void(const AboutDialogRequest&)> ShowAboutQtDialog;
  std::function<bool(UiLanguage current, const std::string& units, UiLanguage effective, UiLanguage& chosen,
                     std::string& chosen_units)>
      ShowLanguageQtDialog;
  std::function<void(DialogParent, const WhatsNewDialogViewModel&)> ShowWhatsNewDialog;
  std::function<bool(const NestingSettingsDialogRequest&, NestingSettingsDialogResult&)> ShowNestingSettingsQtDialog;
  std::function<bool(DialogParent, const JobSettingsDialogRequest&, JobSettingsDialogResult&)> ShowJobSettingsDialog;
  std::function<bool(const PerformanceSettingsDialogRequest&, RipPerformanceSettings&)> ShowPerformanceSettingsQtDialog;
  std::function<bool(const ImageProcessingSettings& current, ImageProcessingSettings& edited, UiLanguage)>
      ShowImageProcessingQtDialog;
  std::function<bool(const FilenameCopiesSettings& current, UiLanguage, FilenameCopiesSettings& result)>
      ShowFilenameCopiesQtDialog;
  std::function<bool(const SheetAnnotationSettings& current, UiLanguage, const std::string& display_units,
                     SheetAnnotationSettings& result)>
      ShowSheetAnnotationsQtDialog;
  std::function<bool(const HotFolderSettings& current, HotFolderSettings& edited, UiLanguage,
                     const HotFolderDialogOps&)>
      ShowHotFolderQtDialog;
  std::function<bool(DialogParent, RipSettings&, UiLanguage, const JobSettings*)> ShowDraftLinDialog;
  std::function<bool(DialogParent, RipSettings&, UiLanguage)> show_linearization_dialog;
  std::function<bool(DialogParent, RipSettings&, const JobSettings&, UiLanguage)> show_linearization_dialog_for_job;
  std::function<void(DialogParent, LinearizationWizardSession&, const LinearizationWizardQtCallbacks&, UiLanguage)>
      ShowLinearizationWizardQtDialog;
  std::function<bool(DialogParent, const EditSizeDialogRequest&, EditSizeDialogResult&)> ShowEditSizeDialog;
  // The printer and output settings dialogs answer as runtime commands.
  std::function<qtui::CommandResult(const qtui::UiWindowContext&, bool confirm_destination)> show_printer_settings;
  std::function<qtui::CommandResult(const qtui::UiWindowContext&, const std::string& vendor_output_action,
                                    const JobSettings* job_settings)>
      show_output_settings;
  std::function<PreparationContextMenuChoice(const PreparationContextMenuRequest&)> show_preparation_context_menu;
  std::function<std::unique_ptr<BusyProgressWindow>(const BusyProgressRequest&)> make_busy_progress_window;
};

// Installs the table (replacing any installed); GUI thread, before the
// first command runs.
void set_dialog_hooks(DialogHooks hooks);
void clear_dialog_hooks();
// The installed table, for an owner that adds its entry to those already
// installed: copy it, set the entry, install the copy.
const DialogHooks& dialog_hooks();

void ShowAboutQtDialog(const AboutDialogRequest& request);
bool ShowLanguageQtDialog(UiLanguage current, const std::string& units, UiLanguage effective, UiLanguage& chosen,
                          std::string& chosen_units);
void ShowWhatsNewDialog(DialogParent parent, const WhatsNewDialogViewModel& model);
bool ShowNestingSettingsQtDialog(const NestingSettingsDialogRequest& request, NestingSettingsDialogResult& result);
bool ShowJobSettingsDialog(DialogParent parent, const JobSettingsDialogRequest& request,
                           JobSettingsDialogResult& result);
bool ShowPerformanceSettingsQtDialog(const PerformanceSettingsDialogRequest& request,
                                     RipPerformanceSettings& performance);
bool ShowImageProcessingQtDialog(const ImageProcessingSettings& current, ImageProcessingSettings& edited,
                                 UiLanguage language);
bool ShowFilenameCopiesQtDialog(const FilenameCopiesSettings& current, UiLanguage language,
                                FilenameCopiesSettings& result);
bool ShowSheetAnnotationsQtDialog(const SheetAnnotationSettings& current, UiLanguage language,
                                  const std::string& display_units, SheetAnnotationSettings& result);
bool ShowHotFolderQtDialog(const HotFolderSettings& current, HotFolderSettings& edited, UiLanguage language,
                           const HotFolderDialogOps& ops);
bool ShowDraftLinDialog(DialogParent parent, RipSettings& settings, UiLanguage language,
                        const JobSettings* job_settings);
bool show_linearization_dialog(DialogParent parent, RipSettings& settings, UiLanguage language);
bool show_linearization_dialog_for_job(DialogParent parent, RipSettings& settings, const JobSettings& job_settings,
                                       UiLanguage language);
void ShowLinearizationWizardQtDialog(DialogParent parent, LinearizationWizardSession& session,
                                     const LinearizationWizardQtCallbacks& callbacks, UiLanguage language);
bool ShowEditSizeDialog(DialogParent parent, const EditSizeDialogRequest& request, EditSizeDialogResult& result);
qtui::CommandResult show_printer_settings_dialog(const qtui::UiWindowContext& context, bool confirm_destination);
qtui::CommandResult show_output_settings_dialog(const qtui::UiWindowContext& context,
                                                const std::string& vendor_output_action,
                                                const JobSettings* job_settings);
PreparationContextMenuChoice show_preparation_context_menu_popup(const PreparationContextMenuRequest& request);
// Null when no window can be shown; the caller then runs without one.
std::unique_ptr<BusyProgressWindow> make_busy_progress_window(const BusyProgressRequest& request);

// The answer of a command dialog that is not installed.
qtui::CommandResult dialog_not_shown_result();

}  // namespace dtf

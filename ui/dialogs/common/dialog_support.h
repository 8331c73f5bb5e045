#pragma once

// What every dialog of the program shares: texts in the operator's
// language, UTF-8 conversion, window flags and parent of a dialog, fitting
// it to its layout, and message, question and choice boxes in the dark
// theme. GUI thread only; callers have checked ensure_application().

#include <QString>
#include <Qt>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/ui_text/ui_language.h"

class QDialog;
class QWidget;

namespace dtf::qtui {

// Selects the box's icon; any other value shows the Information icon.
enum class MessageKind : int { Info = 0, Warning = 1, Error = 2, Question = 3 };

// One button of a choice box: the id returned when it is clicked, its
// caption, and whether it is the default button.
struct DialogButtonSpec {
  std::string id;
  QString text;
  bool is_default = false;
};

enum class DialogButtonWidthPolicy : int {
  Natural = 0,     // the toolkit's own button sizes
  FullLabels = 1,  // every button as wide as its whole caption, the box grown to fit
};

// The text of an inline English/Russian pair: the language file's
// translation of `en` when there is one, else `ru` for Russian (when not
// empty), else `en`. A null text counts as empty.
QString text(UiLanguage language, const char* en, const char* ru);
QString from_utf8(const std::string& text);

// Dialog, title and close button only: no minimise, maximise or help.
Qt::WindowFlags dialog_window_flags();
// Re-parents a parentless dialog to the application's active window (when
// there is one other than the dialog) with `flags`; otherwise only sets
// `flags`.
void attach_dialog_to_active_parent_if_needed(QDialog* dialog, Qt::WindowFlags flags);
void apply_fixed_dialog_window(QDialog* dialog);
// As the fixed setup, with the size grip on.
void apply_resizable_dialog_window(QDialog* dialog);
// Grows the minimum size (and, when smaller, the size) to the layout's hint.
void fit_dialog_to_layout_minimum(QDialog* dialog);
// Native dark window decorations: nothing to do on this platform.
void apply_native_dark_chrome(QWidget* widget);
void set_dependency_disabled(QWidget* widget, bool disabled);
// The widget's native window id (0 for none), and back.
std::uintptr_t parent_handle_from_widget(QWidget* widget);
QWidget* parent_widget_from_handle(std::uintptr_t handle);

// The style sheet of every box made here.
const QString& message_box_style_sheet();

// A modal box with one OK button; returns when it is closed.
void show_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind);
// The same box, non-modal and deleted when closed; hold it through a
// QPointer to update it.
QDialog* show_non_modal_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind);
// Replaces title and text of a box made by show_non_modal_message.
void update_non_modal_message(QDialog* dialog, const QString& title, const QString& text);
// A resizable, self-deleting window for long texts; null (nothing shown)
// for an empty text or without a screen.
QDialog* show_full_text_non_modal_message(QWidget* parent, const QString& title, const QString& text,
                                          const QString& close_text);
// True only when Yes was chosen.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, bool default_yes);
// True only when OK was chosen.
bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text, MessageKind kind, bool default_ok);
// The id of the clicked button; `default_id` when the box closed otherwise
// or when there are no buttons (nothing is shown then).
std::string ask_choice(QWidget* parent, const QString& title, const QString& text, MessageKind kind,
                       const std::vector<DialogButtonSpec>& buttons, const std::string& default_id,
                       DialogButtonWidthPolicy policy, const std::string& escape_id, const QString& details);
// For the self-probes: clicks Yes on the modal Yes/No box owned by `owner`.
bool ProbeConfirmOwnedYesNo(QWidget* owner);

}  // namespace dtf::qtui

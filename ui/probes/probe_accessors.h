#pragma once

// Small readers through which the built-in self-probes and the tests see
// the real main window without poking at its internals: button, label and
// accessibility states as JSON, icon lightness, pixmap-cache statistics,
// the engineering-utilities confirmation, the converter dialog check, a
// synthetic mouse event on a list and a hook that records RIP-output
// actions. GUI thread only; none of them touches the runtime.

#include <QCache>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/main_window_callbacks.h"

class QAbstractButton;
class QListWidget;
class QObject;
class QTemporaryDir;
class QWidget;

namespace dtf::qtui {

// True only for a bool true or the text "true" exactly.
bool engineering_utilities_confirmation_value(const QVariant& value);

// {"entries", "total_cost", "max_cost"} of a pixmap cache.
nlohmann::json preview_cache_stats_json(const QCache<QString, QPixmap>& cache);

// {"text", "enabled", "visible", "tooltip", "icon_present", "icon_lightness",
// "disabled_icon_lightness", "icon_only"}; a null button gives the empty
// state.
nlohmann::json button_state_json(const QAbstractButton* button);
// The largest lightness of the icon's visible pixels at the button's icon
// size in `mode`; -1 without a button or icon, or when nothing is visible.
int icon_lightness(const QAbstractButton* button, QIcon::Mode mode);

// The geometry width and the text of the QLabel named so under `parent`
// (0 and "" when there is none).
int label_width(const QObject* parent, const char* object_name);
std::string label_text(const QObject* parent, const char* object_name);

// {"accessible_name", "accessible_description", "keyboard_focusable"}, or
// null for a null widget.
nlohmann::json widget_accessibility_json(const QWidget* widget);

// Delivers a left-button mouse event at a point of the list's viewport.
void send_list_mouse_event(QListWidget& list, const QPoint& viewport_point, QEvent::Type type,
                           Qt::MouseButtons buttons);

// The flags of the engineering-utilities probe's converter-dialog check.
struct ConverterDialogCheck {
  bool converter_dialog_modal = false;
  bool converter_initial_state_ok = false;
  bool converter_missing_file_rejected = false;
  bool converter_error_box_shown = false;
};
// Run from the event loop right after the converter's menu action: finds
// the converter dialog under `window`, checks its first state, feeds it a
// missing file and checks the refusal, then closes the dialog.
void check_converter_dialog(QWidget* window, ConverterDialogCheck& check, const QTemporaryDir& folder);

// Records every RIP-output action (ids, action) in call order.
struct RipOutputActionRecord {
  std::vector<std::pair<std::vector<std::string>, std::string>> calls;
};
RipOutputIdsActionCallback recording_rip_output_action_hook(std::shared_ptr<RipOutputActionRecord> record);

}  // namespace dtf::qtui

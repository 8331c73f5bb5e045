#include "ui/main_window/direct_print_toolbar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <array>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/ui_icons.h"

namespace dtf::qtui {
namespace {

enum class ButtonSignal { clicked, held };

struct ToolbarButtonSpec {
  const char* object_name;
  UiTextKey text;
  UiIconKind icon;
  ButtonSignal signal;
  const char* action;      // the action sent on click, or the motion held
  const char* profile_id;  // the printer profile's action id gating it; null: no gate
  bool gap_after;
};

constexpr std::array<ToolbarButtonSpec, 15> kButtons = {{
    {"directPrintPauseButton", UiTextKey::DirectPrintPause, UiIconKind::Pause, ButtonSignal::clicked, "pause", nullptr,
     false},
    {"directPrintCancelButton", UiTextKey::QueueCancel, UiIconKind::Cancel, ButtonSignal::clicked, "cancel", nullptr,
     true},
    {"directPrintNozzleButton", UiTextKey::DirectPrintNozzleCheck, UiIconKind::NozzleCheck, ButtonSignal::clicked,
     "nozzle_check", "nozzle_check", false},
    {"directPrintCleanButton", UiTextKey::DirectPrintClean, UiIconKind::CleanSmall, ButtonSignal::clicked,
     "clean_small", "clean_small", false},
    {"directPrintCleanMediumButton", UiTextKey::DirectPrintCleanMedium, UiIconKind::CleanMedium, ButtonSignal::clicked,
     "clean_medium", "clean_medium", false},
    {"directPrintCleanLargeButton", UiTextKey::DirectPrintCleanLarge, UiIconKind::CleanLarge, ButtonSignal::clicked,
     "clean_large", "clean_large", true},
    {"directPrintLeftButton", UiTextKey::DirectPrintMoveLeft, UiIconKind::ArrowLeft, ButtonSignal::held, "jog_left",
     "jog_left", false},
    {"directPrintRightButton", UiTextKey::DirectPrintMoveRight, UiIconKind::ArrowRight, ButtonSignal::held, "jog_right",
     "jog_right", false},
    {"directPrintForwardButton", UiTextKey::DirectPrintFeedForward, UiIconKind::ArrowDown, ButtonSignal::held,
     "feed_forward", "feed_forward", false},
    {"directPrintBackButton", UiTextKey::DirectPrintFeedBack, UiIconKind::ArrowUp, ButtonSignal::held, "feed_back",
     "feed_back", true},
    {"directPrintZeroButton", UiTextKey::DirectPrintSetZero, UiIconKind::XReset, ButtonSignal::clicked, "home", "home",
     false},
    {"directPrintXOffsetButton", UiTextKey::DirectPrintXOffset, UiIconKind::Margin, ButtonSignal::clicked, "x_offset",
     "x_offset", false},
    {"directPrintSettingsButton", UiTextKey::DirectPrintSettings, UiIconKind::Settings, ButtonSignal::clicked,
     "settings", nullptr, false},
    {"directPrintCalibrationsButton", UiTextKey::DirectPrintCalibrations, UiIconKind::Calibrations,
     ButtonSignal::clicked, "calibrations", nullptr, false},
    {"directPrintRetryButton", UiTextKey::DirectPrintRetry, UiIconKind::Retry, ButtonSignal::clicked, "retry", nullptr,
     false},
}};

bool is_motion(const std::string& motion) {
  return motion == "jog_left" || motion == "jog_right" || motion == "feed_forward" || motion == "feed_back";
}

}  // namespace

DirectPrintToolbar::DirectPrintToolbar(QtMainWindowPreview& window, QWidget* parent)
    : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("directPrintToolbar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  setStyleSheet(QStringLiteral(
      "QToolButton {  color: #c8d0d8;  background: #1d2228;  border: 1px solid #3a4149;  border-radius: 4px;}"
      "QToolButton:hover { background: #242a31; }QToolButton:pressed { background: #2c333b; }"
      "QToolButton:disabled {  color: #34404a;  background: #080b0e;  border-color: #12171c;}"));
  for (const ToolbarButtonSpec& spec : kButtons) {
    QToolButton* button = make_direct_icon_button(window_, this, spec.text, spec.object_name, spec.icon);
    layout->addWidget(button);
    if (spec.gap_after) layout->addSpacing(5);
    const std::string action = spec.action;
    if (spec.signal == ButtonSignal::held) {
      connect(button, &QToolButton::pressed, this, [this, action] { press_motion(action); });
      connect(button, &QToolButton::released, this, [this] { release_direct_print_motion_hold(); });
    } else if (action == "pause") {
      connect(button, &QToolButton::clicked, this, [this] { run_pause(); });
    } else if (action == "x_offset") {
      connect(button, &QToolButton::clicked, this, [this] { run_margin(); });
    } else if (action == "retry") {
      connect(button, &QToolButton::clicked, this, [this] { run_retry(); });
    } else {
      connect(button, &QToolButton::clicked, this, [this, action] { window_.dispatch_direct_print_action(action); });
    }
  }
  if (QToolButton* calibrations = button("directPrintCalibrationsButton")) {
    calibrations->setCursor(Qt::PointingHandCursor);
  }
  if (QToolButton* retry = button("directPrintRetryButton")) retry->hide();
}

QToolButton* DirectPrintToolbar::button(const char* object_name) const {
  return findChild<QToolButton*>(QLatin1String(object_name), Qt::FindDirectChildrenOnly);
}

void DirectPrintToolbar::press_motion(const std::string& motion) {
  if (!held_motion_.empty()) return;
  held_motion_ = motion;
  window_.dispatch_direct_print_action(motion + "_start");
}

void DirectPrintToolbar::release_direct_print_motion_hold() {
  if (held_motion_.empty()) return;
  // Cleared before sending, so a lost release is mended by the next one and
  // a hook that re-enters sees no hold.
  const std::string motion = std::move(held_motion_);
  held_motion_.clear();
  if (is_motion(motion)) window_.dispatch_direct_print_action(motion + "_release");
}

void DirectPrintToolbar::run_pause() {
  window_.dispatch_direct_print_action(window_.direct_print_flags().paused ? "resume" : "pause");
}

void DirectPrintToolbar::run_margin() {
  if (ask_yes_no(&window_, window_.localized_text(UiTextKey::DirectPrintMarginConfirmTitle),
                 window_.localized_text(UiTextKey::DirectPrintMarginConfirmMessage), false)) {
    window_.dispatch_direct_print_action("x_offset");
  }
}

void DirectPrintToolbar::run_retry() {
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  if (flags.task_active) {
    if (ask_yes_no(&window_, window_.localized_text(UiTextKey::DirectPrintForceDisconnectTitle),
                   window_.localized_text(UiTextKey::DirectPrintForceDisconnectMessage), false)) {
      window_.dispatch_direct_print_action("force_disconnect");
    }
    return;
  }
  if (flags.protective_alarm) {
    show_direct_print_protective_alarm_dialog();
    return;
  }
  window_.dispatch_direct_print_action("retry_after_error");
}

void DirectPrintToolbar::show_direct_print_protective_alarm_dialog() {
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  if (!flags.protective_alarm || flags.task_active) return;
  const std::vector<DialogButtonSpec> buttons = {
      {"unlock", window_.localized_text(UiTextKey::DirectPrintUnlock), true},
      {"close", window_.localized_text(UiTextKey::CommonClose), false},
  };
  const std::string answer =
      ask_choice(&window_, window_.localized_text(UiTextKey::DirectPrintProtectiveAlarmTitle),
                 window_.localized_text(UiTextKey::DirectPrintProtectiveAlarmMessage), MessageKind::Error, buttons,
                 "close", DialogButtonWidthPolicy::FullLabels, "", QString());
  if (answer == "unlock") window_.dispatch_direct_print_action("unlock_protective_alarm");
}

void DirectPrintToolbar::apply_direct_print_states() {
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  if (QToolButton* pause = button("directPrintPauseButton")) {
    const QString text =
        window_.localized_text(flags.paused ? UiTextKey::DirectPrintResume : UiTextKey::DirectPrintPause);
    pause->setText(text);
    pause->setToolTip(text);
    pause->setAccessibleName(text);
    pause->setIcon(direct_print_button_icon(flags.paused ? UiIconKind::Resume : UiIconKind::Pause));
    pause->setEnabled(flags.connected && flags.task_active && flags.job_active);
  }
  if (QToolButton* cancel = button("directPrintCancelButton")) {
    cancel->setEnabled(flags.connected && flags.task_active && (flags.job_active || flags.operation == "calibration"));
  }
  if (QToolButton* retry = button("directPrintRetryButton")) {
    const bool offered = flags.task_active || flags.recovery_blocked || flags.protective_alarm;
    retry->setVisible(offered);
    retry->setEnabled(offered);
    const UiTextKey key = flags.task_active        ? UiTextKey::DirectPrintForceDisconnect
                          : flags.protective_alarm ? UiTextKey::DirectPrintUnlock
                                                   : UiTextKey::DirectPrintRetry;
    const QString text = window_.localized_text(key);
    retry->setText(text);
    retry->setToolTip(text);
    retry->setAccessibleName(text);
  }
  const bool printer_ready = flags.connected && flags.available && !flags.task_active && !flags.protective_alarm;
  for (const ToolbarButtonSpec& spec : kButtons) {
    if (spec.profile_id == nullptr) continue;
    QToolButton* gated = button(spec.object_name);
    if (gated == nullptr) continue;
    const auto state = flags.action_states.find(spec.profile_id);
    const bool listed = state != flags.action_states.end();
    const QString reason = listed ? QString::fromStdString(state->second) : QString();
    const bool held_here = flags.task_active && held_motion_ == spec.profile_id;
    gated->setEnabled(listed && reason.isEmpty() && (printer_ready || held_here));
    gated->setToolTip(reason.isEmpty() ? gated->text() : reason);
  }
}

}  // namespace dtf::qtui

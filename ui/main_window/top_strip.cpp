// The top strip's state: the update indicator at the left and the primary
// action button at the right, with the two outer columns kept equally wide
// so the middle column stays centred.
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"

namespace dtf::qtui {
namespace {

struct PhaseColours {
  const char* background;
  const char* border;
  const char* hover;
};

PhaseColours phase_colours(const QString& phase) {
  if (phase == QLatin1String("red") || phase == QLatin1String("expired")) return {"#9f2731", "#ef6670", "#c33542"};
  if (phase == QLatin1String("orange")) return {"#9a5800", "#f0a33a", "#bd6e00"};
  return {"#1769aa", "#4ea3e3", "#2080cc"};
}

void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

void QtMainWindowPreview::apply_strip_column_rule() {
  if (top_strip_layout_ == nullptr) return;
  int width = 160;
  for (QWidget* widget : {static_cast<QWidget*>(update_status_button_), update_support_controls_,
                          static_cast<QWidget*>(send_to_rip_button_)}) {
    if (widget != nullptr) width = std::max(width, widget->sizeHint().width());
  }
  top_strip_layout_->setColumnMinimumWidth(0, width);
  top_strip_layout_->setColumnMinimumWidth(2, width);
}

void QtMainWindowPreview::update_update_indicator_button(const MainWindowSnapshot& snapshot) {
  QPushButton* button = update_status_button_;
  if (button == nullptr) return;
  const bool visible = snapshot.update_indicator_visible;
  if (button->isVisibleTo(button->parentWidget()) != visible) button->setVisible(visible);
  const bool enabled = snapshot.update_indicator_enabled && visible;
  if (button->isEnabled() != enabled) button->setEnabled(enabled);
  if (!visible) return;

  const QString phase =
      snapshot.update_indicator_phase.empty() ? QStringLiteral("blue") : from_utf8(snapshot.update_indicator_phase);
  const bool phase_changed = button->property("updatePhase").toString() != phase;
  if (phase_changed) button->setProperty("updatePhase", phase);
  const QString text =
      snapshot.update_button_text.empty() ? QStringLiteral("Update") : from_utf8(snapshot.update_button_text);
  if (button->text() != text) button->setText(text);
  const QString tooltip = from_utf8(snapshot.update_button_tooltip);
  if (button->toolTip() != tooltip) button->setToolTip(tooltip);
  apply_strip_column_rule();
  if (phase_changed || button->styleSheet().isEmpty()) {
    const PhaseColours colours = phase_colours(phase);
    button->setStyleSheet(
        QStringLiteral("QPushButton#updateStatusButton {  color: #ffffff; background: %1; border: 1px solid %2;  "
                       "border-radius: 4px; padding: 5px 12px; font-weight: 600;}"
                       "QPushButton#updateStatusButton:hover { background: %3; }"
                       "QPushButton#updateStatusButton:disabled { color: #d5d9de; }")
            .arg(QLatin1String(colours.background), QLatin1String(colours.border), QLatin1String(colours.hover)));
    repolish(button);
  }
}

void QtMainWindowPreview::update_toolbar_button_state() {
  const int sendable_jobs = selected_rip_output_job_count(true);
  const int folder_outputs = static_cast<int>(selected_save_to_folder_rip_output_ids().size());
  const std::vector<std::string> rip_targets = selected_preparation_rip_target_ids();
  bool nest_does_not_fit = false;
  if (preparation_list_ != nullptr) {
    for (const QListWidgetItem* item : preparation_list_->selectedItems()) {
      if (item == nullptr || !(item->flags() & Qt::ItemIsSelectable)) continue;
      if (item->data(PreparationListWidget::IdRole).toString().isEmpty()) continue;
      if (item->data(PreparationListWidget::KindRole).toString() == QLatin1String("nest") &&
          item->data(PreparationListWidget::UnplacedCountRole).toInt() > 0) {
        nest_does_not_fit = true;
      }
    }
  }
  QPushButton* button = send_to_rip_button_;
  if (button == nullptr) return;

  const bool direct = output_target_ == "hoson_direct";
  if (tavik_media_summary_ != nullptr) {
    tavik_media_summary_->setText(tavik_detail_);
    tavik_media_summary_->setVisible(!tavik_detail_.isEmpty() && !direct && sendable_jobs == 0 && folder_outputs == 0);
  }
  const DirectPrintWindowFlags& flags = direct_print_flags_;
  const auto status_tooltip = [this] {
    return direct_print_panel_ != nullptr && direct_print_panel_->status_button != nullptr
               ? direct_print_panel_->status_button->toolTip()
               : QString();
  };

  if (direct && !flags.connected && sendable_jobs == 0 && rip_targets.empty()) {
    button->setText(localized_text(UiTextKey::DirectPrintConnect));
    button->setEnabled(flags.available && !flags.task_active && !flags.recovery_blocked);
    button->setToolTip(status_tooltip());
  } else if (direct && sendable_jobs == 0 && rip_targets.empty() &&
             (direct_print_has_queued_job() || (flags.job_active && !selected_direct_print_ids().empty()))) {
    button->setText(localized_text(UiTextKey::DirectPrintPrint));
    button->setEnabled(flags.available && flags.connected && !flags.task_active && !flags.recovery_blocked);
    button->setToolTip(status_tooltip());
  } else {
    const bool sending_allowed = !direct || (flags.available && !flags.recovery_blocked);
    const bool can_send = sendable_jobs > 0 && sending_allowed;
    const UiTextKey single = direct ? UiTextKey::DirectPrintAddToQueue : UiTextKey::ToolbarSendToPrinter;
    const UiTextKey counted = direct ? UiTextKey::DirectPrintAddCountToQueue : UiTextKey::ToolbarSendCountToPrinter;
    if (folder_outputs >= 1) {
      button->setText(localized_text(UiTextKey::ToolbarSaveToFolder));
      button->setEnabled(true);
    } else if (can_send && !tavik_output_model_name_.isEmpty()) {
      button->setText(local_preview_text("Print on %1", "Печатать на %1").arg(tavik_output_model_name_));
      button->setEnabled(true);
    } else if (can_send && sendable_jobs == 1) {
      button->setText(localized_text(single));
      button->setEnabled(true);
    } else if (can_send) {
      button->setText(localized_count_text(counted, static_cast<std::uint64_t>(sendable_jobs)));
      button->setEnabled(true);
    } else if (nest_does_not_fit) {
      button->setText(localized_text(UiTextKey::ToolbarNotAllItemsFit));
      button->setEnabled(false);
    } else {
      button->setText(selected_preparation_rip_button_text(static_cast<int>(rip_targets.size())));
      button->setEnabled(!rip_targets.empty());
    }
    button->setToolTip(nest_does_not_fit ? localized_text(UiTextKey::ToolbarNotAllItemsFit) : QString());
  }
  repolish(button);
  apply_strip_column_rule();
}

void QtMainWindowPreview::run_primary_action() {
  const std::vector<std::string> sendable = selected_rip_output_ids(true);
  const bool direct = output_target_ == "hoson_direct";
  const bool nothing_for_rip = selected_preparation_rip_target_ids().empty();
  if (direct && !direct_print_flags_.connected && sendable.empty() && nothing_for_rip) {
    dispatch_direct_print_action("connect");
    update_toolbar_button_state();
    return;
  }
  if (direct && sendable.empty() && nothing_for_rip && direct_print_has_queued_job()) {
    dispatch_direct_print_action("print");
    update_toolbar_button_state();
    return;
  }
  const auto log_line = [this](UiTextKey key) {
    if (log_pane_ != nullptr && log_pane_->view != nullptr) log_pane_->view->appendPlainText(localized_text(key));
  };
  if (std::vector<std::string> folder = selected_save_to_folder_rip_output_ids(); !folder.empty()) {
    if (save_rip_outputs_to_folder(std::move(folder)) <= 0) log_line(UiTextKey::RipOutputNotReadyToSave);
  } else if (!sendable.empty()) {
    if (send_rip_outputs_to_printer(sendable) <= 0) log_line(UiTextKey::RipOutputNotReadyToSend);
  } else if (!selected_preparation_ids().empty()) {
    send_selected_to_rip();
    return;
  } else {
    log_line(UiTextKey::RipOutputNothingSelectedToSend);
  }
  update_toolbar_button_state();
}

}  // namespace dtf::qtui

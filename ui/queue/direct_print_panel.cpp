// The Direct Print queue pane: the queue list, its status line and the
// preview's print region and progress follow every snapshot; the rows'
// menu, double click and selection go to the runtime's Direct Print hooks.
#include "ui/queue/direct_print_panel.h"

#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ui/canvas/preview_canvas.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

std::string item_id(const QListWidgetItem* item) { return item->data(QueueIdRole).toString().toStdString(); }

QueueRowStateKind item_state(const QListWidgetItem* item) {
  return static_cast<QueueRowStateKind>(item->data(QueueStateKindRole).toInt());
}

bool is_finished(QueueRowStateKind state) {
  return state == QueueRowStateKind::sent || state == QueueRowStateKind::failed ||
         state == QueueRowStateKind::cancelled || state == QueueRowStateKind::completed;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string text_of(UiTextKey key, UiLanguage language) { return ui_text(key, language); }

}  // namespace

std::string direct_print_compact_status(const MainWindowSnapshot& snapshot, UiLanguage language) {
  const std::string& sentence = snapshot.direct_print_status_text;
  const bool busy = snapshot.direct_print_task_active;
  if (snapshot.direct_print_interlock_blocked && !snapshot.direct_print_available) {
    return text_of(UiTextKey::DirectPrintStatusBlocked, language);
  }
  if (snapshot.direct_print_protective_alarm || snapshot.direct_print_recovery_blocked) {
    return text_of(UiTextKey::DirectPrintStatusAttention, language);
  }
  if (sentence.empty()) return {};
  if (busy && snapshot.direct_print_operation == "connect") return text_of(UiTextKey::DirectPrintStatusConnecting, language);
  if (busy && snapshot.direct_print_operation == "idle_reconnect") {
    return text_of(UiTextKey::DirectPrintStatusReconnecting, language);
  }
  if (sentence == "Printer unavailable. Reconnecting automatically." ||
      sentence == "Printer disconnected while idle. Reconnecting automatically." ||
      sentence == "Reconnecting and running the exact PrintExp startup cycle to Ready.") {
    return text_of(UiTextKey::DirectPrintStatusReconnecting, language);
  }
  if (snapshot.direct_print_paused) return text_of(UiTextKey::DirectPrintStatusPaused, language);
  if (sentence ==
      "Print-job frame acceptance was not received; applying the profile-declared PrintExp same-sequence reconnect "
      "recovery.") {
    return text_of(UiTextKey::DirectPrintStatusReconnecting, language);
  }
  if (sentence == "Printing" || sentence == "Direct Print job printing.") {
    return text_of(UiTextKey::DirectPrintStatusPrinting, language);
  }
  if (sentence == "Completed" || sentence == "Direct Print job completed and drained." ||
      starts_with(sentence, "Direct Print operation completed safely: ")) {
    return text_of(UiTextKey::QueueStateCompleted, language);
  }
  if (sentence == "Cancelled" || sentence == "Direct Print job cancelled and drained.") {
    return text_of(UiTextKey::QueueStateCancelled, language);
  }
  if (sentence == "Printer not connected. Please connect.") {
    return text_of(UiTextKey::DirectPrintStatusDisconnected, language);
  }
  if (busy) return text_of(UiTextKey::DirectPrintStatusWorking, language);
  static constexpr std::string_view kReadySuffix = " is connected and Ready.";
  if (snapshot.direct_print_connected &&
      ((sentence.size() >= kReadySuffix.size() &&
        sentence.compare(sentence.size() - kReadySuffix.size(), kReadySuffix.size(), kReadySuffix) == 0) ||
       sentence ==
           "Direct Print connected. The exact startup cycle reached Ready; the same TCP connection is retained.")) {
    return text_of(UiTextKey::QueueStateReady, language);
  }
  return text_of(UiTextKey::DirectPrintStatusDetails, language);
}

DirectPrintPanel::DirectPrintPanel(QtMainWindowPreview& window, QWidget* parent) : QWidget(parent), window_(window) {}

DirectPrintPanel::~DirectPrintPanel() = default;

void DirectPrintPanel::bind_list_signals() {
  if (list == nullptr) return;
  connect(list, &QListWidget::itemSelectionChanged, this, [this] { on_selection_changed(); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { activate_item(item); });
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) { show_context_menu(point); });
}

bool DirectPrintPanel::queue_item_is_direct_print_job(const QListWidgetItem* item) {
  return item != nullptr && starts_with(item_id(item), "direct:");
}

// --- snapshot --------------------------------------------------------------------------

void DirectPrintPanel::apply_snapshot(const MainWindowSnapshot& snapshot) {
  retry_available_ = snapshot.direct_print_recovery_blocked;
  status_text_ = snapshot.direct_print_status_text;
  const bool direct = window_.output_target() == "hoson_direct";
  apply_preview_region(snapshot, direct);
  apply_visibility(direct);
  if (window_.rip_output_section_title_ != nullptr) {
    window_.rip_output_section_title_->setText(
        window_.localized_text(direct ? UiTextKey::DirectPrintReadyJobsTitle : UiTextKey::RipOutputSectionTitle));
  }
  apply_status(snapshot, direct);
  apply_rows_and_selection(snapshot);
  if (up_button != nullptr) up_button->setEnabled(direct_print_move_available(-1));
  if (down_button != nullptr) down_button->setEnabled(direct_print_move_available(+1));
}

void DirectPrintPanel::apply_preview_region(const MainWindowSnapshot& snapshot, bool direct) {
  PreviewCanvas* canvas = window_.preview_canvas();
  if (canvas == nullptr) return;
  const double top = snapshot.preview_job_region_start;
  const double bottom = snapshot.preview_job_region_end;
  const bool valid = std::isfinite(top) && top >= 0.0 && std::isfinite(bottom) && bottom <= 1.0 && top < bottom;
  const double effective_top = valid ? top : 0.0;
  const double effective_bottom = valid ? bottom : 1.0;
  const bool custom = valid && snapshot.preview_job_has_region && (bottom < 0.999999999 || top > 1e-9);
  const bool visible = direct && snapshot.preview_job_is_print;
  const bool editable = visible && snapshot.preview_job_waiting && static_cast<bool>(window_.callbacks().set_direct_print_region);
  canvas->set_print_region(visible, editable, visible && custom, effective_top, effective_bottom);
  canvas->set_print_progress(snapshot.preview_progress_known, snapshot.preview_progress_fraction);
}

void DirectPrintPanel::apply_visibility(bool direct) {
  QSplitter* splitter = window_.horizontal_splitter_;
  const bool shown = !isHidden();
  if (shown == direct) {
    setVisible(direct);
    return;
  }
  if (direct) {
    if (splitter != nullptr && splitter->count() == 3) {
      const QList<int> sizes = splitter->sizes();
      int total = 0;
      for (const int size : sizes) total += size;
      if (total > 0) saved_splitter_sizes_ = sizes;
    }
    show();
    return;
  }
  hide();
  if (saved_splitter_sizes_.isEmpty() || splitter == nullptr) return;
  const QList<int> sizes = std::exchange(saved_splitter_sizes_, {});
  QPointer<QSplitter> guarded(splitter);
  QTimer::singleShot(0, this, [guarded, sizes] {
    if (guarded) guarded->setSizes(sizes);
  });
}

void DirectPrintPanel::apply_status(const MainWindowSnapshot& snapshot, bool direct) {
  if (status_button == nullptr) return;
  const QString full = from_utf8(snapshot.direct_print_status_text);
  const bool disabled_notice = full.startsWith(QStringLiteral("Direct Print is disabled while "), Qt::CaseInsensitive);
  const bool interlock = !snapshot.direct_print_available && snapshot.direct_print_interlock_blocked;
  QString headline = full;
  if (interlock && !snapshot.direct_print_interlock_processes.empty()) {
    QStringList names;
    for (const std::string& name : snapshot.direct_print_interlock_processes) names << from_utf8(name);
    headline = window_.localized_text(UiTextKey::DirectPrintCloseProcessesToConnect);
    headline.replace(QStringLiteral("{processes}"), names.join(QStringLiteral(", ")));
  }
  // A left-over "disabled while" sentence means nothing once printing is
  // permitted again and no interlock is watched.
  const bool show = !(snapshot.direct_print_available && disabled_notice && !snapshot.direct_print_interlock_blocked);
  const QString text = show ? from_utf8(direct_print_compact_status(snapshot, window_.ui_language())) : QString();
  QString details;
  if (show) details = !interlock || headline == full ? full : headline + QStringLiteral("\n\n") + full;
  status_button->setText(text);
  status_button->setToolTip(show ? full : QString());
  status_button->setProperty("statusDetails", details);
  status_button->setAccessibleDescription(details);
  status_button->setProperty("processInterlock", interlock);
  status_button->setVisible(direct && !text.trimmed().isEmpty());
  status_button->style()->unpolish(status_button);
  status_button->style()->polish(status_button);
}

void DirectPrintPanel::apply_rows_and_selection(const MainWindowSnapshot& snapshot) {
  if (list == nullptr) return;
  const bool applying = std::exchange(applying_selection_, true);
  const std::uint64_t signature = queue_rows_signature(snapshot.direct_print_rows, window_.ui_language());
  if (!rows_signature_valid_ || signature != rows_signature_) {
    apply_queue_rows_to_list(window_, list, summary, snapshot.direct_print_rows,
                             window_.localized_text(UiTextKey::DirectPrintEmpty),
                             window_.localized_text(UiTextKey::DirectPrintCount));
    rows_signature_ = signature;
    rows_signature_valid_ = true;
  }
  std::vector<std::string> wanted = snapshot.direct_print_selected_ids;
  if (wanted.empty() && !snapshot.direct_print_selected_id.empty()) wanted.push_back(snapshot.direct_print_selected_id);
  if (wanted.empty()) {
    list->clearSelection();
    list->setCurrentRow(-1, QItemSelectionModel::Clear);
  } else {
    QListWidgetItem* current = nullptr;
    QListWidgetItem* first_wanted = nullptr;
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      const std::string id = item_id(item);
      const bool selected = std::find(wanted.begin(), wanted.end(), id) != wanted.end();
      item->setSelected(selected);
      if (!snapshot.direct_print_selected_id.empty() && id == snapshot.direct_print_selected_id) current = item;
      if (selected && first_wanted == nullptr) first_wanted = item;
    }
    if (QListWidgetItem* chosen = current != nullptr ? current : first_wanted) {
      list->setCurrentItem(chosen, QItemSelectionModel::NoUpdate);
    }
  }
  applying_selection_ = applying;
}

void DirectPrintPanel::on_selection_changed() {
  if (applying_selection_ || window_.rip_output_selection_guard_) return;
  if (window_.callbacks().select_direct_print_items) {
    window_.callbacks().select_direct_print_items(window_.selected_direct_print_ids(), window_.native_window_id());
  }
  window_.update_toolbar_button_state();
}

// --- rows ---------------------------------------------------------------------------------

bool DirectPrintPanel::direct_print_move_available(int direction) const {
  return list != nullptr && direct_print_move_available(list->currentItem(), direction);
}

bool DirectPrintPanel::direct_print_move_available(const QListWidgetItem* item, int direction) const {
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  if (list == nullptr || direction == 0 || !queue_item_is_direct_print_job(item)) return false;
  if (flags.task_active && !flags.job_active) return false;
  if (item_state(item) != QueueRowStateKind::queued) return false;
  const int here = list->row(const_cast<QListWidgetItem*>(item));
  int boundary = -1;
  if (flags.task_active) {
    for (int row = 0; row < list->count(); ++row) {
      const QueueRowStateKind state = item_state(list->item(row));
      if (state == QueueRowStateKind::running || state == QueueRowStateKind::ready ||
          state == QueueRowStateKind::cancelling) {
        boundary = row;
        break;
      }
    }
    if (boundary < 0 || boundary >= here) return false;
  }
  const int step = direction < 0 ? -1 : 1;
  for (int row = here + step; row >= 0 && row < list->count() && row != boundary; row += step) {
    if (item_state(list->item(row)) == QueueRowStateKind::queued) return true;
  }
  return false;
}

std::vector<DirectPrintContextActionSpec> DirectPrintPanel::direct_print_context_actions(
    const QListWidgetItem* item) const {
  std::vector<DirectPrintContextActionSpec> actions;
  if (!window_.callbacks().direct_print_action) return actions;
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  const bool busy = flags.task_active;
  actions.push_back({"add_feed_job", UiTextKey::DirectPrintAddFeedJob, true, false});
  actions.push_back({"add_nozzle_job", UiTextKey::DirectPrintAddNozzleJob, true, false});
  if (!queue_item_is_direct_print_job(item)) return actions;
  const QueueRowStateKind state = item_state(item);
  if (state == QueueRowStateKind::queued) {
    if (item->data(QueueKindRole).toString() == QLatin1String("direct_print_feed_job")) {
      actions.push_back({"edit_feed_job", UiTextKey::DirectPrintEditFeedJob, true, true});
    }
    actions.push_back({"print", UiTextKey::DirectPrintPrint,
                       flags.available && flags.connected && !busy && !retry_available_, true});
    if (item->data(QueueHasRegionRole).toBool()) {
      actions.push_back({"clear_region", UiTextKey::DirectPrintClearRegion, true, false});
    }
    actions.push_back({"up", UiTextKey::DirectPrintMoveUp, direct_print_move_available(item, -1), false});
    actions.push_back({"down", UiTextKey::DirectPrintMoveDown, direct_print_move_available(item, +1), false});
    actions.push_back({"remove", UiTextKey::DirectPrintRemove, true, true});
  } else if (flags.job_active && (state == QueueRowStateKind::running || state == QueueRowStateKind::ready)) {
    if (flags.paused) {
      actions.push_back({"resume", UiTextKey::DirectPrintResume, busy, false});
    } else {
      actions.push_back({"pause", UiTextKey::DirectPrintPause, busy, false});
    }
    actions.push_back({"cancel", UiTextKey::QueueCancel, busy, false});
    actions.push_back({"force_disconnect", UiTextKey::DirectPrintForceDisconnect, busy, true});
  } else if (flags.job_active && state == QueueRowStateKind::cancelling) {
    actions.push_back({"force_disconnect", UiTextKey::DirectPrintForceDisconnect, busy, true});
  } else if (is_finished(state)) {
    actions.push_back({"add_again", UiTextKey::DirectPrintAddAgain, item->data(QueueRetrySourceRole).toBool(), false});
    actions.push_back({"add_remaining_region", UiTextKey::DirectPrintAddRemainingRegion,
                       item->data(QueueResumeRegionRole).toBool(), false});
    actions.push_back({"remove", UiTextKey::DirectPrintRemove, true, true});
  }
  return actions;
}

std::vector<std::string> DirectPrintPanel::selected_removable_direct_print_ids() const {
  std::vector<std::string> ids;
  if (list == nullptr) return ids;
  const auto visit = [&ids](const QListWidgetItem* item) {
    if (item == nullptr || !item->isSelected() || !queue_item_is_direct_print_job(item)) return;
    const QueueRowStateKind state = item_state(item);
    if (state != QueueRowStateKind::queued && !is_finished(state)) return;
    const std::string id = item_id(item);
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  visit(list->currentItem());
  for (int row = 0; row < list->count(); ++row) visit(list->item(row));
  return ids;
}

void DirectPrintPanel::send_action(const std::vector<std::string>& ids, const std::string& action) {
  window_.callbacks().direct_print_action(ids, action, window_.native_window_id());
  if (window_.attached()) window_.refresh_from_runtime();
}

bool DirectPrintPanel::show_context_menu(const QPoint& position) {
  if (list == nullptr || !window_.callbacks().direct_print_action) return false;
  QListWidgetItem* item = list->itemAt(position);
  if (item != nullptr && !queue_item_is_direct_print_job(item)) return false;
  if (item != nullptr && !item->isSelected()) {
    list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
  }
  const std::string id = item != nullptr ? item_id(item) : std::string();
  const std::vector<std::string> removable = selected_removable_direct_print_ids();
  std::vector<DirectPrintContextActionSpec> actions = direct_print_context_actions(item);
  if (!removable.empty() && std::none_of(actions.begin(), actions.end(),
                                         [](const auto& spec) { return spec.action == "remove"; })) {
    actions.push_back({"remove", UiTextKey::DirectPrintRemove, true, true});
  }
  if (actions.empty()) return false;
  QMenu menu(&window_);
  menu.setObjectName(QStringLiteral("directPrintContextMenu"));
  std::vector<std::pair<QAction*, std::string>> entries;
  for (const DirectPrintContextActionSpec& spec : actions) {
    if (spec.separator_before && !menu.actions().isEmpty()) menu.addSeparator();
    QAction* action = menu.addAction(window_.localized_text(spec.text_key));
    action->setEnabled(spec.enabled);
    entries.emplace_back(action, spec.action);
  }
  QAction* chosen = menu.exec(list->viewport()->mapToGlobal(position));
  const auto found = std::find_if(entries.begin(), entries.end(), [chosen](const auto& e) { return e.first == chosen; });
  if (chosen == nullptr || found == entries.end()) return true;
  const std::string& action = found->second;
  if (action == "force_disconnect" &&
      !ask_yes_no(&window_, window_.localized_text(UiTextKey::DirectPrintForceDisconnectTitle),
                  window_.localized_text(UiTextKey::DirectPrintForceDisconnectMessage), false)) {
    return true;
  }
  std::vector<std::string> ids;
  if (action == "remove") {
    ids = removable;
  } else if (!id.empty()) {
    ids.push_back(id);
  }
  send_action(ids, action);
  return true;
}

void DirectPrintPanel::activate_item(QListWidgetItem* item) {
  if (item == nullptr) return;
  for (const DirectPrintContextActionSpec& spec : direct_print_context_actions(item)) {
    if (spec.action == "edit_feed_job" && spec.enabled) {
      send_action({item_id(item)}, "edit_feed_job");
      return;
    }
  }
}

void DirectPrintPanel::show_media_roll_dialog() {
  if (!window_.callbacks().reset_media_roll) return;
  QInputDialog dialog(&window_);
  dialog.setObjectName(QStringLiteral("directPrintMediaRollResetDialog"));
  dialog.setWindowTitle(window_.localized_text(UiTextKey::DirectPrintMediaRollResetTitle));
  dialog.setLabelText(window_.localized_text(UiTextKey::DirectPrintMediaRollResetMessage));
  dialog.setInputMode(QInputDialog::DoubleInput);
  dialog.setDoubleDecimals(1);
  dialog.setDoubleRange(0.1, 1000000.0);
  dialog.setDoubleStep(1.0);
  dialog.setDoubleValue(100.0);
  dialog.setOkButtonText(window_.localized_text(UiTextKey::CommonOk));
  dialog.setCancelButtonText(window_.localized_text(UiTextKey::CommonCancel));
  if (auto* spin = dialog.findChild<QDoubleSpinBox*>()) {
    spin->setObjectName(QStringLiteral("directPrintMediaRollLength"));
    spin->setSuffix(QStringLiteral(" m"));
    spin->selectAll();
  }
  apply_fixed_dialog_window(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  window_.callbacks().reset_media_roll(dialog.doubleValue(), window_.native_window_id());
  if (window_.attached()) window_.refresh_from_runtime();
}

}  // namespace dtf::qtui

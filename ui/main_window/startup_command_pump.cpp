// The window's housekeeping toward the runtime: commands start-up left for
// it, the periodic timers, command and Direct Print action dispatch, and
// dropping every selection.
#include <QApplication>
#include <QListWidget>

#include <unordered_set>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/queue_rows.h"

namespace dtf::qtui {

bool QtMainWindowPreview::dispatch_runtime_command(const MainWindowCommandRequest& request) {
  if (callbacks_.runtime) {
    present_runtime_command_result(
        callbacks_.runtime->dispatch_command_result(request, make_runtime_parent(native_window_id())));
    return true;
  }
  if (callbacks_.run_command && request.arguments.empty()) {
    callbacks_.run_command(request.command, native_window_id());
    return true;
  }
  return false;
}

void QtMainWindowPreview::present_runtime_command_result(const CommandResult& result) {
  if (result.status == kCommandOk || result.status == kCommandCancelled || result.presented != 0) return;
  UiErrorModel error;
  error.code = result.code;
  error.message = result.message;
  present_runtime_error(error);
}

std::vector<std::string> QtMainWindowPreview::selected_direct_print_ids() const {
  const QListWidget* list = direct_print_panel_ != nullptr ? direct_print_panel_->list : nullptr;
  if (list == nullptr) return {};
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  const auto take = [&](const QListWidgetItem* item) {
    if (item == nullptr) return;
    const std::string id = item->data(QueueIdRole).toString().toStdString();
    if (!id.empty() && seen.insert(id).second) ids.push_back(id);
  };
  if (const QListWidgetItem* current = list->currentItem(); current != nullptr && current->isSelected()) take(current);
  for (const QListWidgetItem* item : list->selectedItems()) take(item);
  return ids;
}

void QtMainWindowPreview::dispatch_direct_print_action(const std::string& action) {
  if (!callbacks_.direct_print_action) return;
  callbacks_.direct_print_action(selected_direct_print_ids(), action, native_window_id());
}

void QtMainWindowPreview::schedule_startup_command_pump(int delay_ms) {
  if (pending_startup_commands_.empty() || startup_pump_scheduled_) return;
  startup_pump_scheduled_ = true;
  QTimer::singleShot(delay_ms, this, [this] {
    startup_pump_scheduled_ = false;
    pump_startup_commands();
  });
}

void QtMainWindowPreview::pump_startup_commands() {
  if (pending_startup_commands_.empty()) return;
  // The update check never waits for a dialog; the rest run in order once
  // no modal dialog is open.
  std::vector<MainWindowCommandRequest> waiting;
  for (MainWindowCommandRequest& request : std::exchange(pending_startup_commands_, {})) {
    if (request.command == MainWindowCommand::startup_update_check) {
      dispatch_runtime_command(request);
    } else {
      waiting.push_back(std::move(request));
    }
  }
  pending_startup_commands_ = std::move(waiting);
  if (pending_startup_commands_.empty()) {
    if (attached()) refresh_from_runtime();
    return;
  }
  if (QApplication::activeModalWidget() != nullptr) {
    schedule_startup_command_pump(100);
    return;
  }
  for (const MainWindowCommandRequest& request : std::exchange(pending_startup_commands_, {})) {
    dispatch_runtime_command(request);
  }
  if (attached()) refresh_from_runtime();
}

void QtMainWindowPreview::run_periodic_refresh_tick() {
  if (QApplication::activeModalWidget() != nullptr) return;
  if (pending_usage_seconds_ != 0 &&
      dispatch_runtime_command({MainWindowCommand::update_activity_tick, {}, pending_usage_seconds_})) {
    pending_usage_seconds_ = 0;
  }
  refresh_from_runtime(RuntimeRefreshSource::Periodic);
}

void QtMainWindowPreview::run_interlock_poll_tick() {
  if (QApplication::activeModalWidget() != nullptr || !callbacks_.direct_print_interlock_active) return;
  if (!callbacks_.direct_print_interlock_active()) {
    if (interlock_poll_timer_ != nullptr) interlock_poll_timer_->stop();
    refresh_from_runtime(RuntimeRefreshSource::Explicit);
  }
}

void QtMainWindowPreview::run_usage_tick() {
  if (QApplication::activeModalWidget() != nullptr) {
    pending_usage_seconds_ += 60;
    return;
  }
  if (dispatch_runtime_command({MainWindowCommand::update_activity_tick, {}, pending_usage_seconds_ + 60})) {
    pending_usage_seconds_ = 0;
  }
}

void QtMainWindowPreview::run_update_check_tick() {
  dispatch_runtime_command({MainWindowCommand::startup_update_check, {}, 60});
}

void QtMainWindowPreview::clear_all_selection_and_preview() {
  if (preparation_list_ != nullptr) {
    const bool previous = preparation_selection_guard_;
    preparation_selection_guard_ = true;
    preparation_list_->clearSelection();
    preparation_list_->setCurrentRow(-1, QItemSelectionModel::Clear);
    preparation_list_->setCurrentItem(nullptr);
    preparation_list_->sync_preparation_card_selection();
    preparation_selection_guard_ = previous;
  }
  clear_right_queue_selection();
  if (callbacks_.select_preparation) callbacks_.select_preparation({}, native_window_id());
  if (callbacks_.select_rip_outputs) callbacks_.select_rip_outputs({}, native_window_id());
  if (attached()) refresh_from_runtime();
  update_toolbar_button_state();
}

QString QtMainWindowPreview::selected_preparation_rip_button_text(int count) const {
  if (tavik_action_ == "file") return local_preview_text("Save PRN", "Сохранить PRN");
  if (tavik_action_ == "print") return local_preview_text("Print on %1", "Печатать на %1").arg(tavik_model_name_);
  if (tavik_action_ == "prepare") {
    return local_preview_text("Prepare for %1", "Подготовить для %1").arg(tavik_model_name_);
  }
  if (tavik_action_ == "mixed" || output_target_ == "tavik" || count <= 0) {
    return localized_text(UiTextKey::ToolbarSendToRip);
  }
  const auto count_text = [this, count](UiTextKey key) {
    return localized_count_text(key, static_cast<std::uint64_t>(count));
  };
  if (output_target_ == "hoson_direct") return count_text(UiTextKey::ToolbarRipCountToReadyJobs);
  if (output_target_ == "tcp") {
    return count_text(tcp_auto_send_ ? UiTextKey::ToolbarRipCountAndSendToPrinter
                                     : UiTextKey::ToolbarRipCountToTcpQueue);
  }
  return count_text(UiTextKey::ToolbarRipCountToFolder);
}

}  // namespace dtf::qtui

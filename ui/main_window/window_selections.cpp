// What the operator has selected in the two main lists, read from the
// lists' items, and sending the preparation selection to the RIP.
#include <QListWidget>
#include <QPlainTextEdit>

#include <set>
#include <unordered_set>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

std::string item_text(const QListWidgetItem* item, int role) { return item->data(role).toString().toStdString(); }

bool is_rip_output_item(const QListWidgetItem* item) { return item_text(item, QueueIdRole).rfind("ripout:", 0) == 0; }

bool is_group_item(const QListWidgetItem* item) {
  return item->data(QueueKindRole).toString() == QLatin1String("rip_output_group");
}

bool is_ready_output(const QListWidgetItem* item) {
  return is_rip_output_item(item) && item->data(QueueSendableRole).toBool();
}

bool is_folder_output(const QListWidgetItem* item) {
  return is_ready_output(item) && item->data(QueueSaveToFolderRole).toBool();
}

// What "send to printer" may take: ready outputs not made for a folder.
bool is_sendable_output(const QListWidgetItem* item) { return is_ready_output(item) && !is_folder_output(item); }

// The current item first (when it counts), then every row in list order; a
// selected group stands for its children, and no id occurs twice.
template <typename Test>
std::vector<std::string> selected_output_ids(RipOutputListWidget* list, Test counts) {
  if (list == nullptr) return {};
  list->normalize_visible_rip_output_group_selection();
  std::set<std::string> selected_groups;
  for (const QListWidgetItem* item : list->selectedItems()) {
    if (item != nullptr && is_group_item(item)) selected_groups.insert(item_text(item, QueueIdRole));
  }
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  const auto visit = [&](const QListWidgetItem* item) {
    if (item == nullptr || !item->isSelected() || !counts(item)) return;
    if (!is_group_item(item) && selected_groups.count(item_text(item, QueueParentIdRole)) != 0) return;
    const std::string id = item_text(item, QueueIdRole);
    if (seen.insert(id).second) ids.push_back(id);
  };
  visit(list->currentItem());
  for (int row = 0; row < list->count(); ++row) visit(list->item(row));
  return ids;
}

}  // namespace

std::vector<std::string> QtMainWindowPreview::selected_preparation_ids() const {
  if (preparation_list_ == nullptr) return {};
  std::vector<std::string> ids;
  for (const QListWidgetItem* item : preparation_list_->selectedItems()) {
    if (item == nullptr) continue;
    const QVariant value = item->data(PreparationListWidget::IdRole);
    if (value.isValid() && !value.toString().isEmpty()) ids.push_back(value.toString().toStdString());
  }
  return ids;
}

std::vector<std::string> QtMainWindowPreview::selected_preparation_rip_target_ids() const {
  if (preparation_list_ == nullptr) return {};
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const QListWidgetItem* item : preparation_list_->selectedItems()) {
    if (item == nullptr || !(item->flags() & Qt::ItemIsSelectable)) continue;
    const std::string id = item_text(item, PreparationListWidget::IdRole);
    if (id.empty()) continue;
    const QString kind = item->data(PreparationListWidget::KindRole).toString();
    const bool target =
        kind == QLatin1String("nest") ||
        (kind == QLatin1String("file") && item->data(PreparationListWidget::ParentIdRole).toString().isEmpty());
    if (target && seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> QtMainWindowPreview::selected_savable_rip_output_ids() const {
  return selected_output_ids(rip_output_list_, is_ready_output);
}

std::vector<std::string> QtMainWindowPreview::selected_save_to_folder_rip_output_ids() const {
  return selected_output_ids(rip_output_list_, is_folder_output);
}

std::vector<std::string> QtMainWindowPreview::selected_rip_output_ids(bool sendable_set) const {
  if (sendable_set) return selected_output_ids(rip_output_list_, is_sendable_output);
  return selected_output_ids(rip_output_list_, is_rip_output_item);
}

int QtMainWindowPreview::selected_rip_output_job_count(bool sendable_only) const {
  if (rip_output_list_ == nullptr) return 0;
  rip_output_list_->normalize_visible_rip_output_group_selection();
  const auto passes = [sendable_only](const QListWidgetItem* item) {
    return !sendable_only || (item->data(QueueSendableRole).toBool() && !item->data(QueueSaveToFolderRole).toBool());
  };
  const QList<QListWidgetItem*> selected = rip_output_list_->selectedItems();
  std::set<std::string> counted_groups;
  int count = 0;
  for (const QListWidgetItem* item : selected) {
    if (item == nullptr || !is_rip_output_item(item) || !is_group_item(item) || !passes(item)) continue;
    counted_groups.insert(item_text(item, QueueIdRole));
    count += std::max(1, item->data(QueueChildCountRole).toInt());
  }
  for (const QListWidgetItem* item : selected) {
    if (item == nullptr || !is_rip_output_item(item) || is_group_item(item) || !passes(item)) continue;
    if (counted_groups.count(item_text(item, QueueParentIdRole)) != 0) continue;
    ++count;
  }
  return count;
}

int QtMainWindowPreview::send_selected_to_rip() {
  if (preparation_list_ == nullptr) return 0;
  const std::vector<std::string> targets = selected_preparation_rip_target_ids();
  const auto log_line = [this](const QString& line) {
    if (log_pane_ != nullptr && log_pane_->view != nullptr && !line.isEmpty()) log_pane_->view->appendPlainText(line);
  };
  if (targets.empty()) {
    log_line(QStringLiteral("Nothing selected for RIP queue."));
    return 0;
  }
  const int count = static_cast<int>(targets.size());
  if (callbacks_.runtime) {
    const CommandResult result = callbacks_.runtime->dispatch_command_result(
        {MainWindowCommand::send_to_rip, targets, 60}, UiWindowContext{native_window_id(), {}});
    present_runtime_command_result(result);
    if (result.status != kCommandOk) {
      log_line(from_utf8(result.message));
      refresh_from_runtime();
    }
    return count;
  }
  if (callbacks_.send_to_rip) {
    callbacks_.send_to_rip(targets, native_window_id());
    refresh_from_runtime();
    return count;
  }
  const QString unavailable = localized_text(UiTextKey::RipRuntimeUnavailable);
  log_line(unavailable);
  show_non_modal_message(this, localized_text(UiTextKey::MenuFileSendToRip), unavailable, MessageKind::Error);
  return 0;
}

void QtMainWindowPreview::sync_selected_rip_output_from_queue_lists() {
  pending_rip_output_selection_ = selected_rip_output_ids(false);
  primary_pending_rip_output_id_ =
      pending_rip_output_selection_.empty() ? std::string() : pending_rip_output_selection_.front();
  rip_output_selected_ =
      !selected_savable_rip_output_ids().empty() || !selected_save_to_folder_rip_output_ids().empty();
}

void QtMainWindowPreview::clear_right_queue_selection() {
  rip_output_commit_timer_.stop();
  pending_rip_output_selection_.clear();
  primary_pending_rip_output_id_.clear();
  rip_output_selected_ = false;
  if (rip_output_list_ == nullptr) return;
  const bool previous = rip_output_selection_guard_;
  rip_output_selection_guard_ = true;
  rip_output_list_->clearSelection();
  rip_output_list_->setCurrentRow(-1);
  rip_output_selection_guard_ = previous;
}

}  // namespace dtf::qtui

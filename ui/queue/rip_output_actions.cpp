// What the operator does with the RIP-output list: group-consistent
// selection, keyboard, activation, the context menu and deletion. Every
// action leaves through a runtime hook; the list itself changes only with a
// later snapshot.
#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <map>
#include <set>
#include <unordered_set>

#include "ui/main_window/main_window.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

std::string item_id(const QListWidgetItem* item) { return item->data(QueueIdRole).toString().toStdString(); }

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool push_unique(std::vector<std::string>& ids, const std::string& id) {
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
  ids.push_back(id);
  return true;
}

// A group row stands this far into its row for its plus/minus sign.
constexpr int kGroupToggleZone = 56;

}  // namespace

RipOutputListWidget::RipOutputListWidget(QtMainWindowPreview& window, QWidget* parent)
    : QListWidget(parent), window_(window) {
  setSelectionRectVisible(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { activate_rip_output_item(item); });
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { show_rip_output_context_menu(position, false); });
}

RipOutputListWidget::~RipOutputListWidget() = default;

void RipOutputListWidget::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  window_.rip_output_item_widths_dirty_ = true;
  if (!window_.width_sync_timer_.isActive()) window_.width_sync_timer_.start(0);
}

bool RipOutputListWidget::queue_item_is_ripout(const QListWidgetItem* item) {
  return item != nullptr && starts_with(item_id(item), "ripout:");
}

bool RipOutputListWidget::queue_item_is_ripout_group(const QListWidgetItem* item) {
  return queue_item_is_ripout(item) && item->data(QueueKindRole).toString() == QLatin1String("rip_output_group");
}

bool RipOutputListWidget::queue_item_is_ripout_child(const QListWidgetItem* item) {
  return queue_item_is_ripout(item) && item->data(QueueKindRole).toString() == QLatin1String("rip_output_child");
}

bool RipOutputListWidget::queue_item_is_save_to_folder_ripout(const QListWidgetItem* item) {
  return queue_item_is_ripout(item) && item->data(QueueSendableRole).toBool() &&
         item->data(QueueSaveToFolderRole).toBool();
}

bool RipOutputListWidget::queue_item_is_terminal_rip_job(const QListWidgetItem* item) {
  if (item == nullptr || !starts_with(item_id(item), "queue:")) return false;
  const auto state = static_cast<QueueRowStateKind>(item->data(QueueStateKindRole).toInt());
  return state == QueueRowStateKind::sent || state == QueueRowStateKind::failed ||
         state == QueueRowStateKind::cancelled || state == QueueRowStateKind::completed;
}

// --- selection ----------------------------------------------------------------------

void RipOutputListWidget::normalize_visible_rip_output_group_selection() {
  std::map<std::string, QListWidgetItem*> groups;
  std::map<std::string, std::vector<QListWidgetItem*>> children;
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* entry = item(row);
    if (queue_item_is_ripout_group(entry)) {
      groups[item_id(entry)] = entry;
    } else if (queue_item_is_ripout_child(entry)) {
      const std::string parent = entry->data(QueueParentIdRole).toString().toStdString();
      if (!parent.empty()) children[parent].push_back(entry);
    }
  }
  if (groups.empty() || children.empty()) return;
  const bool blocked = blockSignals(true);
  for (const auto& [parent, members] : children) {
    const auto group = groups.find(parent);
    if (group == groups.end()) continue;
    const std::size_t selected =
        static_cast<std::size_t>(std::count_if(members.begin(), members.end(), [](auto* c) { return c->isSelected(); }));
    if (group->second->isSelected()) {
      if (selected == 0 || selected == members.size()) {
        for (QListWidgetItem* child : members) child->setSelected(true);
      } else {
        group->second->setSelected(false);
      }
    } else if (!members.empty() && selected == members.size()) {
      group->second->setSelected(true);
    }
  }
  blockSignals(blocked);
}

void RipOutputListWidget::apply_rip_output_selection_model(const QList<QListWidgetItem*>& items,
                                                           QListWidgetItem* current) {
  QItemSelectionModel* model = selectionModel();
  if (model == nullptr) return;
  QItemSelection selection;
  for (QListWidgetItem* entry : items) {
    if (entry == nullptr) continue;
    const QModelIndex index = indexFromItem(entry);
    if (index.isValid()) selection.select(index, index);
  }
  if (selection.isEmpty()) {
    model->clearSelection();
  } else {
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  const QModelIndex current_index = current != nullptr ? indexFromItem(current) : QModelIndex();
  if (current == nullptr || current_index.isValid()) model->setCurrentIndex(current_index, QItemSelectionModel::NoUpdate);
  viewport()->update();
}

void RipOutputListWidget::flush_pending_rip_output_selection_commit_soon() {
  if (!window_.callbacks().select_rip_outputs || !window_.rip_output_commit_timer_.isActive()) return;
  QPointer<QtMainWindowPreview> window(&window_);
  QTimer::singleShot(0, &window_, [window] {
    if (!window || !window->rip_output_commit_timer_.isActive()) return;
    if (QApplication::mouseButtons() & Qt::LeftButton) return;
    window->rip_output_commit_timer_.stop();
    window->commit_pending_rip_output_selection();
  });
}

// --- mouse over the rows ------------------------------------------------------------

void RipOutputListWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setSelectionRectVisible(true);
    const QPoint position = event->position().toPoint();
    QListWidgetItem* hit = itemAt(position);
    if (hit != nullptr && queue_item_is_ripout_group(hit) && position.x() - visualItemRect(hit).left() <= kGroupToggleZone &&
        window_.output_target() != "hoson_direct") {
      if (toggle_rip_output_group(hit)) {
        event->accept();
        return;
      }
    }
    if (hit == nullptr) {
      pending_blank_click_ = true;
      blank_click_position_ = position;
      event->accept();
      return;
    }
  }
  pending_blank_click_ = false;
  QListWidget::mousePressEvent(event);
}

void RipOutputListWidget::mouseMoveEvent(QMouseEvent* event) {
  if (pending_blank_click_ &&
      (event->position().toPoint() - blank_click_position_).manhattanLength() >= QApplication::startDragDistance()) {
    // The press becomes a rubber band after all.
    pending_blank_click_ = false;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(blank_click_position_),
                      mapToGlobal(QPointF(blank_click_position_)), Qt::LeftButton, Qt::LeftButton,
                      event->modifiers());
    QListWidget::mousePressEvent(&press);
  }
  QListWidget::mouseMoveEvent(event);
}

void RipOutputListWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pending_blank_click_) {
    pending_blank_click_ = false;
    event->accept();
    window_.clear_all_selection_and_preview();
    return;
  }
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QPointer<RipOutputListWidget> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->setSelectionRectVisible(false);
    self->viewport()->update();
  });
  flush_pending_rip_output_selection_commit_soon();
}

// --- keyboard -----------------------------------------------------------------------

void RipOutputListWidget::keyPressEvent(QKeyEvent* event) {
  if (handle_rip_output_key_press(event)) return;
  QListWidget::keyPressEvent(event);
}

bool RipOutputListWidget::handle_rip_output_key_press(QKeyEvent* event) {
  if (event == nullptr || event->isAutoRepeat()) return false;
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  bool handled = false;
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (modifiers & Qt::ShiftModifier))) {
    handled = show_rip_output_context_menu(QPoint(0, 0), true);
  } else if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) {
    return false;
  } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    handled = delete_selected_rip_outputs_from_keyboard();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    handled = activate_rip_output_item(rip_output_context_target(QPoint(0, 0), true, false));
  }
  if (handled) event->accept();
  return handled;
}

bool RipOutputListWidget::delete_selected_rip_outputs_from_keyboard() {
  for (const std::string& id : selected_cancellable_queue_ids()) {
    if (starts_with(id, "ripout:")) return false;  // still being sent: cancel first
  }
  for (const QListWidgetItem* entry : selectedItems()) {
    if (queue_item_is_ripout(entry) && !entry->data(QueueActionsEnabledRole).toBool()) return false;
  }
  std::vector<std::string> ids = window_.selected_rip_output_ids(false);
  const auto visit = [&ids](const QListWidgetItem* entry) {
    if (entry != nullptr && entry->isSelected() && queue_item_is_terminal_rip_job(entry)) push_unique(ids, item_id(entry));
  };
  visit(currentItem());
  for (int row = 0; row < count(); ++row) visit(item(row));
  return delete_rip_outputs(ids) > 0;
}

// --- activation -----------------------------------------------------------------------

bool RipOutputListWidget::toggle_rip_output_group(QListWidgetItem* entry) {
  const RipOutputIdsActionCallback& hook = window_.callbacks().rip_output_action;
  if (!queue_item_is_ripout_group(entry) || !hook) return false;
  const std::string id = item_id(entry);
  if (id.empty()) return false;
  hook({id}, "toggle_group", window_.native_window_id());
  window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  return true;
}

bool RipOutputListWidget::activate_rip_output_item(QListWidgetItem* entry) {
  if (entry == nullptr) return false;
  const std::string id = item_id(entry);
  const bool sendable = entry->data(QueueSendableRole).toBool();
  const bool folder = entry->data(QueueSaveToFolderRole).toBool();
  if (!starts_with(id, "ripout:")) return false;
  if (window_.output_target() == "hoson_direct") {
    return sendable && window_.send_rip_outputs_to_printer({id}) > 0;
  }
  if (queue_item_is_ripout_group(entry)) return toggle_rip_output_group(entry);
  if (sendable && folder) return window_.save_rip_outputs_to_folder({id}) > 0;
  return false;
}

// --- context menu -----------------------------------------------------------------------

QListWidgetItem* RipOutputListWidget::rip_output_context_target(const QPoint& position, bool from_keyboard,
                                                                bool fall_back_to_any) const {
  const auto qualifies = [](const QListWidgetItem* entry) {
    return entry != nullptr && (queue_item_is_ripout(entry) || entry->data(QueueCancelableRole).toBool() ||
                                queue_item_is_terminal_rip_job(entry));
  };
  if (!from_keyboard) {
    QListWidgetItem* hit = itemAt(position);
    return qualifies(hit) ? hit : nullptr;
  }
  if (QListWidgetItem* current = currentItem(); qualifies(current)) return current;
  for (QListWidgetItem* entry : selectedItems()) {
    if (qualifies(entry)) return entry;
  }
  if (fall_back_to_any) {
    for (int row = 0; row < count(); ++row) {
      if (qualifies(item(row))) return item(row);
    }
  }
  return nullptr;
}

std::vector<std::string> RipOutputListWidget::selected_cancellable_queue_ids() const {
  const_cast<RipOutputListWidget*>(this)->normalize_visible_rip_output_group_selection();
  std::set<std::string> groups;
  for (const QListWidgetItem* entry : selectedItems()) {
    if (queue_item_is_ripout_group(entry)) groups.insert(item_id(entry));
  }
  std::vector<std::string> ids;
  const auto visit = [&](const QListWidgetItem* entry) {
    if (entry == nullptr || !entry->isSelected() || !entry->data(QueueCancelableRole).toBool()) return;
    if (queue_item_is_ripout_child(entry) &&
        groups.count(entry->data(QueueParentIdRole).toString().toStdString()) != 0) {
      return;
    }
    const std::string id = item_id(entry);
    if (!starts_with(id, "queue:") && !starts_with(id, "ripout:")) return;
    push_unique(ids, id);
  };
  visit(currentItem());
  for (int row = 0; row < count(); ++row) visit(item(row));
  return ids;
}

int RipOutputListWidget::delete_rip_outputs(const std::vector<std::string>& ids) {
  const RipOutputIdsActionCallback& hook = window_.callbacks().rip_output_action;
  if (ids.empty() || !hook) return 0;
  std::vector<std::string> kept;
  for (const std::string& id : ids) {
    if (starts_with(id, "ripout:") || starts_with(id, "queue:")) push_unique(kept, id);
  }
  if (kept.empty()) return 0;
  const int sent = static_cast<int>(kept.size());
  hook(std::move(kept), "delete", window_.native_window_id());
  window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  return sent;
}

void RipOutputListWidget::cancel_rip_queue_jobs(const std::vector<std::string>& ids) {
  const RipOutputIdsActionCallback& hook = window_.callbacks().rip_output_action;
  if (ids.empty() || !hook) return;
  hook(ids, "cancel", window_.native_window_id());
  window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
}

bool RipOutputListWidget::show_rip_output_context_menu(const QPoint& position, bool from_keyboard) {
  QListWidgetItem* target = rip_output_context_target(position, from_keyboard, from_keyboard);
  if (target == nullptr) return false;
  const QPoint anchor = from_keyboard ? visualItemRect(target).center() : position;
  const bool target_ripout = queue_item_is_ripout(target);
  const bool target_cancellable = target->data(QueueCancelableRole).toBool();
  const bool target_terminal = queue_item_is_terminal_rip_job(target);
  const bool target_sendable = target->data(QueueSendableRole).toBool();
  const bool target_folder = target->data(QueueSaveToFolderRole).toBool();
  const bool target_marked = target->data(QueueEnqueueWhenReadyRole).toBool();
  const auto target_state = static_cast<QueueRowStateKind>(target->data(QueueStateKindRole).toInt());
  const std::string target_id = item_id(target);

  if (QItemSelectionModel* model = selectionModel()) {
    const QModelIndex index = indexFromItem(target);
    model->setCurrentIndex(index, target->isSelected() ? QItemSelectionModel::NoUpdate
                                                       : QItemSelectionModel::ClearAndSelect);
  }
  window_.sync_selected_rip_output_from_queue_lists();

  std::vector<std::string> delete_ids;
  std::vector<std::string> save_ids;
  std::vector<std::string> send_ids;
  if (target_ripout) {
    delete_ids = window_.selected_rip_output_ids(false);
    save_ids = window_.selected_savable_rip_output_ids();
    send_ids = window_.selected_rip_output_ids(true);
  }
  const auto visit = [&delete_ids](const QListWidgetItem* entry) {
    if (entry != nullptr && entry->isSelected() && queue_item_is_terminal_rip_job(entry)) {
      push_unique(delete_ids, item_id(entry));
    }
  };
  visit(currentItem());
  for (int row = 0; row < count(); ++row) visit(item(row));
  std::vector<std::string> cancel_ids = selected_cancellable_queue_ids();

  if (delete_ids.empty() && starts_with(target_id, "ripout:")) delete_ids.push_back(target_id);
  if (save_ids.empty() && target_ripout && target_sendable) save_ids.push_back(target_id);
  if (send_ids.empty() && starts_with(target_id, "ripout:") && target_sendable && !target_folder) {
    send_ids.push_back(target_id);
  }
  if (cancel_ids.empty() && target_cancellable && starts_with(target_id, "queue:")) cancel_ids.push_back(target_id);
  if (delete_ids.empty() && target_terminal) delete_ids.push_back(target_id);

  const bool cancel_send = std::any_of(cancel_ids.begin(), cancel_ids.end(),
                                       [](const std::string& id) { return starts_with(id, "ripout:"); });
  if (cancel_send) {
    delete_ids.clear();
    save_ids.clear();
    send_ids.clear();
  }
  bool deletable = true;
  for (const QListWidgetItem* entry : selectedItems()) {
    if (queue_item_is_ripout(entry) && !entry->data(QueueActionsEnabledRole).toBool()) deletable = false;
  }
  if (delete_ids.empty() && cancel_ids.empty()) return false;

  const MainWindowCallbacks& hooks = window_.callbacks();
  const bool direct = window_.output_target() == "hoson_direct";
  QMenu menu(&window_);
  menu.setObjectName(QStringLiteral("ripOutputContextMenu"));
  QAction* cancel_action = nullptr;
  QAction* when_ready_action = nullptr;
  QAction* save_action = nullptr;
  QAction* send_action = nullptr;
  QAction* delete_action = nullptr;
  if (!cancel_ids.empty()) {
    QString text;
    if (cancel_send) {
      text = QStringLiteral("Cancel Send");
    } else if (cancel_ids.size() == 1) {
      text = QStringLiteral("Cancel RIP Job");
    } else {
      text = QStringLiteral("Cancel %1 RIP Jobs").arg(cancel_ids.size());
    }
    cancel_action = menu.addAction(text);
    cancel_action->setEnabled(static_cast<bool>(hooks.rip_output_action));
  }
  if (direct && target_cancellable && starts_with(target_id, "queue:") &&
      (target_state == QueueRowStateKind::queued || target_state == QueueRowStateKind::running)) {
    when_ready_action = menu.addAction(window_.localized_text(UiTextKey::DirectPrintAddWhenReady));
    when_ready_action->setEnabled(static_cast<bool>(hooks.rip_output_action) && !target_marked);
  }
  if (!save_ids.empty()) {
    const int jobs = window_.selected_rip_output_job_count(false);
    save_action = menu.addAction(jobs < 2 ? QStringLiteral("Save to File") : QStringLiteral("Save %1 to Folder").arg(jobs));
    save_action->setEnabled(static_cast<bool>(hooks.rip_output_action));
  }
  if (!send_ids.empty()) {
    const int jobs = window_.selected_rip_output_job_count(true);
    QString text;
    if (direct) {
      text = jobs < 2 ? window_.localized_text(UiTextKey::DirectPrintAddToQueue)
                      : window_.localized_count_text(UiTextKey::DirectPrintAddCountToQueue, jobs);
    } else {
      text = jobs < 2 ? QStringLiteral("Send to Printer") : QStringLiteral("Send %1 to Printer").arg(jobs);
    }
    send_action = menu.addAction(text);
    send_action->setEnabled(static_cast<bool>(hooks.send_rip_outputs_to_printer));
  }
  if (!delete_ids.empty()) {
    const int jobs = window_.selected_rip_output_job_count(false);
    delete_action = menu.addAction(jobs < 2 ? QStringLiteral("Delete") : QStringLiteral("Delete %1").arg(jobs));
    delete_action->setEnabled(static_cast<bool>(hooks.rip_output_action) && deletable);
  }

  open_menu_ = &menu;
  QAction* chosen = menu.exec(viewport()->mapToGlobal(anchor));
  open_menu_ = nullptr;
  if (chosen == nullptr) return true;
  if (chosen == cancel_action) {
    cancel_rip_queue_jobs(cancel_ids);
  } else if (chosen == when_ready_action && hooks.rip_output_action) {
    hooks.rip_output_action({target_id}, "enqueue_when_ready", window_.native_window_id());
    window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  } else if (chosen == save_action) {
    window_.save_rip_outputs_to_folder(save_ids);
  } else if (chosen == send_action) {
    window_.send_rip_outputs_to_printer(send_ids);
  } else if (chosen == delete_action && hooks.rip_output_action) {
    delete_rip_outputs(delete_ids);
  }
  return true;
}

}  // namespace dtf::qtui

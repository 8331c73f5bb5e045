// The window's event filter sits on the application object, so it sees the
// events of every object first. It routes the lists' keys and buttons,
// follows the splitter hot zones, tells the refresh cycle when the operator
// is busy in the preparation list, zooms the preview with the wheel and
// takes file drops. Closing is guarded here too.
#include <QApplication>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <string>
#include <utility>
#include <vector>

#include "ui/canvas/preview_canvas.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/direct_print_toolbar.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preview_panel.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

constexpr int kLogHeightFloor = 60;

bool has_no_modifiers(Qt::KeyboardModifiers modifiers) { return (modifiers & ~Qt::KeypadModifier) == 0; }

bool is_delete_key(int key) { return key == Qt::Key_Delete || key == Qt::Key_Backspace; }

bool is_menu_key(const QKeyEvent* key) {
  return key->key() == Qt::Key_Menu ||
         (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

bool is_within(const QObject* object, const QObject* ancestor) {
  for (const QObject* cursor = object; cursor != nullptr; cursor = cursor->parent()) {
    if (cursor == ancestor) return true;
  }
  return false;
}

bool is_left_press(const QEvent* event) {
  return event->type() == QEvent::MouseButtonPress &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

bool is_left_release(const QEvent* event) {
  return event->type() == QEvent::MouseButtonRelease &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

bool ends_pointer_gesture(const QEvent* event) {
  switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
      return true;
    default:
      return is_left_release(event);
  }
}

std::string item_id(const QListWidgetItem* item) {
  return item == nullptr ? std::string{} : item->data(Qt::UserRole).toString().toStdString();
}

}  // namespace

bool QtMainWindowPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nullptr || event == nullptr) return QObject::eventFilter(watched, event);

  track_preparation_focus(watched, event);
  track_preparation_gesture(watched, event);
  if (direct_print_toolbar_ != nullptr && !direct_print_toolbar_->held_motion().empty() &&
      ends_pointer_gesture(event)) {
    direct_print_toolbar_->release_direct_print_motion_hold();
  }
  if (watched != this && !is_within(watched, this)) return QObject::eventFilter(watched, event);

  follow_resize_hot_zones(watched, event);
  note_list_resize(watched, event);
  if (filter_preparation_viewport_buttons(watched, event)) return true;
  if (filter_preparation_card_buttons(watched, event)) return true;
  if (event->type() == QEvent::KeyPress && preparation_list_ != nullptr &&
      (watched == preparation_list_ || watched == preparation_list_->viewport())) {
    if (handle_preparation_key_press(static_cast<QKeyEvent*>(event))) return true;
  }
  if (filter_direct_print_keys(watched, event)) return true;
  // The ready-output list routes its own keys, group toggles and clicks on
  // empty space (its key, press and release handlers).
  if (filter_preview_wheel(watched, event)) return true;
  if (filter_drops(event)) return true;
  return QObject::eventFilter(watched, event);
}

void QtMainWindowPreview::track_preparation_focus(QObject* watched, QEvent* event) {
  if (preparation_list_ == nullptr || !watched->isWidgetType()) return;
  if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return;
  QSpinBox* spin = nullptr;
  for (QObject* cursor = watched; cursor != nullptr && cursor != preparation_list_; cursor = cursor->parent()) {
    if (auto* found = qobject_cast<QSpinBox*>(cursor); found != nullptr) {
      spin = found;
      break;
    }
  }
  if (spin == nullptr || !is_within(spin, preparation_list_)) return;
  if (event->type() == QEvent::FocusIn) {
    focused_preparation_quantity_editor_ = spin;
  } else if (focused_preparation_quantity_editor_ == spin) {
    focused_preparation_quantity_editor_ = nullptr;
    quantity_edit_ended_ = true;
  }
}

void QtMainWindowPreview::track_preparation_gesture(QObject* watched, QEvent* event) {
  if (preparation_list_ != nullptr && is_left_press(event) && is_within(watched, preparation_list_)) {
    preparation_gesture_active_ = true;
  }
  const bool quantity_ended = std::exchange(quantity_edit_ended_, false);
  if (preparation_gesture_active_) {
    if (ends_pointer_gesture(event)) {
      preparation_gesture_active_ = false;
      schedule_deferred_runtime_refresh_after_gesture();
      return;
    }
  }
  if (quantity_ended) schedule_deferred_runtime_refresh_after_gesture();
}

void QtMainWindowPreview::follow_resize_hot_zones(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::DragLeave:
      set_resize_override_cursor(Qt::ArrowCursor);
      return;
    default:
      break;
  }
  QPoint global;
  if (event->type() == QEvent::MouseMove) {
    global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  } else if (event->type() == QEvent::HoverMove && watched->isWidgetType()) {
    global = static_cast<QWidget*>(watched)->mapToGlobal(static_cast<QHoverEvent*>(event)->position().toPoint());
  } else {
    return;
  }
  if (splitter_resize_hot_zone_contains(horizontal_splitter_, global, true)) {
    set_resize_override_cursor(Qt::SizeHorCursor);
  } else if (splitter_resize_hot_zone_contains(vertical_splitter_, global, true)) {
    set_resize_override_cursor(Qt::SizeVerCursor);
  } else {
    set_resize_override_cursor(Qt::ArrowCursor);
  }
}

void QtMainWindowPreview::note_list_resize(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Resize) return;
  const auto* resize = static_cast<QResizeEvent*>(event);
  const bool changed = !resize->oldSize().isValid() || resize->oldSize().width() < 0 ||
                       resize->oldSize().height() < 0 || resize->oldSize().width() != resize->size().width();
  if (!changed) return;
  if (preparation_list_ != nullptr && (watched == preparation_list_ || watched == preparation_list_->viewport())) {
    preparation_item_widths_dirty_ = true;
  } else if (rip_output_list_ != nullptr &&
             (watched == rip_output_list_ || watched == rip_output_list_->viewport())) {
    rip_output_item_widths_dirty_ = true;
  } else {
    return;
  }
  if (!width_sync_timer_.isActive()) width_sync_timer_.start();
}

bool QtMainWindowPreview::filter_preparation_viewport_buttons(QObject* watched, QEvent* event) {
  if (preparation_list_ == nullptr || watched != preparation_list_->viewport()) return false;
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint point = mouse->position().toPoint();
  QListWidgetItem* item = preparation_list_->itemAt(point);
  const bool selectable = PreparationListWidget::is_selectable_preparation_item(item);
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton && selectable) {
    if (item->isSelected()) {
      preparation_list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    } else {
      preparation_list_->select_preparation_row_for_card(item_id(item), mouse->modifiers());
    }
    event->accept();
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && item == nullptr) {
    preparation_list_->setSelectionRectVisible(true);
    clear_all_selection_and_preview();
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton && selectable) {
    show_preparation_item_menu(item, mouse->globalPosition().toPoint());
    event->accept();
    return true;
  }
  return false;
}

bool QtMainWindowPreview::filter_preparation_card_buttons(QObject* watched, QEvent* event) {
  if (preparation_list_ == nullptr || !watched->isWidgetType() || watched == preparation_list_->viewport()) return false;
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress;
  const bool release = type == QEvent::MouseButtonRelease;
  if (!press && !release && type != QEvent::ContextMenu) return false;
  QWidget* card = nullptr;
  bool on_control = false;
  for (QObject* cursor = watched; cursor != nullptr; cursor = cursor->parent()) {
    if (cursor->objectName() == QLatin1String("prepCard")) {
      card = static_cast<QWidget*>(cursor);
      break;
    }
    on_control = on_control || qobject_cast<QAbstractButton*>(cursor) != nullptr ||
                 qobject_cast<QAbstractSpinBox*>(cursor) != nullptr || qobject_cast<QComboBox*>(cursor) != nullptr ||
                 qobject_cast<QLineEdit*>(cursor) != nullptr;
  }
  if (card == nullptr) return false;
  const std::string id = card->property("rowId").toString().toStdString();
  QListWidgetItem* item = preparation_list_->preparation_item_by_id(id);
  if (id.empty() || item == nullptr) return false;
  const auto keep_or_select = [this, item, &id](Qt::KeyboardModifiers modifiers) {
    if (item->isSelected()) {
      preparation_list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    } else {
      preparation_list_->select_preparation_row_for_card(id, modifiers);
    }
  };
  if (type == QEvent::ContextMenu) {
    auto* menu_event = static_cast<QContextMenuEvent*>(event);
    preparation_list_->setSelectionRectVisible(true);
    keep_or_select(Qt::NoModifier);
    show_preparation_item_menu(item, menu_event->globalPos());
    event->accept();
    return true;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Controls inside a card (copies, mode, delete) handle their own presses.
  if (on_control) return false;
  if (mouse->button() != Qt::RightButton) return false;
  preparation_list_->setSelectionRectVisible(true);
  keep_or_select(mouse->modifiers());
  if (release) show_preparation_item_menu(item, mouse->globalPosition().toPoint());
  event->accept();
  return true;
}

void QtMainWindowPreview::show_preparation_item_menu(QListWidgetItem* item, QPoint global) {
  if (item == nullptr || !callbacks_.show_preparation_context_menu) return;
  callbacks_.show_preparation_context_menu(item_id(item), selected_preparation_ids(), global.x(), global.y(),
                                           native_window_id());
  // The menu ran its own event loop: rows may have gone meanwhile, so only
  // the refresh touches them again.
  refresh_from_runtime();
}

bool QtMainWindowPreview::handle_preparation_key_press(QKeyEvent* event) {
  if (event->isAutoRepeat() || preparation_list_ == nullptr) return false;
  if (is_menu_key(event)) {
    QListWidgetItem* target = preparation_list_->currentItem();
    if (!PreparationListWidget::is_selectable_preparation_item(target)) {
      target = nullptr;
      for (QListWidgetItem* selected : preparation_list_->selectedItems()) {
        if (PreparationListWidget::is_selectable_preparation_item(selected)) {
          target = selected;
          break;
        }
      }
    }
    if (target == nullptr) target = preparation_list_->first_selectable_preparation_item();
    if (target == nullptr) return false;
    const QRect rect = preparation_list_->visualItemRect(target);
    show_preparation_item_menu(target, preparation_list_->viewport()->mapToGlobal(rect.center()));
    event->accept();
    return true;
  }
  if (has_no_modifiers(event->modifiers()) && is_delete_key(event->key())) {
    const std::vector<std::string> ids = selected_preparation_ids();
    if (ids.empty()) return false;
    preparation_list_->emit_preparation_actions(ids, "delete");
    event->accept();
    return true;
  }
  return false;
}

bool QtMainWindowPreview::filter_direct_print_keys(QObject* watched, QEvent* event) {
  if (direct_print_panel_ == nullptr || direct_print_panel_->list == nullptr) return false;
  QListWidget* list = direct_print_panel_->list;
  if (event->type() != QEvent::KeyPress || (watched != list && watched != list->viewport())) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  if (key->matches(QKeySequence::SelectAll)) {
    list->selectAll();
    event->accept();
    return true;
  }
  if (!has_no_modifiers(key->modifiers()) || !is_delete_key(key->key())) return false;
  std::vector<std::string> ids = direct_print_panel_->selected_removable_direct_print_ids();
  if (ids.empty() || !callbacks_.direct_print_action) return false;
  callbacks_.direct_print_action(std::move(ids), "remove", native_window_id());
  refresh_from_runtime();
  event->accept();
  return true;
}

bool QtMainWindowPreview::filter_preview_wheel(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || preview_panel_ == nullptr || preview_panel_->canvas() == nullptr) {
    return false;
  }
  if (!is_within(watched, preview_panel_)) return false;
  return preview_panel_->canvas()->zoom_from_wheel(static_cast<QWheelEvent*>(event));
}

bool QtMainWindowPreview::filter_drops(QEvent* event) {
  switch (event->type()) {
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths = local_file_paths_from_mime(drop->mimeData());
      if (paths.empty()) return false;
      add_dropped_paths(paths);
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

void QtMainWindowPreview::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
    return;
  }
  QMainWindow::dragEnterEvent(event);
}

void QtMainWindowPreview::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = local_file_paths_from_mime(event->mimeData());
  if (paths.empty()) {
    QMainWindow::dropEvent(event);
    return;
  }
  add_dropped_paths(paths);
  event->acceptProposedAction();
}

std::vector<std::string> QtMainWindowPreview::local_file_paths_from_mime(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  const QList<QUrl> urls = mime->urls();
  paths.reserve(static_cast<std::size_t>(urls.size()));
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString local = url.toLocalFile();
    if (!local.isEmpty()) paths.push_back(local.toUtf8().toStdString());
  }
  return paths;
}

void QtMainWindowPreview::add_dropped_paths(const std::vector<std::string>& paths) {
  if (paths.empty() || !callbacks_.add_paths) return;
  const CommandResult result = callbacks_.add_paths(paths, native_window_id());
  if (log_pane_ != nullptr && log_pane_->view != nullptr) {
    const QString line = !result.message.empty()
                             ? QString::fromStdString(result.message)
                             : QStringLiteral("Dropped %1 path(s) into ZUVRA.").arg(paths.size());
    log_pane_->view->appendPlainText(line);
  }
  if (attached()) refresh_from_runtime(refresh_source_for_sender());
}

void QtMainWindowPreview::set_resize_override_cursor(Qt::CursorShape shape) {
  if (shape != Qt::ArrowCursor) {
    if (override_cursor_held_) {
      if (override_cursor_shape_ == shape) return;
      QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
      QGuiApplication::setOverrideCursor(QCursor(shape));
      override_cursor_held_ = true;
    }
    override_cursor_shape_ = shape;
    return;
  }
  if (!override_cursor_held_) return;
  QGuiApplication::restoreOverrideCursor();
  override_cursor_held_ = false;
  override_cursor_shape_ = 0;
}

bool QtMainWindowPreview::splitter_resize_hot_zone_contains(const QSplitter* splitter, QPoint global,
                                                            bool require_visible) const {
  if (splitter == nullptr || splitter->count() < 2) return false;
  if (require_visible && !splitter->isVisible()) return false;
  if (splitter == vertical_splitter_ && !log_visible_) return false;
  const QPoint local = splitter->mapFromGlobal(global);
  if (!splitter->rect().contains(local)) return false;
  for (int index = 1; index < splitter->count(); ++index) {
    const QSplitterHandle* handle = splitter->handle(index);
    if (handle == nullptr || !handle->isEnabled()) continue;
    if (require_visible && !handle->isVisible()) continue;
    if (handle->geometry().contains(local)) return true;
  }
  return false;
}

QDialog* QtMainWindowPreview::close_warning() const { return close_warning_.data(); }

void QtMainWindowPreview::closeEvent(QCloseEvent* event) {
  if (direct_print_toolbar_ != nullptr) direct_print_toolbar_->release_direct_print_motion_hold();

  bool blocked = false;
  QString detail;
  if (attached()) {
    const MainWindowSnapshot snapshot = query_runtime_snapshot();
    blocked = snapshot.direct_print_operation_busy;
    detail = QString::fromStdString(snapshot.direct_print_status_text);
  } else {
    blocked = direct_print_flags_.operation_busy;
    if (direct_print_panel_ != nullptr && direct_print_panel_->status_button != nullptr) {
      detail = direct_print_panel_->status_button->text();
    }
  }
  if (blocked) {
    event->ignore();
    const QString title = localized_text(UiTextKey::DirectPrintCloseBlockedTitle);
    QString text = localized_text(UiTextKey::DirectPrintCloseBlockedMessage);
    if (!detail.trimmed().isEmpty()) text += QStringLiteral("\n\n") + detail.trimmed();
    if (close_warning_ != nullptr) {
      update_non_modal_message(close_warning_, title, text);
      close_warning_->show();
      close_warning_->raise();
      close_warning_->activateWindow();
    } else {
      close_warning_ = show_non_modal_message(this, title, text, MessageKind::Warning);
    }
    return;
  }

  flush_pending_preparation_quantity_edits();
  if (callbacks_.prepare_close) {
    std::string reason;
    if (!callbacks_.prepare_close(reason)) {
      event->ignore();
      show_non_modal_message(this, QStringLiteral("Cannot close yet"), QString::fromStdString(reason),
                             MessageKind::Warning);
      return;
    }
  }
  if (attached()) save_window_layout();
  QMainWindow::closeEvent(event);
}

void QtMainWindowPreview::save_window_layout() {
  if (vertical_splitter_ != nullptr && log_visible_ && vertical_splitter_->count() >= 2) {
    const QList<int> sizes = vertical_splitter_->sizes();
    if (sizes.size() >= 2 && sizes[1] > kLogHeightFloor) last_log_height_ = sizes[1];
  }
  QSettings settings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA"));
  settings.beginGroup(QStringLiteral("mainWindow"));
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("windowState"), saveState(0));
  if (horizontal_splitter_ != nullptr) {
    settings.setValue(QStringLiteral("horizontalSplitter"), horizontal_splitter_->saveState());
  }
  if (vertical_splitter_ != nullptr) settings.setValue(QStringLiteral("verticalSplitter"), vertical_splitter_->saveState());
  if (direct_print_ready_splitter_ != nullptr && output_target_ == "hoson_direct" && direct_print_panel_ != nullptr &&
      !direct_print_panel_->isHidden()) {
    const QList<int> sizes = direct_print_ready_splitter_->sizes();
    if (sizes.size() >= 2 && sizes[0] > 0 && sizes[1] > 0) {
      direct_print_ready_splitter_state_ = direct_print_ready_splitter_->saveState();
    }
  }
  if (!direct_print_ready_splitter_state_.isEmpty()) {
    settings.setValue(QStringLiteral("directPrintReadySplitter"), direct_print_ready_splitter_state_);
  }
  settings.setValue(QStringLiteral("logVisible"), log_visible_);
  settings.setValue(QStringLiteral("lastLogHeight"), last_log_height_);
  settings.setValue(QStringLiteral("ripOutputDetailColumnWidth"), rip_output_detail_width_);
  settings.setValue(QStringLiteral("ripOutputStatusColumnWidth"), rip_output_status_width_);
  settings.setValue(QStringLiteral("directPrintDetailColumnWidth"), direct_print_detail_width_);
  settings.setValue(QStringLiteral("directPrintStatusColumnWidth"), direct_print_status_width_);
  settings.endGroup();
}

}  // namespace dtf::qtui

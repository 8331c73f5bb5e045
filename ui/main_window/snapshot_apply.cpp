// Applying a runtime snapshot to every panel of the window. Lists are
// rebuilt only when their signature changes; the operator's selections,
// scroll positions and unconfirmed copies edits survive a refresh, and a
// selection the runtime asks for is adopted only while the operator has
// nothing selected.
#include <QAccessible>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTextCursor>
#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/foundation/display_units.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/direct_print_toolbar.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/preview_panel.h"
#include "ui/main_window/qt_perf_telemetry.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

constexpr std::uint64_t kSignatureBasis = 1469598103934665603ULL;
constexpr std::uint64_t kSignaturePrime = 1099511628211ULL;
// A copies edit the runtime has not shown back after this many applied
// snapshots is given up, whether its row vanished or the runtime refused
// the value: the card then shows the runtime's quantity again and the same
// value may be sent anew.
constexpr int kUnconfirmedSnapshotsBeforeDrop = 4;

int clamp_quantity(int quantity) { return std::clamp(quantity, 1, 999999); }

int progress_bucket(int percent) {
  if (percent < 25) return 0;
  if (percent < 50) return 25;
  if (percent < 75) return 50;
  if (percent < 100) return 75;
  return 0;
}

bool preview_diagnostics_enabled() {
  const QString value = qEnvironmentVariable("ZUVRA_PREVIEW_DIAG").trimmed().toLower();
  return !(value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("no") ||
           value == QLatin1String("off") || value == QLatin1String("false"));
}

std::vector<std::string> wanted_rip_output_ids(const MainWindowSnapshot& snapshot) {
  std::vector<std::string> wanted;
  for (const std::string& id : snapshot.selected_rip_output_ids) {
    if (!id.empty()) wanted.push_back(id);
  }
  if (wanted.empty() && !snapshot.selected_rip_output_id.empty()) wanted.push_back(snapshot.selected_rip_output_id);
  return wanted;
}

}  // namespace

std::string normalized_output_target(const std::string& output_target) {
  if (output_target == "tavik" || output_target == "tcp" || output_target == "hoson_direct") return output_target;
  return "file";
}

void QtMainWindowPreview::apply_import_strip(const MainWindowSnapshot& snapshot) {
  if (import_progress_panel_ == nullptr) return;
  import_progress_panel_->setVisible(snapshot.import_visible);
  if (snapshot.import_visible) {
    UiTextKey key = UiTextKey::ImportReading;
    if (snapshot.import_cancelling) {
      key = UiTextKey::ImportCancelling;
    } else if (snapshot.import_waiting_for_cache_cleanup) {
      key = UiTextKey::ManagedCacheImportQueued;
    } else if (snapshot.import_adding) {
      key = UiTextKey::ImportApplying;
    }
    QString message = localized_text(key);
    message.replace(QStringLiteral("{done}"), QString::number(snapshot.import_done));
    message.replace(QStringLiteral("{total}"), QString::number(snapshot.import_total));
    if (import_progress_message_ != nullptr) import_progress_message_->setText(message);
    if (import_progress_bar_ != nullptr) {
      import_progress_bar_->setAccessibleName(message);
      if (snapshot.import_adding && snapshot.import_total != 0) {
        import_progress_bar_->setRange(0, 1000);
        const double fraction =
            static_cast<double>(snapshot.import_done) * 1000.0 / static_cast<double>(snapshot.import_total);
        import_progress_bar_->setValue(static_cast<int>(std::min(1000.0, fraction)));
      } else {
        import_progress_bar_->setRange(0, 0);
      }
    }
  }
  if (cancel_import_button_ != nullptr) {
    cancel_import_button_->setText(localized_text(UiTextKey::ImportCancel));
    cancel_import_button_->setEnabled(!snapshot.import_cancelling && static_cast<bool>(callbacks_.cancel_import));
  }
}

void QtMainWindowPreview::reconcile_pending_quantities(const MainWindowSnapshot& snapshot) {
  std::vector<QString> dropped;
  for (auto entry = pending_preparation_quantities_.constBegin(); entry != pending_preparation_quantities_.constEnd();
       ++entry) {
    const std::string id = entry.key().toStdString();
    const auto row = std::find_if(snapshot.preparation_rows.begin(), snapshot.preparation_rows.end(),
                                  [&id](const PreparationRow& candidate) { return candidate.id == id; });
    if (row != snapshot.preparation_rows.end() && clamp_quantity(row->quantity) == clamp_quantity(entry.value())) {
      dropped.push_back(entry.key());  // the runtime took the edit over
      continue;
    }
    int& unconfirmed = preparation_quantity_stale_counts_[entry.key()];
    ++unconfirmed;
    if (unconfirmed >= kUnconfirmedSnapshotsBeforeDrop) dropped.push_back(entry.key());
  }
  for (const QString& id : dropped) {
    pending_preparation_quantities_.remove(id);
    preparation_quantity_stale_counts_.remove(id);
    last_sent_preparation_quantities_.remove(id);
  }
}

void QtMainWindowPreview::apply_preparation_list(const MainWindowSnapshot& snapshot, bool clear_preparation,
                                                 bool& applied) {
  if (preparation_list_ == nullptr) return;
  std::uint64_t signature =
      (static_cast<std::uint64_t>(static_cast<std::int64_t>(ui_language())) ^ kSignatureBasis) * kSignaturePrime;
  signature = (signature ^ static_cast<std::uint64_t>(snapshot.preparation_rows.size())) * kSignaturePrime;
  for (const PreparationRow& row : snapshot.preparation_rows) {
    signature = (signature ^ preparation_list_->preparation_row_signature(row)) * kSignaturePrime;
  }
  const bool preparation_request = !snapshot.selected_preparation_ids.empty();
  std::vector<std::string> reselect;
  if (preparation_request) {
    reselect = snapshot.selected_preparation_ids;
  } else if (!clear_preparation) {
    reselect = selected_preparation_ids();
  }

  if (preparation_signature_valid_ && signature == preparation_signature_) {
    if (preparation_request) {
      restore_preparation_selection(snapshot.selected_preparation_ids);
    } else if (clear_preparation) {
      const bool previous = preparation_selection_guard_;
      preparation_selection_guard_ = true;
      preparation_list_->clearSelection();
      preparation_list_->setCurrentRow(-1);
      preparation_list_->setCurrentItem(nullptr);
      preparation_selection_guard_ = previous;
      preparation_list_->sync_preparation_card_selection();
      update_toolbar_button_state();
    }
  } else {
    QScrollBar* vertical = preparation_list_->verticalScrollBar();
    QScrollBar* horizontal = preparation_list_->horizontalScrollBar();
    const int vertical_value = vertical != nullptr ? vertical->value() : 0;
    const int horizontal_value = horizontal != nullptr ? horizontal->value() : 0;
    preparation_list_->apply_preparation_rows(snapshot.preparation_rows, false);
    preparation_signature_ = signature;
    preparation_signature_valid_ = true;
    restore_preparation_selection(reselect);
    if (vertical != nullptr) vertical->setValue(std::min(vertical_value, vertical->maximum()));
    if (horizontal != nullptr) horizontal->setValue(std::min(horizontal_value, horizontal->maximum()));
    applied = true;
  }
  for (auto entry = pending_preparation_quantities_.constBegin(); entry != pending_preparation_quantities_.constEnd();
       ++entry) {
    sync_pending_preparation_quantity_widget(entry.key(), entry.value());
  }
}

void QtMainWindowPreview::apply_queue_announcements(const std::vector<QueueRow>& rip_rows) {
  if (!(QAccessible::isActive() || forced_announcements_)) {
    announcement_memory_.clear();
    announcement_memory_valid_ = false;
    return;
  }
  std::unordered_map<std::string, AccessibilityQueueState> fresh;
  for (const QueueRow& row : rip_rows) {
    if (row.id.empty() || row.kind == "rip_output_child") continue;
    const auto state = static_cast<std::uint8_t>(row.state);
    const auto progress = static_cast<std::uint32_t>(std::clamp(row.progress_percent, 0, 100));
    if (announcement_memory_valid_) {
      const auto old = announcement_memory_.find(row.id);
      const bool finished = row.state == QueueRowStateKind::ready || row.state == QueueRowStateKind::sent ||
                            row.state == QueueRowStateKind::partially_sent || row.state == QueueRowStateKind::failed ||
                            row.state == QueueRowStateKind::cancelled || row.state == QueueRowStateKind::completed;
      if (finished && (old == announcement_memory_.end() || old->second.state != state)) {
        const bool assertive = row.state == QueueRowStateKind::partially_sent || row.state == QueueRowStateKind::failed;
        emit_accessibility_announcement(accessibility_queue_announcement(row, false), assertive ? 1 : 0);
      } else if (old != announcement_memory_.end() &&
                 (row.state == QueueRowStateKind::running || row.state == QueueRowStateKind::sending) &&
                 progress_bucket(row.progress_percent) > progress_bucket(static_cast<int>(old->second.progress))) {
        emit_accessibility_announcement(accessibility_queue_announcement(row, true), 0);
      }
    }
    fresh.emplace(row.id, AccessibilityQueueState{state, progress});
  }
  announcement_memory_ = std::move(fresh);
  announcement_memory_valid_ = true;
}

void QtMainWindowPreview::apply_preview(const MainWindowSnapshot& snapshot) {
  PreviewCanvas* canvas = preview_canvas();
  if (canvas == nullptr) return;
  const DisplayUnits units = display_units_from_string(snapshot.display_units);
  if (units != canvas->display_units()) {
    canvas->set_display_units(units);
    canvas->update();
  }
  preview_background_mode_ =
      snapshot.preview_background_mode == "solid" ? QStringLiteral("solid") : QStringLiteral("checkerboard");
  preview_background_rgb_ = static_cast<std::uint32_t>(snapshot.preview_background_rgb) & 0xFFFFFFu;
  canvas->set_background(preview_background_mode_, preview_background_rgb_);

  QString key;
  const std::vector<std::string> wanted = wanted_rip_output_ids(snapshot);
  if (!snapshot.direct_print_selected_id.empty()) {
    key = QStringLiteral("direct_print\n") + from_utf8(snapshot.direct_print_selected_id);
  } else if (!snapshot.selected_rip_output_ids.empty() || !snapshot.selected_rip_output_id.empty()) {
    key = QStringLiteral("ripout");
    if (snapshot.selected_rip_output_ids.empty()) {
      key += QLatin1Char('\n') + from_utf8(snapshot.selected_rip_output_id);
    } else {
      for (const std::string& id : snapshot.selected_rip_output_ids) key += QLatin1Char('\n') + from_utf8(id);
    }
  } else if (snapshot.selected_preparation_ids.empty()) {
    key = QStringLiteral("preview\n") + from_utf8(snapshot.preview_caption);
    for (const PreviewSheet& sheet : snapshot.preview_sheets) {
      key += QLatin1Char('\n') + from_utf8(sheet.source_anchor_key.empty() ? sheet.id : sheet.source_anchor_key);
    }
  } else {
    key = QStringLiteral("prep");
    for (const std::string& id : snapshot.selected_preparation_ids) key += QLatin1Char('\n') + from_utf8(id);
  }
  canvas->set_preview(from_utf8(snapshot.preview_caption), snapshot.preview_sheets, key);

  const QString busy_text = from_utf8(snapshot.nesting_status_text);
  if (snapshot.nesting_recalculating != canvas->busy_overlay() || busy_text != canvas->busy_text()) {
    canvas->set_busy_overlay(snapshot.nesting_recalculating, busy_text);
    canvas->update();
    if (canvas->on_view_changed) canvas->on_view_changed();
  }
  if (QLabel* details = preview_panel_->details_label(); details != nullptr) {
    details->setMinimumHeight(snapshot.preview_details_text.empty() ? 24 : 44);
    details->setText(preview_panel_->preview_details_text(snapshot.preview_caption, snapshot.preview_sheets,
                                                          snapshot.preview_details_text));
  }
}

void QtMainWindowPreview::log_preview_diagnostics(const MainWindowSnapshot& snapshot) {
  QPlainTextEdit* view = log_pane_ != nullptr ? log_pane_->view : nullptr;
  if (view == nullptr || !preview_diagnostics_enabled()) return;
  const PreviewSheet* sheet = nullptr;
  for (const PreviewSheet& candidate : snapshot.preview_sheets) {
    if (!candidate.items.empty()) {
      sheet = &candidate;
      break;
    }
  }
  if (sheet == nullptr) return;
  const PreviewItem& item = sheet->items.front();
  const std::size_t sheet_number = static_cast<std::size_t>(sheet - snapshot.preview_sheets.data());
  const QString path = from_utf8(item.image_path);
  const QString key =
      QStringLiteral("%1|%2|%3|%4").arg(from_utf8(sheet->id), from_utf8(item.id), path, QString::number(sheet_number));
  if (key == last_diagnostics_key_) return;
  last_diagnostics_key_ = key;
  const QFileInfo info(path);
  const bool exists = !path.isEmpty() && info.exists();
  QPixmap pixmap;
  if (!path.isEmpty()) pixmap.load(path);
  const QSize reader_size = path.isEmpty() ? QSize(-1, -1) : QImageReader(path).size();
  const QString line =
      QStringLiteral(
          "[DIAG] Preview render: sheet=%1 item=%2 path=%3 exists=%4 bytes=%5 pixmap=%6 pixmap_size=%7x%8 "
          "reader_size=%9x%10 thumb=%11x%12")
          .arg(from_utf8(sheet->id), from_utf8(item.id), path.isEmpty() ? QStringLiteral("<empty>") : path,
               exists ? QStringLiteral("true") : QStringLiteral("false"), QString::number(exists ? info.size() : 0),
               pixmap.isNull() ? QStringLiteral("false") : QStringLiteral("true"),
               QString::number(pixmap.isNull() ? 0 : pixmap.width()),
               QString::number(pixmap.isNull() ? 0 : pixmap.height()), QString::number(reader_size.width()))
          .arg(reader_size.height())
          .arg(item.thumbnail_width_px)
          .arg(item.thumbnail_height_px);
  view->appendPlainText(line);
  view->moveCursor(QTextCursor::End);
}

void QtMainWindowPreview::apply_snapshot(const MainWindowSnapshot& snapshot, bool hold_back) {
  QElapsedTimer clock;
  clock.start();
  const std::uint64_t card_updates_before = preparation_card_updates_;

  output_target_ = normalized_output_target(snapshot.output_target);
  tavik_action_ = snapshot.tavik_action;
  tavik_model_name_ = from_utf8(snapshot.tavik_model_name);
  tavik_detail_ = from_utf8(snapshot.tavik_detail);
  tavik_output_model_name_ = from_utf8(snapshot.tavik_output_model_name);
  tcp_auto_send_ = snapshot.tcp_auto_send;
  update_update_indicator_button(snapshot);

  if (!hold_back && !pending_preparation_quantities_.isEmpty() && !quantity_flush_timer_.isActive() &&
      !snapshot.nesting_recalculating) {
    reconcile_pending_quantities(snapshot);
  }
  if (preparation_title_label_ != nullptr && preparation_list_ != nullptr) {
    preparation_title_label_->setText(preparation_list_->preparation_panel_title(snapshot.preparation_rows));
  }
  apply_import_strip(snapshot);
  if (callbacks_.runtime && snapshot.import_visible) {
    if (!pump_timer_.isActive()) pump_timer_.start();
  } else {
    pump_timer_.stop();
  }

  const bool preparation_request = !snapshot.selected_preparation_ids.empty();
  const bool direct_print_request = !snapshot.direct_print_selected_id.empty();
  const bool rip_output_request = !snapshot.selected_rip_output_ids.empty() || !snapshot.selected_rip_output_id.empty();
  const bool clear_preparation = (direct_print_request || rip_output_request) && !preparation_request;

  bool preparation_applied = false;
  if (!hold_back) apply_preparation_list(snapshot, clear_preparation, preparation_applied);

  if (direct_print_request && rip_output_list_ != nullptr) {
    const bool blocked = rip_output_list_->blockSignals(true);
    rip_output_list_->clearSelection();
    rip_output_list_->setCurrentRow(-1);
    rip_output_list_->blockSignals(blocked);
    pending_rip_output_selection_.clear();
  }

  const bool preparation_selected = !selected_preparation_ids().empty();
  const bool rip_outputs_selected = rip_output_list_ != nullptr && !rip_output_list_->selectedItems().isEmpty();
  const bool commit_pending = rip_output_commit_timer_.isActive();
  if (!preparation_selected && !rip_outputs_selected) {
    pending_rip_output_selection_ = snapshot.selected_rip_output_ids;
    if (pending_rip_output_selection_.empty() && !snapshot.selected_rip_output_id.empty()) {
      pending_rip_output_selection_.push_back(snapshot.selected_rip_output_id);
    }
    primary_pending_rip_output_id_ = !pending_rip_output_selection_.empty() ? pending_rip_output_selection_.front()
                                                                            : snapshot.selected_rip_output_id;
    rip_output_selected_ = snapshot.selected_rip_output_sendable;
  }

  std::vector<QueueRow> rip_rows = snapshot.queue_rows;
  rip_rows.insert(rip_rows.end(), snapshot.rip_output_rows.begin(), snapshot.rip_output_rows.end());
  sort_queue_rows_by_live_order(rip_rows);
  const std::uint64_t rip_signature = queue_rows_signature(rip_rows, ui_language());
  const bool rip_applied = !rip_rows_signature_valid_ || rip_signature != rip_rows_signature_;
  if (rip_applied && rip_output_list_ != nullptr) {
    apply_queue_rows_to_list(*this, rip_output_list_, rip_output_header_, rip_rows,
                             localized_text(UiTextKey::RipOutputEmpty), localized_text(UiTextKey::RipOutputCount));
    rip_rows_signature_ = rip_signature;
    rip_rows_signature_valid_ = true;
  }

  apply_queue_announcements(rip_rows);

  if (!preparation_selected && rip_output_request && !commit_pending && rip_output_list_ != nullptr) {
    const std::vector<std::string> wanted = wanted_rip_output_ids(snapshot);
    if (!wanted.empty()) {
      const std::set<std::string> wanted_set(wanted.begin(), wanted.end());
      const bool previous = rip_output_selection_guard_;
      rip_output_selection_guard_ = true;
      QList<QListWidgetItem*> found;
      for (int row = 0; row < rip_output_list_->count(); ++row) {
        QListWidgetItem* item = rip_output_list_->item(row);
        if (item != nullptr && wanted_set.count(item->data(QueueIdRole).toString().toStdString()) != 0) {
          found.push_back(item);
        }
      }
      rip_output_list_->apply_rip_output_selection_model(found, found.isEmpty() ? nullptr : found.front());
      if (!found.isEmpty()) {
        sync_selected_rip_output_from_queue_lists();
      } else {
        pending_rip_output_selection_.clear();
      }
      rip_output_selection_guard_ = previous;
      update_toolbar_button_state();
    }
  }

  if (!preparation_selected) {
    sync_selected_rip_output_from_queue_lists();
  } else {
    clear_right_queue_selection();
  }

  update_direct_print_snapshot(snapshot);

  if (refresh_timer_ != nullptr) {
    const int interval = snapshot.background_work_active ? 750 : 30000;
    if (refresh_timer_->interval() != interval) refresh_timer_->setInterval(interval);
  }

  if (preview_panel_ != nullptr) apply_preview(snapshot);
  log_preview_diagnostics(snapshot);
  if (preview_panel_ != nullptr) preview_panel_->apply_snapshot(snapshot);
  if (menus_ != nullptr) menus_->apply_snapshot(snapshot);

  bool log_applied = false;
  if (log_pane_ != nullptr && log_pane_->view != nullptr) {
    const QString log_text = from_utf8(snapshot.log_text);
    if (log_text != last_log_text_) {
      last_log_text_ = log_text;
      log_pane_->view->setPlainText(log_text);
      log_pane_->view->moveCursor(QTextCursor::End);
      log_applied = true;
    }
  }

  std::uint64_t jobs = 0;
  for (const QueueRow& row : rip_rows) {
    if (row.kind == "rip_output_child") continue;
    jobs += row.kind == "rip_output_group" ? static_cast<std::uint64_t>(std::max(1, row.child_count)) : 1;
  }
  statusBar()->showMessage(
      jobs != 0 ? localized_count_text(UiTextKey::RipOutputJobCount, jobs) : localized_text(UiTextKey::StatusReady), 0);

  refresh_primary_workflow_accessibility();
  update_toolbar_button_state();

  const qint64 elapsed = clock.elapsed();
  // Only slow applications are logged: a long list applied quickly would
  // otherwise add a line on every refresh while work runs.
  if (elapsed > 39) {
    append_qt_runtime_perf_telemetry(
        "event=qt_apply_snapshot ms=" + std::to_string(elapsed) + " prep_rows=" +
        std::to_string(snapshot.preparation_rows.size()) + " rip_rows=" + std::to_string(rip_rows.size()) +
        " preview_sheets=" + std::to_string(snapshot.preview_sheets.size()) +
        " prep_applied=" + (preparation_applied ? "1" : "0") +
        " prep_card_updates=" + std::to_string(preparation_card_updates_ - card_updates_before) +
        " rip_applied=" + (rip_applied ? "1" : "0") + " log_applied=" + (log_applied ? "1" : "0") +
        " preview_recalculating=" + (snapshot.nesting_recalculating ? "1" : "0"));
  }
}

void QtMainWindowPreview::restore_preparation_selection(const std::vector<std::string>& ids) {
  if (preparation_list_ == nullptr) return;
  const auto finish = [this] {
    preparation_list_->sync_preparation_card_selection();
    update_toolbar_button_state();
  };
  if (ids.empty()) {
    finish();
    return;
  }
  std::set<std::string> wanted;
  for (const std::string& id : ids) {
    if (!id.empty()) wanted.insert(id);
  }
  const std::vector<std::string> current_ids = selected_preparation_ids();
  if (std::set<std::string>(current_ids.begin(), current_ids.end()) == wanted) {
    finish();
    return;
  }
  const bool previous = preparation_selection_guard_;
  preparation_selection_guard_ = true;
  for (int row = 0; row < preparation_list_->count(); ++row) {
    QListWidgetItem* item = preparation_list_->item(row);
    if (item == nullptr) continue;
    const std::string id = item->data(PreparationListWidget::IdRole).toString().toStdString();
    item->setSelected((item->flags() & Qt::ItemIsSelectable) && !id.empty() && wanted.count(id) != 0);
  }
  finish();
  preparation_selection_guard_ = previous;
}

void QtMainWindowPreview::update_direct_print_snapshot(const MainWindowSnapshot& snapshot) {
  DirectPrintWindowFlags& flags = direct_print_flags_;
  flags.available = snapshot.direct_print_available;
  flags.interlock_blocked = snapshot.direct_print_interlock_blocked;
  flags.connected = snapshot.direct_print_connected;
  flags.task_active = snapshot.direct_print_task_active;
  flags.operation_busy = snapshot.direct_print_operation_busy;
  flags.job_active = snapshot.direct_print_job_active;
  flags.paused = snapshot.direct_print_paused;
  flags.recovery_blocked = snapshot.direct_print_recovery_blocked;
  flags.protective_alarm = snapshot.direct_print_protective_alarm;
  flags.alarm_token = snapshot.direct_print_alarm_token;
  flags.operation = snapshot.direct_print_operation;
  flags.action_states = snapshot.direct_print_action_states;
  // The refused-close warning is moot once the printer is confirmed idle.
  if (!flags.operation_busy && close_warning_ != nullptr) close_warning_->close();

  // A new alarm is shown once per token, after the current event, and only
  // while it is still latched then.
  if (flags.protective_alarm && flags.alarm_token != 0 && flags.alarm_token != scheduled_alarm_token_) {
    scheduled_alarm_token_ = flags.alarm_token;
    QPointer<QtMainWindowPreview> window(this);
    QTimer::singleShot(0, this, [window] {
      if (window && window->direct_print_flags_.protective_alarm && window->direct_print_toolbar_ != nullptr) {
        window->direct_print_toolbar_->show_direct_print_protective_alarm_dialog();
      }
    });
  }

  const bool direct = output_target_ == "hoson_direct";
  if (direct_print_toolbar_ != nullptr) direct_print_toolbar_->setVisible(direct);
  // The pane decides its own visibility: it keeps the main splitter's sizes
  // across showing and hiding.
  if (direct_print_panel_ != nullptr) direct_print_panel_->apply_snapshot(snapshot);
  if (direct_print_toolbar_ != nullptr) direct_print_toolbar_->apply_direct_print_states();
  if (interlock_poll_timer_ != nullptr) {
    if (flags.interlock_blocked) {
      if (!interlock_poll_timer_->isActive()) interlock_poll_timer_->start();
    } else {
      interlock_poll_timer_->stop();
    }
  }
}

}  // namespace dtf::qtui

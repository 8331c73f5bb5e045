// When and how the window pulls a snapshot from the runtime: the refresh
// with its sources and statistics, the import pump, and the two send-later
// buffers (copies typed into cards, the selection of ready outputs).
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QSpinBox>

#include <algorithm>

#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

constexpr int kQuantityMinimum = 1;
constexpr int kQuantityMaximum = 999999;

int clamp_quantity(int quantity) { return std::clamp(quantity, kQuantityMinimum, kQuantityMaximum); }

}  // namespace

MainWindowSnapshot QtMainWindowPreview::query_runtime_snapshot() const {
  if (callbacks_.runtime) return callbacks_.runtime->query_snapshot();
  if (callbacks_.query_snapshot) return callbacks_.query_snapshot();
  return {};
}

RuntimeRefreshSource QtMainWindowPreview::refresh_source_for_sender() const {
  return refresh_timer_ != nullptr && sender() == refresh_timer_ ? RuntimeRefreshSource::Periodic
                                                                 : RuntimeRefreshSource::Explicit;
}

void QtMainWindowPreview::refresh_from_runtime() {
  if (!attached()) return;
  refresh_from_runtime(refresh_source_for_sender());
}

void QtMainWindowPreview::refresh_from_runtime(RuntimeRefreshSource source) {
  if (!attached()) return;
  RuntimeRefreshStatistics& stats = refresh_statistics_;
  if (source == RuntimeRefreshSource::Periodic) {
    ++stats.periodic_attempts;
    std::int64_t reading = 0;
    if (statistics_clock_.isValid()) {
      reading = statistics_clock_.elapsed();
      if (stats.previous_periodic_ms >= 0) {
        stats.last_periodic_gap_ms = std::max<std::int64_t>(0, reading - stats.previous_periodic_ms);
        stats.max_periodic_gap_ms = std::max(stats.max_periodic_gap_ms, stats.last_periodic_gap_ms);
      }
    } else {
      statistics_clock_.start();
    }
    stats.previous_periodic_ms = reading;
  }

  const bool hold_back =
      preparation_list_ != nullptr && ((focused_preparation_quantity_editor_ &&
                                        preparation_list_->isAncestorOf(focused_preparation_quantity_editor_)) ||
                                       preparation_gesture_active_);
  if (hold_back) {
    rows_deferred_ = true;
    if (source == RuntimeRefreshSource::Periodic) ++stats.deferred_periodic;
    if (source == RuntimeRefreshSource::Pump) ++stats.deferred_pump;
    if (source == RuntimeRefreshSource::Posted) ++stats.deferred_posted;
  }
  QElapsedTimer duration;
  if (source == RuntimeRefreshSource::Periodic) duration.start();

  if (menus_ != nullptr) menus_->refresh_localization_if_language_changed();
  apply_snapshot(query_runtime_snapshot(), hold_back);
  if (!hold_back) rows_deferred_ = false;

  if (source == RuntimeRefreshSource::Periodic) {
    ++stats.periodic_completed;
    const std::int64_t elapsed = std::max<std::int64_t>(0, duration.nsecsElapsed());
    stats.last_periodic_ns = elapsed;
    stats.total_periodic_ns += elapsed;
    stats.max_periodic_ns = std::max(stats.max_periodic_ns, elapsed);
  }
}

void QtMainWindowPreview::run_pump_step() {
  if (!callbacks_.runtime) {
    pump_timer_.stop();
    return;
  }
  if (QApplication::activeModalWidget() != nullptr) return;
  if (!callbacks_.runtime->pump_import_work()) pump_timer_.stop();
  refresh_from_runtime(RuntimeRefreshSource::Pump);
}

void QtMainWindowPreview::set_focused_preparation_quantity_editor(QSpinBox* editor) {
  focused_preparation_quantity_editor_ = editor;
}

QSpinBox* QtMainWindowPreview::focused_preparation_quantity_editor() const { return focused_preparation_quantity_editor_; }

void QtMainWindowPreview::queue_preparation_quantity_set(const std::string& row_id, int quantity) {
  const int value = clamp_quantity(quantity);
  if (row_id.empty()) return;
  const QString id = QString::fromStdString(row_id);
  pending_preparation_quantities_.insert(id, value);
  preparation_quantity_stale_counts_.remove(id);
  sync_pending_preparation_quantity_widget(id, value);
  quantity_flush_timer_.start();
}

void QtMainWindowPreview::flush_pending_preparation_quantity_edits() {
  if (pending_preparation_quantities_.isEmpty()) return;
  if (quantity_flush_timer_.isActive()) quantity_flush_timer_.stop();
  const QHash<QString, int> pending = pending_preparation_quantities_;
  if (!callbacks_.preparation_row_action) return;
  // Cleared on every way out, a throwing hook included: the preparation
  // actions test it to avoid a nested flush.
  struct FlushingFlag {
    bool& flag;
    explicit FlushingFlag(bool& f) : flag(f) { flag = true; }
    ~FlushingFlag() { flag = false; }
  } flushing(flushing_preparation_quantities_);
  bool sent = false;
  for (auto entry = pending.constBegin(); entry != pending.constEnd(); ++entry) {
    const int value = clamp_quantity(entry.value());
    if (const auto last = last_sent_preparation_quantities_.constFind(entry.key());
        last != last_sent_preparation_quantities_.constEnd() && last.value() == value) {
      continue;
    }
    last_sent_preparation_quantities_.insert(entry.key(), value);
    callbacks_.preparation_row_action(entry.key().toStdString(), "qty_set:" + std::to_string(value),
                                      native_window_id());
    sent = true;
  }
  if (sent && attached()) refresh_from_runtime();
}

void QtMainWindowPreview::commit_pending_rip_output_selection() {
  if (!callbacks_.select_rip_outputs) return;
  if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
    rip_output_commit_timer_.start();
    return;
  }
  callbacks_.select_rip_outputs(pending_rip_output_selection_, native_window_id());
  if (attached()) refresh_from_runtime();
}

void QtMainWindowPreview::sync_list_item_widget_widths(QListWidget* list) {
  if (list == nullptr || list->viewport() == nullptr) return;
  const int width = std::max(1, list->viewport()->width());
  for (int row = 0; row < list->count(); ++row) {
    if (QWidget* widget = list->itemWidget(list->item(row)); widget != nullptr) {
      widget->setFixedWidth(width);
      widget->updateGeometry();
    }
  }
  list->doItemsLayout();
}

void QtMainWindowPreview::run_width_sync() {
  const bool preparation = std::exchange(preparation_item_widths_dirty_, false);
  const bool rip_outputs = std::exchange(rip_output_item_widths_dirty_, false);
  if (preparation) {
    sync_list_item_widget_widths(preparation_list_);
    ++preparation_width_syncs_;
  }
  if (rip_outputs) sync_list_item_widget_widths(rip_output_list_);
}

}  // namespace dtf::qtui

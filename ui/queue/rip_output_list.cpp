// The RIP-output list's header with its two resizable columns, the row
// widgets, and the rebuild of a queue list from rows.
#include "ui/queue/rip_output_list.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <climits>
#include <set>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/qt_perf_telemetry.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/queue_rows.h"

namespace dtf::qtui {
namespace {

constexpr int kMaxWidth = 16777215;
constexpr int kMinStatusWidth = 84;
constexpr int kDefaultDetailWidth = 152;
constexpr int kDefaultStatusWidth = 96;
constexpr int kMeasuredDetailFloor = 136;

const char* const kRowSheet =
    "QWidget#ripOutputRow {  background: transparent;}QLabel#ripOutputTitleText,QLabel#ripOutputDetailText,"
    "QLabel#ripOutputEstimateText,QLabel#ripOutputStatusText {  background: transparent;  color: %1;}";

int event_x(const QMouseEvent* event) {
  const double x = std::round(event->position().x());
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

int clamp_status(int status) { return std::clamp(status, kMinStatusWidth, kMaxWidth); }

}  // namespace

// --- header -------------------------------------------------------------------

RipOutputColumnHeaderLabel::RipOutputColumnHeaderLabel(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  static constexpr const char* kNames[] = {"ripOutputDetailColumnDecrease", "ripOutputDetailColumnIncrease",
                                           "ripOutputStatusColumnDecrease", "ripOutputStatusColumnIncrease",
                                           "ripOutputColumnWidthsReset"};
  for (std::size_t index = 0; index < actions_.size(); ++index) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(kNames[index]));
    actions_[index] = action;
    addAction(action);
  }
  connect(actions_[0], &QAction::triggered, this,
          [this] { apply_user_column_widths(detail_width_ - 8, status_width_); });
  connect(actions_[1], &QAction::triggered, this,
          [this] { apply_user_column_widths(detail_width_ + 8, status_width_); });
  connect(actions_[2], &QAction::triggered, this,
          [this] { apply_user_column_widths(detail_width_, status_width_ - 8); });
  connect(actions_[3], &QAction::triggered, this,
          [this] { apply_user_column_widths(detail_width_, status_width_ + 8); });
  connect(actions_[4], &QAction::triggered, this,
          [this] { apply_user_column_widths(kDefaultDetailWidth, kDefaultStatusWidth); });
  update_action_states();
  sync_minimum_width();
}

RipOutputColumnHeaderLabel::~RipOutputColumnHeaderLabel() = default;

int RipOutputColumnHeaderLabel::status_left() const { return std::max(width() - status_width_ - 16, 8); }

int RipOutputColumnHeaderLabel::detail_left() const { return std::max(status_left() - detail_width_ - 8, 8); }

int RipOutputColumnHeaderLabel::detail_separator_x() const { return detail_left() - 8; }

int RipOutputColumnHeaderLabel::status_separator_x() const { return status_left() - 8; }

int RipOutputColumnHeaderLabel::effective_title_minimum_width() const {
  return std::max(fontMetrics().horizontalAdvance(text()) + 20, title_min_width_);
}

int RipOutputColumnHeaderLabel::available_width() const {
  return std::max(width() - 1 - effective_title_minimum_width() - 27, 24);
}

int RipOutputColumnHeaderLabel::max_detail_for(int status) const {
  const int limit = available_width() - std::max(status, kMinStatusWidth) - 24;
  return std::min(std::max(limit, detail_min_width_), kMaxWidth);
}

int RipOutputColumnHeaderLabel::max_status_for(int detail) const {
  return std::max(available_width() - std::max(detail, detail_min_width_) - 24, kMinStatusWidth);
}

void RipOutputColumnHeaderLabel::sync_minimum_width() {
  const int minimum = effective_title_minimum_width() + detail_width_ + status_width_ + 52;
  if (minimumWidth() != minimum) {
    setMinimumWidth(minimum);
    updateGeometry();
  }
}

void RipOutputColumnHeaderLabel::apply_column_widths(int detail_width, int status_width) {
  detail_width_ = std::clamp(detail_width, detail_min_width_, kMaxWidth);
  status_width_ = clamp_status(status_width);
  sync_minimum_width();
  update_action_states();
  update();
}

void RipOutputColumnHeaderLabel::apply_user_column_widths(int detail_width, int status_width) {
  const int old_detail = detail_width_;
  const int old_status = status_width_;
  const int status = clamp_status(status_width);
  detail_width_ = std::clamp(detail_width, detail_min_width_, max_detail_for(status));
  status_width_ = std::min(status, max_status_for(detail_width_));
  sync_minimum_width();
  update_action_states();
  update();
  if ((detail_width_ != old_detail || status_width_ != old_status) && widths_changed) {
    widths_changed(detail_width_, status_width_);
  }
}

void RipOutputColumnHeaderLabel::set_detail_minimum_width(int minimum) {
  const int m = minimum < 137 ? kMeasuredDetailFloor : std::min(minimum, kMaxWidth);
  detail_width_ = std::min(std::max(detail_width_, m), kMaxWidth);
  detail_min_width_ = m;
  status_width_ = clamp_status(status_width_);
  sync_minimum_width();
  update_action_states();
  update();
}

void RipOutputColumnHeaderLabel::update_action_states() {
  if (actions_[0] == nullptr) return;
  actions_[0]->setEnabled(detail_min_width_ < detail_width_);
  actions_[1]->setEnabled(detail_width_ < max_detail_for(status_width_));
  actions_[2]->setEnabled(status_width_ > kMinStatusWidth);
  actions_[3]->setEnabled(status_width_ < std::min(max_status_for(detail_width_), kMaxWidth));
  actions_[4]->setEnabled(detail_width_ != kDefaultDetailWidth || status_width_ != kDefaultStatusWidth);
}

int RipOutputColumnHeaderLabel::zone_at(int x) const {
  const int detail = detail_left();
  if (x >= detail - 13 && x <= detail - 3) return 1;
  const int status = status_left();
  if (x >= status - 13 && x <= status - 3) return 2;
  return 0;
}

void RipOutputColumnHeaderLabel::mousePressEvent(QMouseEvent* event) {
  const int x = event_x(event);
  drag_mode_ = zone_at(x);
  if (drag_mode_ == 0) {
    QLabel::mousePressEvent(event);
    return;
  }
  drag_start_x_ = x;
  drag_start_detail_width_ = detail_width_;
  drag_start_status_width_ = status_width_;
  event->accept();
}

void RipOutputColumnHeaderLabel::mouseMoveEvent(QMouseEvent* event) {
  const int x = event_x(event);
  if (drag_mode_ == 1) {
    apply_user_column_widths(drag_start_detail_width_ + drag_start_x_ - x, status_width_);
    event->accept();
    return;
  }
  if (drag_mode_ == 2) {
    apply_user_column_widths(detail_width_, drag_start_status_width_ + drag_start_x_ - x);
    event->accept();
    return;
  }
  setCursor(zone_at(x) != 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  QLabel::mouseMoveEvent(event);
}

void RipOutputColumnHeaderLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_mode_ == 0) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  drag_mode_ = 0;
  setCursor(zone_at(event_x(event)) != 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  event->accept();
}

void RipOutputColumnHeaderLabel::leaveEvent(QEvent* event) {
  if (drag_mode_ == 0) setCursor(Qt::ArrowCursor);
  QLabel::leaveEvent(event);
}

void RipOutputColumnHeaderLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(0x2b, 0x32, 0x3a), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const int bottom = std::max(height(), 12) - 6;
  for (const int x : {detail_separator_x(), status_separator_x()}) painter.drawLine(x, 6, x, bottom);
}

void RipOutputColumnHeaderLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  update_action_states();
}

void RipOutputColumnHeaderLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) sync_minimum_width();
}

// --- row widgets ------------------------------------------------------------------

ElidedQueueColumnLabel::ElidedQueueColumnLabel(QWidget* parent) : QLabel(parent) {}

ElidedQueueColumnLabel::~ElidedQueueColumnLabel() = default;

void ElidedQueueColumnLabel::set_full_text(const QString& text) {
  full_text_ = text;
  refresh_elided_text();
}

void ElidedQueueColumnLabel::refresh_elided_text() {
  const QString elided =
      fontMetrics().elidedText(full_text_, Qt::ElideRight, std::max(0, contentsRect().width()));
  if (elided != text()) setText(elided);
}

void ElidedQueueColumnLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh_elided_text();
}

void ElidedQueueColumnLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh_elided_text();
}

RipOutputToggleMarkerWidget::RipOutputToggleMarkerWidget(QWidget* parent) : QWidget(parent) {}

RipOutputToggleMarkerWidget::~RipOutputToggleMarkerWidget() = default;

void RipOutputToggleMarkerWidget::paintEvent(QPaintEvent*) {
  if (!is_group) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(QColor(0x7f, 0x8b, 0x96), 1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  const int cx = width() / 2;
  const int cy = height() / 2;
  painter.drawLine(cx - 3, cy, cx + 3, cy);
  if (!group_expanded) painter.drawLine(cx, cy - 3, cx, cy + 3);
}

RipOutputChildIndentWidget::RipOutputChildIndentWidget(QWidget* parent) : QWidget(parent) {}

RipOutputChildIndentWidget::~RipOutputChildIndentWidget() = default;

// --- texts ----------------------------------------------------------------------------

QString RipOutputListWidget::rip_output_detail_text(const QtMainWindowPreview& window, const QueueRow& row) {
  if (queue_row_is_direct_print(row)) return window.localized_text(queue_row_state_text_key(row.state));
  QString text = row.title.empty() ? QString() : from_utf8(row.detail);
  if (row.kind == "rip_output_group") {
    const int separator = text.indexOf(QStringLiteral(" | "));
    if (separator >= 0) text = text.mid(separator + 3);
  }
  return text;
}

QString RipOutputListWidget::estimated_detail_display_text(const QtMainWindowPreview& window, const QueueRow& row,
                                                           const QString& detail) {
  const QString estimate = direct_print_estimate_text(row.estimated_seconds, window.ui_language());
  if (queue_row_is_direct_print(row)) {
    return estimate.isEmpty() ? window.localized_text(queue_row_state_text_key(row.state)) : estimate;
  }
  return detail.isEmpty() ? estimate : detail + QStringLiteral("  ") + estimate;
}

QString RipOutputListWidget::rip_output_tooltip_text(const QtMainWindowPreview& window, const QueueRow& row) {
  const QString title = from_utf8(row.title);
  const QString detail = from_utf8(row.detail);
  QString text;
  if (!title.isEmpty() && !detail.isEmpty()) {
    text = title + QLatin1Char('\n') + detail;
  } else if (!detail.isEmpty()) {
    text = detail;
  } else {
    text = title;
  }
  if (row.in_time_estimate) {
    text += QLatin1Char('\n') + direct_print_estimate_text(row.estimated_seconds, window.ui_language());
  }
  return text;
}

// --- one row ----------------------------------------------------------------------------

QWidget* RipOutputListWidget::build_rip_output_item_widget(QtMainWindowPreview& window, const QueueRow& row) {
  const QString tooltip = rip_output_tooltip_text(window, row);
  auto* widget = new QWidget();
  widget->setObjectName(QStringLiteral("ripOutputRow"));
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(2, 0, 16, 1);
  layout->setSpacing(8);

  if (row.kind == "rip_output_child") {
    auto* indent = new RipOutputChildIndentWidget(widget);
    indent->setFixedWidth(28);
    indent->setAttribute(Qt::WA_TransparentForMouseEvents);
    indent->setAttribute(Qt::WA_NoSystemBackground);
    layout->addWidget(indent);
  } else {
    auto* marker = new RipOutputToggleMarkerWidget(widget);
    marker->setObjectName(QStringLiteral("ripOutputToggleMarker"));
    marker->setFixedWidth(10);
    marker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setAttribute(Qt::WA_NoSystemBackground);
    marker->setToolTip(tooltip);
    marker->is_group = row.kind == "rip_output_group";
    marker->group_expanded = row.expanded;
    layout->addWidget(marker);
  }

  const auto add_label = [&](const QString& text, const char* name, int width, bool fixed, int stretch) {
    const bool detail_column = qstrcmp(name, "ripOutputDetailText") == 0;
    QLabel* label = nullptr;
    if (detail_column && row.in_time_estimate) {
      const QString estimate = direct_print_estimate_text(row.estimated_seconds, window.ui_language());
      const QString shown = estimated_detail_display_text(window, row, text);
      if (!queue_row_is_direct_print(row)) {
        auto* column = new QWidget(widget);
        column->setObjectName(QStringLiteral("ripOutputDetailColumn"));
        column->setFixedWidth(width);
        auto* column_layout = new QVBoxLayout(column);
        column_layout->setContentsMargins(0, 0, 0, 0);
        column_layout->setSpacing(0);
        auto* inner = new QLabel(shown, column);
        inner->setObjectName(QLatin1String(name));
        inner->setAccessibleName(shown);
        inner->setAccessibleDescription(tooltip);
        inner->setProperty("durationEstimateText", estimate);
        inner->setToolTip(tooltip);
        inner->setTextFormat(Qt::PlainText);
        inner->setWordWrap(false);
        inner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        inner->setContentsMargins(0, 0, 10, 0);
        column_layout->addWidget(inner);
        layout->addWidget(column, stretch);
        return;
      }
      label = new QLabel(shown, widget);
      label->setAccessibleName(shown);
      label->setProperty("durationEstimateText", estimate);
      label->setToolTip(tooltip);
      label->setAccessibleDescription(tooltip);
    } else {
      auto* elided = new ElidedQueueColumnLabel(widget);
      elided->setTextFormat(Qt::PlainText);
      elided->set_full_text(text);
      elided->setAccessibleName(text);
      elided->setToolTip(text.isEmpty() ? tooltip : text);
      label = elided;
    }
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (detail_column || qstrcmp(name, "ripOutputStatusText") == 0) label->setContentsMargins(0, 0, 10, 0);
    if (fixed) {
      label->setFixedWidth(width);
      label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
      label->setMinimumWidth(width);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    layout->addWidget(label, stretch);
  };

  const int sheet = queue_row_display_sheet_index(row);
  QString title;
  if (sheet < 1) {
    title = from_utf8(row.title.empty() ? row.detail : row.title);
  } else {
    title = window.localized_text(UiTextKey::RipOutputSheetTitle);
    title.replace(QStringLiteral("{index}"), QString::number(sheet));
  }
  add_label(title, "ripOutputTitleText", 96, false, 2);

  const bool direct = queue_row_is_direct_print(row);
  const int detail_width = direct ? window.direct_print_detail_width_
                                  : std::max(window.rip_output_detail_width_, window.rip_output_detail_min_width_);
  const int status_width = direct ? window.direct_print_status_width_ : window.rip_output_status_width_;
  add_label(rip_output_detail_text(window, row), "ripOutputDetailText", detail_width, true, 0);

  QString status = localized_queue_state_text(row, window.ui_language());
  if (row.progress_percent >= 1 && row.progress_percent <= 99) {
    const QString percent = QStringLiteral("%1%").arg(row.progress_percent);
    status = status.isEmpty() ? percent : status + QLatin1Char(' ') + percent;
  }
  if (row.verified) status = status.isEmpty() ? QStringLiteral("✓") : status + QStringLiteral(" ✓");
  add_label(status, "ripOutputStatusText", status_width, true, 0);

  widget->setStyleSheet(QString::fromLatin1(kRowSheet).arg(queue_row_tone_color(row).name()));
  return widget;
}

void RipOutputListWidget::refresh_estimate_row_height(QListWidget* list, QListWidgetItem* item) {
  if (list == nullptr || item == nullptr) return;
  QWidget* row = list->itemWidget(item);
  if (row == nullptr) return;
  auto* column = row->findChild<QWidget*>(QStringLiteral("ripOutputDetailColumn"));
  if (column == nullptr || column->layout() == nullptr) return;
  QLayout* column_layout = column->layout();
  const int content = column_layout->hasHeightForWidth() ? column_layout->heightForWidth(column->width())
                                                         : column_layout->sizeHint().height();
  const QMargins margins = row->layout() != nullptr ? row->layout()->contentsMargins() : QMargins();
  const int height = std::max(content + margins.top() + margins.bottom(), 32);
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.rect = QRect(0, 0, list->viewport()->width(), height);
  const QRect decoration = list->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, list);
  item->setData(Qt::SizeHintRole, QSize(0, height + std::max(0, height - decoration.height())));
}

void RipOutputListWidget::apply_output_column_widths_to_widget(QWidget* row, int detail_width, int status_width) {
  if (row == nullptr) return;
  if (auto* column = row->findChild<QWidget*>(QStringLiteral("ripOutputDetailColumn"))) {
    column->setFixedWidth(detail_width);
  }
  if (auto* detail = row->findChild<QLabel*>(QStringLiteral("ripOutputDetailText"))) {
    detail->setFixedWidth(detail_width);
  }
  if (auto* status = row->findChild<QLabel*>(QStringLiteral("ripOutputStatusText"))) {
    status->setFixedWidth(status_width);
  }
  row->updateGeometry();
  row->update();
}

namespace {

void sync_ready_jobs_panel_minimum(QtMainWindowPreview& window, QWidget* panel, int base_minimum,
                                   int measured_minimum, const RipOutputColumnHeaderLabel* header) {
  if (panel == nullptr || header == nullptr) return;
  const int minimum = measured_minimum < 137 ? base_minimum
                                              : header->effective_title_minimum_width() + header->detail_width() +
                                                    header->status_width() + 52;
  (void)window;
  if (panel->minimumWidth() != minimum) {
    panel->setMinimumWidth(minimum);
    panel->updateGeometry();
  }
}

void apply_widths_to_list_items(QListWidget* list, int detail_width, int status_width) {
  if (list == nullptr) return;
  for (int index = 0; index < list->count(); ++index) {
    QListWidgetItem* item = list->item(index);
    RipOutputListWidget::apply_output_column_widths_to_widget(list->itemWidget(item), detail_width, status_width);
    RipOutputListWidget::refresh_estimate_row_height(list, item);
  }
  list->doItemsLayout();
  list->viewport()->update();
}

}  // namespace

void RipOutputListWidget::apply_rip_output_column_widths_to_widgets(QtMainWindowPreview& window) {
  const int detail = std::max(window.rip_output_detail_width_, window.rip_output_detail_min_width_);
  if (RipOutputColumnHeaderLabel* header = window.rip_output_header_) {
    header->set_detail_minimum_width(window.rip_output_detail_min_width_);
    header->apply_column_widths(detail, window.rip_output_status_width_);
  }
  sync_ready_jobs_panel_minimum(window, window.ready_jobs_panel_, window.ready_jobs_panel_base_min_width_,
                                window.rip_output_detail_min_width_, window.rip_output_header_);
  apply_widths_to_list_items(window.rip_output_list_, detail, window.rip_output_status_width_);
}

void RipOutputListWidget::apply_direct_print_column_widths_to_widgets(QtMainWindowPreview& window) {
  DirectPrintPanel* pane = window.direct_print_panel_;
  if (pane == nullptr) return;
  if (pane->summary != nullptr) {
    pane->summary->apply_column_widths(window.direct_print_detail_width_, window.direct_print_status_width_);
  }
  apply_widths_to_list_items(pane->list, window.direct_print_detail_width_, window.direct_print_status_width_);
}

// --- rebuilding a list ----------------------------------------------------------------

void RipOutputListWidget::fill_queue_list(QtMainWindowPreview& window, QListWidget* list, QLabel* label,
                                          const std::vector<QueueRow>& rows, const QString& empty_text,
                                          const QString& count_text) {
  QElapsedTimer clock;
  clock.start();
  auto* rip_list = static_cast<QListWidget*>(window.rip_output_list_);
  const bool is_rip_list = list != nullptr && list == rip_list;
  const bool is_direct_list = list != nullptr && window.direct_print_panel_ != nullptr &&
                              list == window.direct_print_panel_->list;

  int vertical_value = 0;
  int horizontal_value = 0;
  QString current_id;
  std::vector<QString> previous;
  if (list != nullptr) {
    if (list->verticalScrollBar() != nullptr) vertical_value = list->verticalScrollBar()->value();
    if (list->horizontalScrollBar() != nullptr) horizontal_value = list->horizontalScrollBar()->value();
    if (list->currentItem() != nullptr) current_id = list->currentItem()->data(QueueIdRole).toString();
    for (const QListWidgetItem* item : list->selectedItems()) {
      const QString id = item->data(QueueIdRole).toString();
      if (!id.isEmpty() && std::find(previous.begin(), previous.end(), id) == previous.end()) previous.push_back(id);
    }
    if (previous.empty() && !current_id.isEmpty()) previous.push_back(current_id);
    if (previous.empty() && is_rip_list) {
      for (const std::string& id : window.pending_rip_output_selection_) {
        if (!id.empty()) previous.push_back(from_utf8(id));
      }
    }
  }
  std::vector<QString> explicit_ids;
  for (const QueueRow& row : rows) {
    if (row.selected) explicit_ids.push_back(from_utf8(row.id));
  }
  const std::vector<QString>& wanted = previous.empty() ? explicit_ids : previous;
  const std::set<QString> wanted_set(wanted.begin(), wanted.end());

  const bool guard = window.rip_output_selection_guard_;
  window.rip_output_selection_guard_ = true;

  if (is_rip_list) {
    auto* rip = static_cast<RipOutputListWidget*>(list);
    rip->pending_blank_click_ = false;
    const QFontMetrics metrics(list->font());
    int measured = kMeasuredDetailFloor;
    for (const QueueRow& row : rows) {
      if (!row.in_time_estimate || queue_row_is_direct_print(row)) continue;
      const QString text = estimated_detail_display_text(window, row, rip_output_detail_text(window, row));
      measured = std::max(measured, metrics.horizontalAdvance(text) + 12);
    }
    window.rip_output_detail_min_width_ = measured;
    if (RipOutputColumnHeaderLabel* header = window.rip_output_header_) {
      header->set_detail_minimum_width(measured);
      header->apply_column_widths(std::max(window.rip_output_detail_width_, measured), window.rip_output_status_width_);
    }
    sync_ready_jobs_panel_minimum(window, window.ready_jobs_panel_, window.ready_jobs_panel_base_min_width_, measured,
                                  window.rip_output_header_);
  }

  QList<QListWidgetItem*> collected;
  QListWidgetItem* new_current = nullptr;
  QListWidgetItem* first_match = nullptr;
  if (list != nullptr) {
    list->clear();
    for (const QueueRow& row : rows) {
      auto* item = new QListWidgetItem();
      const QString id = from_utf8(row.id);
      item->setData(QueueIdRole, id);
      item->setData(QueueTitleRole, from_utf8(row.title));
      item->setData(QueueSendableRole, row.sendable);
      item->setData(QueueSaveToFolderRole, row.save_to_folder);
      item->setData(QueueKindRole, from_utf8(row.kind));
      item->setData(QueueParentIdRole, from_utf8(row.parent_id));
      item->setData(QueueChildCountRole, row.child_count);
      item->setData(QueueExpandedRole, row.expanded);
      item->setData(QueueOrderIndexRole, QVariant::fromValue<qulonglong>(row.order_index));
      item->setData(QueueCancelableRole, row.cancelable);
      item->setData(QueueStatusTextRole, from_utf8(row.status_text));
      item->setData(QueueStateKindRole, static_cast<int>(row.state));
      item->setData(QueueHasRegionRole, row.has_region);
      item->setData(QueueRegionStartRole, row.region_start);
      item->setData(QueueRegionEndRole, row.region_end);
      item->setData(QueueActionsEnabledRole, row.actions_enabled);
      item->setData(QueueEnqueueWhenReadyRole, row.enqueue_when_ready);
      item->setData(QueueRetrySourceRole, row.retry_source_available);
      item->setData(QueueResumeRegionRole, row.resume_region_available);
      item->setData(Qt::ForegroundRole, queue_row_tone_color(row));
      if (is_direct_list) {
        const int tone = queue_row_visual_tone(row);
        if (tone == 4 || tone == 5) item->setData(Qt::BackgroundRole, QBrush(QColor(0x0d, 0x11, 0x15)));
        if (tone == 3) item->setData(Qt::BackgroundRole, QBrush(QColor(0x26, 0x38, 0x4d)));
      }
      const bool child = row.kind == "rip_output_child";
      if (child) item->setData(Qt::BackgroundRole, QBrush(QColor(0x11, 0x15, 0x1a)));
      item->setData(Qt::ToolTipRole, rip_output_tooltip_text(window, row));
      item->setData(Qt::SizeHintRole, QSize(0, child ? 28 : 32));
      item->setFlags((item->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      list->addItem(item);
      list->setItemWidget(item, build_rip_output_item_widget(window, row));
      refresh_estimate_row_height(list, item);
      if (wanted_set.count(id) == 0) continue;
      if (is_rip_list) {
        collected.push_back(item);
      } else {
        item->setSelected(true);
      }
      if (first_match == nullptr) first_match = item;
      if (!current_id.isEmpty() && id == current_id) new_current = item;
    }
    if (is_rip_list) {
      static_cast<RipOutputListWidget*>(list)->apply_rip_output_selection_model(
          collected, new_current != nullptr ? new_current : first_match);
    } else if (QListWidgetItem* current = new_current != nullptr ? new_current : first_match) {
      list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
    if (QScrollBar* bar = list->verticalScrollBar()) {
      bar->setValue(std::clamp(vertical_value, bar->minimum(), bar->maximum()));
    }
    if (QScrollBar* bar = list->horizontalScrollBar()) {
      bar->setValue(std::clamp(horizontal_value, bar->minimum(), bar->maximum()));
    }
    list->setVisible(true);
  }

  std::uint64_t count = 0;
  for (const QueueRow& row : rows) {
    if (!is_rip_list) {
      ++count;
    } else if (row.kind == "rip_output_group") {
      count += static_cast<std::uint64_t>(std::max(row.child_count, 1));
    } else if (row.kind != "rip_output_child") {
      ++count;
    }
  }
  if (label != nullptr) {
    QString text = empty_text;
    if (!rows.empty()) {
      text = count_text;
      text.replace(QStringLiteral("{count}"), QString::number(count));
      if (text.contains(QStringLiteral("%1"))) text = text.arg(count);
    }
    label->setText(text);
    if (auto* header = qobject_cast<RipOutputColumnHeaderLabel*>(label)) {
      // Texts follow the language: a language change rebuilds the list.
      localize_rip_output_column_header(window, *header, header == window.rip_output_header_);
      header->sync_minimum_width();
    }
  }
  window.rip_output_selection_guard_ = guard;

  if (list == nullptr) {
    window.preparation_item_widths_dirty_ = true;
    window.rip_output_item_widths_dirty_ = true;
  } else if (is_rip_list) {
    window.rip_output_item_widths_dirty_ = true;
  } else if (list == static_cast<QListWidget*>(window.preparation_list())) {
    window.preparation_item_widths_dirty_ = true;
  }
  if (!window.width_sync_timer_.isActive()) window.width_sync_timer_.start(0);

  const qint64 elapsed = clock.elapsed();
  // Only slow rebuilds are worth a line: a long list that rebuilds quickly
  // would otherwise write one on every refresh while work runs.
  if (elapsed > 24) {
    append_qt_runtime_perf_telemetry("event=qt_apply_queue_list list=" +
                                     std::string(is_rip_list ? "rip_output" : "unknown") +
                                     " ms=" + std::to_string(elapsed) + " rows=" + std::to_string(rows.size()) +
                                     " logical_count=" + std::to_string(count) +
                                     " previous_selected=" + std::to_string(previous.size()) +
                                     " explicit_selected=" + std::to_string(explicit_ids.size()));
  }
}

void apply_queue_rows_to_list(QtMainWindowPreview& window, QListWidget* list, RipOutputColumnHeaderLabel* header,
                              const std::vector<QueueRow>& rows, const QString& empty_text,
                              const QString& count_text) {
  RipOutputListWidget::fill_queue_list(window, list, header, rows, empty_text, count_text);
}

void localize_rip_output_column_header(const QtMainWindowPreview& window, RipOutputColumnHeaderLabel& header,
                                       bool with_accessibility) {
  static constexpr UiTextKey kActionTexts[] = {
      UiTextKey::RipOutputHeaderDetailDecrease, UiTextKey::RipOutputHeaderDetailIncrease,
      UiTextKey::RipOutputHeaderStatusDecrease, UiTextKey::RipOutputHeaderStatusIncrease,
      UiTextKey::RipOutputHeaderResetWidths};
  for (std::size_t index = 0; index < header.width_actions().size(); ++index) {
    header.width_actions()[index]->setText(window.localized_text(kActionTexts[index]));
  }
  if (!with_accessibility) return;
  header.setToolTip(window.localized_text(UiTextKey::QueueTooltipRipPrintQueue));
  header.setAccessibleName(window.localized_text(UiTextKey::RipOutputHeaderAccessibleName));
  header.setAccessibleDescription(window.localized_text(UiTextKey::RipOutputHeaderAccessibleDescription));
}

}  // namespace dtf::qtui

// The right-hand column: the Direct Print queue pane above the list of RIP
// jobs and ready outputs, in one vertical splitter.
#include "ui/main_window/queue_output_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSplitterHandle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/panel_widgets.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

const char* const kDirectPrintHeaderSheet =
    "QWidget#directPrintQueueHeader {  background: #171b20;  border: none;  border-bottom: 1px solid #2b323a;}"
    "QToolButton {  color: #c8d0d8;  background: #1d2228;  border: 1px solid #3a4149;  border-radius: 4px;}"
    "QToolButton:hover { background: #242a31; }QToolButton:pressed { background: #2c333b; }"
    "QToolButton:disabled {  color: #34404a;  background: #080b0e;  border-color: #12171c;}";
const char* const kDirectPrintStatusSheet =
    "QPushButton#directPrintStatus { color: #8f99a3; text-align: left; border: none; background: transparent; "
    "padding: 4px 8px; }QPushButton#directPrintStatus:hover { text-decoration: underline; }"
    "QPushButton#directPrintStatus[processInterlock=\"true\"] { color: #ff6b6b; font-weight: 600; }";
const char* const kDirectPrintSummarySheet =
    "QLabel#directPrintSummary {  border: none;  color: #8f99a3;  background: transparent;  padding: 5px 10px;}";
const char* const kDirectPrintListSheet =
    "QListWidget#directPrintQueueList { border: none; background: #171b20; outline: 0; }"
    "QListWidget#directPrintQueueList::item { border: none; border-bottom: 1px solid #20262d; padding: 6px 8px; "
    "min-height: 26px; }QListWidget#directPrintQueueList::item:hover { background: #1a2027; }"
    "QListWidget#directPrintQueueList::item:selected { background: #26384d; color: #eef6ff; }";
const char* const kQueueSummarySheet =
    "QLabel#queueSummary {  border: none;  color: #8f99a3;  background: transparent;  padding: 5px 10px;}";
const char* const kQueueListSheet =
    "QListWidget#queueList {  border: none;  background: #171b20;  outline: 0;}"
    "QListWidget#queueList::item {  border: none;  border-bottom: 1px solid #20262d;  padding: 6px 8px;  "
    "min-height: 26px;}QListWidget#queueList::item:hover {  background: #1a2027;}"
    "QListWidget#queueList::item:selected,QListWidget#queueList::item:selected:active,"
    "QListWidget#queueList::item:selected:!active {  background: #26384d;  color: #eef6ff;}";

QToolButton* icon_button(QtMainWindowPreview& window, QWidget* parent, UiTextKey key, const char* name,
                         UiIconKind icon) {
  QToolButton* button = make_direct_icon_button(window, parent, key, name, icon);
  return button;
}

}  // namespace

const ConsumableButtonSpec* consumable_button_spec(const QString& object_name) {
  for (const ConsumableButtonSpec& spec : kConsumableButtons) {
    if (object_name == QLatin1String(spec.object_name)) return &spec;
  }
  return nullptr;
}

void QtMainWindowPreview::apply_splitter_handle_cursors(QSplitter* splitter) {
  if (splitter == nullptr) return;
  splitter->setHandleWidth(1);
  for (int index = 1; index < splitter->count(); ++index) {
    if (QSplitterHandle* handle = splitter->handle(index); handle != nullptr) handle->setCursor(Qt::ArrowCursor);
  }
}

void QtMainWindowPreview::install_file_drop_filter_tree(QWidget* widget) {
  if (widget == nullptr) return;
  widget->setAcceptDrops(true);
  widget->setAttribute(Qt::WA_MouseTracking);
  widget->setAttribute(Qt::WA_Hover);
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    child->setAcceptDrops(true);
    child->setAttribute(Qt::WA_MouseTracking);
    child->setAttribute(Qt::WA_Hover);
    child->installEventFilter(this);
  }
  drop_filters_installed_ = true;
}

bool QtMainWindowPreview::direct_print_has_queued_job() const {
  const QListWidget* list = direct_print_panel_ != nullptr ? direct_print_panel_->list : nullptr;
  if (list == nullptr) return false;
  for (int row = 0; row < list->count(); ++row) {
    const QListWidgetItem* item = list->item(row);
    if (item != nullptr && item->data(QueueStateKindRole).toInt() == static_cast<int>(QueueRowStateKind::queued)) {
      return true;
    }
  }
  return false;
}

void QtMainWindowPreview::show_direct_print_status_details() {
  if (direct_print_panel_ == nullptr || direct_print_panel_->status_button == nullptr) return;
  const QString details = direct_print_panel_->status_button->property("statusDetails").toString();
  if (details.isEmpty()) return;
  show_full_text_non_modal_message(this, localized_text(UiTextKey::DirectPrintQueueTitle), details,
                                   localized_text(UiTextKey::CommonOk));
}

void QtMainWindowPreview::build_direct_print_queue_pane(const MainWindowSnapshot& snapshot) {
  DirectPrintPanel& pane = *direct_print_panel_;
  pane.setObjectName(QStringLiteral("directPrintPanel"));
  auto* layout = new QVBoxLayout(&pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  pane.header = new QWidget(&pane);
  pane.header->setObjectName(QStringLiteral("directPrintQueueHeader"));
  auto* header_layout = new QHBoxLayout(pane.header);
  header_layout->setContentsMargins(0, 0, 4, 0);
  header_layout->setSpacing(3);
  pane.title_label =
      make_compact_section_title(localized_text(UiTextKey::DirectPrintQueueTitle), "compactSectionTitle", pane.header);
  pane.title_label->setWordWrap(true);
  header_layout->addWidget(pane.title_label, 1);

  pane.media_roll_button = icon_button(*this, pane.header, UiTextKey::DirectPrintMediaRollTooltip,
                                       "directPrintMediaRollButton", UiIconKind::MediaRoll);
  pane.media_roll_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  pane.media_roll_button->setIconSize(QSize(17, 17));
  pane.media_roll_button->setMinimumSize(0, 0);
  pane.media_roll_button->setMaximumSize(16777215, 16777215);
  pane.media_roll_button->setFixedHeight(26);
  pane.media_roll_button->setMinimumWidth(58);
  pane.media_roll_button->setMaximumWidth(16777215);
  pane.media_roll_button->setCursor(Qt::PointingHandCursor);

  for (std::size_t index = 0; index < kConsumableButtons.size(); ++index) {
    const ConsumableButtonSpec& spec = kConsumableButtons[index];
    QToolButton* button = icon_button(*this, pane.header, spec.text, spec.object_name, spec.icon);
    button->setFixedSize(22, 26);
    button->setIconSize(QSize(10, 10));
    button->setCursor(Qt::PointingHandCursor);
    // The action follows the button's own name, whatever its position.
    connect(button, &QToolButton::clicked, this, [this, button] {
      if (const ConsumableButtonSpec* own = consumable_button_spec(button->objectName())) {
        dispatch_direct_print_action(own->action);
      }
    });
    header_layout->addWidget(button);
    pane.consumable_buttons[index] = button;
  }
  header_layout->addWidget(pane.media_roll_button);
  header_layout->addSpacing(12);
  pane.up_button =
      icon_button(*this, pane.header, UiTextKey::DirectPrintMoveUp, "directPrintUpButton", UiIconKind::ArrowUp);
  pane.down_button =
      icon_button(*this, pane.header, UiTextKey::DirectPrintMoveDown, "directPrintDownButton", UiIconKind::ArrowDown);
  for (QToolButton* move : {pane.up_button, pane.down_button}) {
    move->setFixedSize(26, 26);
    move->setIconSize(QSize(17, 17));
    header_layout->addWidget(move);
  }
  pane.header->setStyleSheet(QLatin1String(kDirectPrintHeaderSheet));
  layout->addWidget(pane.header);

  pane.time_estimate_error = new QLabel(&pane);
  pane.time_estimate_error->setObjectName(QStringLiteral("directPrintTimeEstimateError"));
  pane.time_estimate_error->setWordWrap(true);
  pane.time_estimate_error->hide();
  layout->addWidget(pane.time_estimate_error);

  connect(pane.up_button, &QToolButton::clicked, this, [this] { dispatch_direct_print_action("up"); });
  connect(pane.down_button, &QToolButton::clicked, this, [this] { dispatch_direct_print_action("down"); });
  connect(pane.media_roll_button, &QToolButton::clicked, &pane, [&pane] { pane.show_media_roll_dialog(); });
  if (menus_ != nullptr) menus_->refresh_direct_print_media_roll();

  pane.status_button = new QPushButton(&pane);
  pane.status_button->setObjectName(QStringLiteral("directPrintStatus"));
  pane.status_button->setFlat(true);
  pane.status_button->setCursor(Qt::PointingHandCursor);
  pane.status_button->setStyleSheet(QLatin1String(kDirectPrintStatusSheet));
  connect(pane.status_button, &QPushButton::clicked, this, [this] { show_direct_print_status_details(); });
  layout->addWidget(pane.status_button);

  pane.summary = new RipOutputColumnHeaderLabel(&pane);
  pane.summary->setObjectName(QStringLiteral("directPrintSummary"));
  pane.summary->setContentsMargins(0, 0, 0, 0);
  pane.summary->apply_column_widths(direct_print_detail_width_, direct_print_status_width_);
  pane.summary->widths_changed = [this](int detail, int status) {
    direct_print_detail_width_ = detail;
    direct_print_status_width_ = status;
    RipOutputListWidget::apply_direct_print_column_widths_to_widgets(*this);
  };
  pane.summary->setStyleSheet(QLatin1String(kDirectPrintSummarySheet));
  layout->addWidget(pane.summary);

  pane.list = new QListWidget(&pane);
  pane.list->setObjectName(QStringLiteral("directPrintQueueList"));
  pane.list->setFrameShape(QFrame::NoFrame);
  pane.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  pane.list->setSelectionRectVisible(true);
  pane.list->setContextMenuPolicy(Qt::CustomContextMenu);
  pane.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane.list->installEventFilter(this);
  pane.list->viewport()->installEventFilter(this);
  pane.list->setStyleSheet(QLatin1String(kDirectPrintListSheet));
  layout->addWidget(pane.list, 1);

  apply_queue_rows_to_list(*this, pane.list, pane.summary, snapshot.direct_print_rows,
                           localized_text(UiTextKey::DirectPrintEmpty), localized_text(UiTextKey::DirectPrintCount));
  pane.bind_list_signals();
}

QWidget* QtMainWindowPreview::build_queue_panel(const std::vector<QueueRow>& rip_rows,
                                                const MainWindowSnapshot& snapshot) {
  QFrame* panel = make_panel();
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->setSpacing(0);
  direct_print_ready_splitter_ = new ResizeSplitter(Qt::Vertical, panel);
  direct_print_ready_splitter_->setObjectName(QStringLiteral("directPrintReadySplitter"));
  direct_print_ready_splitter_->setHandleWidth(1);
  direct_print_ready_splitter_->setChildrenCollapsible(false);
  panel_layout->addWidget(direct_print_ready_splitter_, 1);

  direct_print_panel_ = new DirectPrintPanel(*this, direct_print_ready_splitter_);
  build_direct_print_queue_pane(snapshot);
  direct_print_ready_splitter_->addWidget(direct_print_panel_);
  direct_print_panel_->setVisible(output_target_ == "hoson_direct");

  ready_jobs_panel_ = new QWidget(direct_print_ready_splitter_);
  ready_jobs_panel_->setObjectName(QStringLiteral("readyJobsPanel"));
  ready_jobs_panel_base_min_width_ = ready_jobs_panel_->minimumWidth();
  auto* ready_layout = new QVBoxLayout(ready_jobs_panel_);
  ready_layout->setContentsMargins(0, 0, 0, 0);
  ready_layout->setSpacing(0);
  direct_print_ready_splitter_->addWidget(ready_jobs_panel_);
  direct_print_ready_splitter_->setStretchFactor(0, 1);
  direct_print_ready_splitter_->setStretchFactor(1, 1);
  direct_print_ready_splitter_->setSizes({350, 350});
  apply_splitter_handle_cursors(direct_print_ready_splitter_);
  if (QSplitterHandle* handle = direct_print_ready_splitter_->handle(1); handle != nullptr) {
    handle->setCursor(Qt::SplitVCursor);
  }
  connect(direct_print_ready_splitter_, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = direct_print_ready_splitter_->sizes();
    if (output_target_ == "hoson_direct" && direct_print_panel_ != nullptr && !direct_print_panel_->isHidden() &&
        sizes.size() >= 2 && sizes[0] > 0 && sizes[1] > 0) {
      direct_print_ready_splitter_state_ = direct_print_ready_splitter_->saveState();
    }
  });

  rip_output_header_ = new RipOutputColumnHeaderLabel(ready_jobs_panel_);
  rip_output_header_->setObjectName(QStringLiteral("queueSummary"));
  if (menus_ != nullptr) menus_->refresh_rip_output_header_localization();
  rip_output_header_->apply_column_widths(rip_output_detail_width_, rip_output_status_width_);
  rip_output_header_->widths_changed = [this](int detail, int status) {
    rip_output_detail_width_ = detail;
    rip_output_status_width_ = status;
    RipOutputListWidget::apply_rip_output_column_widths_to_widgets(*this);
  };
  rip_output_header_->setStyleSheet(QLatin1String(kQueueSummarySheet));

  rip_output_list_ = new RipOutputListWidget(*this, ready_jobs_panel_);
  rip_output_list_->setObjectName(QStringLiteral("queueList"));
  rip_output_list_->setFrameShape(QFrame::NoFrame);
  rip_output_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  rip_output_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rip_output_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rip_output_list_->setAttribute(Qt::WA_MouseTracking);
  rip_output_list_->viewport()->setAttribute(Qt::WA_MouseTracking);
  rip_output_list_->installEventFilter(this);
  rip_output_list_->viewport()->installEventFilter(this);
  QPalette list_palette = rip_output_list_->palette();
  list_palette.setColor(QPalette::Highlight, QColor(0x26, 0x38, 0x4d));
  list_palette.setColor(QPalette::HighlightedText, QColor(0xee, 0xf6, 0xff));
  rip_output_list_->setPalette(list_palette);
  rip_output_list_->setStyleSheet(QLatin1String(kQueueListSheet));

  rip_output_section_title_ = make_section_title(localized_text(UiTextKey::RipOutputSectionTitle), ready_jobs_panel_);
  ready_layout->addWidget(rip_output_section_title_);
  ready_layout->addWidget(rip_output_header_);
  ready_layout->addWidget(rip_output_list_, 1);
  apply_queue_rows_to_list(*this, rip_output_list_, rip_output_header_, rip_rows,
                           localized_text(UiTextKey::RipOutputEmpty), localized_text(UiTextKey::RipOutputCount));

  connect(rip_output_list_, &QListWidget::itemSelectionChanged, this, [this] {
    if (rip_output_selection_guard_) return;
    sync_selected_rip_output_from_queue_lists();
    rip_output_list_->viewport()->update();
    if (preparation_list_ != nullptr) {
      const bool previous = preparation_selection_guard_;
      preparation_selection_guard_ = true;
      preparation_list_->clearSelection();
      preparation_selection_guard_ = previous;
      preparation_list_->sync_preparation_card_selection();
    }
    if (callbacks_.select_rip_outputs) rip_output_commit_timer_.start();
    update_toolbar_button_state();
  });

  update_direct_print_snapshot(snapshot);
  return panel;
}

}  // namespace dtf::qtui

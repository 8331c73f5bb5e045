// Construction and destruction of the main window: members, timers, the
// saved layout and the widget tree of the frame.
#include "ui/main_window/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <utility>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/application_owner.h"
#include "ui/main_window/direct_print_toolbar.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/panel_widgets.h"
#include "ui/main_window/preview_panel.h"
#include "ui/main_window/queue_output_panel.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

#ifndef ZUVRA_APP_VERSION
#define ZUVRA_APP_VERSION "0.0.0"
#endif
#ifndef ZUVRA_APP_BUILD_ID
#define ZUVRA_APP_BUILD_ID "0"
#endif

namespace dtf::qtui {
namespace {

constexpr int kMaxWidgetSize = 16777215;

const QString& main_window_style_sheet() {
  static const QString sheet = style_sheet_from_rules({
      {"QMainWindow", {"background: #14171c;", "color: #c8d0d8;"}},
      {"QWidget#qtMainRoot", {"background: #14171c;", "color: #c8d0d8;"}},
      {"QMenuBar", {"background: #171b20;", "color: #c8d0d8;", "border: none;", "border-bottom: 1px solid #242a31;"}},
      {"QMenuBar::item", {"padding: 6px 14px;", "background: transparent;"}},
      {"QMenuBar::item:selected", {"background: #242a31;", "color: #c8d0d8;"}},
      {"QMenu", {"background: #14171c;", "color: #c8d0d8;", "border: 1px solid #2b323a;"}},
      {"QMenu::item", {"padding: 6px 32px 6px 22px;"}},
      {"QMenu::item:selected", {"background: #3f7fd6;", "color: #ffffff;"}},
      {"QMenu::separator", {"height: 1px;", "background: #242a31;", "margin: 2px 8px;"}},
      {"QStatusBar#mainStatusBar",
       {"background: #171b20;", "color: #8f99a3;", "border-top: 1px solid #242a31;", "padding-left: 6px;"}},
      {"QSplitter::handle", {"background: transparent;"}},
      {"QSplitter::handle:horizontal", {"width: 3px;", "background: transparent;", "border: none;", "margin: 0;"}},
      {"QSplitter::handle:vertical", {"height: 3px;", "background: transparent;", "border: none;", "margin: 0;"}},
      {"QScrollBar:vertical", {"width: 5px;", "margin: 0;", "background: #14171c;"}},
      {"QScrollBar:horizontal", {"height: 5px;", "margin: 0;", "background: #14171c;"}},
      {"QScrollBar::handle", {"background: #2b323a;", "border-radius: 3px;"}},
      {"QScrollBar::handle:vertical", {"min-height: 24px;"}},
      {"QScrollBar::handle:horizontal", {"min-width: 24px;"}},
      {"QScrollBar::add-line, QScrollBar::sub-line",
       {"width: 0;", "height: 0;", "border: none;", "background: transparent;"}},
      {"QScrollBar::add-page, QScrollBar::sub-page", {"background: transparent;"}},
  });
  return sheet;
}

const QString& preparation_list_style_sheet() {
  static const QString sheet = style_sheet_from_rules({
      {"QListWidget#preparationList", {"border: none;", "background: #171b20;", "outline: 0;"}},
      {"QListWidget#preparationList::item", {"border: none;", "padding: 0;"}},
      {"QListWidget#preparationList::item:selected", {"background: transparent;", "color: #c8d0d8;"}},
  });
  return sheet;
}

// A saved column width, clamped; a missing or non-integer value keeps the
// current width.
int read_column_width(const QSettings& settings, const char* key, int current, int minimum) {
  const QVariant value = settings.value(QLatin1String(key));
  if (!value.isValid()) return current;
  bool ok = false;
  const int read = value.toInt(&ok);
  if (!ok) return current;
  return std::clamp(read, minimum, kMaxWidgetSize);
}

}  // namespace

QString main_window_title(const QString& version, const QString& build_id) {
  return QStringLiteral("ZUVRA v") + version + QLatin1Char(' ') + build_id;
}

QtMainWindowPreview::QtMainWindowPreview(const MainWindowSnapshot& snapshot, MainWindowCallbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  auto_refresh_ = callbacks_.auto_refresh;
  pending_startup_commands_ = std::move(callbacks_.startup_commands);
  callbacks_.startup_commands.clear();

  static std::once_flag accessibility_factory_installed;
  std::call_once(accessibility_factory_installed, [] { install_accessibility_factory_once(); });

  if (attached()) register_main_window(this);

  quantity_flush_timer_.setSingleShot(true);
  quantity_flush_timer_.setInterval(1);
  connect(&quantity_flush_timer_, &QTimer::timeout, this, [this] { flush_pending_preparation_quantity_edits(); });
  rip_output_commit_timer_.setSingleShot(true);
  rip_output_commit_timer_.setInterval(140);
  connect(&rip_output_commit_timer_, &QTimer::timeout, this, [this] { commit_pending_rip_output_selection(); });
  pump_timer_.setInterval(16);
  connect(&pump_timer_, &QTimer::timeout, this, [this] { run_pump_step(); });
  width_sync_timer_.setSingleShot(true);
  width_sync_timer_.setInterval(0);
  connect(&width_sync_timer_, &QTimer::timeout, this, [this] { run_width_sync(); });

  output_target_ = normalized_output_target(snapshot.output_target);
  tcp_auto_send_ = snapshot.tcp_auto_send;
  tavik_action_ = snapshot.tavik_action;
  tavik_model_name_ = from_utf8(snapshot.tavik_model_name);
  tavik_detail_ = from_utf8(snapshot.tavik_detail);
  tavik_output_model_name_ = from_utf8(snapshot.tavik_output_model_name);

  setWindowTitle(main_window_title(QStringLiteral(ZUVRA_APP_VERSION), QStringLiteral(ZUVRA_APP_BUILD_ID)));
  setMinimumSize(1060, 700);
  resize(1240, 780);
  setAcceptDrops(true);
  setCursor(Qt::ArrowCursor);
  setStyleSheet(main_window_style_sheet());

  menuBar()->setNativeMenuBar(true);
  menus_ = new MainWindowMenus(*this);
  menuBar()->setCursor(Qt::ArrowCursor);

  build_content(snapshot);
  centralWidget()->setCursor(Qt::ArrowCursor);

  if (callbacks_.runtime && snapshot.import_visible) {
    if (!pump_timer_.isActive()) pump_timer_.start();
  } else {
    pump_timer_.stop();
  }

  if (attached()) restore_saved_layout();

  if (QApplication* application = existing_application(); application != nullptr) {
    application->installEventFilter(this);
    application_event_filter_installed_ = true;
  }

  statusBar()->setObjectName(QStringLiteral("mainStatusBar"));
  statusBar()->setCursor(Qt::ArrowCursor);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->showMessage(localized_text(UiTextKey::StatusReady), 0);

  start_timers();
  if (direct_print_flags_.interlock_blocked && interlock_poll_timer_ != nullptr) interlock_poll_timer_->start();

  schedule_startup_command_pump(0);
  apply_native_dark_chrome(this);
}

QtMainWindowPreview::~QtMainWindowPreview() {
  if (direct_print_toolbar_ != nullptr) direct_print_toolbar_->release_direct_print_motion_hold();
  unregister_main_window(this);
  if (override_cursor_held_) {
    QApplication::restoreOverrideCursor();
    override_cursor_held_ = false;
    override_cursor_shape_ = 0;
  }
  if (application_event_filter_installed_) {
    if (QApplication* application = existing_application(); application != nullptr) {
      application->removeEventFilter(this);
    }
    application_event_filter_installed_ = false;
  }
}

void QtMainWindowPreview::start_timers() {
  if (!attached()) return;
  if (auto_refresh_) {
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(30000);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { run_periodic_refresh_tick(); });
    refresh_timer_->start();
    statistics_clock_.start();
  }
  if (callbacks_.direct_print_interlock_active) {
    interlock_poll_timer_ = new QTimer(this);
    interlock_poll_timer_->setInterval(1000);
    connect(interlock_poll_timer_, &QTimer::timeout, this, [this] { run_interlock_poll_tick(); });
  }
  usage_timer_ = new QTimer(this);
  usage_timer_->setInterval(60000);
  connect(usage_timer_, &QTimer::timeout, this, [this] { run_usage_tick(); });
  usage_timer_->start();
  update_check_timer_ = new QTimer(this);
  update_check_timer_->setInterval(3600000);
  connect(update_check_timer_, &QTimer::timeout, this, [this] { run_update_check_tick(); });
  update_check_timer_->start();
}

void QtMainWindowPreview::build_content(const MainWindowSnapshot& snapshot) {
  auto* root = new QWidget(this);
  root->setObjectName(QStringLiteral("qtMainRoot"));
  auto* root_layout = new QVBoxLayout(root);
  root_layout->setContentsMargins(0, 0, 0, 0);
  root_layout->setSpacing(0);

  // Top strip: update indicator | Direct Print toolbar or vendor media | primary button.
  top_tool_strip_ = new QWidget(root);
  top_tool_strip_->setObjectName(QStringLiteral("topToolStrip"));
  top_strip_layout_ = new QGridLayout(top_tool_strip_);
  top_strip_layout_->setContentsMargins(8, 3, 8, 3);
  top_strip_layout_->setHorizontalSpacing(8);
  top_strip_layout_->setColumnStretch(0, 1);
  top_strip_layout_->setColumnStretch(1, 0);
  top_strip_layout_->setColumnStretch(2, 1);
  top_tool_strip_->setStyleSheet(style_sheet_from_rules(
      {{"QWidget#topToolStrip", {"background: #171b20;", "border-bottom: 1px solid #2b323a;"}}}));
  update_support_controls_ = new QWidget(top_tool_strip_);
  update_support_controls_->setObjectName(QStringLiteral("updateSupportControls"));
  auto* update_layout = new QHBoxLayout(update_support_controls_);
  update_layout->setContentsMargins(0, 0, 0, 0);
  update_layout->setSpacing(8);
  update_status_button_ = new QPushButton(update_support_controls_);
  update_status_button_->setObjectName(QStringLiteral("updateStatusButton"));
  update_status_button_->setMinimumWidth(160);
  connect(update_status_button_, &QPushButton::clicked, this, [this] {
    if (dispatch_runtime_command({MainWindowCommand::updates, {}, 60}) && attached()) refresh_from_runtime();
  });
  update_layout->addWidget(update_status_button_);
  top_strip_layout_->addWidget(update_support_controls_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  direct_print_toolbar_ = new DirectPrintToolbar(*this, top_tool_strip_);
  direct_print_toolbar_->setVisible(output_target_ == "hoson_direct");
  top_strip_layout_->addWidget(direct_print_toolbar_, 0, 1, Qt::AlignCenter);
  tavik_media_summary_ = new QLabel(top_tool_strip_);
  tavik_media_summary_->setObjectName(QStringLiteral("tavikMediaSummary"));
  tavik_media_summary_->hide();
  top_strip_layout_->addWidget(tavik_media_summary_, 0, 1, Qt::AlignCenter);
  send_to_rip_button_ = new QPushButton(localized_text(UiTextKey::ToolbarSendToRip), top_tool_strip_);
  send_to_rip_button_->setObjectName(QStringLiteral("sendToRipButton"));
  send_to_rip_button_->setEnabled(false);
  send_to_rip_button_->setMinimumWidth(150);
  connect(send_to_rip_button_, &QPushButton::clicked, this, [this] { run_primary_action(); });
  top_strip_layout_->addWidget(send_to_rip_button_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  update_update_indicator_button(snapshot);
  apply_strip_column_rule();
  root_layout->addWidget(top_tool_strip_);

  vertical_splitter_ = new ResizeSplitter(Qt::Vertical, root);
  vertical_splitter_->setHandleWidth(1);
  vertical_splitter_->setChildrenCollapsible(false);
  horizontal_splitter_ = new ResizeSplitter(Qt::Horizontal, vertical_splitter_);
  horizontal_splitter_->setHandleWidth(1);
  horizontal_splitter_->setChildrenCollapsible(false);

  // Preparation panel: title, import strip, the list of cards.
  QFrame* preparation_panel = make_panel(horizontal_splitter_);
  auto* preparation_layout = new QVBoxLayout(preparation_panel);
  preparation_layout->setContentsMargins(0, 0, 0, 0);
  preparation_layout->setSpacing(0);
  preparation_list_ = new PreparationListWidget(*this, preparation_panel);
  preparation_title_label_ =
      make_section_title(preparation_list_->preparation_panel_title(snapshot.preparation_rows), preparation_panel);
  preparation_layout->addWidget(preparation_title_label_);
  import_progress_panel_ = new QWidget(preparation_panel);
  import_progress_panel_->setObjectName(QStringLiteral("importProgressPanel"));
  auto* import_layout = new QVBoxLayout(import_progress_panel_);
  import_layout->setContentsMargins(10, 6, 10, 6);
  import_progress_message_ = new QLabel(import_progress_panel_);
  import_progress_message_->setObjectName(QStringLiteral("importProgressMessage"));
  import_progress_message_->setTextFormat(Qt::PlainText);
  import_progress_message_->setWordWrap(true);
  import_layout->addWidget(import_progress_message_);
  auto* import_row = new QHBoxLayout();
  import_progress_bar_ = new QProgressBar(import_progress_panel_);
  import_progress_bar_->setObjectName(QStringLiteral("importProgressBar"));
  import_progress_bar_->setTextVisible(false);
  import_row->addWidget(import_progress_bar_, 1);
  cancel_import_button_ = new QPushButton(localized_text(UiTextKey::ImportCancel), import_progress_panel_);
  cancel_import_button_->setObjectName(QStringLiteral("cancelImportButton"));
  connect(cancel_import_button_, &QPushButton::clicked, this, [this] {
    // Said at once: the import may take a while to reach a stopping point.
    cancel_import_button_->setEnabled(false);
    const QString cancelling = localized_text(UiTextKey::ImportCancelling);
    import_progress_message_->setText(cancelling);
    import_progress_bar_->setAccessibleName(cancelling);
    if (callbacks_.cancel_import) callbacks_.cancel_import();
    if (attached()) refresh_from_runtime();
  });
  import_row->addWidget(cancel_import_button_);
  import_layout->addLayout(import_row);
  import_progress_panel_->hide();
  preparation_layout->addWidget(import_progress_panel_);
  preparation_list_->setObjectName(QStringLiteral("preparationList"));
  preparation_list_->setDragEnabled(true);
  preparation_list_->setAcceptDrops(true);
  preparation_list_->viewport()->setAcceptDrops(true);
  preparation_list_->setDefaultDropAction(Qt::MoveAction);
  preparation_list_->setDragDropMode(QAbstractItemView::DragDrop);
  preparation_list_->setDropIndicatorShown(true);
  preparation_list_->setFrameShape(QFrame::NoFrame);
  preparation_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  preparation_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  preparation_list_->setSelectionRectVisible(true);
  preparation_list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  preparation_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  preparation_list_->setContextMenuPolicy(Qt::CustomContextMenu);
  preparation_list_->installEventFilter(this);
  preparation_list_->viewport()->installEventFilter(this);
  preparation_list_->setStyleSheet(preparation_list_style_sheet());
  preparation_layout->addWidget(preparation_list_, 1);
  preparation_list_->apply_preparation_rows(snapshot.preparation_rows, true);

  preview_panel_ = new PreviewPanel(*this, snapshot, horizontal_splitter_);

  std::vector<QueueRow> rip_rows = snapshot.queue_rows;
  rip_rows.insert(rip_rows.end(), snapshot.rip_output_rows.begin(), snapshot.rip_output_rows.end());
  sort_queue_rows_by_live_order(rip_rows);
  QWidget* queue_panel = build_queue_panel(rip_rows, snapshot);

  horizontal_splitter_->addWidget(preparation_panel);
  horizontal_splitter_->addWidget(preview_panel_);
  horizontal_splitter_->addWidget(queue_panel);
  horizontal_splitter_->setStretchFactor(0, 0);
  horizontal_splitter_->setStretchFactor(1, 1);
  horizontal_splitter_->setStretchFactor(2, 0);
  horizontal_splitter_->setSizes({310, 840, 330});
  apply_splitter_handle_cursors(horizontal_splitter_);
  vertical_splitter_->addWidget(horizontal_splitter_);

  // Log pane.
  log_pane_ = new LogPane(*this, vertical_splitter_);
  log_pane_->setObjectName(QStringLiteral("mainPanel"));
  auto* log_layout = new QVBoxLayout(log_pane_);
  log_layout->setContentsMargins(0, 0, 0, 0);
  log_layout->setSpacing(0);
  log_pane_->header = new QWidget(log_pane_);
  log_pane_->header->setObjectName(QStringLiteral("logHeader"));
  log_pane_->header->setFixedHeight(24);
  auto* header_layout = new QHBoxLayout(log_pane_->header);
  header_layout->setContentsMargins(8, 0, 4, 0);
  header_layout->setSpacing(6);
  log_pane_->header->setStyleSheet(style_sheet_from_rules(
      {{"QWidget#logHeader", {"background: #171b20;", "border: none;", "border-bottom: 1px solid #242a31;"}}}));
  log_pane_->title =
      make_compact_section_title(localized_text(UiTextKey::LogHeader), "logSectionTitle", log_pane_->header);
  header_layout->addWidget(log_pane_->title);
  header_layout->addStretch(1);
  log_pane_->toggle = new QPushButton(QStringLiteral("-"), log_pane_->header);
  log_pane_->toggle->setObjectName(QStringLiteral("logToggleButton"));
  log_pane_->toggle->setCheckable(true);
  log_pane_->toggle->setFixedSize(26, 18);
  log_pane_->toggle->setStyleSheet(style_sheet_from_rules({
      {"QPushButton", {"background: transparent;", "border: 1px solid #2b323a;", "color: #c8d0d8;", "padding: 0;"}},
      {"QPushButton:hover", {"background: #242a31;"}},
  }));
  connect(log_pane_->toggle, &QPushButton::clicked, this, [this] { log_pane_->set_log_visible(!log_visible_); });
  header_layout->addWidget(log_pane_->toggle);
  log_layout->addWidget(log_pane_->header);
  log_pane_->view = new QPlainTextEdit(log_pane_);
  log_pane_->view->setObjectName(QStringLiteral("logView"));
  log_pane_->view->setReadOnly(true);
  log_pane_->view->setTabChangesFocus(true);
  log_pane_->view->setFrameShape(QFrame::NoFrame);
  log_pane_->view->setStyleSheet(style_sheet_from_rules({
      {"QPlainTextEdit#logView", {"border: none;", "background: #171b20;", "color: #c8d0d8;", "padding: 4px 8px;"}},
  }));
  last_log_text_ = from_utf8(snapshot.log_text);
  log_pane_->view->setPlainText(last_log_text_);
  log_pane_->attach_highlighter();
  log_layout->addWidget(log_pane_->view, 1);

  vertical_splitter_->addWidget(log_pane_);
  vertical_splitter_->setStretchFactor(0, 1);
  vertical_splitter_->setStretchFactor(1, 0);
  vertical_splitter_->setSizes({690, 155});
  apply_splitter_handle_cursors(vertical_splitter_);
  root_layout->addWidget(vertical_splitter_, 1);

  setCentralWidget(root);
  install_file_drop_filter_tree(root);
  restore_preparation_selection(snapshot.selected_preparation_ids);
  preview_panel_->apply_snapshot(snapshot);
  refresh_preview_canvas_accessibility();
  refresh_primary_workflow_accessibility();
  update_toolbar_button_state();
}

void QtMainWindowPreview::restore_saved_layout() {
  QSettings settings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA"));
  settings.beginGroup(QStringLiteral("mainWindow"));
  rip_output_detail_width_ =
      read_column_width(settings, "ripOutputDetailColumnWidth", rip_output_detail_width_, rip_output_detail_min_width_);
  rip_output_status_width_ = read_column_width(settings, "ripOutputStatusColumnWidth", rip_output_status_width_, 84);
  if (rip_output_header_ != nullptr) {
    rip_output_header_->apply_column_widths(rip_output_detail_width_, rip_output_status_width_);
  }
  direct_print_detail_width_ =
      read_column_width(settings, "directPrintDetailColumnWidth", direct_print_detail_width_, 136);
  direct_print_status_width_ =
      read_column_width(settings, "directPrintStatusColumnWidth", direct_print_status_width_, 84);
  if (direct_print_panel_ != nullptr && direct_print_panel_->summary != nullptr) {
    direct_print_panel_->summary->apply_column_widths(direct_print_detail_width_, direct_print_status_width_);
  }

  if (const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray(); !geometry.isEmpty()) {
    if (restoreGeometry(geometry)) setProperty("zuvra.mainWindowGeometryRestored", true);
  }
  if (const QByteArray state = settings.value(QStringLiteral("windowState")).toByteArray(); !state.isEmpty()) {
    restoreState(state, 0);
  }
  const auto restore_splitter = [&settings](QSplitter* splitter, const char* key) {
    const QByteArray state = settings.value(QLatin1String(key)).toByteArray();
    if (splitter != nullptr && !state.isEmpty()) splitter->restoreState(state);
    return state;
  };
  restore_splitter(horizontal_splitter_, "horizontalSplitter");
  restore_splitter(vertical_splitter_, "verticalSplitter");
  if (const QByteArray state = restore_splitter(direct_print_ready_splitter_, "directPrintReadySplitter");
      !state.isEmpty()) {
    direct_print_ready_splitter_state_ = state;
  }

  if (const QVariant height = settings.value(QStringLiteral("lastLogHeight")); height.isValid()) {
    last_log_height_ = std::max(80, height.toInt());
  }
  log_visible_ = settings.value(QStringLiteral("logVisible"), log_visible_).toBool();
  settings.endGroup();

  if (log_pane_ == nullptr) return;
  if (log_visible_) {
    if (log_pane_->view != nullptr) log_pane_->view->show();
    if (log_pane_->toggle != nullptr) log_pane_->toggle->setText(QStringLiteral("-"));
    log_pane_->update_log_toggle_accessibility();
    log_pane_->setMinimumHeight(24);
    log_pane_->setMaximumHeight(kMaxWidgetSize);
    log_pane_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (vertical_splitter_ != nullptr) {
      vertical_splitter_->setHandleWidth(1);
      if (QSplitterHandle* handle = vertical_splitter_->handle(1); handle != nullptr) {
        handle->setEnabled(true);
        handle->setCursor(Qt::ArrowCursor);
      }
    }
  } else {
    log_pane_->set_log_visible(false);
  }
}

bool QtMainWindowPreview::attached() const { return callbacks_.runtime || callbacks_.query_snapshot; }

std::uint64_t QtMainWindowPreview::native_window_id() const { return static_cast<std::uint64_t>(winId()); }

UiLanguage QtMainWindowPreview::ui_language() const {
  if (callbacks_.runtime) return callbacks_.runtime->query_language();
  if (callbacks_.query_language) return callbacks_.query_language();
  return UiLanguage::English;
}

QString QtMainWindowPreview::localized_text(UiTextKey key) const { return from_utf8(ui_text(key, ui_language())); }

QString QtMainWindowPreview::localized_count_text(UiTextKey key, std::uint64_t count) const {
  QString text = localized_text(key);
  text.replace(QStringLiteral("{count}"), QString::number(count));
  return text;
}

QString QtMainWindowPreview::local_preview_text(const char* english, const char* russian) const {
  return text(ui_language(), english, russian);
}

PreviewCanvas* QtMainWindowPreview::preview_canvas() const {
  return preview_panel_ != nullptr ? preview_panel_->canvas() : nullptr;
}

}  // namespace dtf::qtui

#pragma once

// The one main window of the program. It never reads runtime state: every
// refresh pulls a complete MainWindowSnapshot and applies it to its panels,
// and every operator action leaves through a hook of the MainWindowCallbacks
// bundle it was built with. All of it runs on the GUI thread; worker threads
// reach it only through the posting functions of runtime/host/window_posting.h.
//
// The window is a frame around panels. Each panel is its own class in its
// own file (preparation list, RIP-output list and its column header, Direct
// Print queue, preview panel and canvas, log pane, splitters, menus); the
// window builds them, keeps one member per panel, holds the state that
// several panels share (selections, pending edits, the copied snapshot
// flags) and runs the refresh cycle. Panels are parts of the window and may
// read and write that state directly (they are friends).

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/contract/main_window_callbacks.h"
#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"
#include "settings/ui_text/ui_text_key.h"

class QCloseEvent;
class QDialog;
class QKeyEvent;
class QMimeData;
class QDragEnterEvent;
class QDropEvent;
class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;

namespace dtf::qtui {

class DirectPrintPanel;
class DirectPrintToolbar;
class LogPane;
class MainWindowMenus;
class PreparationListWidget;
class PreviewCanvas;
class PreviewPanel;
class ResizeSplitter;
class RipOutputColumnHeaderLabel;
class RipOutputListWidget;

// "tavik", "tcp" or "hoson_direct" when the text is exactly that, else "file".
std::string normalized_output_target(const std::string& output_target);
// "ZUVRA v<version> <build id>".
QString main_window_title(const QString& version, const QString& build_id);

// Why a refresh from the runtime runs; selects the statistics it counts in.
enum class RuntimeRefreshSource : int { Explicit = 0, Periodic = 1, Pump = 2, Posted = 3 };

// What the announcement memory keeps per RIP row: its state and progress.
struct AccessibilityQueueState {
  std::uint8_t state = 0;
  std::uint32_t progress = 0;
};

// Timing of the refreshes; read by the self-probes and tests only.
struct RuntimeRefreshStatistics {
  std::uint32_t periodic_attempts = 0;
  std::int64_t previous_periodic_ms = -1;
  std::int64_t last_periodic_gap_ms = 0;
  std::int64_t max_periodic_gap_ms = 0;
  std::uint32_t periodic_completed = 0;
  std::int64_t last_periodic_ns = 0;
  std::int64_t total_periodic_ns = 0;
  std::int64_t max_periodic_ns = 0;
  std::uint32_t deferred_periodic = 0;
  std::uint32_t deferred_pump = 0;
  std::uint32_t deferred_posted = 0;
};

// The Direct Print flags the window copies from every snapshot; the toolbar,
// the primary button and the queue panel read them between snapshots.
struct DirectPrintWindowFlags {
  bool available = false;
  bool interlock_blocked = false;
  bool connected = false;
  bool task_active = false;
  bool operation_busy = false;
  bool job_active = false;
  bool paused = false;
  bool recovery_blocked = false;
  bool protective_alarm = false;
  std::uint64_t alarm_token = 0;
  std::string operation;
  std::map<std::string, std::string> action_states;
};

class QtMainWindowPreview : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the whole window from the first snapshot; it is not shown (the
  // entry places and shows it).
  QtMainWindowPreview(const MainWindowSnapshot& snapshot, MainWindowCallbacks callbacks);
  ~QtMainWindowPreview() override;

  QtMainWindowPreview(const QtMainWindowPreview&) = delete;
  QtMainWindowPreview& operator=(const QtMainWindowPreview&) = delete;

  // --- identity and texts ---------------------------------------------------
  const MainWindowCallbacks& callbacks() const { return callbacks_; }
  // Attached windows talk to a runtime (service or snapshot hook).
  bool attached() const;
  std::uint64_t native_window_id() const;
  // The runtime's language, else the bundle's hook, else English; asked anew
  // on every call.
  UiLanguage ui_language() const;
  QString localized_text(UiTextKey key) const;
  // The key's text with every "{count}" replaced by the count.
  QString localized_count_text(UiTextKey key, std::uint64_t count) const;
  // An inline English/Russian pair in the window's language.
  QString local_preview_text(const char* english, const char* russian) const;

  // --- refresh from the runtime ---------------------------------------------
  MainWindowSnapshot query_runtime_snapshot() const;
  void refresh_from_runtime(RuntimeRefreshSource source);
  // Periodic when the periodic refresh timer sent the signal being handled,
  // else Explicit; nothing for a window that is not attached.
  void refresh_from_runtime();
  RuntimeRefreshSource refresh_source_for_sender() const;
  void flush_pending_preparation_quantity_edits();
  void commit_pending_rip_output_selection();
  void sync_list_item_widget_widths(QListWidget* list);
  void queue_preparation_quantity_set(const std::string& row_id, int quantity);
  // What the event filter learns about the operator's work in the
  // preparation list; while either holds, refreshes leave the list alone.
  void set_focused_preparation_quantity_editor(QSpinBox* editor);
  void set_preparation_gesture_active(bool active) { preparation_gesture_active_ = active; }
  void sync_pending_preparation_quantity_widget(const QString& row_id, int quantity);
  void schedule_deferred_runtime_refresh_after_gesture();

  // --- snapshot application ----------------------------------------------------
  void apply_snapshot(const MainWindowSnapshot& snapshot, bool hold_back);
  void restore_preparation_selection(const std::vector<std::string>& ids);
  void update_direct_print_snapshot(const MainWindowSnapshot& snapshot);

  // --- top strip, primary action and output delivery ---------------------------
  void update_update_indicator_button(const MainWindowSnapshot& snapshot);
  void update_toolbar_button_state();
  void run_primary_action();
  int save_rip_outputs_to_folder(std::vector<std::string> ids);
  int send_rip_outputs_to_printer(std::vector<std::string> ids);
  QString selected_preparation_rip_button_text(int count) const;
  bool direct_print_has_queued_job() const;

  // --- commands and Direct Print actions -------------------------------------
  bool dispatch_runtime_command(const MainWindowCommandRequest& request);
  void present_runtime_command_result(const CommandResult& result);
  void dispatch_direct_print_action(const std::string& action);
  std::vector<std::string> selected_direct_print_ids() const;
  void pump_startup_commands();
  void schedule_startup_command_pump(int delay_ms);
  void clear_all_selection_and_preview();

  // --- selections --------------------------------------------------------------
  std::vector<std::string> selected_preparation_ids() const;
  std::vector<std::string> selected_preparation_rip_target_ids() const;
  std::vector<std::string> selected_savable_rip_output_ids() const;
  // With true, the outputs the primary action may send; with false, every
  // selected RIP output. Current item first, groups standing for children.
  std::vector<std::string> selected_rip_output_ids(bool sendable_set) const;
  std::vector<std::string> selected_save_to_folder_rip_output_ids() const;
  int selected_rip_output_job_count(bool sendable_only) const;
  int send_selected_to_rip();
  void sync_selected_rip_output_from_queue_lists();
  void clear_right_queue_selection();

  // --- what the posting functions reach ----------------------------------------
  void append_log_line_from_runtime(const std::string& line);
  bool present_runtime_error(const UiErrorModel& error);
  // The errors start-up left for the window, moved out (the entry shows them).
  std::vector<UiErrorModel> take_startup_errors();

  // --- what the window events reach (files dropped on the window) -------------
  // The local files of a drop as UTF-8 paths, in the drop's order.
  static std::vector<std::string> local_file_paths_from_mime(const QMimeData* mime);
  void add_dropped_paths(const std::vector<std::string>& paths);
  // One override cursor of the window's own for the splitter hot zones;
  // Qt::ArrowCursor removes it.
  void set_resize_override_cursor(Qt::CursorShape shape);
  bool splitter_resize_hot_zone_contains(const QSplitter* splitter, QPoint global, bool require_visible) const;
  bool resize_cursor_override_active() const { return override_cursor_held_; }
  int resize_cursor_shape() const { return override_cursor_shape_; }
  // The non-modal warning a refused close left open.
  QDialog* close_warning() const;

  // --- accessibility --------------------------------------------------------------
  // The sentence announced for a RIP row's new state, or for its progress.
  QString accessibility_queue_announcement(const QueueRow& row, bool progress_only) const;
  // Politeness 0 polite, 1 assertive; a blank text is ignored.
  void emit_accessibility_announcement(const QString& text, int politeness);
  void refresh_primary_workflow_accessibility();
  void refresh_preview_canvas_accessibility();
  // Installs the preparation list's accessibility factory once per process.
  static void install_accessibility_factory_once();
  int accessibility_announcement_count() const { return accessibility_announcement_count_; }
  const QString& last_accessibility_announcement() const { return last_accessibility_announcement_; }
  const QString& last_accessibility_politeness() const { return last_accessibility_politeness_; }

  // --- panels ------------------------------------------------------------------
  PreparationListWidget* preparation_list() const { return preparation_list_; }
  RipOutputListWidget* rip_output_list() const { return rip_output_list_; }
  RipOutputColumnHeaderLabel* rip_output_header() const { return rip_output_header_; }
  DirectPrintPanel* direct_print_panel() const { return direct_print_panel_; }
  DirectPrintToolbar* direct_print_toolbar() const { return direct_print_toolbar_; }
  PreviewPanel* preview_panel() const { return preview_panel_; }
  PreviewCanvas* preview_canvas() const;
  LogPane* log_pane() const { return log_pane_; }
  MainWindowMenus* menus() const { return menus_; }
  ResizeSplitter* horizontal_splitter() const { return horizontal_splitter_; }
  ResizeSplitter* vertical_splitter() const { return vertical_splitter_; }
  ResizeSplitter* direct_print_ready_splitter() const { return direct_print_ready_splitter_; }

  // --- state read by panels, probes and tests ---------------------------------
  const std::string& output_target() const { return output_target_; }
  const DirectPrintWindowFlags& direct_print_flags() const { return direct_print_flags_; }
  const RuntimeRefreshStatistics& refresh_statistics() const { return refresh_statistics_; }
  const QHash<QString, int>& pending_preparation_quantities() const { return pending_preparation_quantities_; }
  const std::vector<std::string>& pending_rip_output_selection() const { return pending_rip_output_selection_; }
  bool rows_deferred() const { return rows_deferred_; }
  QTimer* refresh_timer() const { return refresh_timer_; }
  QTimer* interlock_poll_timer() const { return interlock_poll_timer_; }
  QTimer* usage_timer() const { return usage_timer_; }
  QTimer* update_check_timer() const { return update_check_timer_; }
  QTimer* pump_timer() { return &pump_timer_; }
  std::uint64_t pending_usage_seconds() const { return pending_usage_seconds_; }
  // (detail, status) widths of the two queue lists; the log pane's height.
  std::pair<int, int> rip_output_column_widths() const { return {rip_output_detail_width_, rip_output_status_width_}; }
  std::pair<int, int> direct_print_column_widths() const {
    return {direct_print_detail_width_, direct_print_status_width_};
  }
  int last_log_height() const { return last_log_height_; }
  bool log_visible() const { return log_visible_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class DirectPrintPanel;
  friend class DirectPrintToolbar;
  friend class LogPane;
  friend class MainWindowMenus;
  friend class PreparationListWidget;
  friend class PreviewCanvas;
  friend class PreviewPanel;
  friend class ResizeSplitter;
  friend class RipOutputColumnHeaderLabel;
  friend class RipOutputListWidget;

  void build_content(const MainWindowSnapshot& snapshot);
  QWidget* build_queue_panel(const std::vector<QueueRow>& rip_rows, const MainWindowSnapshot& snapshot);
  void build_direct_print_queue_pane(const MainWindowSnapshot& snapshot);
  void apply_splitter_handle_cursors(QSplitter* splitter);
  // Stages of the event filter; true when the event was consumed.
  void track_preparation_focus(QObject* watched, QEvent* event);
  void track_preparation_gesture(QObject* watched, QEvent* event);
  void follow_resize_hot_zones(QObject* watched, QEvent* event);
  void note_list_resize(QObject* watched, QEvent* event);
  bool filter_preparation_viewport_buttons(QObject* watched, QEvent* event);
  bool filter_preparation_card_buttons(QObject* watched, QEvent* event);
  bool handle_preparation_key_press(QKeyEvent* event);
  bool filter_direct_print_keys(QObject* watched, QEvent* event);
  bool filter_preview_wheel(QObject* watched, QEvent* event);
  bool filter_drops(QEvent* event);
  // The runtime's row menu for a preparation item at a global point.
  void show_preparation_item_menu(QListWidgetItem* item, QPoint global);
  void save_window_layout();
  void install_file_drop_filter_tree(QWidget* widget);
  void show_direct_print_status_details();
  void apply_import_strip(const MainWindowSnapshot& snapshot);
  void reconcile_pending_quantities(const MainWindowSnapshot& snapshot);
  void apply_preparation_list(const MainWindowSnapshot& snapshot, bool clear_preparation, bool& applied);
  void apply_queue_announcements(const std::vector<QueueRow>& rip_rows);
  void apply_preview(const MainWindowSnapshot& snapshot);
  void log_preview_diagnostics(const MainWindowSnapshot& snapshot);
  void apply_strip_column_rule();
  void restore_saved_layout();
  void start_timers();
  void run_pump_step();
  void run_periodic_refresh_tick();
  void run_interlock_poll_tick();
  void run_usage_tick();
  void run_update_check_tick();
  void run_width_sync();

  MainWindowCallbacks callbacks_;
  bool auto_refresh_ = true;

  // Copies of the snapshot's output target and vendor-printer texts.
  std::string output_target_ = "file";
  bool tcp_auto_send_ = true;
  std::string tavik_action_;
  QString tavik_model_name_;
  QString tavik_detail_;
  QString tavik_output_model_name_;
  DirectPrintWindowFlags direct_print_flags_;
  std::uint64_t scheduled_alarm_token_ = 0;

  // Column widths of the two queue lists (the operator may drag them).
  int rip_output_detail_width_ = 152;
  int rip_output_detail_min_width_ = 136;
  int rip_output_status_width_ = 96;
  int direct_print_detail_width_ = 152;
  int direct_print_status_width_ = 96;
  QByteArray direct_print_ready_splitter_state_;

  bool log_visible_ = true;
  int last_log_height_ = 170;
  bool application_event_filter_installed_ = false;
  bool drop_filters_installed_ = false;
  bool override_cursor_held_ = false;
  int override_cursor_shape_ = 0;
  bool quantity_edit_ended_ = false;
  QPointer<QDialog> close_warning_;
  int accessibility_announcement_count_ = 0;
  QString last_accessibility_announcement_;
  QString last_accessibility_politeness_;

  std::uint64_t pending_usage_seconds_ = 0;
  QString preview_background_mode_ = QStringLiteral("checkerboard");
  std::uint32_t preview_background_rgb_ = 0x111820;

  std::vector<MainWindowCommandRequest> pending_startup_commands_;
  bool startup_pump_scheduled_ = false;

  // Refresh cycle.
  RuntimeRefreshStatistics refresh_statistics_;
  QElapsedTimer statistics_clock_;
  bool rows_deferred_ = false;
  bool deferred_runtime_refresh_scheduled_ = false;
  QPointer<QSpinBox> focused_preparation_quantity_editor_;
  bool preparation_gesture_active_ = false;

  // Copies edits the runtime has not confirmed yet, what was last sent for
  // each row, and how many applied snapshots did not confirm each edit.
  QHash<QString, int> pending_preparation_quantities_;
  QHash<QString, int> last_sent_preparation_quantities_;
  QHash<QString, int> preparation_quantity_stale_counts_;
  bool flushing_preparation_quantities_ = false;

  std::vector<std::string> pending_rip_output_selection_;
  std::string primary_pending_rip_output_id_;
  bool rip_output_selected_ = false;

  bool preparation_item_widths_dirty_ = false;
  bool rip_output_item_widths_dirty_ = false;
  std::uint32_t preparation_width_syncs_ = 0;

  // What the lists showed last, by signature.
  std::uint64_t preparation_signature_ = 0;
  bool preparation_signature_valid_ = false;
  std::uint64_t rip_rows_signature_ = 0;
  bool rip_rows_signature_valid_ = false;

  std::unordered_map<std::string, AccessibilityQueueState> announcement_memory_;
  bool announcement_memory_valid_ = false;
  bool forced_announcements_ = false;

  QString last_log_text_;
  QString last_diagnostics_key_;
  std::uint64_t preparation_card_updates_ = 0;
  bool preparation_selection_guard_ = false;
  bool rip_output_selection_guard_ = false;

  // Timers owned by the window; the on-demand ones exist only when their
  // conditions held at construction.
  QTimer quantity_flush_timer_;
  QTimer rip_output_commit_timer_;
  QTimer pump_timer_;
  QTimer width_sync_timer_;
  QTimer* refresh_timer_ = nullptr;
  QTimer* interlock_poll_timer_ = nullptr;
  QTimer* usage_timer_ = nullptr;
  QTimer* update_check_timer_ = nullptr;

  // Widgets of the frame.
  QWidget* top_tool_strip_ = nullptr;
  QGridLayout* top_strip_layout_ = nullptr;
  QWidget* update_support_controls_ = nullptr;
  QPushButton* update_status_button_ = nullptr;
  QLabel* tavik_media_summary_ = nullptr;
  QPushButton* send_to_rip_button_ = nullptr;
  QLabel* preparation_title_label_ = nullptr;
  QWidget* import_progress_panel_ = nullptr;
  QLabel* import_progress_message_ = nullptr;
  QProgressBar* import_progress_bar_ = nullptr;
  QPushButton* cancel_import_button_ = nullptr;
  QWidget* ready_jobs_panel_ = nullptr;
  int ready_jobs_panel_base_min_width_ = 0;
  QLabel* rip_output_section_title_ = nullptr;

  // Panels.
  PreparationListWidget* preparation_list_ = nullptr;
  RipOutputListWidget* rip_output_list_ = nullptr;
  RipOutputColumnHeaderLabel* rip_output_header_ = nullptr;
  DirectPrintPanel* direct_print_panel_ = nullptr;
  DirectPrintToolbar* direct_print_toolbar_ = nullptr;
  PreviewPanel* preview_panel_ = nullptr;
  LogPane* log_pane_ = nullptr;
  MainWindowMenus* menus_ = nullptr;
  ResizeSplitter* horizontal_splitter_ = nullptr;
  ResizeSplitter* vertical_splitter_ = nullptr;
  ResizeSplitter* direct_print_ready_splitter_ = nullptr;
};

}  // namespace dtf::qtui

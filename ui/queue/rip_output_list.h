#pragma once

// The RIP-output list ("queueList") with its column header ("queueSummary"),
// and the operation that fills any queue list from rows. The Direct Print
// queue uses the same header class and the same filling operation.

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"

class QAction;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace dtf::qtui {

class QtMainWindowPreview;

// The header of a queue list: the list summary at the left and two
// right-hand columns (details, status) the operator can resize by dragging
// their separators or through the header's five width actions.
class RipOutputColumnHeaderLabel : public QLabel {
  Q_OBJECT

 public:
  explicit RipOutputColumnHeaderLabel(QWidget* parent = nullptr);
  ~RipOutputColumnHeaderLabel() override;

  // Applies remembered widths: the detail width is clamped to the header's
  // own minimum, the status width to at least 84; the minimum width follows.
  void apply_column_widths(int detail_width, int status_width);
  // The constrained setter every operator gesture goes through; reports a
  // change through widths_changed.
  void apply_user_column_widths(int detail_width, int status_width);
  void set_detail_minimum_width(int minimum);
  int detail_width() const { return detail_width_; }
  int detail_min_width() const { return detail_min_width_; }
  int status_width() const { return status_width_; }
  int effective_title_minimum_width() const;
  void update_action_states();
  void sync_minimum_width();
  // In order: detail narrower, detail wider, status narrower, status wider, reset.
  const std::array<QAction*, 5>& width_actions() const { return actions_; }
  // x of the detail and status separators.
  int detail_separator_x() const;
  int status_separator_x() const;

  // Called with (detail, status) when the operator changes the widths.
  std::function<void(int, int)> widths_changed;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

  int detail_width_ = 152;
  int detail_min_width_ = 136;
  int status_width_ = 96;
  int title_min_width_ = 96;

 private:
  int status_left() const;
  int detail_left() const;
  int available_width() const;
  int max_detail_for(int status) const;
  int max_status_for(int detail) const;
  int zone_at(int x) const;

  int drag_mode_ = 0;  // 0 none, 1 detail separator, 2 status separator
  int drag_start_x_ = 0;
  int drag_start_detail_width_ = 152;
  int drag_start_status_width_ = 96;
  std::array<QAction*, 5> actions_{};
};

// A column text elided on the right to the label's width.
class ElidedQueueColumnLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedQueueColumnLabel(QWidget* parent = nullptr);
  ~ElidedQueueColumnLabel() override;
  void set_full_text(const QString& text);
  const QString& full_text() const { return full_text_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh_elided_text();
  QString full_text_;
};

// The plus (collapsed) or minus (expanded) sign in front of a group row.
class RipOutputToggleMarkerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit RipOutputToggleMarkerWidget(QWidget* parent = nullptr);
  ~RipOutputToggleMarkerWidget() override;
  bool is_group = false;
  bool group_expanded = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The indent in front of a sheet of a group.
class RipOutputChildIndentWidget : public QWidget {
  Q_OBJECT

 public:
  explicit RipOutputChildIndentWidget(QWidget* parent = nullptr);
  ~RipOutputChildIndentWidget() override;
};

class RipOutputListWidget : public QListWidget {
  Q_OBJECT

 public:
  RipOutputListWidget(QtMainWindowPreview& window, QWidget* parent = nullptr);
  ~RipOutputListWidget() override;

  // Selects exactly `items` and makes `current` the current item (clears
  // both for an empty list or no valid item).
  void apply_rip_output_selection_model(const QList<QListWidgetItem*>& items, QListWidgetItem* current);
  // Makes a group row's selection agree with the selection of its children.
  void normalize_visible_rip_output_group_selection();

  // --- activation, keyboard, context menu, deletion ---------------------------
  // Double click or Enter: toggles a group, saves a folder output, or (Direct
  // Print) adds a ready output to the printer queue.
  bool activate_rip_output_item(QListWidgetItem* item);
  bool toggle_rip_output_group(QListWidgetItem* item);
  bool handle_rip_output_key_press(QKeyEvent* event);
  bool delete_selected_rip_outputs_from_keyboard();
  bool show_rip_output_context_menu(const QPoint& position, bool from_keyboard);
  QListWidgetItem* rip_output_context_target(const QPoint& position, bool from_keyboard,
                                             bool fall_back_to_any) const;
  std::vector<std::string> selected_cancellable_queue_ids() const;
  int delete_rip_outputs(const std::vector<std::string>& ids);
  // Sends "cancel" for the ids; nothing for none or without the hook.
  void cancel_rip_queue_jobs(const std::vector<std::string>& ids);
  // Publishes a pending selection on the next event-loop pass.
  void flush_pending_rip_output_selection_commit_soon();

  // The menu the last context request built, while it is open (tests answer it).
  QMenu* open_context_menu() const { return open_menu_; }

  static bool queue_item_is_ripout(const QListWidgetItem* item);
  static bool queue_item_is_ripout_group(const QListWidgetItem* item);
  static bool queue_item_is_ripout_child(const QListWidgetItem* item);
  static bool queue_item_is_save_to_folder_ripout(const QListWidgetItem* item);
  static bool queue_item_is_terminal_rip_job(const QListWidgetItem* item);

  // --- what the list filling shares with the window ----------------------------
  static QWidget* build_rip_output_item_widget(QtMainWindowPreview& window, const QueueRow& row);
  static QString rip_output_detail_text(const QtMainWindowPreview& window, const QueueRow& row);
  static QString estimated_detail_display_text(const QtMainWindowPreview& window, const QueueRow& row,
                                               const QString& detail);
  static QString rip_output_tooltip_text(const QtMainWindowPreview& window, const QueueRow& row);
  static void refresh_estimate_row_height(QListWidget* list, QListWidgetItem* item);
  static void apply_output_column_widths_to_widget(QWidget* row, int detail_width, int status_width);
  static void apply_rip_output_column_widths_to_widgets(QtMainWindowPreview& window);
  static void apply_direct_print_column_widths_to_widgets(QtMainWindowPreview& window);
  static void fill_queue_list(QtMainWindowPreview& window, QListWidget* list, QLabel* label,
                              const std::vector<QueueRow>& rows, const QString& empty_text,
                              const QString& count_text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  QtMainWindowPreview& window_;

 private:
  bool pending_blank_click_ = false;
  QPoint blank_click_position_;
  QMenu* open_menu_ = nullptr;
};

// Rebuilds `list` from `rows` (row widgets per kind and state, selection,
// current item and scroll position kept) and sets the header's summary:
// `empty_text` for no rows, else `count_text` with "{count}" replaced.
void apply_queue_rows_to_list(QtMainWindowPreview& window, QListWidget* list, RipOutputColumnHeaderLabel* header,
                              const std::vector<QueueRow>& rows, const QString& empty_text, const QString& count_text);

// The texts of a column header's five width actions in the window's
// language; with `with_accessibility` also its tooltip, name and description.
void localize_rip_output_column_header(const QtMainWindowPreview& window, RipOutputColumnHeaderLabel& header,
                                       bool with_accessibility);

}  // namespace dtf::qtui

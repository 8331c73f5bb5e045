#pragma once

// The Direct Print queue pane ("directPrintPanel"), shown while the output
// target is "hoson_direct". The window's queue-panel construction creates
// its child widgets (header with consumable, media-roll and move buttons,
// estimate warning, status line, summary and list) and stores them below;
// this class keeps them in line with every snapshot and handles the list.

#include <QList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"
#include "settings/ui_text/ui_text_key.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace dtf::qtui {

class QtMainWindowPreview;
class RipOutputColumnHeaderLabel;

// The one- or two-word status of the status line; empty for no sentence.
std::string direct_print_compact_status(const MainWindowSnapshot& snapshot, UiLanguage language);

// One action a queue row offers in its context menu.
struct DirectPrintContextActionSpec {
  std::string action;
  UiTextKey text_key = UiTextKey::DirectPrintRemove;
  bool enabled = true;
  bool separator_before = false;
};

class DirectPrintPanel : public QWidget {
  Q_OBJECT

 public:
  DirectPrintPanel(QtMainWindowPreview& window, QWidget* parent = nullptr);
  ~DirectPrintPanel() override;

  // The queue list, its summary, the status line, the move buttons, the
  // estimate and media-roll data, and the preview's print region and
  // progress follow the snapshot.
  void apply_snapshot(const MainWindowSnapshot& snapshot);
  // Connects the list's selection, double click and context menu; called
  // once the window has made the list.
  void bind_list_signals();
  // Whether the current item can move up (-1) or down (+1).
  bool direct_print_move_available(int direction) const;
  bool direct_print_move_available(const QListWidgetItem* item, int direction) const;
  std::vector<DirectPrintContextActionSpec> direct_print_context_actions(const QListWidgetItem* item) const;
  std::vector<std::string> selected_removable_direct_print_ids() const;
  static bool queue_item_is_direct_print_job(const QListWidgetItem* item);
  // The context menu at a viewport point; false when none was shown.
  bool show_context_menu(const QPoint& position);
  void activate_item(QListWidgetItem* item);
  // Opens the dialog that resets the media roll after a roll change.
  void show_media_roll_dialog();

  // Children made by the window's queue panel construction.
  QWidget* header = nullptr;
  QLabel* title_label = nullptr;
  QToolButton* media_roll_button = nullptr;
  // In creation order: powder, W, C, M, Y, K (each named "consumable...").
  std::array<QToolButton*, 6> consumable_buttons{};
  QToolButton* up_button = nullptr;
  QToolButton* down_button = nullptr;
  QLabel* time_estimate_error = nullptr;
  QPushButton* status_button = nullptr;
  RipOutputColumnHeaderLabel* summary = nullptr;
  QListWidget* list = nullptr;

 protected:
  QtMainWindowPreview& window_;

 private:
  void apply_preview_region(const MainWindowSnapshot& snapshot, bool direct);
  void apply_visibility(bool direct);
  void apply_status(const MainWindowSnapshot& snapshot, bool direct);
  void apply_rows_and_selection(const MainWindowSnapshot& snapshot);
  void on_selection_changed();
  void send_action(const std::vector<std::string>& ids, const std::string& action);

  std::uint64_t rows_signature_ = 0;
  bool rows_signature_valid_ = false;
  bool applying_selection_ = false;
  QList<int> saved_splitter_sizes_;
  bool retry_available_ = false;
  std::string status_text_;
};

}  // namespace dtf::qtui

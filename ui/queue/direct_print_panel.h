#pragma once

// The Direct Print queue pane ("directPrintPanel"), shown while the output
// target is "hoson_direct". The window's queue-panel construction creates
// its child widgets (header with consumable, media-roll and move buttons,
// estimate warning, status line, summary and list) and stores them below;
// this class keeps them in line with every snapshot and handles the list.

#include <QWidget>

#include <array>

#include "runtime/contract/main_window_snapshot.h"

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace dtf::qtui {

class QtMainWindowPreview;
class RipOutputColumnHeaderLabel;

class DirectPrintPanel : public QWidget {
  Q_OBJECT

 public:
  DirectPrintPanel(QtMainWindowPreview& window, QWidget* parent = nullptr);
  ~DirectPrintPanel() override;

  // The queue list, its summary, the status line, the move buttons, the
  // estimate and media-roll data, and the preview's print region and
  // progress follow the snapshot.
  void apply_snapshot(const MainWindowSnapshot& snapshot);
  // Whether the current item can move up (-1) or down (+1).
  bool direct_print_move_available(int direction) const;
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
};

}  // namespace dtf::qtui

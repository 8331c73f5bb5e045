#pragma once

// The RIP-output list ("queueList") with its column header ("queueSummary"),
// and the operation that fills any queue list from rows. The Direct Print
// queue uses the same header class and the same filling operation.

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"

namespace dtf::qtui {

class QtMainWindowPreview;

// The header of a queue list: the list summary at the left and two
// right-hand columns (details, status) the operator can resize.
class RipOutputColumnHeaderLabel : public QLabel {
  Q_OBJECT

 public:
  explicit RipOutputColumnHeaderLabel(QWidget* parent = nullptr);
  ~RipOutputColumnHeaderLabel() override;

  // Applies remembered widths: the detail width is clamped to the header's
  // own minimum, the status width to at least 84; the minimum width follows.
  void apply_column_widths(int detail_width, int status_width);
  int detail_width() const { return detail_width_; }
  int status_width() const { return status_width_; }
  int effective_title_minimum_width() const;
  void update_action_states();

  // Called with (detail, status) when the operator changes the widths.
  std::function<void(int, int)> widths_changed;

 protected:
  int detail_width_ = 152;
  int detail_min_width_ = 136;
  int status_width_ = 96;
  int title_min_width_ = 96;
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

 protected:
  QtMainWindowPreview& window_;
};

// Rebuilds `list` from `rows` (row widgets per kind and state, selection,
// current item and scroll position kept) and sets the header's summary:
// `empty_text` for no rows, else `count_text` with "{count}" replaced.
void apply_queue_rows_to_list(QtMainWindowPreview& window, QListWidget* list, RipOutputColumnHeaderLabel* header,
                              const std::vector<QueueRow>& rows, const QString& empty_text, const QString& count_text);

}  // namespace dtf::qtui

#pragma once

// The preparation list ("preparationList"): the operator's files and nests
// as cards, with rubber-band selection, gestures and drag and drop. The
// window builds and styles it and decides when the rows are applied (by
// signature); this class turns rows into items and cards.

#include <QListWidget>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/preparation_row.h"

namespace dtf::qtui {

class QtMainWindowPreview;

class PreparationListWidget : public QListWidget {
  Q_OBJECT

 public:
  // Item data roles under which every row item keeps its row's fields.
  enum ItemRole : int {
    IdRole = Qt::UserRole,
    TitleRole = Qt::UserRole + 1,
    KindRole = Qt::UserRole + 2,
    ParentIdRole = Qt::UserRole + 3,
    SubtitleRole = Qt::UserRole + 4,
    QuantityRole = Qt::UserRole + 5,
    UnplacedCountRole = Qt::UserRole + 6,
    UnplacedReasonRole = Qt::UserRole + 7,
  };

  PreparationListWidget(QtMainWindowPreview& window, QWidget* parent = nullptr);
  ~PreparationListWidget() override;

  // Rebuilds items and cards from the rows; counts every card update in the
  // window's card-update counter. With `select_first` the first selectable
  // row is selected when nothing is.
  void apply_preparation_rows(const std::vector<PreparationRow>& rows, bool select_first);
  // Brings the cards' selected look in line with the list selection.
  void sync_preparation_card_selection();
  // The panel title with its counts.
  QString preparation_panel_title(const std::vector<PreparationRow>& rows) const;
  // Hash of everything a row's card shows; equal values mean an equal card.
  static std::uint64_t preparation_row_signature(const PreparationRow& row);
  QListWidgetItem* preparation_item_by_id(const std::string& id) const;

 protected:
  QtMainWindowPreview& window_;
};

}  // namespace dtf::qtui

#pragma once

// The preparation list ("preparationList"): the operator's files and nests
// as cards, with rubber-band selection, gestures and drag and drop. The
// window builds and styles it and decides when the rows are applied (by
// signature); this class turns rows into items and cards, mirrors the
// selection onto the cards and hands the cards' actions to the runtime.

#include <QListWidget>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/contract/preparation_row.h"

class QFrame;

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

  // Brings the list in line with the rows: items whose structure still
  // matches are reused and only cards whose row signature changed are
  // rebuilt. With `select_first` the first selectable row is selected.
  void apply_preparation_rows(const std::vector<PreparationRow>& rows, bool select_first);
  // Brings the cards' selected look in line with the list selection.
  void sync_preparation_card_selection();
  void sync_preparation_card_selection_item(QListWidgetItem* item);
  // The panel title with its counts.
  QString preparation_panel_title(const std::vector<PreparationRow>& rows) const;
  // Hash of everything a row's card shows; equal values mean an equal card.
  // Uses the window's language and unconfirmed copies edits.
  std::uint64_t preparation_row_signature(const PreparationRow& row) const;
  QListWidgetItem* preparation_item_by_id(const std::string& id) const;
  QListWidgetItem* first_selectable_preparation_item() const;
  static bool is_selectable_preparation_item(const QListWidgetItem* item);
  static QString preparation_item_text(const PreparationRow& row);
  // The copies a card shows: an unconfirmed edit (clamped to 1..999999),
  // else the row's quantity.
  int visible_preparation_quantity_for_row(const PreparationRow& row) const;
  void update_preparation_item(QListWidgetItem* item, const PreparationRow& row);
  // Selects a row as a click on its card does (Shift and Control as in lists).
  void select_preparation_row_for_card(const std::string& id, Qt::KeyboardModifiers modifiers);

  // Preparation actions go to the runtime; unsent copies edits go first.
  void emit_preparation_action(const std::string& id, const std::string& action, bool refresh = true);
  void emit_preparation_actions(const std::vector<std::string>& ids, const std::string& action);
  static bool is_preparation_quantity_action(const std::string& action);

  QFrame* build_preparation_card(const PreparationRow& row);

  // Screen readers press the list to edit the size of the current file (or
  // of the only selected one); empty when that is not a file or nest file.
  std::string current_accessible_edit_size_id() const;
  // Runs on the list's thread, and only while the list exists.
  void invoke_accessible_edit_size();

  std::uint64_t item_update_count() const { return item_update_count_; }
  std::uint64_t card_selection_sync_count() const { return card_selection_sync_count_; }

 protected:
  // Cards follow the viewport's width once the resize is done.
  void resizeEvent(QResizeEvent* event) override;

  QtMainWindowPreview& window_;

 private:
  void on_selection_changed();
  QListWidgetItem* add_separator_item();

  std::map<std::string, std::uint64_t> row_signatures_;
  std::set<std::string> selected_card_ids_;
  std::uint64_t item_update_count_ = 0;
  std::uint64_t card_selection_sync_count_ = 0;
};

}  // namespace dtf::qtui

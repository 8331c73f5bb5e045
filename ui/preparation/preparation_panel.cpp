// Applying preparation rows to the list: items are reused while the
// structure holds and a card is rebuilt only when its row's signature
// changed; the list selection is mirrored onto the cards and reported to
// the runtime.
#include "ui/preparation/preparation_panel.h"

#include <QFrame>
#include <QInputDialog>
#include <QLineEdit>
#include <QResizeEvent>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/double_click_rule.h"
#include "ui/preparation/preparation_card.h"

namespace dtf::qtui {
namespace {

GuiListItemKind gui_list_item_kind(const QString& kind) {
  if (kind == QStringLiteral("file")) return GuiListItemKind::file;
  if (kind == QStringLiteral("nest_file")) return GuiListItemKind::nest_file;
  return GuiListItemKind::other;
}

constexpr std::uint64_t kBasis = 1469598103934665603ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

class Fold {
 public:
  void mix(std::uint64_t value) { hash_ = (hash_ ^ value) * kPrime; }
  void mix_signed(std::int64_t value) { mix(static_cast<std::uint64_t>(value)); }
  void mix_at_least_zero(std::int64_t value) { mix(static_cast<std::uint64_t>(std::max<std::int64_t>(0, value))); }
  void text(const std::string& value) {
    std::uint64_t hash = kBasis;
    for (const char byte : value) hash = (hash ^ static_cast<unsigned char>(byte)) * kPrime;
    mix(hash);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kBasis;
};

bool is_loose_file(const PreparationRow& row) { return row.kind == "file" && row.parent_id.empty(); }

// Where the separator between nests and loose files goes: before the first
// loose file that follows a nest or a nest's file; -1 for none.
int separator_row(const std::vector<PreparationRow>& rows) {
  bool after_nest = false;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows[index].kind == "nest" || rows[index].kind == "nest_file") after_nest = true;
    if (after_nest && is_loose_file(rows[index])) return static_cast<int>(index);
  }
  return -1;
}

QSize row_size_hint(const std::string& kind) {
  if (kind == "nest") return {0, 76};
  if (kind == "nest_file") return {0, 60};
  return {0, 66};
}

void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

PreparationListWidget::PreparationListWidget(QtMainWindowPreview& window, QWidget* parent)
    : QListWidget(parent), window_(window) {
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { on_selection_changed(); });
  // Double clicks that reach the list rather than a card.
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!is_selectable_preparation_item(item)) return;
    const std::string id = item->data(IdRole).toString().toStdString();
    const QString kind = item->data(KindRole).toString();
    if (kind == QStringLiteral("nest")) {
      emit_preparation_action(id, "toggle");
    } else if (opens_edit_size_on_double_click(gui_list_item_kind(kind))) {
      emit_preparation_action(id, "edit_size");
    }
  });
}

PreparationListWidget::~PreparationListWidget() = default;

bool PreparationListWidget::emit_preparation_double_click_action(const std::string& id, const QString& kind,
                                                                 const QObject* source) {
  if (kind == QStringLiteral("nest")) {
    if (source == nullptr || source->objectName() != QStringLiteral("prepNestTitle")) return false;
    QListWidgetItem* item = preparation_item_by_id(id);
    if (item == nullptr) return false;
    const QString current = item->data(TitleRole).toString();
    QInputDialog dialog(&window_);
    dialog.setWindowTitle(window_.localized_text(UiTextKey::NestRenameTitle));
    dialog.setLabelText(window_.localized_text(UiTextKey::NestRenameName));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(current);
    dialog.setOkButtonText(window_.localized_text(UiTextKey::CommonOk));
    dialog.setCancelButtonText(window_.localized_text(UiTextKey::CommonCancel));
    if (dialog.exec() != QDialog::Accepted) return true;
    QString name = dialog.textValue();
    name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    name = name.trimmed();
    if (!name.isEmpty() && name != current) emit_preparation_action(id, "rename_nest:" + name.toStdString());
    return true;
  }
  if (!opens_edit_size_on_double_click(gui_list_item_kind(kind))) return false;
  emit_preparation_action(id, "edit_size");
  return true;
}

bool PreparationListWidget::emit_preparation_item_double_click_action(QListWidgetItem* item) {
  if (!is_selectable_preparation_item(item)) return false;
  const std::string id = item->data(IdRole).toString().toStdString();
  if (id.empty()) return false;
  select_preparation_row_for_card(id, Qt::NoModifier);
  return emit_preparation_double_click_action(id, item->data(KindRole).toString(), nullptr);
}

void PreparationListWidget::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  window_.preparation_item_widths_dirty_ = true;
  if (!window_.width_sync_timer_.isActive()) window_.width_sync_timer_.start(0);
}

QString PreparationListWidget::preparation_panel_title(const std::vector<PreparationRow>& rows) const {
  const auto files = std::count_if(rows.begin(), rows.end(), is_loose_file);
  const auto nests = std::count_if(rows.begin(), rows.end(), [](const PreparationRow& row) { return row.kind == "nest"; });
  return QStringLiteral("%1 (%2)  |  %3 (%4)")
      .arg(window_.localized_text(UiTextKey::SidebarHeaderFiles))
      .arg(files)
      .arg(window_.localized_text(UiTextKey::SidebarHeaderNests))
      .arg(nests);
}

int PreparationListWidget::visible_preparation_quantity_for_row(const PreparationRow& row) const {
  const QHash<QString, int>& pending = window_.pending_preparation_quantities();
  const auto found = pending.constFind(from_utf8(row.id));
  if (found == pending.constEnd()) return row.quantity;
  return std::clamp(found.value(), 1, kPreparationQuantityMaximum);
}

std::uint64_t PreparationListWidget::preparation_row_signature(const PreparationRow& row) const {
  Fold fold;
  fold.mix_signed(static_cast<std::int32_t>(window_.ui_language()));
  for (const std::string* text : {&row.id, &row.parent_id, &row.kind, &row.title, &row.subtitle, &row.nest_mode,
                                  &row.row_status_text, &row.copies_text, &row.size_text, &row.dpi_text,
                                  &row.dpi_tone}) {
    fold.text(*text);
  }
  fold.mix(row.page_index);
  fold.mix(row.page_count);
  fold.mix_at_least_zero(visible_preparation_quantity_for_row(row));
  for (const bool flag : {row.can_edit_single_copy, row.edit_single_copy_active, row.crop_margin_detected,
                          row.alpha_badge, row.warning_badge, row.fit_error}) {
    fold.mix(flag ? 1 : 0);
  }
  fold.mix_at_least_zero(row.unplaced_count);
  fold.text(row.unplaced_reason);
  fold.mix(row.expanded ? 1 : 0);
  fold.mix_at_least_zero(row.thumbnail_width);
  fold.mix_at_least_zero(row.thumbnail_height);
  fold.mix(row.shared_thumbnail_bgra ? row.shared_thumbnail_bgra->size() : 0);
  fold.mix(row.thumbnail_bgra.size());
  const PreviewImage& image = row.thumbnail;
  fold.mix(image.valid() ? 1 : 0);
  fold.text(image.source_path);
  fold.mix_signed(image.page_index);
  fold.mix_signed(image.page_count);
  fold.mix_at_least_zero(image.width);
  fold.mix_at_least_zero(image.height);
  fold.mix_at_least_zero(image.stride);
  fold.mix_signed(image.pixel_format);
  fold.mix_signed(image.format_reserved);
  fold.mix(image.active_pixels().size());
  return fold.value();
}

QString PreparationListWidget::preparation_item_text(const PreparationRow& row) {
  QString text = from_utf8(row.title);
  if (row.quantity < 1) {
    text += row.copies_text.empty() ? QStringLiteral(" | quantity %1").arg(row.quantity)
                                    : QStringLiteral(" | ") + from_utf8(row.copies_text);
  }
  if (!row.subtitle.empty()) text += QStringLiteral(" | ") + from_utf8(row.subtitle);
  return text;
}

bool PreparationListWidget::is_selectable_preparation_item(const QListWidgetItem* item) {
  return item != nullptr && (item->flags() & Qt::ItemIsSelectable) && !item->data(IdRole).toString().isEmpty();
}

QListWidgetItem* PreparationListWidget::first_selectable_preparation_item() const {
  for (int row = 0; row < count(); ++row) {
    if (is_selectable_preparation_item(item(row))) return item(row);
  }
  return nullptr;
}

QListWidgetItem* PreparationListWidget::preparation_item_by_id(const std::string& id) const {
  if (id.empty()) return nullptr;
  const QString wanted = from_utf8(id);
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(IdRole).toString() == wanted) return item(row);
  }
  return nullptr;
}

QListWidgetItem* PreparationListWidget::add_separator_item() {
  auto* separator = new QListWidgetItem();
  separator->setFlags(Qt::NoItemFlags);
  separator->setData(Qt::SizeHintRole, QSize(0, 10));
  addItem(separator);
  auto* line = new QFrame();
  line->setObjectName(QStringLiteral("prepSeparator"));
  line->setStyleSheet(
      QStringLiteral("QFrame#prepSeparator {  border: none;  border-top: 1px solid #2b323a;  background: #14171c;}"));
  line->setFixedWidth(std::max(1, viewport()->width()));
  setItemWidget(separator, line);
  line->updateGeometry();
  return separator;
}

void PreparationListWidget::update_preparation_item(QListWidgetItem* entry, const PreparationRow& row) {
  if (entry == nullptr) return;
  ++item_update_count_;
  ++window_.preparation_card_updates_;
  entry->setData(Qt::DisplayRole, preparation_item_text(row));
  entry->setData(IdRole, from_utf8(row.id));
  entry->setData(TitleRole, from_utf8(row.title));
  entry->setData(KindRole, from_utf8(row.kind));
  entry->setData(ParentIdRole, from_utf8(row.parent_id));
  entry->setData(SubtitleRole, from_utf8(row.subtitle));
  entry->setData(QuantityRole, row.quantity);
  entry->setData(UnplacedCountRole, row.unplaced_count);
  entry->setData(UnplacedReasonRole, from_utf8(row.unplaced_reason));
  QString tooltip = from_utf8(row.subtitle.empty() ? row.title : row.subtitle);
  if ((row.kind == "nest" || row.kind == "nest_file") && row.unplaced_count > 0) {
    tooltip += QLatin1Char('\n') + window_.localized_text(UiTextKey::ToolbarNotAllItemsFit);
    if (!row.unplaced_reason.empty()) tooltip += QStringLiteral(": ") + from_utf8(row.unplaced_reason);
  }
  entry->setData(Qt::ToolTipRole, tooltip);
  entry->setData(Qt::SizeHintRole, row_size_hint(row.kind));
  QFrame* card = build_preparation_card(row);
  setItemWidget(entry, card);
  card->setFixedWidth(std::max(1, viewport()->width()));
  card->updateGeometry();
  sync_preparation_card_selection_item(entry);
}

void PreparationListWidget::apply_preparation_rows(const std::vector<PreparationRow>& rows, bool select_first) {
  const bool guard = window_.preparation_selection_guard_;
  window_.preparation_selection_guard_ = true;

  const int separator_at = separator_row(rows);
  // How far the current items still match the rows, separator included.
  int matched_rows = 0;
  bool rebuild = false;
  int index = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (static_cast<int>(row) == separator_at) {
      if (index >= count()) break;
      if (item(index)->flags() != Qt::NoItemFlags) {
        rebuild = true;
        break;
      }
      ++index;
    }
    if (index >= count()) break;
    const QListWidgetItem* entry = item(index);
    if (entry->flags() == Qt::NoItemFlags || entry->data(IdRole).toString() != from_utf8(rows[row].id) ||
        entry->data(KindRole).toString() != from_utf8(rows[row].kind)) {
      rebuild = true;
      break;
    }
    ++matched_rows;
    ++index;
  }
  if (!rebuild && matched_rows == static_cast<int>(rows.size()) && index < count()) rebuild = true;
  if (rebuild) {
    clear();
    row_signatures_.clear();
    selected_card_ids_.clear();
    matched_rows = 0;
  }

  std::map<std::string, std::uint64_t> fresh;
  int position = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (static_cast<int>(row) == separator_at) {
      if (static_cast<int>(row) >= matched_rows) add_separator_item();
      ++position;
    }
    const PreparationRow& data = rows[row];
    const std::uint64_t signature = preparation_row_signature(data);
    if (static_cast<int>(row) < matched_rows) {
      const auto known = row_signatures_.find(data.id);
      if (known == row_signatures_.end() || known->second != signature) update_preparation_item(item(position), data);
    } else {
      auto* entry = new QListWidgetItem(preparation_item_text(data));
      addItem(entry);
      update_preparation_item(entry, data);
    }
    fresh[data.id] = signature;
    ++position;
  }
  row_signatures_ = std::move(fresh);

  if (select_first && count() > 0) {
    if (QListWidgetItem* first = first_selectable_preparation_item()) first->setSelected(true);
  }
  sync_preparation_card_selection();
  window_.update_toolbar_button_state();
  if (rebuild) {
    window_.preparation_item_widths_dirty_ = true;
    if (!window_.width_sync_timer_.isActive()) window_.width_sync_timer_.start(0);
  }
  window_.preparation_selection_guard_ = guard;
}

void PreparationListWidget::sync_preparation_card_selection_item(QListWidgetItem* entry) {
  if (entry == nullptr) return;
  QWidget* card = itemWidget(entry);
  if (card == nullptr) return;
  const QVariant shown = card->property("selected");
  const bool selected = entry->isSelected();
  if (shown.isValid() && shown.toBool() == selected) return;
  ++card_selection_sync_count_;
  card->setProperty("selected", selected);
  card->setAccessibleDescription(preparation_card_state_text(card, selected));
  repolish(card);
}

void PreparationListWidget::sync_preparation_card_selection() {
  std::set<std::string> now;
  for (const QListWidgetItem* entry : selectedItems()) {
    if (is_selectable_preparation_item(entry)) now.insert(entry->data(IdRole).toString().toStdString());
  }
  std::vector<std::string> changed;
  std::set_symmetric_difference(now.begin(), now.end(), selected_card_ids_.begin(), selected_card_ids_.end(),
                                std::back_inserter(changed));
  for (const std::string& id : changed) sync_preparation_card_selection_item(preparation_item_by_id(id));
  selected_card_ids_ = std::move(now);
}

void PreparationListWidget::select_preparation_row_for_card(const std::string& id, Qt::KeyboardModifiers modifiers) {
  QListWidgetItem* entry = preparation_item_by_id(id);
  QItemSelectionModel* model = selectionModel();
  if (entry == nullptr || model == nullptr) return;
  const int clicked = row(entry);
  if (clicked < 0) return;
  const bool guard = window_.preparation_selection_guard_;
  window_.preparation_selection_guard_ = true;
  const QModelIndex index = model->model()->index(clicked, 0);
  const int current = currentRow();
  if ((modifiers & Qt::ShiftModifier) && current >= 0) {
    const QItemSelection range(model->model()->index(std::min(current, clicked), 0),
                               model->model()->index(std::max(current, clicked), 0));
    model->select(range, ((modifiers & Qt::ControlModifier) ? QItemSelectionModel::Select
                                                            : QItemSelectionModel::ClearAndSelect) |
                             QItemSelectionModel::Rows);
  } else if (modifiers & Qt::ControlModifier) {
    model->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  } else {
    model->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  model->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  sync_preparation_card_selection();
  window_.preparation_selection_guard_ = guard;
}

void PreparationListWidget::on_selection_changed() {
  sync_preparation_card_selection();
  const std::vector<std::string> ids = window_.selected_preparation_ids();
  if (!ids.empty()) window_.clear_right_queue_selection();
  window_.update_toolbar_button_state();
  if (window_.preparation_selection_guard_) return;
  if (window_.callbacks().select_preparation) {
    window_.callbacks().select_preparation(ids, window_.native_window_id());
    window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  }
}

bool PreparationListWidget::is_preparation_quantity_action(const std::string& action) {
  return action == "qty_minus" || action == "qty_plus" || action.rfind("qty_set:", 0) == 0;
}

void PreparationListWidget::emit_preparation_action(const std::string& id, const std::string& action, bool refresh) {
  if (id.empty() || action.empty()) return;
  // A typed number reaches the runtime before any other action on the rows.
  if (!window_.flushing_preparation_quantities_ && !is_preparation_quantity_action(action)) {
    window_.flush_pending_preparation_quantity_edits();
  }
  if (!window_.callbacks().preparation_row_action) return;
  window_.callbacks().preparation_row_action(id, action, window_.native_window_id());
  if (refresh) window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
}

void PreparationListWidget::emit_preparation_actions(const std::vector<std::string>& ids, const std::string& action) {
  if (ids.empty() || action.empty()) return;
  if (!window_.flushing_preparation_quantities_ && !is_preparation_quantity_action(action)) {
    window_.flush_pending_preparation_quantity_edits();
  }
  const MainWindowCallbacks& hooks = window_.callbacks();
  if (hooks.preparation_action) {
    hooks.preparation_action(ids, action, window_.native_window_id());
  } else if (hooks.preparation_row_action) {
    for (const std::string& id : ids) {
      if (!id.empty()) hooks.preparation_row_action(id, action, window_.native_window_id());
    }
  }
  window_.refresh_from_runtime(RuntimeRefreshSource::Explicit);
}

}  // namespace dtf::qtui

// Stands in until the preparation cards are built: rows are not shown.
#include "ui/preparation/preparation_panel.h"

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

PreparationListWidget::PreparationListWidget(QtMainWindowPreview& window, QWidget* parent)
    : QListWidget(parent), window_(window) {}

PreparationListWidget::~PreparationListWidget() = default;

void PreparationListWidget::apply_preparation_rows(const std::vector<PreparationRow>&, bool) {}

void PreparationListWidget::sync_preparation_card_selection() {}

QString PreparationListWidget::preparation_panel_title(const std::vector<PreparationRow>&) const { return {}; }

std::uint64_t PreparationListWidget::preparation_row_signature(const PreparationRow&) { return 0; }

QListWidgetItem* PreparationListWidget::preparation_item_by_id(const std::string&) const { return nullptr; }

}  // namespace dtf::qtui

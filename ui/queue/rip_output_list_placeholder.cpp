// Stands in until the RIP-output list is built: rows are not shown.
#include "ui/queue/rip_output_list.h"

#include "ui/main_window/main_window.h"

namespace dtf::qtui {

RipOutputColumnHeaderLabel::RipOutputColumnHeaderLabel(QWidget* parent) : QLabel(parent) {}

RipOutputColumnHeaderLabel::~RipOutputColumnHeaderLabel() = default;

void RipOutputColumnHeaderLabel::apply_column_widths(int, int) {}

int RipOutputColumnHeaderLabel::effective_title_minimum_width() const { return title_min_width_; }

void RipOutputColumnHeaderLabel::update_action_states() {}

RipOutputListWidget::RipOutputListWidget(QtMainWindowPreview& window, QWidget* parent)
    : QListWidget(parent), window_(window) {}

RipOutputListWidget::~RipOutputListWidget() = default;

void RipOutputListWidget::apply_rip_output_selection_model(const QList<QListWidgetItem*>&, QListWidgetItem*) {}

void RipOutputListWidget::normalize_visible_rip_output_group_selection() {}

void apply_queue_rows_to_list(QtMainWindowPreview&, QListWidget*, RipOutputColumnHeaderLabel*,
                              const std::vector<QueueRow>&, const QString&, const QString&) {}

}  // namespace dtf::qtui

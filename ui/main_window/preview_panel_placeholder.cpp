// Stands in until the preview frame has its overlay buttons: the canvas
// and the details line only.
#include "ui/main_window/preview_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"

namespace dtf::qtui {

PreviewPanel::PreviewPanel(QtMainWindowPreview& window, const MainWindowSnapshot&, QWidget* parent)
    : QWidget(parent), window_(window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  canvas_ = new PreviewCanvas(this);
  canvas_->setObjectName(QStringLiteral("previewCanvas"));
  details_label_ = new QLabel(this);
  details_label_->setObjectName(QStringLiteral("previewDetails"));
  canvas_->on_view_changed = [this] { window_.refresh_preview_canvas_accessibility(); };
  layout->addWidget(canvas_, 1);
  layout->addWidget(details_label_);
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::apply_snapshot(const MainWindowSnapshot&) {}

QString PreviewPanel::preview_details_text(const std::string&, const std::vector<PreviewSheet>&,
                                           const std::string&) const {
  return {};
}

}  // namespace dtf::qtui

// Stands in until the canvas draws: it keeps what it is given.
#include "ui/canvas/preview_canvas.h"

#include <utility>

namespace dtf::qtui {

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {}

PreviewCanvas::~PreviewCanvas() = default;

void PreviewCanvas::set_background(const QString&, std::uint32_t) {}

void PreviewCanvas::set_preview(const QString&, std::vector<PreviewSheet> sheets, const QString&) {
  sheets_ = std::move(sheets);
}

void PreviewCanvas::set_display_units(DisplayUnits units) { display_units_ = units; }

void PreviewCanvas::set_language(UiLanguage language) { language_ = language; }

void PreviewCanvas::set_busy_overlay(bool busy, const QString& text) {
  busy_overlay_ = busy;
  busy_text_ = text;
}

}  // namespace dtf::qtui

// What the canvas does with the wheel, the mouse and the keyboard. Results
// leave through the canvas's callbacks; the canvas never talks to the
// runtime.
#include <QWheelEvent>

#include "ui/canvas/preview_canvas.h"

namespace dtf::qtui {
namespace {

constexpr double kWheelZoomStep = 1.15;

}  // namespace

bool PreviewCanvas::zoom_from_wheel(QWheelEvent* event) {
  // A purely sideways scroll (trackpads send them while panning) must not
  // zoom; the zoom follows the pointer so what is under it stays there.
  if (event == nullptr || sheets_.empty() || event->angleDelta().y() == 0) return false;
  const double factor = event->angleDelta().y() > 0 ? kWheelZoomStep : 1.0 / kWheelZoomStep;
  zoom_by(factor, mapFromGlobal(event->globalPosition()));
  event->accept();
  return true;
}

}  // namespace dtf::qtui

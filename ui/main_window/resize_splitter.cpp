#include "ui/main_window/resize_splitter.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

namespace dtf::qtui {

ResizeSplitterHandle::ResizeSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

ResizeSplitterHandle::~ResizeSplitterHandle() = default;

bool ResizeSplitterHandle::on_line(QPoint point) const {
  const bool horizontal = orientation() == Qt::Horizontal;
  const int along = horizontal ? point.x() : point.y();
  const int centre = (horizontal ? width() : height()) / 2;
  const int offset = along - centre;
  return offset >= -kGrabReach && offset <= kGrabReach;
}

void ResizeSplitterHandle::update_cursor_for_pos(QPoint point) {
  if (!on_line(point)) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  setCursor(orientation() == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

bool ResizeSplitterHandle::event(QEvent* event) {
  if (event->type() == QEvent::Leave) {
    setCursor(Qt::ArrowCursor);
  } else if (event->type() == QEvent::HoverMove) {
    update_cursor_for_pos(static_cast<QHoverEvent*>(event)->position().toPoint());
  }
  return QSplitterHandle::event(event);
}

QSize ResizeSplitterHandle::sizeHint() const {
  const QSize hint = QSplitterHandle::sizeHint();
  if (orientation() == Qt::Horizontal) return {1, hint.height() < 2 ? 1 : hint.height()};
  return {hint.width() < 2 ? 1 : hint.width(), 1};
}

void ResizeSplitterHandle::mousePressEvent(QMouseEvent* event) {
  if (!on_line(event->position().toPoint())) {
    setCursor(Qt::ArrowCursor);
    event->ignore();
    return;
  }
  QSplitterHandle::mousePressEvent(event);
}

void ResizeSplitterHandle::mouseMoveEvent(QMouseEvent* event) {
  update_cursor_for_pos(event->position().toPoint());
  QSplitterHandle::mouseMoveEvent(event);
}

void ResizeSplitterHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x24, 0x2a, 0x31));
  if (orientation() == Qt::Horizontal) {
    painter.drawRect(QRect((width() - 1) / 2, 0, 1, height()));
  } else {
    painter.drawRect(QRect(0, (height() - 1) / 2, width(), 1));
  }
}

ResizeSplitter::ResizeSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

ResizeSplitter::~ResizeSplitter() = default;

QSplitterHandle* ResizeSplitter::createHandle() {
  auto* handle = new ResizeSplitterHandle(orientation(), this);
  handle->setAttribute(Qt::WA_MouseTracking);
  handle->setAttribute(Qt::WA_Hover);
  if (orientation() == Qt::Horizontal) {
    handle->setMinimumWidth(1);
  } else {
    handle->setMinimumHeight(1);
  }
  handle->setCursor(Qt::ArrowCursor);
  return handle;
}

}  // namespace dtf::qtui

#pragma once

// The splitter between the window's panels: one-pixel lines whose handles
// draw and track resizing themselves, with a wider grab zone.

#include <QSplitter>
#include <QSplitterHandle>

namespace dtf::qtui {

// Draws itself as a one-pixel line; only the band of 8 pixels either side
// of that line shows the resize cursor and starts a resize.
class ResizeSplitterHandle : public QSplitterHandle {
  Q_OBJECT

 public:
  static constexpr int kGrabReach = 8;

  ResizeSplitterHandle(Qt::Orientation orientation, QSplitter* parent);
  ~ResizeSplitterHandle() override;

  QSize sizeHint() const override;
  bool on_line(QPoint point) const;
  void update_cursor_for_pos(QPoint point);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class ResizeSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit ResizeSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~ResizeSplitter() override;

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace dtf::qtui

#pragma once

// The splitter between the window's panels: one-pixel lines whose handles
// draw and track resizing themselves, with a wider grab zone.

#include <QSplitter>

namespace dtf::qtui {

class ResizeSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit ResizeSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~ResizeSplitter() override;
};

}  // namespace dtf::qtui

#pragma once

// The middle pane of the window: the preview canvas with its floating
// overlay buttons (fit, backdrop, AI upscale, background removal, knockout,
// halftone, crop, save PNG) and the details line below it.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"

class QLabel;

namespace dtf::qtui {

class PreviewCanvas;
class QtMainWindowPreview;

class PreviewPanel : public QWidget {
  Q_OBJECT

 public:
  // Builds the frame from the first snapshot's preview fields.
  PreviewPanel(QtMainWindowPreview& window, const MainWindowSnapshot& snapshot, QWidget* parent = nullptr);
  ~PreviewPanel() override;

  PreviewCanvas* canvas() const { return canvas_; }
  QLabel* details_label() const { return details_label_; }

  // The overlay buttons and the cached processing settings follow the
  // snapshot; the buttons show exactly when the snapshot has sheets.
  void apply_snapshot(const MainWindowSnapshot& snapshot);
  // The details line under the canvas.
  QString preview_details_text(const std::string& caption, const std::vector<PreviewSheet>& sheets,
                               const std::string& details) const;

 protected:
  QtMainWindowPreview& window_;
  PreviewCanvas* canvas_ = nullptr;
  QLabel* details_label_ = nullptr;
};

}  // namespace dtf::qtui

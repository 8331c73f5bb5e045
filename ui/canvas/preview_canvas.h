#pragma once

// The preview canvas ("previewCanvas"): the selected file or the nested
// sheets, zoomed and panned, with print region, progress and busy overlays.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/display_units.h"
#include "runtime/contract/preview_model.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::qtui {

class PreviewCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewCanvas(QWidget* parent = nullptr);
  ~PreviewCanvas() override;

  // "solid" or "checkerboard", and the solid colour (24-bit RGB).
  void set_background(const QString& mode, std::uint32_t rgb);
  // Keeps zoom and pan while `key` stays the same; returns to fit when it
  // changes.
  void set_preview(const QString& caption, std::vector<PreviewSheet> sheets, const QString& key);
  const std::vector<PreviewSheet>& sheets() const { return sheets_; }

  DisplayUnits display_units() const { return display_units_; }
  void set_display_units(DisplayUnits units);
  UiLanguage language() const { return language_; }
  void set_language(UiLanguage language);

  bool busy_overlay() const { return busy_overlay_; }
  const QString& busy_text() const { return busy_text_; }
  // Stores both and repaints; the caller notifies on_view_changed.
  void set_busy_overlay(bool busy, const QString& text);

  // Called when the view (zoom, pan, overlays) changed.
  std::function<void()> on_view_changed;

 protected:
  std::vector<PreviewSheet> sheets_;
  DisplayUnits display_units_ = DisplayUnits::Inches;
  UiLanguage language_ = UiLanguage::English;
  bool busy_overlay_ = false;
  QString busy_text_;
};

}  // namespace dtf::qtui

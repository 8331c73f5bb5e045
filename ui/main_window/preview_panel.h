#pragma once

// The middle pane of the window: the preview canvas with its floating
// overlay buttons (fit, backdrop, AI upscale, background removal, knockout,
// halftone, crop, save PNG) and the details line below it. The buttons act
// on the rows the snapshot names for each effect; the canvas's gestures
// become preparation actions here.

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/ui_icons.h"

class QDoubleSpinBox;
class QIcon;
class QLabel;

class QVBoxLayout;
class QToolButton;

namespace dtf::qtui {

class QtMainWindowPreview;

// The style sheet every effect popup of the preview shares.
extern const char* const kPreviewEffectMenuStyleSheet;
// The self-deleting popup shell of the effect menus and its spin box.
QMenu* make_preview_effect_menu(QWidget* parent);
QDoubleSpinBox* make_preview_effect_spin(QWidget* parent, double minimum, double maximum, double value, double step,
                                         const QString& suffix, int decimals);
// A 44 x 44 sample of a halftone pattern with a selection frame.
QIcon render_halftone_sample_icon(const QString& key, bool selected);

// "#RRGGBB" of the low 24 bits, upper case.
QString rgb_hex_text(std::uint32_t rgb);

// The image-processing settings the effect menus edit, as the last
// snapshot had them.
struct PreviewProcessingSettings {
  bool halftone_enabled = false;
  QString halftone_pattern = QStringLiteral("grid");
  double halftone_cell_px = 8.0;
  double halftone_angle_degrees = 45.0;
  bool halftone_from_center = false;
  double halftone_wave_amplitude_px = 6.0;
  double halftone_wave_length_px = 200.0;
  double halftone_wave_phase_degrees = 0.0;
  bool knockout_enabled = false;
  std::uint32_t knockout_rgb = 0;
  double knockout_tolerance_pct = 8.0;
  double knockout_softness_pct = 18.0;
  bool background_enabled = false;
  QString method = QStringLiteral("auto");
  QString ai_model_path;
  QString device = QStringLiteral("auto");
  bool gpu_provider_available = false;
  std::vector<BackgroundRemovalGpuDeviceRow> gpu_devices;
  QString sample_mode = QStringLiteral("auto_edges");
  QString alpha_mode = QStringLiteral("dtf_safe_soft_edge");
  std::uint32_t manual_background_rgb = 0xFFFFFF;
  double tolerance = 18.0;
  bool auto_tolerance = true;
  double ai_threshold = 0.5;
  int edge_choke_px = 1;
  double min_edge_opacity_pct = 75.0;
  bool remove_interior_holes = true;
  bool remove_tiny_specks = true;
  bool fill_tiny_holes = true;
  bool keep_largest_object_only = false;
  bool mask_overlay = false;
  bool checkerboard_preview = true;
  bool debug_mode = false;
  bool ai_pack_ready = false;
  bool ai_pack_installing = false;
  QString ai_pack_status = QStringLiteral("AI pack missing - not installed");
};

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

  void sync_preview_processing_settings(const MainWindowSnapshot& snapshot);
  void update_preview_ai_upscale_button(const MainWindowSnapshot& snapshot);
  void update_preview_effect_buttons(const MainWindowSnapshot& snapshot);
  void refresh_preview_overlay_button_row();
  // Brings the canvas's hint editing in line with the chosen tool and the
  // background target.
  void sync_preview_background_hint_mode_to_canvas();
  void set_preview_background_hint_mode(const QString& mode);
  void set_preview_background_hint_brush_px(int px);
  void emit_preview_knockout_setting_action(const std::string& action);
  // The hint tool menu (the canvas's context menu while hints are allowed).
  void show_preview_background_hint_context_menu(QPoint global);
  // The menu while it is open (tests answer it).
  QMenu* open_hint_menu() const { return open_hint_menu_; }
  void show_preview_halftone_menu();
  void show_preview_knockout_menu();
  void show_preview_background_removal_menu();
  // The last effect popup opened, while it exists.
  QMenu* open_effect_menu() const { return open_effect_menu_; }

  enum class ColorPickTarget : int { None = 0, ManualBackground = 1, Knockout = 2 };
  // Arms the canvas's colour pick for a target.
  void begin_preview_color_pick(ColorPickTarget target);

  const PreviewProcessingSettings& processing_settings() const { return settings_; }
  const QString& background_hint_mode() const { return hint_mode_; }
  int background_hint_brush_px() const { return hint_brush_px_; }
  bool background_enabled() const { return background_enabled_; }
  const std::vector<QWidget*>& overlay_buttons() const { return overlay_buttons_; }
  QToolButton* button(const char* role) const;

 protected:
  QtMainWindowPreview& window_;
  PreviewCanvas* canvas_ = nullptr;
  QLabel* details_label_ = nullptr;

 private:
  QToolButton* make_overlay_button(UiIconKind icon, UiTextKey tooltip, const QString& text, bool arrow,
                                   const char* role);
  void update_preview_effect_button(QToolButton* main, QToolButton* arrow, std::string& stored_row,
                                    const std::string& row_id, const std::string& text, bool available, bool active,
                                    bool busy, UiIconKind icon, UiTextKey default_tooltip);
  void send_action(const std::string& row, const std::string& action, bool refresh = true);
  void install_canvas_callbacks();
  void on_color_picked(std::uint32_t rgb);
  void on_print_region_changed(double top, double bottom);
  void on_background_hint_point(double x, double y, bool commit);
  void on_background_hint_stroke(const QString& mode, int brush, const std::vector<PreviewCanvas::HintStrokePoint>& points,
                                 bool final);
  void on_background_button(bool checked);
  void set_hint_overlays_visible(bool visible);
  void on_halftone_button(bool checked);
  void on_knockout_button(bool checked);
  void emit_preview_halftone_setting_action(const std::string& row, const std::string& action);
  void knockout_row_for_action(const std::string& row, const std::string& action);
  QMenu* open_effect_menu(QToolButton* arrow, QVBoxLayout*& layout, QWidget*& panel);
  void pop_up_effect_menu(QMenu* menu, QWidget* panel, QToolButton* arrow);
  void style_knockout_swatches(QWidget* panel);
  QToolButton* make_eyedropper(QWidget* parent, QMenu* menu, ColorPickTarget target);
  // The device entry to show: a token the list cannot offer shows as "auto".
  QString device_token_to_select() const;

  QWidget* stack_ = nullptr;
  QWidget* overlay_row_ = nullptr;
  std::vector<QWidget*> overlay_buttons_;
  std::vector<QWidget*> sheet_buttons_;

  std::string ai_row_;
  std::string background_row_;
  std::string halftone_row_;
  std::string knockout_row_;
  std::string crop_row_;
  std::string save_png_row_;
  bool background_enabled_ = false;
  QString hint_mode_ = QStringLiteral("off");
  int hint_brush_px_ = 36;
  int hint_fill_tolerance_ = 24;
  bool show_hint_mask_ = true;
  ColorPickTarget color_pick_target_ = ColorPickTarget::None;
  QMenu* open_hint_menu_ = nullptr;
  QPointer<QMenu> open_effect_menu_;
  PreviewProcessingSettings settings_;
};

}  // namespace dtf::qtui

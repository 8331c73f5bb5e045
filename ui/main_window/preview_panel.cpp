#include "ui/main_window/preview_panel.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QWidgetAction>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/foundation/display_units.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/theme_colors.h"
#include "ui/preparation/preparation_panel.h"

namespace dtf::qtui {
namespace {

const char* const kOverlayStyleSheet =
    "QToolButton#previewOverlayButton, QToolButton#previewOverlayMainButton, QToolButton#previewOverlayArrowButton "
    "{  background: rgba(32, 39, 45, 215);  border: 1px solid #3a4149;  border-radius: 6px;  color: #eef4fb;  "
    "padding: 3px 8px;}QToolButton#previewOverlayButton:hover, QToolButton#previewOverlayMainButton:hover, "
    "QToolButton#previewOverlayArrowButton:hover {  background: rgba(47, 128, 237, 225);  border-color: #3f7fd6;}"
    "QToolButton#previewOverlayButton:pressed, QToolButton#previewOverlayMainButton:pressed, "
    "QToolButton#previewOverlayArrowButton:pressed {  background: rgba(35, 111, 210, 235);}"
    "QToolButton#previewOverlayButton:checked, QToolButton#previewOverlayMainButton:checked {  background: "
    "rgba(29, 123, 190, 235);  border-color: #3f7fd6;}QToolButton#previewOverlayButton:disabled, "
    "QToolButton#previewOverlayMainButton:disabled, QToolButton#previewOverlayArrowButton:disabled {  color: "
    "#8f99a3;  background: rgba(25, 30, 35, 165);  border-color: #2b323a;}";

const QColor kIdleIcon(0xB8, 0xC7, 0xD6);

QString from_std(const std::string& text, const char* fallback = "") {
  return text.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(text);
}

void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

bool is_hint_tool(const QString& mode) {
  static const QStringList kTools = {QStringLiteral("keep"), QStringLiteral("remove"), QStringLiteral("erase"),
                                     QStringLiteral("keep_fill"), QStringLiteral("remove_fill")};
  return kTools.contains(mode);
}

}  // namespace

QString rgb_hex_text(std::uint32_t rgb) {
  return QStringLiteral("#%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

PreviewPanel::PreviewPanel(QtMainWindowPreview& window, const MainWindowSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), window_(window) {
  setCursor(Qt::ArrowCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  stack_ = new QWidget(this);
  stack_->setObjectName(QStringLiteral("previewStack"));
  auto* grid = new QGridLayout(stack_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  canvas_ = new PreviewCanvas(stack_);
  canvas_->setObjectName(QStringLiteral("previewCanvas"));
  canvas_->setMinimumSize(420, 360);
  canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  canvas_->setAutoFillBackground(false);
  canvas_->setStyleSheet(QStringLiteral("QWidget#previewCanvas {  border: none;  background: #14171c;}"));
  install_canvas_callbacks();
  canvas_->set_background(snapshot.preview_background_mode == "solid" ? QStringLiteral("solid")
                                                                       : QStringLiteral("checkerboard"),
                          static_cast<std::uint32_t>(snapshot.preview_background_rgb) & 0xFFFFFFu);
  canvas_->set_display_units(display_units_from_string(snapshot.display_units));
  canvas_->set_preview(QString::fromStdString(snapshot.preview_caption), snapshot.preview_sheets, QString());
  grid->addWidget(canvas_, 0, 0);

  overlay_row_ = new QWidget(stack_);
  overlay_row_->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(overlay_row_);
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(5);
  row->setSizeConstraint(QLayout::SetFixedSize);

  QToolButton* fit = make_overlay_button(UiIconKind::FitPreview, UiTextKey::PreviewTooltipFit, {}, false, "fit");
  connect(fit, &QToolButton::clicked, this, [this] { canvas_->fit(); });
  QToolButton* ai = make_overlay_button(UiIconKind::AiUpscale, UiTextKey::PreviewTooltipAiUpscale,
                                        QStringLiteral("AI"), false, "ai");
  connect(ai, &QToolButton::clicked, this, [this] {
    if (ai_row_.empty()) return;
    set_preview_background_hint_mode(QStringLiteral("off"));
    send_action(ai_row_, "toggle_ai_upscale_preview");
  });
  QToolButton* background =
      make_overlay_button(UiIconKind::RemoveBackground, UiTextKey::PreviewTooltipBackgroundRemoval,
                          window_.local_preview_text("BG", "BG"), false, "background");
  // clicked carries the operator's new state; a checked state set from a
  // snapshot sends nothing.
  connect(background, &QToolButton::clicked, this, &PreviewPanel::on_background_button);
  QToolButton* background_menu = make_overlay_button(
      UiIconKind::RemoveBackground, UiTextKey::PreviewTooltipBackgroundRemovalSettings, {}, true, "background_menu");
  connect(background_menu, &QToolButton::clicked, this, &PreviewPanel::show_preview_background_removal_menu);
  QToolButton* halftone = make_overlay_button(UiIconKind::Halftone, UiTextKey::PreviewTooltipHalftone,
                                              window_.local_preview_text("Halftone", "Халфтон"), false, "halftone");
  connect(halftone, &QToolButton::clicked, this, &PreviewPanel::on_halftone_button);
  QToolButton* halftone_menu =
      make_overlay_button(UiIconKind::Halftone, UiTextKey::PreviewTooltipHalftoneSettings, {}, true, "halftone_menu");
  connect(halftone_menu, &QToolButton::clicked, this, &PreviewPanel::show_preview_halftone_menu);
  QToolButton* knockout = make_overlay_button(UiIconKind::Knockout, UiTextKey::PreviewTooltipKnockout,
                                              window_.local_preview_text("Knockout", "Нокаут"), false, "knockout");
  connect(knockout, &QToolButton::clicked, this, &PreviewPanel::on_knockout_button);
  QToolButton* knockout_menu =
      make_overlay_button(UiIconKind::Knockout, UiTextKey::PreviewTooltipKnockoutSettings, {}, true, "knockout_menu");
  connect(knockout_menu, &QToolButton::clicked, this, &PreviewPanel::show_preview_knockout_menu);
  // Knockout sits before halftone in the row.
  row->removeWidget(knockout);
  row->removeWidget(knockout_menu);
  row->insertWidget(4, knockout);
  row->insertWidget(5, knockout_menu);
  QToolButton* checker = make_overlay_button(UiIconKind::CheckerboardBackground,
                                             UiTextKey::PreviewTooltipCheckerboardBackground, {}, false, "checker");
  connect(checker, &QToolButton::clicked, this, [this] {
    if (window_.callbacks().set_preview_background) {
      window_.callbacks().set_preview_background("checkerboard", window_.preview_background_rgb_,
                                                 window_.native_window_id());
    }
    window_.refresh_from_runtime();
  });
  QToolButton* solid =
      make_overlay_button(UiIconKind::SolidBackground, UiTextKey::PreviewTooltipSolidBackground, {}, false, "solid");
  connect(solid, &QToolButton::clicked, this, [this] {
    if (window_.callbacks().set_preview_background) {
      window_.callbacks().set_preview_background("solid", window_.preview_background_rgb_, window_.native_window_id());
    }
    window_.refresh_from_runtime();
  });
  QToolButton* colour = make_overlay_button(UiIconKind::PickColor, UiTextKey::PreviewTooltipChooseSolidBackgroundColor,
                                            {}, false, "colour");
  connect(colour, &QToolButton::clicked, this, [this] {
    QPointer<PreviewPanel> self(this);
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(window_.preview_background_rgb_), &window_);
    // The dialog ran its own event loop: the panel may be gone.
    if (!self || !chosen.isValid()) return;
    if (window_.callbacks().set_preview_background) {
      window_.callbacks().set_preview_background("solid", chosen.rgb() & 0xFFFFFFu, window_.native_window_id());
    }
    window_.refresh_from_runtime();
  });
  QToolButton* crop =
      make_overlay_button(UiIconKind::Crop, UiTextKey::PreviewTooltipCropProcessedPreview, {}, false, "crop");
  connect(crop, &QToolButton::clicked, this, [this] { send_action(crop_row_, "toggle_processed_preview_crop"); });
  QToolButton* save =
      make_overlay_button(UiIconKind::SavePng, UiTextKey::PreviewTooltipSaveProcessedPng, {}, false, "save_png");
  connect(save, &QToolButton::clicked, this, [this] { send_action(save_png_row_, "export_processed_preview_png"); });
  for (QToolButton* hidden : {crop, save}) {
    hidden->hide();
    hidden->setEnabled(false);
  }
  sheet_buttons_ = {fit, checker, solid, colour};

  const char* const tab_order[] = {"fit",      "ai",      "background", "background_menu", "knockout",
                                   "knockout_menu", "halftone", "halftone_menu", "checker", "solid",
                                   "colour",   "crop",    "save_png"};
  for (std::size_t index = 1; index < std::size(tab_order); ++index) {
    setTabOrder(button(tab_order[index - 1]), button(tab_order[index]));
  }
  const bool has_sheets = !snapshot.preview_sheets.empty();
  for (QWidget* sheet_button : sheet_buttons_) {
    sheet_button->setVisible(has_sheets);
    sheet_button->setEnabled(has_sheets);
  }
  refresh_preview_overlay_button_row();
  grid->addWidget(overlay_row_, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
  layout->addWidget(stack_, 1);

  details_label_ = new QLabel(this);
  details_label_->setObjectName(QStringLiteral("previewDetails"));
  details_label_->setCursor(Qt::ArrowCursor);
  details_label_->setTextFormat(Qt::PlainText);
  details_label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  details_label_->setMinimumHeight(24);
  details_label_->setStyleSheet(QStringLiteral(
      "QLabel#previewDetails {  border: none;  background: transparent;  color: #8f99a3;  padding: 3px 8px;}"));
  details_label_->setText(preview_details_text(snapshot.preview_caption, snapshot.preview_sheets, {}));
  layout->addWidget(details_label_);
}

PreviewPanel::~PreviewPanel() = default;

QToolButton* PreviewPanel::button(const char* role) const {
  for (QWidget* widget : overlay_buttons_) {
    if (widget->property("overlayRole").toByteArray() == role) return static_cast<QToolButton*>(widget);
  }
  return nullptr;
}

QToolButton* PreviewPanel::make_overlay_button(UiIconKind icon, UiTextKey tooltip, const QString& text, bool arrow,
                                               const char* role) {
  auto* tool = new QToolButton(overlay_row_);
  tool->setProperty("overlayRole", QByteArray(role));
  tool->setObjectName(arrow            ? QStringLiteral("previewOverlayArrowButton")
                      : text.isEmpty() ? QStringLiteral("previewOverlayButton")
                                       : QStringLiteral("previewOverlayMainButton"));
  if (arrow) {
    tool->setArrowType(Qt::DownArrow);
  } else {
    tool->setIcon(render_ui_icon(icon, kIdleIcon));
    tool->setIconSize(QSize(18, 18));
  }
  if (!text.isEmpty()) {
    tool->setText(text);
    tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  tool->setFixedHeight(34);
  if (arrow) {
    tool->setFixedWidth(34);
  } else if (text.isEmpty()) {
    tool->setFixedWidth(38);
  } else {
    tool->setMinimumWidth(116);
    tool->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  tool->setFocusPolicy(Qt::StrongFocus);
  tool->setCursor(Qt::ArrowCursor);
  tool->setStyleSheet(QLatin1String(kOverlayStyleSheet));
  overlay_buttons_.push_back(tool);
  overlay_row_->layout()->addWidget(tool);
  if (window_.menus() != nullptr) {
    window_.menus()->remember_localized_tooltip(tool, tooltip);
  } else {
    tool->setToolTip(window_.localized_text(tooltip));
    tool->setAccessibleName(tool->toolTip());
  }
  return tool;
}

void PreviewPanel::install_canvas_callbacks() {
  canvas_->on_color_picked = [this](std::uint32_t rgb) { on_color_picked(rgb); };
  canvas_->on_background_hint_brush_changed = [this](int px) { set_preview_background_hint_brush_px(px); };
  canvas_->on_background_hint_point = [this](double x, double y, bool commit) { on_background_hint_point(x, y, commit); };
  canvas_->on_background_hint_stroke = [this](const QString& mode, int brush,
                                               const std::vector<PreviewCanvas::HintStrokePoint>& points, bool final) {
    on_background_hint_stroke(mode, brush, points, final);
  };
  canvas_->on_print_region_changed = [this](double top, double bottom) { on_print_region_changed(top, bottom); };
  canvas_->on_background_hint_context_menu = [this](QPoint global) { show_preview_background_hint_context_menu(global); };
  canvas_->on_view_changed = [this] { window_.refresh_preview_canvas_accessibility(); };
}

void PreviewPanel::send_action(const std::string& row, const std::string& action, bool refresh) {
  if (row.empty() || window_.preparation_list() == nullptr) return;
  window_.preparation_list()->emit_preparation_action(row, action, refresh);
}

void PreviewPanel::on_background_button(bool checked) {
  if (background_row_.empty()) return;
  background_enabled_ = checked;
  if (checked) {
    sync_preview_background_hint_mode_to_canvas();
  } else {
    set_preview_background_hint_mode(QStringLiteral("off"));
  }
  set_hint_overlays_visible(show_hint_mask_ && background_enabled_);
  send_action(background_row_, checked ? "set_background_enabled:1" : "set_background_enabled:0");
}

void PreviewPanel::set_hint_overlays_visible(bool visible) {
  if (canvas_->hint_overlays_visible() != visible) canvas_->set_hint_overlays_visible(visible);
}

void PreviewPanel::on_color_picked(std::uint32_t rgb) {
  rgb &= 0xFFFFFFu;
  const ColorPickTarget target = std::exchange(color_pick_target_, ColorPickTarget::None);
  if (canvas_->color_pick_active()) canvas_->set_color_pick_active(false);
  const QString hex = QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
  if (target == ColorPickTarget::Knockout) {
    settings_.knockout_rgb = rgb;
    emit_preview_knockout_setting_action("set_knockout_color_rgb:" + hex.toStdString());
    window_.statusBar()->showMessage(
        window_.local_preview_text("Knockout color picked ", "Цвет нокаута выбран ") + rgb_hex_text(rgb), 3000);
  } else if (target == ColorPickTarget::ManualBackground) {
    settings_.manual_background_rgb = rgb;
    settings_.method = QStringLiteral("manual_color");
    settings_.sample_mode = QStringLiteral("eyedropper");
    send_action(background_row_, "set_background_manual_rgb:" + hex.toStdString());
    window_.statusBar()->showMessage(
        window_.local_preview_text("Background color picked ", "Цвет фона выбран ") + rgb_hex_text(rgb), 3000);
  }
}

void PreviewPanel::on_background_hint_point(double x, double y, bool commit) {
  if (background_row_.empty() || !background_enabled_) return;
  int value = 0;
  if (hint_mode_ == QLatin1String("keep") || hint_mode_ == QLatin1String("erase") ||
      hint_mode_ == QLatin1String("remove")) {
    value = std::clamp(hint_brush_px_, 2, 512);
  } else if (hint_mode_ == QLatin1String("keep_fill") || hint_mode_ == QLatin1String("remove_fill")) {
    value = std::clamp(hint_fill_tolerance_, 0, 255);
  } else {
    return;
  }
  const QString action = QStringLiteral("add_background_hint:%1:%2:%3:%4:%5")
                             .arg(hint_mode_)
                             .arg(value)
                             .arg(std::clamp(x, 0.0, 1.0), 0, 'f', 6)
                             .arg(std::clamp(y, 0.0, 1.0), 0, 'f', 6)
                             .arg(commit ? 1 : 0);
  send_action(background_row_, action.toStdString(), commit);
}

void PreviewPanel::on_background_hint_stroke(const QString& mode, int brush,
                                             const std::vector<PreviewCanvas::HintStrokePoint>& points, bool final) {
  if (background_row_.empty() || !background_enabled_ || points.empty()) return;
  if (mode != QLatin1String("remove") && mode != QLatin1String("erase") && mode != QLatin1String("keep")) return;
  QStringList encoded;
  encoded.reserve(static_cast<qsizetype>(points.size()));
  for (const PreviewCanvas::HintStrokePoint& point : points) {
    encoded << QStringLiteral("%1,%2")
                   .arg(std::clamp(point.x, 0.0, 1.0), 0, 'f', 6)
                   .arg(std::clamp(point.y, 0.0, 1.0), 0, 'f', 6);
  }
  const QString action = QStringLiteral("add_background_hint_batch:%1:%2:%3:%4")
                             .arg(mode)
                             .arg(std::clamp(brush, 2, 512))
                             .arg(encoded.join(QLatin1Char(';')))
                             .arg(final ? 1 : 0);
  send_action(background_row_, action.toStdString(), final);
}

namespace {

// One labelled spin box as a menu row.
QSpinBox* add_spin_row(QMenu& menu, const QString& label, int minimum, int maximum, int value) {
  auto* row = new QWidget(&menu);
  row->setObjectName(QStringLiteral("previewEffectMenuPanel"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 3, 8, 3);
  layout->setSpacing(8);
  layout->addWidget(new QLabel(label, row));
  auto* spin = new QSpinBox(row);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  layout->addWidget(spin);
  auto* action = new QWidgetAction(&menu);
  action->setDefaultWidget(row);
  menu.addAction(action);
  return spin;
}

}  // namespace

extern const char* const kPreviewEffectMenuStyleSheet;
const char* const kPreviewEffectMenuStyleSheet =
    "QMenu#previewEffectMenu {  background: #202326;  border: 1px solid #3a4149;  color: #d9e1ea;}"
    "QWidget#previewEffectMenuPanel {  background: #202326;  color: #d9e1ea;}QLabel {  color: #d9e1ea;}"
    "QLabel#previewEffectSubtle {  color: #858f9a;}QToolButton#previewPatternButton {  background: transparent;  "
    "border: none;  padding: 0;  margin: 0;}QToolButton#previewPatternButton:hover {  background: transparent;}"
    "QToolButton#previewPatternButton:checked {  background: transparent;}";

void PreviewPanel::show_preview_background_hint_context_menu(QPoint global) {
  if (background_row_.empty() || !background_enabled_) return;
  // The menu runs its own event loop: remember the row it was opened for.
  const std::string row = background_row_;
  QPointer<PreviewPanel> self(this);
  QMenu menu(canvas_);
  menu.setObjectName(QStringLiteral("previewEffectMenu"));
  menu.setStyleSheet(QLatin1String(kPreviewEffectMenuStyleSheet));
  static const std::pair<const char*, const char*> kTools[] = {{"off", "Off"},         {"keep", "Keep brush"},
                                                               {"remove", "Remove brush"}, {"erase", "Erase"},
                                                               {"keep_fill", "Keep fill"}, {"remove_fill", "Remove fill"}};
  for (const auto& [key, label] : kTools) {
    QAction* tool = menu.addAction(QString::fromLatin1(label));
    tool->setCheckable(true);
    tool->setChecked(hint_mode_ == QLatin1String(key));
    const QString mode = QString::fromLatin1(key);
    connect(tool, &QAction::triggered, this, [this, mode] {
      hint_mode_ = mode;
      sync_preview_background_hint_mode_to_canvas();
    });
  }
  menu.addSeparator();
  QSpinBox* brush = add_spin_row(menu, window_.local_preview_text("Brush:", "Brush:"), 2, 512, hint_brush_px_);
  brush->setSuffix(QStringLiteral(" px"));
  brush->setSingleStep(4);
  brush->setToolTip(QStringLiteral("[ / ]"));
  connect(brush, &QSpinBox::valueChanged, this, [this](int px) { set_preview_background_hint_brush_px(px); });
  QSpinBox* tolerance =
      add_spin_row(menu, window_.local_preview_text("Fill tol:", "Fill tol:"), 0, 255, hint_fill_tolerance_);
  connect(tolerance, &QSpinBox::valueChanged, this, [this](int value) { hint_fill_tolerance_ = std::clamp(value, 0, 255); });
  menu.addSeparator();
  connect(menu.addAction(window_.localized_text(UiTextKey::PreviewClearMask)), &QAction::triggered, this,
          [this, row] { send_action(row, "clear_background_hints"); });
  connect(menu.addAction(show_hint_mask_ ? window_.local_preview_text("Hide mask", "Hide mask")
                                         : window_.local_preview_text("Show mask", "Show mask")),
          &QAction::triggered, this, [this] {
            show_hint_mask_ = !show_hint_mask_;
            set_hint_overlays_visible(show_hint_mask_ && background_enabled_);
          });
  connect(menu.addAction(window_.local_preview_text("Update", "Update")), &QAction::triggered, this,
          [this, row] { send_action(row, "refresh_background_hints"); });
  open_hint_menu_ = &menu;
  menu.exec(global);
  if (self) open_hint_menu_ = nullptr;
}

void PreviewPanel::begin_preview_color_pick(ColorPickTarget target) {
  color_pick_target_ = target;
  if (!canvas_->color_pick_active()) {
    canvas_->set_color_pick_active(true);
    canvas_->setFocus(Qt::MouseFocusReason);
  }
  window_.statusBar()->showMessage(
      window_.local_preview_text("Click the preview to pick a color.", "Кликните по превью, чтобы выбрать цвет."), 5000);
}

void PreviewPanel::on_print_region_changed(double top, double bottom) {
  const MainWindowCallbacks& hooks = window_.callbacks();
  std::vector<std::string> ids = window_.selected_direct_print_ids();
  if (!hooks.set_direct_print_region || ids.empty()) return;
  hooks.set_direct_print_region(std::move(ids), top, bottom, window_.native_window_id());
  if (window_.attached()) window_.refresh_from_runtime();
}

void PreviewPanel::emit_preview_knockout_setting_action(const std::string& action) {
  knockout_row_for_action(knockout_row_, action);
}

void PreviewPanel::set_preview_background_hint_mode(const QString& mode) {
  if (hint_mode_ == mode) return;
  hint_mode_ = mode;
  sync_preview_background_hint_mode_to_canvas();
}

void PreviewPanel::set_preview_background_hint_brush_px(int px) {
  hint_brush_px_ = std::clamp(px, 2, 512);
  sync_preview_background_hint_mode_to_canvas();
  window_.statusBar()->showMessage(QStringLiteral("Brush size: %1 px").arg(hint_brush_px_), 1200);
}

void PreviewPanel::sync_preview_background_hint_mode_to_canvas() {
  const bool editing = !background_row_.empty() && background_enabled_;
  const QString mode = editing && is_hint_tool(hint_mode_) ? hint_mode_ : QStringLiteral("off");
  const int brush = std::clamp(hint_brush_px_, 2, 512);
  if (mode != canvas_->background_hint_mode() || brush != canvas_->background_hint_brush_px() ||
      editing != canvas_->hint_mode_active()) {
    canvas_->set_background_hint_mode(mode);
    canvas_->set_background_hint_brush_px(brush);
    canvas_->set_hint_mode_active(editing);
    if (mode == QLatin1String("off")) {
      canvas_->discard_background_hint_stroke();
    } else {
      canvas_->setFocus(Qt::OtherFocusReason);
    }
    canvas_->update_interaction_cursor();
    canvas_->update();
  }
  set_hint_overlays_visible(show_hint_mask_ && background_enabled_);
}

void PreviewPanel::apply_snapshot(const MainWindowSnapshot& snapshot) {
  const bool has_sheets = !snapshot.preview_sheets.empty();
  for (QWidget* sheet_button : sheet_buttons_) {
    sheet_button->setVisible(has_sheets);
    sheet_button->setEnabled(has_sheets);
  }
  sync_preview_processing_settings(snapshot);
  update_preview_ai_upscale_button(snapshot);
  update_preview_effect_buttons(snapshot);
}

void PreviewPanel::sync_preview_processing_settings(const MainWindowSnapshot& s) {
  PreviewProcessingSettings& c = settings_;
  c.halftone_enabled = s.halftone_setting_enabled;
  c.halftone_pattern = from_std(s.halftone_pattern, "grid");
  c.halftone_cell_px = s.halftone_cell_px;
  c.halftone_angle_degrees = s.halftone_angle_degrees;
  c.halftone_from_center = s.halftone_from_center;
  c.halftone_wave_amplitude_px = s.halftone_wave_amplitude_px;
  c.halftone_wave_length_px = s.halftone_wave_length_px;
  c.halftone_wave_phase_degrees = s.halftone_wave_phase_degrees;
  c.knockout_enabled = s.knockout_setting_enabled;
  c.knockout_rgb = static_cast<std::uint32_t>(s.knockout_color_rgb) & 0xFFFFFFu;
  c.knockout_tolerance_pct = s.knockout_tolerance_pct;
  c.knockout_softness_pct = s.knockout_softness_pct;
  c.background_enabled = s.background_setting_enabled;
  c.method = from_std(s.background_removal_method, "auto");
  c.ai_model_path = QString::fromStdString(s.background_ai_model_path);
  c.device = from_std(s.background_device, "auto");
  c.gpu_provider_available = s.gpu_provider_available;
  c.gpu_devices = s.gpu_devices;
  c.sample_mode = from_std(s.background_sample_mode, "auto_edges");
  c.alpha_mode = from_std(s.background_alpha_mode, "dtf_safe_soft_edge");
  c.manual_background_rgb = static_cast<std::uint32_t>(s.background_manual_color_rgb) & 0xFFFFFFu;
  c.tolerance = s.background_tolerance;
  c.auto_tolerance = s.background_auto_tolerance;
  c.ai_threshold = s.background_ai_threshold;
  c.edge_choke_px = s.background_edge_choke_px;
  c.min_edge_opacity_pct = s.background_min_edge_opacity_pct;
  c.remove_interior_holes = s.remove_interior_background_holes;
  c.remove_tiny_specks = s.remove_tiny_specks;
  c.fill_tiny_holes = s.fill_tiny_holes;
  c.keep_largest_object_only = s.keep_largest_object_only;
  c.mask_overlay = s.preview_mask_overlay;
  c.checkerboard_preview = s.checkerboard_preview;
  c.debug_mode = s.debug_mode;
  c.ai_pack_ready = s.ai_pack_ready;
  c.ai_pack_installing = s.ai_pack_installing;
  c.ai_pack_status = from_std(s.ai_pack_status_text, "AI pack missing - not installed");
}

void PreviewPanel::update_preview_ai_upscale_button(const MainWindowSnapshot& snapshot) {
  ai_row_ = snapshot.ai_upscale_row_id;
  QToolButton* ai = button("ai");
  if (ai == nullptr) return;
  const bool shown = snapshot.ai_upscale_available && !snapshot.ai_upscale_row_id.empty();
  ai->setVisible(shown);
  ai->setEnabled(shown);
  ai->setCheckable(true);
  const bool checked = snapshot.ai_upscale_running || snapshot.ai_upscale_applied;
  ai->setChecked(checked);
  ai->setText(snapshot.ai_upscale_running ? window_.localized_text(UiTextKey::QueueCancel) : QStringLiteral("AI"));
  ai->setIcon(render_ui_icon(snapshot.ai_upscale_running ? UiIconKind::Busy : UiIconKind::AiUpscale,
                             zu_theme_color(checked ? ZuThemeColor::ActiveToggleIcon : ZuThemeColor::IdleToggleIcon)));
  const QString default_tooltip = window_.localized_text(UiTextKey::PreviewTooltipAiUpscale);
  ai->setToolTip(snapshot.ai_upscale_text.empty() ? default_tooltip : QString::fromStdString(snapshot.ai_upscale_text));
  ai->setAccessibleName(snapshot.ai_upscale_running ? window_.localized_text(UiTextKey::PreviewTooltipCancelAiUpscale)
                                                    : default_tooltip);
  repolish(ai);
  refresh_preview_overlay_button_row();
}

void PreviewPanel::update_preview_effect_button(QToolButton* main, QToolButton* arrow, std::string& stored_row,
                                                const std::string& row_id, const std::string& text, bool available,
                                                bool active, bool busy, UiIconKind icon, UiTextKey default_tooltip) {
  stored_row = row_id;
  if (main == nullptr) return;
  const bool visible = available && !row_id.empty();
  main->setVisible(visible);
  main->setEnabled(visible && !busy);
  main->setCheckable(true);
  main->setChecked(active || busy);
  main->setIcon(render_ui_icon(busy ? UiIconKind::Busy : icon,
                               zu_theme_color(active || busy ? ZuThemeColor::ActiveToggleIcon
                                                             : ZuThemeColor::IdleToggleIcon)));
  main->setToolTip(text.empty() ? window_.localized_text(default_tooltip) : QString::fromStdString(text));
  repolish(main);
  if (arrow != nullptr) {
    arrow->setVisible(visible);
    arrow->setEnabled(visible);
    repolish(arrow);
  }
}

void PreviewPanel::update_preview_effect_buttons(const MainWindowSnapshot& s) {
  const std::string previous_background_row = background_row_;
  update_preview_effect_button(button("halftone"), button("halftone_menu"), halftone_row_, s.halftone_row_id,
                               s.halftone_text, s.halftone_present, s.halftone_active, s.halftone_loading,
                               UiIconKind::Halftone, UiTextKey::PreviewTooltipHalftone);
  update_preview_effect_button(button("knockout"), button("knockout_menu"), knockout_row_, s.knockout_row_id,
                               s.knockout_text, s.knockout_present, s.knockout_active, s.knockout_loading,
                               UiIconKind::Knockout, UiTextKey::PreviewTooltipKnockout);
  update_preview_effect_button(button("background"), button("background_menu"), background_row_,
                               s.background_removal_row_id, s.background_removal_text, s.background_removal_present,
                               s.background_removal_active, s.background_removal_loading, UiIconKind::RemoveBackground,
                               UiTextKey::PreviewTooltipBackgroundRemoval);
  background_enabled_ = s.background_removal_active;
  // Hints painted for one row must never land on another.
  if (background_row_ != previous_background_row && hint_mode_ != QLatin1String("off")) {
    hint_mode_ = QStringLiteral("off");
    sync_preview_background_hint_mode_to_canvas();
  }
  update_preview_effect_button(button("crop"), nullptr, crop_row_, s.crop_row_id, s.crop_text, s.crop_available,
                               s.crop_setting_enabled, s.crop_done, UiIconKind::Crop,
                               UiTextKey::PreviewTooltipCropProcessedPreview);
  save_png_row_ = s.save_png_row_id;
  if (QToolButton* save = button("save_png"); save != nullptr) {
    const bool shown = s.save_png_present && !s.save_png_row_id.empty();
    save->setVisible(shown);
    save->setEnabled(shown);
    save->setToolTip(s.save_png_text.empty() ? window_.localized_text(UiTextKey::PreviewTooltipSaveProcessedPng)
                                             : QString::fromStdString(s.save_png_text));
  }
  sync_preview_background_hint_mode_to_canvas();
  refresh_preview_overlay_button_row();
}

void PreviewPanel::refresh_preview_overlay_button_row() {
  QLayout* layout = overlay_row_->layout();
  layout->invalidate();
  layout->activate();
  int total = 0;
  int counted = 0;
  for (QWidget* widget : overlay_buttons_) {
    const int width =
        std::max({widget->minimumSize().width(), widget->sizeHint().width(), widget->minimumSizeHint().width()});
    if (width <= 0) continue;
    if (counted > 0) total += layout->spacing();
    total += width;
    ++counted;
  }
  const QMargins margins = layout->contentsMargins();
  total += margins.left() + margins.right();
  if (counted > 0 && total > 0) {
    stack_->setMinimumWidth(total);
    stack_->updateGeometry();
  }
  overlay_row_->adjustSize();
  overlay_row_->updateGeometry();
}

QString PreviewPanel::preview_details_text(const std::string& caption, const std::vector<PreviewSheet>& sheets,
                                           const std::string& details) const {
  QStringList titles;
  for (std::size_t index = 0; index < sheets.size() && index < 3; ++index) {
    if (!sheets[index].title.empty()) titles << QString::fromStdString(sheets[index].title);
  }
  QString head = titles.join(QStringLiteral("   |   "));
  if (sheets.size() > 3 && !head.isEmpty()) head += QStringLiteral("   |   +%1 more").arg(sheets.size() - 3);
  if (head.isEmpty()) head = QString::fromStdString(caption);
  const QString tail = QString::fromStdString(details).trimmed();
  if (!head.isEmpty() && !tail.isEmpty()) return head + QLatin1Char('\n') + tail;
  return head.isEmpty() ? tail : head;
}

}  // namespace dtf::qtui

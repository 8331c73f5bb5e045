// The halftone and knockout popups of the preview and their toggles. Every
// change is mirrored in the panel at once and sent at once to the runtime
// as a preparation action for the row the popup was opened for.
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <array>

#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preview_panel.h"

namespace dtf::qtui {
namespace {

struct HalftonePattern {
  const char* key;
  const char* english;
  const char* russian;
  const char* resource;
};

constexpr std::array<HalftonePattern, 8> kPatterns = {{
    {"grid", "Grid", "Сетка", ":/zuvra/icons/halftone/grid.png"},
    {"grid_dots", "Grid dots", "Точки сеткой", ":/zuvra/icons/halftone/grid-dots.png"},
    {"lines", "Lines", "Линии", ":/zuvra/icons/halftone/lines.png"},
    {"mesh_wave", "Mesh Wave", "Волна сетки", ":/zuvra/icons/halftone/mesh-wave.png"},
    {"dot_mesh_wave", "Dot Mesh", "Точечная сетка", ":/zuvra/icons/halftone/dot-mesh.png"},
    {"dot_wave", "Dot Wave", "Точки волной", ":/zuvra/icons/halftone/dot-wave.png"},
    {"line_wave", "LineWave", "Линии волной", ":/zuvra/icons/halftone/line-wave.png"},
    {"noise", "Noise", "Noise", ":/zuvra/icons/halftone/noise.png"},
}};

constexpr std::array<std::uint32_t, 5> kKnockoutSwatches = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};

QString decimal_text(double value) { return QString::number(value, 'f', 1); }

QLabel* add_title(QVBoxLayout* layout, QWidget* panel, const QString& title, const QString& subtitle) {
  auto* heading = new QLabel(title, panel);
  QFont font = heading->font();
  font.setPointSizeF(std::max(font.pointSizeF(), 8.0) + 1);
  heading->setFont(font);
  layout->addWidget(heading);
  auto* subtle = new QLabel(subtitle, panel);
  subtle->setObjectName(QStringLiteral("previewEffectSubtle"));
  layout->addWidget(subtle);
  return heading;
}

QFormLayout* add_form(QVBoxLayout* layout) {
  auto* form = new QFormLayout();
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(8);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addLayout(form);
  return form;
}

}  // namespace

QMenu* make_preview_effect_menu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("previewEffectMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QLatin1String(kPreviewEffectMenuStyleSheet));
  return menu;
}

QDoubleSpinBox* make_preview_effect_spin(QWidget* parent, double minimum, double maximum, double value, double step,
                                         const QString& suffix, int decimals) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setRange(minimum, maximum);
  spin->setDecimals(decimals);
  spin->setSingleStep(step);
  spin->setSuffix(suffix);
  spin->setValue(std::clamp(value, minimum, maximum));
  spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  spin->setFixedWidth(98);
  return spin;
}

QIcon render_halftone_sample_icon(const QString& key, bool selected) {
  QPixmap pixmap(44, 44);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x18, 0x1D, 0x22));
  painter.drawRoundedRect(QRectF(1, 1, 42, 42), 3, 3);
  painter.setClipRect(QRectF(2.5, 2.5, 39, 39));
  for (const HalftonePattern& pattern : kPatterns) {
    if (key != QLatin1String(pattern.key)) continue;
    QImage sample(QString::fromLatin1(pattern.resource));
    if (sample.isNull()) break;
    sample = sample.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(39, 39, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap tile(39, 39);
    tile.fill(QColor(0x18, 0x1D, 0x22));
    QImage tinted = sample;
    {
      QPainter tint(&tinted);
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(tinted.rect(), QColor(0xCD, 0xD6, 0xDE));
    }
    {
      QPainter onto(&tile);
      onto.drawImage(QPoint((39 - tinted.width()) / 2, (39 - tinted.height()) / 2), tinted);
    }
    painter.drawPixmap(QRect(2, 2, 39, 39), tile);
    break;
  }
  painter.setClipping(false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(selected ? QPen(QColor(0x5C, 0xA7, 0xFF), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
                          : QPen(QColor(0x3F, 0x46, 0x4E), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawRoundedRect(QRectF(1, 1, 42, 42), 3, 3);
  painter.end();
  return QIcon(pixmap);
}

void PreviewPanel::emit_preview_halftone_setting_action(const std::string& row, const std::string& action) {
  if (row.empty()) return;
  set_preview_background_hint_mode(QStringLiteral("off"));
  send_action(row, action);
}

void PreviewPanel::on_halftone_button(bool checked) {
  if (halftone_row_.empty()) return;
  settings_.halftone_enabled = checked;
  emit_preview_halftone_setting_action(halftone_row_, checked ? "set_halftone_enabled:1" : "set_halftone_enabled:0");
}

void PreviewPanel::on_knockout_button(bool checked) {
  if (knockout_row_.empty()) return;
  settings_.knockout_enabled = checked;
  emit_preview_knockout_setting_action(checked ? "set_knockout_enabled:1" : "set_knockout_enabled:0");
}

QMenu* PreviewPanel::open_effect_menu(QToolButton* arrow, QVBoxLayout*& layout, QWidget*& panel) {
  QMenu* menu = make_preview_effect_menu(arrow);
  panel = new QWidget(menu);
  panel->setObjectName(QStringLiteral("previewEffectMenuPanel"));
  layout = new QVBoxLayout(panel);
  return menu;
}

void PreviewPanel::pop_up_effect_menu(QMenu* menu, QWidget* panel, QToolButton* arrow) {
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(panel);
  menu->addAction(action);
  open_effect_menu_ = menu;
  menu->popup(arrow->mapToGlobal(QPoint(0, arrow->height() + 4)));
}

void PreviewPanel::show_preview_halftone_menu() {
  QToolButton* arrow = button("halftone_menu");
  if (halftone_row_.empty() || arrow == nullptr) return;
  set_preview_background_hint_mode(QStringLiteral("off"));
  // Settings go to the row the popup was opened for, even when a later
  // snapshot names another one while it is open.
  const std::string row = halftone_row_;
  QVBoxLayout* layout = nullptr;
  QWidget* panel = nullptr;
  QMenu* menu = open_effect_menu(arrow, layout, panel);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setSpacing(8);
  add_title(layout, panel, window_.local_preview_text("Halftoning", "Халфтонинг"),
            window_.local_preview_text("Algorithm", "Алгоритм"));

  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  layout->addLayout(grid);
  auto* group = new QButtonGroup(panel);
  group->setExclusive(true);
  for (std::size_t id = 0; id < kPatterns.size(); ++id) {
    const HalftonePattern& pattern = kPatterns[id];
    const QString key = QString::fromLatin1(pattern.key);
    auto* tool = new QToolButton(panel);
    tool->setObjectName(QStringLiteral("previewPatternButton"));
    tool->setCheckable(true);
    tool->setChecked(key == settings_.halftone_pattern);
    tool->setIcon(render_halftone_sample_icon(key, key == settings_.halftone_pattern));
    tool->setIconSize(QSize(44, 44));
    tool->setFixedSize(44, 44);
    const QString name = window_.local_preview_text(pattern.english, pattern.russian);
    tool->setToolTip(name);
    tool->setAccessibleName(name);
    tool->setProperty("patternKey", key);
    group->addButton(tool, static_cast<int>(id));
    grid->addWidget(tool, static_cast<int>(id / 4), static_cast<int>(id % 4));
  }
  connect(group, &QButtonGroup::buttonClicked, this, [this, group, row](QAbstractButton* clicked) {
    const QString key = clicked->property("patternKey").toString();
    settings_.halftone_pattern = key;
    for (QAbstractButton* other : group->buttons()) {
      other->setIcon(render_halftone_sample_icon(other->property("patternKey").toString(),
                                                 other->property("patternKey").toString() == key));
    }
    emit_preview_halftone_setting_action(row, "set_halftone_pattern:" + key.toStdString());
  });

  QFormLayout* form = add_form(layout);
  QDoubleSpinBox* cell = make_preview_effect_spin(panel, 2, 128, settings_.halftone_cell_px, 1, QStringLiteral(" px"), 0);
  form->addRow(window_.local_preview_text("Cell:", "Ячейка:"), cell);
  QDoubleSpinBox* angle =
      make_preview_effect_spin(panel, -180, 180, settings_.halftone_angle_degrees, 5, QStringLiteral("°"), 0);
  form->addRow(window_.local_preview_text("Angle:", "Угол:"), angle);
  auto* centre = new QCheckBox(window_.local_preview_text("From center", "От центра"), panel);
  centre->setChecked(settings_.halftone_from_center);
  form->addRow(QString(), centre);
  auto* wave = new QWidget(panel);
  auto* wave_layout = new QHBoxLayout(wave);
  wave_layout->setContentsMargins(0, 0, 0, 0);
  wave_layout->setSpacing(6);
  QDoubleSpinBox* amplitude =
      make_preview_effect_spin(wave, 0, 128, settings_.halftone_wave_amplitude_px, 1, QStringLiteral(" px"), 0);
  amplitude->setPrefix(QStringLiteral("A "));
  QDoubleSpinBox* length =
      make_preview_effect_spin(wave, 200, 2000, settings_.halftone_wave_length_px, 10, QStringLiteral(" px"), 0);
  length->setPrefix(QStringLiteral("L "));
  wave_layout->addWidget(amplitude);
  wave_layout->addWidget(length);
  form->addRow(window_.local_preview_text("Wave:", "Волна:"), wave);

  // Connected only now: building the popup sends nothing.
  const auto send_decimal = [this, row](double& member, const char* prefix) {
    return [this, row, &member, prefix](double value) {
      member = value;
      emit_preview_halftone_setting_action(row, prefix + decimal_text(value).toStdString());
    };
  };
  connect(cell, &QDoubleSpinBox::valueChanged, this, send_decimal(settings_.halftone_cell_px, "set_halftone_cell_px:"));
  connect(angle, &QDoubleSpinBox::valueChanged, this,
          send_decimal(settings_.halftone_angle_degrees, "set_halftone_angle_degrees:"));
  connect(amplitude, &QDoubleSpinBox::valueChanged, this,
          send_decimal(settings_.halftone_wave_amplitude_px, "set_halftone_wave_amplitude_px:"));
  connect(length, &QDoubleSpinBox::valueChanged, this,
          send_decimal(settings_.halftone_wave_length_px, "set_halftone_wave_length_px:"));
  connect(centre, &QCheckBox::toggled, this, [this, row](bool on) {
    settings_.halftone_from_center = on;
    emit_preview_halftone_setting_action(row, on ? "set_halftone_from_center:1" : "set_halftone_from_center:0");
  });
  pop_up_effect_menu(menu, panel, arrow);
}

void PreviewPanel::style_knockout_swatches(QWidget* panel) {
  if (panel == nullptr) return;
  const std::uint32_t rgb = settings_.knockout_rgb & 0xFFFFFFu;
  if (auto* colour = panel->findChild<QPushButton*>(QStringLiteral("previewKnockoutColorButton")); colour != nullptr) {
    const int red = static_cast<int>(rgb >> 16 & 0xFF);
    const int green = static_cast<int>(rgb >> 8 & 0xFF);
    const int blue = static_cast<int>(rgb & 0xFF);
    const bool light = 299 * red + 587 * green + 114 * blue > 139999;
    colour->setText(rgb_hex_text(rgb));
    colour->setStyleSheet(QStringLiteral("QPushButton {  background: %1;  color: %2;  border: 2px solid #5ca7ff;  "
                                         "border-radius: 4px;  padding: 3px 8px;  font-weight: 700;}")
                              .arg(rgb_hex_text(rgb), light ? QStringLiteral("#111820") : QStringLiteral("#ffffff")));
  }
  for (QToolButton* swatch : panel->findChildren<QToolButton*>(QStringLiteral("previewPatternButton"))) {
    const QVariant value = swatch->property("knockoutColorRgb");
    if (!value.isValid()) continue;
    const std::uint32_t swatch_rgb = value.toUInt() & 0xFFFFFFu;
    const bool current = swatch_rgb == rgb;
    swatch->setStyleSheet(
        QStringLiteral("QToolButton#previewPatternButton {  background: %1;  border: %2px solid %3;  border-radius: 4px;}")
            .arg(rgb_hex_text(swatch_rgb), current ? QStringLiteral("2") : QStringLiteral("1"),
                 current ? QStringLiteral("#5ca7ff") : QStringLiteral("#3a4149")));
  }
}

void PreviewPanel::show_preview_knockout_menu() {
  QToolButton* arrow = button("knockout_menu");
  if (knockout_row_.empty() || arrow == nullptr) return;
  set_preview_background_hint_mode(QStringLiteral("off"));
  const std::string row = knockout_row_;
  QVBoxLayout* layout = nullptr;
  QWidget* panel = nullptr;
  QMenu* menu = open_effect_menu(arrow, layout, panel);
  layout->setContentsMargins(14, 12, 14, 14);
  layout->setSpacing(10);
  add_title(layout, panel, window_.local_preview_text("Knockout", "Нокаут"), window_.local_preview_text("Color", "Цвет"));

  auto* swatches = new QHBoxLayout();
  swatches->setContentsMargins(0, 0, 0, 0);
  swatches->setSpacing(7);
  layout->addLayout(swatches);
  // The popup deletes itself when it closes, possibly inside the colour
  // dialog's loop: hold it and its panel by guarded pointers only.
  QPointer<QMenu> guarded_menu(menu);
  QPointer<QWidget> guarded_panel(panel);
  const auto choose = [this, row, guarded_panel](std::uint32_t rgb) {
    settings_.knockout_rgb = rgb & 0xFFFFFFu;
    style_knockout_swatches(guarded_panel);
    knockout_row_for_action(row, "set_knockout_color_rgb:" + rgb_hex_text(rgb).mid(1).toStdString());
  };
  for (std::uint32_t rgb : kKnockoutSwatches) {
    auto* swatch = new QToolButton(panel);
    swatch->setObjectName(QStringLiteral("previewPatternButton"));
    swatch->setFixedSize(34, 28);
    swatch->setToolTip(rgb_hex_text(rgb));
    swatch->setAccessibleName(window_.local_preview_text("Knockout color", "Цвет нокаута") + QLatin1Char(' ') +
                              rgb_hex_text(rgb));
    swatch->setProperty("knockoutColorRgb", rgb);
    connect(swatch, &QToolButton::clicked, this, [choose, rgb] { choose(rgb); });
    swatches->addWidget(swatch);
  }
  auto* colour = new QPushButton(panel);
  colour->setObjectName(QStringLiteral("previewKnockoutColorButton"));
  colour->setMinimumWidth(92);
  connect(colour, &QPushButton::clicked, this, [this, choose] {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(settings_.knockout_rgb), &window_,
                                                 window_.local_preview_text("Knockout color", "Цвет нокаута"),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    choose(static_cast<std::uint32_t>(std::clamp(chosen.red(), 0, 255) << 16 | std::clamp(chosen.green(), 0, 255) << 8 |
                                      std::clamp(chosen.blue(), 0, 255)));
  });
  swatches->addWidget(colour);
  auto* eyedropper = new QToolButton(panel);
  eyedropper->setIcon(render_ui_icon(UiIconKind::PickColor, QColor(0xB8, 0xC7, 0xD6)));
  eyedropper->setIconSize(QSize(16, 16));
  eyedropper->setFixedSize(32, 28);
  const QString pick = window_.local_preview_text("Pick color from preview", "Взять цвет из превью");
  eyedropper->setToolTip(pick);
  eyedropper->setAccessibleName(pick);
  connect(eyedropper, &QToolButton::clicked, this, [this, guarded_menu] {
    if (guarded_menu) guarded_menu->close();
    begin_preview_color_pick(ColorPickTarget::Knockout);
  });
  swatches->addWidget(eyedropper);
  swatches->addStretch(1);
  style_knockout_swatches(panel);

  QFormLayout* form = add_form(layout);
  QDoubleSpinBox* tolerance =
      make_preview_effect_spin(panel, 0, 100, settings_.knockout_tolerance_pct, 1, QStringLiteral(" %"), 0);
  form->addRow(window_.local_preview_text("Tolerance:", "Допуск:"), tolerance);
  QDoubleSpinBox* softness =
      make_preview_effect_spin(panel, 0, 100, settings_.knockout_softness_pct, 1, QStringLiteral(" %"), 0);
  form->addRow(window_.local_preview_text("Softness:", "Мягкость:"), softness);
  connect(tolerance, &QDoubleSpinBox::valueChanged, this, [this, row](double value) {
    settings_.knockout_tolerance_pct = value;
    knockout_row_for_action(row, "set_knockout_tolerance_pct:" + decimal_text(value).toStdString());
  });
  connect(softness, &QDoubleSpinBox::valueChanged, this, [this, row](double value) {
    settings_.knockout_softness_pct = value;
    knockout_row_for_action(row, "set_knockout_softness_pct:" + decimal_text(value).toStdString());
  });
  pop_up_effect_menu(menu, panel, arrow);
}

void PreviewPanel::knockout_row_for_action(const std::string& row, const std::string& action) {
  if (row.empty()) return;
  set_preview_background_hint_mode(QStringLiteral("off"));
  send_action(row, action);
}

}  // namespace dtf::qtui

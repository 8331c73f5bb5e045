// The halftone and knockout popups of the preview and their toggles. Every
// change is mirrored in the panel at once and sent at once to the runtime
// as a preparation action for the row the popup was opened for.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFileInfo>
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
#include "ui/main_window/menus.h"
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

std::uint32_t rgb_of(const QColor& colour) {
  return static_cast<std::uint32_t>(std::clamp(colour.red(), 0, 255) << 16 | std::clamp(colour.green(), 0, 255) << 8 |
                                    std::clamp(colour.blue(), 0, 255));
}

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

QToolButton* PreviewPanel::make_eyedropper(QWidget* parent, QMenu* menu, ColorPickTarget target) {
  auto* eyedropper = new QToolButton(parent);
  eyedropper->setIcon(render_ui_icon(UiIconKind::PickColor, QColor(0xB8, 0xC7, 0xD6)));
  eyedropper->setIconSize(QSize(16, 16));
  eyedropper->setFixedSize(32, 28);
  const QString pick = window_.local_preview_text("Pick color from preview", "Взять цвет из превью");
  eyedropper->setToolTip(pick);
  eyedropper->setAccessibleName(pick);
  // The popup closes first so the next click reaches the canvas.
  QPointer<QMenu> guarded(menu);
  connect(eyedropper, &QToolButton::clicked, this, [this, guarded, target] {
    if (guarded) guarded->close();
    begin_preview_color_pick(target);
  });
  return eyedropper;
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
    choose(rgb_of(chosen));
  });
  swatches->addWidget(colour);
  swatches->addWidget(make_eyedropper(panel, menu, ColorPickTarget::Knockout));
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

namespace {

struct TokenEntry {
  const char* text;
  const char* token;
};

constexpr TokenEntry kHintTools[] = {{"Off", "off"},         {"Keep brush", "keep"},     {"Remove brush", "remove"},
                                     {"Erase", "erase"},     {"Keep fill", "keep_fill"}, {"Remove fill", "remove_fill"}};
constexpr const char* kHintToolTips[] = {"Disable hint brush",
                                         "Paint approximate areas to keep",
                                         "Paint approximate areas to remove",
                                         "Erase painted hints",
                                         "Click a similar-color area to keep it",
                                         "Click a similar-color area to remove it"};
constexpr TokenEntry kSampleModes[] = {
    {"Auto edges", "auto_edges"}, {"Corners", "corners"}, {"Border ring", "border_ring"}, {"Eyedropper", "eyedropper"}};
constexpr TokenEntry kAlphaModes[] = {{"DTF Safe Soft Edge", "dtf_safe_soft_edge"}, {"Hard Binary", "hard_binary"}};

struct RemovalMethod {
  const char* text;
  const char* key;
  const char* model_file;
};
constexpr RemovalMethod kMethods[] = {{"Auto", "auto", ""},
                                      {"Logo / Flat Background", "flat_background", ""},
                                      {"Manual Background Color", "manual_color", ""},
                                      {"BEN2 Base FP16", "ai_ben2_base", "ben2_base_fp16.onnx"}};

const char* const kHintToolStyleSheet =
    "QToolButton {  background: #252b31;  border: 1px solid #3a4149;  border-radius: 4px;  color: #d9e1ea;  "
    "padding: 4px 8px;}QToolButton:hover {  border-color: #4f8edb;}QToolButton:checked {  background: #1d7bbe;  "
    "border-color: #5ca7ff;  color: #ffffff;}";

void fill_combo(QComboBox* combo, const QString& text, const QVariant& token, const QString& current) {
  combo->addItem(QIcon(), text, token);
  if (token.toString() == current) combo->setCurrentIndex(combo->count() - 1);
}

QComboBox* make_combo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(18);
  combo->setFixedWidth(190);
  return combo;
}

void disable_item(QComboBox* combo, int index, const QString& tooltip = {}) {
  if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()); model != nullptr) {
    if (QStandardItem* item = model->item(index); item != nullptr) item->setEnabled(false);
  }
  if (!tooltip.isEmpty()) combo->setItemData(index, tooltip, Qt::ToolTipRole);
}

}  // namespace

QString PreviewPanel::device_token_to_select() const {
  const QString& device = settings_.device;
  if (!device.startsWith(QLatin1String("gpu"))) return device;
  if (device == QLatin1String("gpu")) return settings_.gpu_provider_available ? device : QStringLiteral("auto");
  bool parsed = false;
  const int id = device.mid(3).toInt(&parsed, 10);
  if (parsed) {
    for (const BackgroundRemovalGpuDeviceRow& row : settings_.gpu_devices) {
      if (row.index == id && row.available) return device;
    }
  }
  return QStringLiteral("auto");
}

void PreviewPanel::show_preview_background_removal_menu() {
  QToolButton* arrow = button("background_menu");
  if (background_row_.empty() || arrow == nullptr) return;
  const std::string row = background_row_;
  QVBoxLayout* layout = nullptr;
  QWidget* panel = nullptr;
  QMenu* menu = open_effect_menu(arrow, layout, panel);
  panel->setFixedWidth(338);
  layout->setContentsMargins(14, 12, 14, 14);
  layout->setSpacing(10);
  QPointer<QMenu> guarded_menu(menu);
  const auto text = [this](const char* english) { return window_.local_preview_text(english, english); };
  const auto send = [this, row](const std::string& action) { send_action(row, action); };

  add_title(layout, panel, text("Remove Background"), settings_.ai_pack_status);
  if (!settings_.ai_pack_ready) {
    auto* pack = new QPushButton(panel);
    if (settings_.ai_pack_status.contains(QLatin1String("runtime unavailable"), Qt::CaseInsensitive)) {
      pack->setText(text("AI runtime unavailable"));
      pack->setEnabled(false);
    } else {
      pack->setText(settings_.ai_pack_installing ? text("Installing AI Pack...") : text("Install AI Pack"));
      pack->setEnabled(!settings_.ai_pack_installing);
    }
    pack->setToolTip(text("Download from primary or mirror, verify, and install the local AI pack"));
    connect(pack, &QPushButton::clicked, this, [this, guarded_menu] {
      if (guarded_menu) guarded_menu->close();
      if (window_.menus() != nullptr) window_.menus()->run_command(MainWindowCommand::install_background_ai_pack);
    });
    layout->addWidget(pack);
  }

  const bool hints = background_enabled_;
  auto* hints_label = new QLabel(text("Manual hints"), panel);
  hints_label->setObjectName(QStringLiteral("previewEffectSubtle"));
  layout->addWidget(hints_label);
  auto* tools_widget = new QWidget(panel);
  auto* tools = new QGridLayout(tools_widget);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(6);
  auto* group = new QButtonGroup(tools_widget);
  group->setExclusive(true);
  for (int id = 0; id < 6; ++id) {
    auto* tool = new QToolButton(tools_widget);
    tool->setText(QString::fromLatin1(kHintTools[id].text));
    tool->setToolTip(QString::fromLatin1(kHintToolTips[id]));
    tool->setCheckable(true);
    tool->setChecked(hint_mode_ == QLatin1String(kHintTools[id].token));
    tool->setEnabled(hints);
    tool->setMinimumWidth(92);
    tool->setStyleSheet(QLatin1String(kHintToolStyleSheet));
    group->addButton(tool, id);
    tools->addWidget(tool, id / 3, id % 3);
    const QString key = QString::fromLatin1(kHintTools[id].token);
    connect(tool, &QToolButton::clicked, this, [this, key, guarded_menu] {
      hint_mode_ = key;
      sync_preview_background_hint_mode_to_canvas();
      if (guarded_menu) guarded_menu->close();
    });
  }
  layout->addWidget(tools_widget);
  auto* brush_widget = new QWidget(panel);
  auto* brush_grid = new QGridLayout(brush_widget);
  brush_grid->setContentsMargins(0, 0, 0, 0);
  brush_grid->setSpacing(7);
  brush_grid->addWidget(new QLabel(text("Brush:"), brush_widget), 0, 0);
  auto* brush = new QSpinBox(brush_widget);
  brush->setRange(2, 512);
  brush->setSuffix(QStringLiteral(" px"));
  brush->setValue(hint_brush_px_);
  brush->setFixedWidth(98);
  brush_grid->addWidget(brush, 0, 1);
  brush_grid->addWidget(new QLabel(text("Fill tol:"), brush_widget), 0, 2);
  auto* fill = new QSpinBox(brush_widget);
  fill->setRange(0, 255);
  fill->setValue(hint_fill_tolerance_);
  fill->setFixedWidth(98);
  brush_grid->addWidget(fill, 0, 3);
  auto* clear = new QPushButton(window_.localized_text(UiTextKey::PreviewClearMask), brush_widget);
  brush_grid->addWidget(clear, 1, 0, 1, 2);
  auto* mask = new QPushButton(show_hint_mask_ ? text("Hide mask") : text("Show mask"), brush_widget);
  brush_grid->addWidget(mask, 1, 2, 1, 2);
  auto* update = new QPushButton(text("Update"), brush_widget);
  brush_grid->addWidget(update, 2, 0, 1, 4);
  layout->addWidget(brush_widget);
  for (QWidget* part : {static_cast<QWidget*>(hints_label), tools_widget, brush_widget}) part->setVisible(hints);

  QFormLayout* form = add_form(layout);
  const auto add_row = [form, panel](const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, panel);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(caption, field);
  };
  QComboBox* method = make_combo(panel);
  int method_index = 0;
  for (const RemovalMethod& entry : kMethods) {
    const QString key = QString::fromLatin1(entry.key);
    const QString model_file = QString::fromLatin1(entry.model_file);
    const bool ai = key.startsWith(QLatin1String("ai_"));
    QString shown = QString::fromLatin1(entry.text);
    if (ai && !settings_.ai_pack_ready) shown += QStringLiteral(" (AI pack missing)");
    method->addItem(shown, QStringList{key, model_file});
    if (ai && !settings_.ai_pack_ready) disable_item(method, method->count() - 1);
    const bool matches = model_file.isEmpty() ? key == settings_.method
                                              : model_file == QFileInfo(settings_.ai_model_path).fileName();
    if (matches) method_index = method->count() - 1;
  }
  method->setCurrentIndex(method_index);
  add_row(text("Mode:"), method);

  QComboBox* device = make_combo(panel);
  const QString device_token = device_token_to_select();
  fill_combo(device, QStringLiteral("Auto"), QStringLiteral("auto"), device_token);
  fill_combo(device, QStringLiteral("CPU"), QStringLiteral("cpu"), device_token);
  fill_combo(device,
             settings_.gpu_provider_available ? QStringLiteral("GPU high performance")
                                              : QStringLiteral("GPU high performance (unavailable)"),
             QStringLiteral("gpu"), device_token);
  for (const BackgroundRemovalGpuDeviceRow& gpu : settings_.gpu_devices) {
    fill_combo(device, QString::fromStdString(gpu.label), QStringLiteral("gpu%1").arg(gpu.index), device_token);
    if (!gpu.available) {
      disable_item(device, device->count() - 1,
                   QStringLiteral("This GPU is not compatible with BEN2 Base FP16 background removal."));
    }
  }
  if (!settings_.gpu_provider_available) {
    for (int index = 0; index < device->count(); ++index) {
      if (device->itemData(index).toString() == QLatin1String("gpu")) {
        disable_item(device, index, window_.localized_text(UiTextKey::PreviewTooltipInstallAiPackForGpu));
      }
    }
  }
  add_row(text("Device:"), device);
  QComboBox* sample = make_combo(panel);
  for (const TokenEntry& entry : kSampleModes) {
    fill_combo(sample, QString::fromLatin1(entry.text), QString::fromLatin1(entry.token), settings_.sample_mode);
  }
  add_row(text("Sample:"), sample);
  QComboBox* alpha = make_combo(panel);
  for (const TokenEntry& entry : kAlphaModes) {
    fill_combo(alpha, QString::fromLatin1(entry.text), QString::fromLatin1(entry.token), settings_.alpha_mode);
  }
  add_row(text("Alpha:"), alpha);

  auto* colour_row = new QWidget(panel);
  auto* colour_layout = new QHBoxLayout(colour_row);
  colour_layout->setContentsMargins(0, 0, 0, 0);
  colour_layout->setSpacing(7);
  auto* colour = new QPushButton(rgb_hex_text(settings_.manual_background_rgb), colour_row);
  colour->setObjectName(QStringLiteral("previewBackgroundColorButton"));
  colour->setMinimumWidth(92);
  colour_layout->addWidget(colour);
  QToolButton* eyedropper = make_eyedropper(colour_row, menu, ColorPickTarget::ManualBackground);
  eyedropper->setObjectName(QStringLiteral("previewBackgroundEyedropper"));
  colour_layout->addWidget(eyedropper);
  colour_layout->addStretch(1);
  add_row(text("Color:"), colour_row);

  QDoubleSpinBox* tolerance = make_preview_effect_spin(panel, 1, 120, settings_.tolerance, 1, QString(), 1);
  add_row(text("Tolerance:"), tolerance);
  QDoubleSpinBox* threshold = make_preview_effect_spin(panel, 0.01, 0.99, settings_.ai_threshold, 0.05, QString(), 2);
  add_row(text("AI threshold:"), threshold);
  auto* choke = new QSpinBox(panel);
  choke->setRange(0, 8);
  choke->setSuffix(QStringLiteral(" px"));
  choke->setValue(settings_.edge_choke_px);
  choke->setFixedWidth(98);
  add_row(text("Choke:"), choke);
  QDoubleSpinBox* min_edge =
      make_preview_effect_spin(panel, 75, 100, settings_.min_edge_opacity_pct, 1, QStringLiteral(" %"), 0);
  add_row(text("Min edge:"), min_edge);
  struct Switch {
    const char* label;
    bool* member;
    const char* action;
  };
  const Switch switches[] = {
      {"Auto tolerance", &settings_.auto_tolerance, "set_background_auto_tolerance:"},
      {"Remove interior holes", &settings_.remove_interior_holes, "set_background_remove_holes:"},
      {"Remove tiny specks", &settings_.remove_tiny_specks, "set_background_remove_specks:"},
      {"Fill tiny holes", &settings_.fill_tiny_holes, "set_background_fill_holes:"},
      {"Keep largest object only", &settings_.keep_largest_object_only, "set_background_keep_largest:"},
  };
  std::vector<std::pair<QCheckBox*, Switch>> boxes;
  for (const Switch& entry : switches) {
    auto* box = new QCheckBox(text(entry.label), panel);
    box->setChecked(*entry.member);
    add_row(QString(), box);
    boxes.emplace_back(box, entry);
  }

  // Everything is set: only now do changes send (building sends nothing).
  connect(brush, &QSpinBox::valueChanged, this, [this](int px) { set_preview_background_hint_brush_px(px); });
  connect(fill, &QSpinBox::valueChanged, this, [this](int value) { hint_fill_tolerance_ = std::clamp(value, 0, 255); });
  connect(clear, &QPushButton::clicked, this, [send] { send("clear_background_hints"); });
  connect(mask, &QPushButton::clicked, this, [this, mask, text] {
    show_hint_mask_ = !show_hint_mask_;
    mask->setText(show_hint_mask_ ? text("Hide mask") : text("Show mask"));
    set_hint_overlays_visible(show_hint_mask_ && background_enabled_);
  });
  connect(update, &QPushButton::clicked, this, [send, guarded_menu] {
    send("refresh_background_hints");
    if (guarded_menu) guarded_menu->close();
  });
  connect(method, &QComboBox::currentIndexChanged, this, [this, method, send](int index) {
    const QStringList data = method->itemData(index).toStringList();
    const QString key = data.value(0);
    const QString model_file = data.value(1);
    if (key.startsWith(QLatin1String("ai_")) && !settings_.ai_pack_ready) return;
    settings_.method = key;
    settings_.ai_model_path = model_file;
    send(("set_background_ai_model:" + key + QLatin1Char('|') + model_file).toStdString());
  });
  const auto token_sender = [this, send](QComboBox* combo, QString& member, const char* prefix) {
    connect(combo, &QComboBox::currentIndexChanged, this, [combo, &member, prefix, send](int index) {
      member = combo->itemData(index).toString();
      send(prefix + member.toStdString());
    });
  };
  token_sender(device, settings_.device, "set_background_device:");
  token_sender(sample, settings_.sample_mode, "set_background_sample_mode:");
  token_sender(alpha, settings_.alpha_mode, "set_background_alpha_mode:");
  QPointer<QPushButton> guarded_colour(colour);
  connect(colour, &QPushButton::clicked, this, [this, guarded_colour, send] {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(settings_.manual_background_rgb), &window_,
                                                 QStringLiteral("Background color"), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    settings_.manual_background_rgb = rgb_of(chosen);
    // The popup may have closed (and deleted itself) inside the dialog.
    if (guarded_colour) guarded_colour->setText(rgb_hex_text(settings_.manual_background_rgb));
    send("set_background_manual_rgb:" + rgb_hex_text(settings_.manual_background_rgb).mid(1).toStdString());
  });
  connect(tolerance, &QDoubleSpinBox::valueChanged, this, [this, send](double value) {
    settings_.tolerance = value;
    send("set_background_tolerance:" + QString::number(value, 'f', 1).toStdString());
  });
  connect(threshold, &QDoubleSpinBox::valueChanged, this, [this, send](double value) {
    settings_.ai_threshold = value;
    send("set_background_ai_threshold:" + QString::number(value, 'f', 2).toStdString());
  });
  connect(choke, &QSpinBox::valueChanged, this, [this, send](int value) {
    settings_.edge_choke_px = value;
    send(QStringLiteral("set_background_edge_choke:%1").arg(value).toStdString());
  });
  connect(min_edge, &QDoubleSpinBox::valueChanged, this, [this, send](double value) {
    settings_.min_edge_opacity_pct = value;
    send("set_background_min_opacity:" + QString::number(value, 'f', 0).toStdString());
  });
  for (const auto& [box, entry] : boxes) {
    bool* member = entry.member;
    const std::string action = entry.action;
    connect(box, &QCheckBox::toggled, this, [member, action, send](bool on) {
      *member = on;
      send(action + (on ? "1" : "0"));
    });
  }
  pop_up_effect_menu(menu, panel, arrow);
}

}  // namespace dtf::qtui

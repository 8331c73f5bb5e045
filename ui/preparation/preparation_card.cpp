// The widgets a preparation card is made of and the card itself.
#include "ui/preparation/preparation_card.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/canvas/preview_pixmaps.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/theme_colors.h"
#include "ui/main_window/ui_icons.h"
#include "ui/preparation/preparation_accessibility.h"
#include "ui/preparation/preparation_panel.h"

namespace dtf::qtui {
namespace {

const QColor kActionIcon(0xb8, 0xc7, 0xd6);
const QColor kFitBadge(0xe0, 0x52, 0x5f);

const char* const kCardSheet =
    "QFrame#prepCard {  border: none;  border-bottom: 1px solid #2b323a;  background: #171b20;}"
    "QFrame#prepCard[rowKind=\"nest\"] {  background: #242a31;}"
    "QFrame#prepCard[rowKind=\"nest_file\"] {  background: #1d2228;}"
    "QFrame#prepNestChildGuide {  border: none;  border-radius: 1px;  background: #3f7fd6;}"
    "QFrame#prepCard[fitError=\"true\"] {  border: none;  border-bottom: 1px solid #2b323a;  background: #3a2027;}"
    "QFrame#prepCard[rowKind=\"nest\"][fitError=\"true\"] {  border: none;  border-bottom: 1px solid #2b323a;  "
    "background: #3a2027;}"
    "QFrame#prepCard[selected=\"true\"] {  background: #2c333b;}"
    "QFrame#prepCard[rowKind=\"nest\"][selected=\"true\"] {  background: #2c333b;}"
    "QFrame#prepCard[rowKind=\"nest_file\"][selected=\"true\"] {  background: #2c333b;}"
    "QFrame#prepCard[fitError=\"true\"][selected=\"true\"] {  border: none;  border-bottom: 1px solid #2b323a;  "
    "background: #56303a;}"
    "QLabel#prepThumb {  border: none;  border-radius: 3px;  background: #14171c;  color: #8f99a3;  font-size: 10px;}"
    "QLabel#prepTitle {  border: none;  background: transparent;  color: #c8d0d8;  font-weight: 700;}"
    "QLabel#prepMeta {  border: none;  background: transparent;  color: #8f99a3;}"
    "QLabel#prepQty {  border: none;  background: transparent;  color: #c8d0d8;  font-weight: 700;}"
    "QLabel#prepNestTitle {  border: none;  background: transparent;  color: #3f7fd6;  font-weight: 700;}";

void one_line_height(QLabel* label) { label->setFixedHeight(label->fontMetrics().height() + 1); }

QColor mix(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  const auto channel = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

QString action_description(const char* action, const PreparationRow& row) {
  return QStringLiteral("zuvra-prep-action|action=%1|id=%2|title=%3")
      .arg(QLatin1String(action), from_utf8(row.id), from_utf8(row.title));
}

// Buttons, spin boxes and editors keep their own context menus; every
// other part of a card shows the card's.
void install_card_event_filters(QtMainWindowPreview& window, QWidget* widget, QWidget* card) {
  if (widget == nullptr) return;
  widget->installEventFilter(&window);
  if (widget == card) {
    widget->setContextMenuPolicy(Qt::DefaultContextMenu);
  } else {
    bool own_menu = false;
    for (QWidget* walk = widget; walk != nullptr && walk != card; walk = walk->parentWidget()) {
      if (qobject_cast<QAbstractButton*>(walk) || qobject_cast<QAbstractSpinBox*>(walk) ||
          qobject_cast<QComboBox*>(walk) || qobject_cast<QLineEdit*>(walk)) {
        own_menu = true;
        break;
      }
    }
    if (!own_menu) widget->setContextMenuPolicy(Qt::DefaultContextMenu);
  }
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    install_card_event_filters(window, child, card);
  }
}

QPixmap card_thumbnail(const PreparationRow& row);

}  // namespace

// --- small widgets -------------------------------------------------------------------

SpinnerLabel::SpinnerLabel(QWidget* parent) : QLabel(parent) {
  setFixedSize(14, 14);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 12;
    update();
  });
  timer_->start(70);
}

SpinnerLabel::~SpinnerLabel() = default;

void SpinnerLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre(width() / 2.0, height() / 2.0);
  for (int spoke = 0; spoke < 12; ++spoke) {
    const int age = (spoke - phase_ + 12) % 12;
    const int alpha = std::min(230, 231 - 16 * age);
    painter.setPen(QPen(QBrush(QColor(0x51, 0x97, 0xe0, alpha)), 1.55, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    const double angle = spoke * 2 * std::numbers::pi / 12;
    const QPointF direction(std::cos(angle), std::sin(angle));
    painter.drawLine(centre + 2.6 * direction, centre + 4.9 * direction);
  }
}

PreparationSizeActionLabel::PreparationSizeActionLabel(QWidget* parent) : QLabel(parent) {}

PreparationSizeActionLabel::~PreparationSizeActionLabel() = default;

PreparationQuantitySpinBox::PreparationQuantitySpinBox(QWidget* parent) : QSpinBox(parent) {}

PreparationQuantitySpinBox::~PreparationQuantitySpinBox() = default;

void PreparationQuantitySpinBox::keyPressEvent(QKeyEvent* event) {
  QAbstractSpinBox::keyPressEvent(event);
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
}

QString preparation_accessible_state(const PreparationRow& row, bool selected) {
  return QStringLiteral("zuvra-prep-state|id=%1|kind=%2|title=%3|path=%4|quantity=%5|selected=%6|unplaced=%7")
      .arg(from_utf8(row.id), from_utf8(row.kind), from_utf8(row.title), from_utf8(row.subtitle))
      .arg(row.quantity)
      .arg(selected ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(std::max(0, row.unplaced_count));
}

QString preparation_card_state_text(const QWidget* card, bool selected) {
  return QStringLiteral("zuvra-prep-state|id=%1|kind=%2|title=%3|path=%4|quantity=%5|selected=%6")
      .arg(card->property("rowId").toString(), card->property("rowKind").toString(),
           card->property("rowTitle").toString(), card->property("rowSubtitle").toString())
      .arg(card->property("rowQuantity").toInt())
      .arg(selected ? QStringLiteral("true") : QStringLiteral("false"));
}

QColor dpi_tone_color(const std::string& tone) {
  const QColor green(0x22, 0xc5, 0x5e);
  const QColor amber(0xf5, 0x9e, 0x0b);
  const QColor red(0xef, 0x44, 0x44);
  if (tone.rfind("dpi:", 0) == 0) {
    bool ok = false;
    const double value = QString::fromStdString(tone.substr(4)).toDouble(&ok);
    if (ok && std::isfinite(value) && value > 0.0) {
      if (value >= 300.0) return green;
      if (value >= 150.0) return mix(amber, green, (value - 150.0) / 150.0);
      if (value >= 72.0) return mix(red, amber, (value - 72.0) / 78.0);
      return red;
    }
  }
  if (tone == "red") return red;
  if (tone == "green") return green;
  if (tone == "yellow") return amber;
  return QColor(0x5f, 0x82, 0xa8);
}

QLabel* small_badge(const QString& text, const QColor& colour, const QString& object_name) {
  auto* badge = new QLabel(text);
  badge->setObjectName(object_name);
  badge->setAlignment(Qt::AlignCenter);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  badge->setStyleSheet(QStringLiteral("QLabel#%1 {  border: none;  border-radius: 3px;  padding: 0px 3px;  "
                                      "background: rgba(%2,%3,%4,220);  color: #14171c;  font-size: 9px;  "
                                      "font-weight: 400;}")
                           .arg(object_name)
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue()));
  badge->adjustSize();
  return badge;
}

QToolButton* compact_action_button(const QString& text, const QString& tooltip, int width, int height,
                                   const QIcon& icon) {
  auto* button = new QToolButton();
  if (icon.isNull()) {
    button->setText(text);
  } else {
    button->setIcon(icon);
    button->setIconSize(QSize(width - 5, height - 5));
  }
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setFixedSize(width, height);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QToolButton {  border: none;  border-radius: 3px;  background: transparent;  color: #c8d0d8;  "
      "font-weight: 400;}QToolButton:hover {  background: #242a31;  color: #c8d0d8;}"));
  return button;
}

namespace {

QPixmap card_thumbnail(const PreparationRow& row) {
  QPixmap pixmap = pixmap_from_preview_image(row.thumbnail);
  if (pixmap.isNull() && row.shared_thumbnail_bgra) {
    pixmap = pixmap_from_bgra(*row.shared_thumbnail_bgra, row.thumbnail_width, row.thumbnail_height);
  }
  if (pixmap.isNull()) pixmap = pixmap_from_bgra(row.thumbnail_bgra, row.thumbnail_width, row.thumbnail_height);
  return pixmap;
}

QToolButton* nest_mode_button(UiIconKind kind, const QString& tooltip, bool active) {
  auto* button = new QToolButton();
  button->setObjectName(QStringLiteral("nestModeButton"));
  button->setIcon(render_ui_icon(kind, zu_theme_color(active ? ZuThemeColor::ActiveToggleIcon
                                                             : ZuThemeColor::SteelBlue)));
  button->setIconSize(QSize(15, 15));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setCheckable(true);
  button->setChecked(active);
  button->setProperty("modeActive", active);
  button->setFixedSize(24, 20);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QToolButton#nestModeButton {  border: 1px solid transparent;  border-radius: 4px;  background: transparent;  "
      "padding: 1px;}QToolButton#nestModeButton:hover {  background: #242a31;  border: 1px solid #2b323a;}"
      "QToolButton#nestModeButton[modeActive=\"true\"] {  background: #2c333b;  border: 1px solid #3f7fd6;}"));
  return button;
}

}  // namespace

// --- the card ----------------------------------------------------------------------------

QFrame* PreparationListWidget::build_preparation_card(const PreparationRow& row) {
  QtMainWindowPreview& window = window_;
  const bool nest = row.kind == "nest";
  const bool nest_file = row.kind == "nest_file";
  const bool fit_error = row.fit_error || ((nest || nest_file) && row.unplaced_count > 0);
  const int visible_quantity = visible_preparation_quantity_for_row(row);
  const QString title = from_utf8(row.title);
  const auto title_text = [&window, &title](UiTextKey key) {
    QString text = window.localized_text(key);
    text.replace(QStringLiteral("{title}"), title);
    return text;
  };
  const std::string id = row.id;
  const auto send = [this, id](const char* action) {
    return [this, id, action] { emit_preparation_action(id, action); };
  };

  auto* card = new QFrame();
  card->setObjectName(QStringLiteral("prepCard"));
  card->setProperty("rowId", from_utf8(row.id));
  card->setProperty("rowKind", from_utf8(row.kind));
  card->setProperty("rowTitle", title);
  card->setProperty("rowSubtitle", from_utf8(row.subtitle));
  card->setProperty("rowQuantity", visible_quantity);
  card->setProperty("selected", false);
  card->setProperty("fitError", fit_error);
  card->setAccessibleName(QStringLiteral("Preparation row %1").arg(title));
  card->setAccessibleDescription(preparation_accessible_state(row, false));
  card->installEventFilter(&window);
  card->setStyleSheet(QLatin1String(kCardSheet));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(nest_file ? 8 : 7, 2, 5, 2);
  layout->setSpacing(4);

  const auto delete_button = [&](UiTextKey key) {
    QToolButton* button = compact_action_button({}, title_text(key), 24, 22, render_ui_icon(UiIconKind::Delete, kActionIcon));
    button->setObjectName(QStringLiteral("prepDeleteButton"));
    button->setStyleSheet(QStringLiteral(
        "QToolButton#prepDeleteButton {  border: none;  border-radius: 3px;  background: transparent;  color: "
        "#c8d0d8;}QToolButton#prepDeleteButton:hover {  background: #3a2027;  color: #ff9b9b;}"));
    button->setAccessibleDescription(action_description("delete", row));
    connect(button, &QToolButton::clicked, this, send("delete"));
    return button;
  };

  if (nest) {
    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(5);
    auto* nest_title = new QLabel(title);
    nest_title->setObjectName(QStringLiteral("prepNestTitle"));
    nest_title->setTextFormat(Qt::PlainText);
    nest_title->setToolTip(QStringLiteral("Double-click to rename"));
    one_line_height(nest_title);
    header->addWidget(nest_title, 0, Qt::AlignVCenter);
    if (!row.row_status_text.empty()) {
      auto* spinner = new SpinnerLabel();
      spinner->setToolTip(from_utf8(row.row_status_text));
      header->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    header->addStretch(1);
    left->addLayout(header);
    auto* meta_row = new QHBoxLayout();
    meta_row->setContentsMargins(0, 0, 0, 0);
    meta_row->setSpacing(4);
    auto* meta = new QLabel(from_utf8(row.copies_text.empty() ? row.subtitle : row.copies_text));
    meta->setObjectName(QStringLiteral("prepMeta"));
    meta->setTextFormat(Qt::PlainText);
    meta->setAttribute(Qt::WA_TransparentForMouseEvents);
    one_line_height(meta);
    meta_row->addWidget(meta, 0, Qt::AlignVCenter);
    if (fit_error) {
      meta_row->addWidget(small_badge(window.localized_text(UiTextKey::ListDoesNotFit), kFitBadge,
                                      QStringLiteral("fitBadge")),
                          0, Qt::AlignVCenter);
    }
    meta_row->addStretch(1);
    left->addLayout(meta_row);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* corner = new QHBoxLayout();
    corner->setContentsMargins(0, 0, 0, 0);
    corner->setSpacing(0);
    corner->addStretch(1);
    corner->addWidget(delete_button(UiTextKey::AccessibilityDeleteNest), 0, Qt::AlignRight | Qt::AlignTop);
    right->addLayout(corner);
    right->addStretch(1);
    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    const bool vector = row.nest_mode == "vector";
    const bool grouped = row.nest_mode == "vector_grouped";
    struct Mode {
      UiIconKind icon;
      UiTextKey tooltip;
      bool active;
      const char* action;
    };
    const Mode modes[] = {
        {UiIconKind::BoxNesting, UiTextKey::TooltipBoxNestingMode, !vector && !grouped, "set_nest_mode:box"},
        {UiIconKind::VectorNesting, UiTextKey::TooltipVectorNestingMode, vector, "set_nest_mode:vector"},
        {UiIconKind::GroupedVectorNesting, UiTextKey::TooltipVectorGroupedNestingMode, grouped,
         "set_nest_mode:vector_grouped"},
    };
    for (const Mode& mode : modes) {
      QToolButton* button = nest_mode_button(mode.icon, window.localized_text(mode.tooltip), mode.active);
      connect(button, &QToolButton::clicked, this, send(mode.action));
      actions->addWidget(button, 0);
    }
    QToolButton* toggle = compact_action_button(
        {}, window.localized_text(UiTextKey::TooltipExpandCollapse), 22, 20,
        render_ui_icon(row.expanded ? UiIconKind::SortAmountUp : UiIconKind::SortAmountDown, kActionIcon));
    connect(toggle, &QToolButton::clicked, this, send("toggle"));
    actions->addWidget(toggle, 0);
    QToolButton* ungroup = compact_action_button({}, window.localized_text(UiTextKey::TooltipUngroupNest), 22, 20,
                                                 render_ui_icon(UiIconKind::Ungroup, kActionIcon));
    connect(ungroup, &QToolButton::clicked, this, send("ungroup"));
    actions->addWidget(ungroup, 0);
    right->addLayout(actions);
    layout->addLayout(right, 0);
    install_card_event_filters(window, card, card);
    return card;
  }

  if (nest_file) {
    auto* guide = new QFrame();
    guide->setObjectName(QStringLiteral("prepNestChildGuide"));
    guide->setAttribute(Qt::WA_TransparentForMouseEvents);
    guide->setFixedWidth(2);
    guide->setMinimumHeight(48);
    layout->addWidget(guide, 0, Qt::AlignVCenter);
  }
  auto* thumb = new QLabel();
  thumb->setObjectName(QStringLiteral("prepThumb"));
  thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = nest_file ? 44 : 54;
  thumb->setFixedSize(side, side);
  thumb->setAlignment(Qt::AlignCenter);
  if (const QPixmap pixmap = card_thumbnail(row); !pixmap.isNull()) {
    thumb->setPixmap(pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    thumb->setText(QStringLiteral("FILE"));
  }
  layout->addWidget(thumb, 0);

  auto* content = new QVBoxLayout();
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  auto* title_row = new QHBoxLayout();
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->setSpacing(0);
  auto* title_label = new QLabel(title);
  title_label->setObjectName(QStringLiteral("prepTitle"));
  title_label->setTextFormat(Qt::PlainText);
  title_label->setToolTip(title);
  title_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_label->setMinimumWidth(0);
  title_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  one_line_height(title_label);
  title_row->addWidget(title_label, 1);
  content->addLayout(title_row);

  auto* size_line = new PreparationSizeActionLabel();
  const QString size_text = from_utf8(row.size_text.empty() ? row.subtitle : row.size_text);
  size_line->setObjectName(QStringLiteral("prepMeta"));
  size_line->setTextFormat(Qt::PlainText);
  size_line->setText(size_text);
  size_line->setToolTip(size_text);
  size_line->setAttribute(Qt::WA_TransparentForMouseEvents);
  size_line->setMinimumWidth(0);
  size_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  size_line->setAccessibleName(window.localized_text(UiTextKey::ContextEditSize) + QLatin1Char(' ') + title);
  size_line->setAccessibleDescription(action_description("edit_size", row));
  size_line->on_activate = send("edit_size");
  // A label's interface is cached on first use: make sure it is ours.
  install_preparation_accessibility_factory();
  if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(size_line);
      face != nullptr && face->role() != QAccessible::Button) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    QAccessible::queryAccessibleInterface(size_line);
  }
  one_line_height(size_line);
  content->addWidget(size_line, 0);

  auto* badges = new QHBoxLayout();
  badges->setContentsMargins(0, 0, 0, 0);
  badges->setSpacing(3);
  if (!row.dpi_text.empty()) {
    badges->addWidget(small_badge(from_utf8(row.dpi_text), dpi_tone_color(row.dpi_tone), QStringLiteral("dpiBadge")), 0);
  }
  if (row.crop_margin_detected) {
    auto* crop = new QLabel();
    crop->setObjectName(QStringLiteral("cropBadge"));
    crop->setAlignment(Qt::AlignCenter);
    crop->setToolTip(QStringLiteral("Crop margin detected"));
    crop->setAttribute(Qt::WA_TransparentForMouseEvents);
    crop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    crop->setPixmap(render_ui_icon_pixmap(UiIconKind::Crop, QColor(0x06, 0x10, 0x18), QSize(10, 10)));
    crop->setStyleSheet(QStringLiteral("QLabel#cropBadge {  border: none;  border-radius: 3px;  padding: 1px 3px;  "
                                       "background: rgba(54,161,255,220);}"));
    crop->adjustSize();
    badges->addWidget(crop, 0);
  }
  if (row.alpha_badge) badges->addWidget(small_badge(QStringLiteral("alpha"), QColor(0x8e, 0x74, 0xff), QStringLiteral("alphaBadge")), 0);
  if (row.warning_badge) badges->addWidget(small_badge(QStringLiteral("!"), QColor(0xf5, 0x9e, 0x0b), QStringLiteral("warnBadge")), 0);
  if (fit_error) {
    badges->addWidget(small_badge(window.localized_text(UiTextKey::ListDoesNotFit), kFitBadge, QStringLiteral("fitBadge")), 0);
  }
  if (badges->count() > 0) {
    badges->addStretch(0);
    content->addLayout(badges);
  } else {
    delete badges;
  }
  layout->addLayout(content, 1);

  if (visible_quantity < 1) {
    if (!row.copies_text.empty()) {
      auto* qty = new QLabel(from_utf8(row.copies_text));
      qty->setObjectName(QStringLiteral("prepQty"));
      qty->setTextFormat(Qt::PlainText);
      qty->setAttribute(Qt::WA_TransparentForMouseEvents);
      qty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      qty->setMinimumWidth(56);
      layout->addWidget(qty, 0);
    }
    install_card_event_filters(window, card, card);
    return card;
  }

  auto* copies = new QVBoxLayout();
  copies->setContentsMargins(0, 0, 0, 0);
  copies->setSpacing(1);
  auto* corner = new QHBoxLayout();
  corner->setContentsMargins(0, 0, 0, 0);
  corner->setSpacing(0);
  corner->addStretch(1);
  corner->addWidget(delete_button(UiTextKey::AccessibilityRemoveFile), 0, Qt::AlignRight | Qt::AlignTop);
  copies->addLayout(corner);
  auto* copies_row = new QHBoxLayout();
  copies_row->setContentsMargins(0, 0, 0, 0);
  copies_row->setSpacing(1);
  if (row.can_edit_single_copy) {
    QToolButton* single = compact_action_button({}, window.localized_text(UiTextKey::TooltipEditOneCopy), 22, 18,
                                                render_ui_icon(UiIconKind::EditCopy, kActionIcon));
    single->setObjectName(QStringLiteral("prepEditSingleButton"));
    single->setAccessibleName(title_text(UiTextKey::AccessibilityEditOneCopy));
    single->setAccessibleDescription(action_description("toggle_single_copy_edit", row));
    single->setCheckable(true);
    single->setChecked(row.edit_single_copy_active);
    single->setProperty("active", row.edit_single_copy_active);
    single->setStyleSheet(QStringLiteral(
        "QToolButton#prepEditSingleButton {  border: 1px solid transparent;  border-radius: 3px;  background: "
        "transparent;  color: #c8d0d8;  font-size: 9px;  font-weight: 700;}QToolButton#prepEditSingleButton:hover {  "
        "background: #242a31;  border-color: #2b323a;}QToolButton#prepEditSingleButton[active=\"true\"] {  "
        "background: #1d7bbe;  border-color: #5ca7ff;  color: #ffffff;}"));
    connect(single, &QToolButton::clicked, this, send("toggle_single_copy_edit"));
    copies_row->addWidget(single, 0);
  }
  QToolButton* minus = compact_action_button({}, title_text(UiTextKey::AccessibilityDecreaseCopies), 16, 18,
                                             render_ui_icon(UiIconKind::Minus, kActionIcon));
  minus->setAccessibleDescription(action_description("qty_minus", row));
  auto* spin = new PreparationQuantitySpinBox();
  spin->setObjectName(QStringLiteral("prepQtySpin"));
  spin->setRange(1, kPreparationQuantityMaximum);
  spin->setValue(std::clamp(visible_quantity, 1, kPreparationQuantityMaximum));
  spin->setProperty("committedValue", visible_quantity);
  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spin->setAlignment(Qt::AlignCenter);
  spin->setFixedWidth(std::max(22, spin->fontMetrics().horizontalAdvance(QStringLiteral("999999"))) + 12);
  spin->setKeyboardTracking(false);
  spin->setFocusPolicy(Qt::StrongFocus);
  spin->setToolTip(window.localized_text(UiTextKey::TooltipCopies));
  spin->setAccessibleName(title_text(UiTextKey::AccessibilityQuantityCopies));
  spin->setAccessibleDescription(preparation_accessible_state(row, false));
  spin->setStyleSheet(QStringLiteral(
      "QSpinBox#prepQtySpin {  border: none;  background: transparent;  color: #c8d0d8;  font-weight: 700;}"
      "QSpinBox#prepQtySpin:focus {  background: #14171c;  border: 1px solid #3f7fd6;  border-radius: 3px;}"));
  QToolButton* plus = compact_action_button({}, title_text(UiTextKey::AccessibilityIncreaseCopies), 16, 18,
                                            render_ui_icon(UiIconKind::Plus, kActionIcon));
  plus->setAccessibleDescription(action_description("qty_plus", row));
  // Copies are queued on the window, which sends them once the operator
  // pauses and keeps the card's number until the runtime confirms it.
  const auto step = [&window, id, spin](int delta) {
    return [&window, id, spin, delta] {
      const int value = spin->value();
      const int next = std::clamp(value + delta, 1, kPreparationQuantityMaximum);
      if (next == value) return;
      spin->setValue(next);
      spin->setProperty("committedValue", next);
      window.queue_preparation_quantity_set(id, next);
    };
  };
  connect(minus, &QToolButton::clicked, this, step(-1));
  connect(plus, &QToolButton::clicked, this, step(+1));
  // A typed value goes out at once; leaving the field unchanged still sends
  // what earlier clicks queued and catches up a refresh held back meanwhile.
  connect(spin, &QSpinBox::editingFinished, this, [&window, id, spin] {
    if (spin->value() != spin->property("committedValue").toInt()) {
      spin->setProperty("committedValue", spin->value());
      window.queue_preparation_quantity_set(id, spin->value());
    }
    if (window.focused_preparation_quantity_editor() == spin) window.set_focused_preparation_quantity_editor(nullptr);
    window.flush_pending_preparation_quantity_edits();
    window.schedule_deferred_runtime_refresh_after_gesture();
  });
  copies_row->addWidget(minus, 0);
  copies_row->addWidget(spin, 0);
  copies_row->addWidget(plus, 0);
  copies->addLayout(copies_row);
  copies->setAlignment(copies_row, Qt::AlignRight | Qt::AlignTop);
  copies->addStretch(1);
  layout->addLayout(copies, 0);
  install_card_event_filters(window, card, card);
  return card;
}

}  // namespace dtf::qtui

#include "ui/main_window/application_owner.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/main_window/theme_colors.h"

// The generated resource bundle's registration function lives in the global
// namespace; Q_INIT_RESOURCE must therefore be used outside ours.
static void register_zuvra_qt_assets() { Q_INIT_RESOURCE(zuvra_qt_assets); }

namespace dtf::qtui {

struct QtApplicationOwnerState {
  int argument_count = 1;
  char argument_text[10] = "zuvra_gui";
  char* argument_vector[2] = {argument_text, nullptr};
  std::unique_ptr<QApplication> owned_application;
  QApplication* application = nullptr;
  bool owns_application = false;
};

namespace {

bool resources_registered = false;

// Fusion draws the outline of edit frames, check boxes, radio buttons,
// combo and spin boxes from the palette's Window colour, which in this
// theme is the background itself: the outlines would vanish. The style
// hands Fusion a copy of the option whose Window brush is the outline
// colour instead; the widget's own palette is left alone.
const QColor kDefaultControlOutlineSource = zu_theme_color(ZuThemeColor::ControlOutline);

void apply_default_control_outline_source(QPalette& palette) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, QPalette::Window, QBrush(kDefaultControlOutlineSource));
  }
}

// Draws through `draw` with a copy of the option, typed as Option, whose
// Window brush is the outline colour; false when the option is not an
// Option of version 1 or later.
template <typename Option, typename Draw>
bool draw_with_outline_source(const QStyleOption* option, Draw draw) {
  const auto* typed = qstyleoption_cast<const Option*>(option);
  if (typed == nullptr || typed->version < 1) return false;
  Option copy(*typed);
  apply_default_control_outline_source(copy.palette);
  draw(&copy);
  return true;
}

class ZuVraFusionStyle : public QProxyStyle {
 public:
  explicit ZuVraFusionStyle(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto base = [&](const QStyleOption* drawn) { QProxyStyle::drawPrimitive(element, drawn, painter, widget); };
    if (option != nullptr && (element == PE_FrameLineEdit || element == PE_PanelLineEdit)) {
      if (!draw_with_outline_source<QStyleOptionFrame>(option, base)) {
        QStyleOption copy(*option);
        apply_default_control_outline_source(copy.palette);
        base(&copy);
      }
      return;
    }
    if (option != nullptr && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) &&
        draw_with_outline_source<QStyleOptionButton>(option, base)) {
      return;
    }
    base(option);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto base = [&](const QStyleOptionComplex* drawn) {
      QProxyStyle::drawComplexControl(control, drawn, painter, widget);
    };
    if (option != nullptr && control == CC_ComboBox && draw_with_outline_source<QStyleOptionComboBox>(option, base)) {
      return;
    }
    if (option != nullptr && control == CC_SpinBox && draw_with_outline_source<QStyleOptionSpinBox>(option, base)) {
      return;
    }
    base(option);
  }
};

void configure_application(QApplication& application) {
  dtf_qt_init_resources_once();
  QApplication::setApplicationName(QStringLiteral("ZUVRA"));
  QApplication::setStyle(new ZuVraFusionStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QApplication::setPalette(zuvra_dark_palette());
  application.setStyleSheet(zuvra_application_style_sheet());
}

}  // namespace

void dtf_qt_init_resources_once() {
  if (resources_registered) return;
  resources_registered = true;
  register_zuvra_qt_assets();
}

QApplication* existing_application() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application != nullptr) dtf_qt_init_resources_once();
  return application;
}

QApplication* ensure_application() { return existing_application(); }

QPalette zuvra_dark_palette() {
  QPalette palette;
  const auto all_groups = [&palette](QPalette::ColorRole role, ZuThemeColor colour) {
    palette.setBrush(role, QBrush(zu_theme_color(colour)));
  };
  all_groups(QPalette::Window, ZuThemeColor::WindowBackground);
  all_groups(QPalette::WindowText, ZuThemeColor::BodyText);
  all_groups(QPalette::Base, ZuThemeColor::WindowBackground);
  all_groups(QPalette::AlternateBase, ZuThemeColor::RaisedSurface);
  all_groups(QPalette::Text, ZuThemeColor::BodyText);
  all_groups(QPalette::Button, ZuThemeColor::RaisedSurface);
  all_groups(QPalette::ButtonText, ZuThemeColor::BodyText);
  all_groups(QPalette::Light, ZuThemeColor::BorderLine);
  all_groups(QPalette::Midlight, ZuThemeColor::HoverSurface);
  all_groups(QPalette::Mid, ZuThemeColor::BorderLine);
  all_groups(QPalette::Dark, ZuThemeColor::WindowBackground);
  all_groups(QPalette::Shadow, ZuThemeColor::DeepestShadow);
  all_groups(QPalette::Highlight, ZuThemeColor::Accent);
  all_groups(QPalette::HighlightedText, ZuThemeColor::TextOnAccent);
  const QBrush disabled_text(zu_theme_color(ZuThemeColor::DisabledText));
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
    palette.setBrush(QPalette::Disabled, role, disabled_text);
  }
  palette.setBrush(QPalette::Disabled, QPalette::Base, QBrush(zu_theme_color(ZuThemeColor::DisabledBase)));
  palette.setBrush(QPalette::Disabled, QPalette::Button, QBrush(zu_theme_color(ZuThemeColor::DisabledButtonSurface)));
  return palette;
}

QString style_sheet_from_rules(std::initializer_list<StyleRule> rules) {
  QString sheet;
  for (const StyleRule& rule : rules) {
    sheet += QLatin1String(rule.selector);
    sheet += QLatin1String(" {");
    for (const char* declaration : rule.declarations) {
      sheet += QLatin1String("  ");
      sheet += QLatin1String(declaration);
    }
    sheet += QLatin1Char('}');
  }
  return sheet;
}

const QString& zuvra_application_style_sheet() {
  static const QString sheet = style_sheet_from_rules({
      {"QGroupBox", {"border: 1px solid #2b323a;", "border-radius: 4px;", "margin-top: 10px;", "padding-top: 10px;"}},
      {"QGroupBox::title", {"subcontrol-origin: margin;", "left: 12px;", "padding: 0 6px;"}},
      {"QToolTip",
       {"background: #171b20;", "color: #c8d0d8;", "border: 1px solid #2b323a;", "border-radius: 8px;",
        "padding: 6px 9px;"}},
      {"QMenu::separator", {"height: 1px;", "background: #2b323a;", "margin: 2px 8px;"}},
      {"QCheckBox, QRadioButton", {"spacing: 8px;"}},
      {"QCheckBox:disabled, QRadioButton:disabled", {"color: #65717e;"}},
      {"QPushButton[primaryAction=\"true\"]",
       {"background: #3f7fd6;", "border: 1px solid #3f7fd6;", "color: #ffffff;", "font-weight: 600;"}},
      {"QPushButton[primaryAction=\"true\"]:hover", {"background: #356fbd;"}},
      {"QPushButton[primaryAction=\"true\"]:pressed", {"background: #356fbd;"}},
      {"QPushButton[primaryAction=\"true\"]:disabled",
       {"background: #171b20;", "border: 1px solid #2b323a;", "color: #65717e;", "font-weight: 600;"}},
      {"QPushButton#sendToRipButton",
       {"background: #171b20;", "border: 1px solid #2b323a;", "border-radius: 4px;", "color: #c8d0d8;",
        "font-weight: 600;", "padding: 4px 16px;"}},
      {"QPushButton#sendToRipButton:enabled", {"border: 1px solid #3f7fd6;"}},
      {"QPushButton#sendToRipButton:hover:enabled", {"background: #242a31;", "border: 1px solid #3f7fd6;"}},
      {"QPushButton#sendToRipButton:pressed:enabled", {"background: #171b20;"}},
      {"QPushButton#sendToRipButton:disabled",
       {"background: #171b20;", "border: 1px solid #2b323a;", "color: #65717e;"}},
      {"QPushButton#wizardStepButton:checked",
       {"background: #3f7fd6;", "border: 1px solid #3f7fd6;", "color: #ffffff;", "font-weight: 600;"}},
      {"QPushButton#wizardStepButton:checked:hover", {"background: #356fbd;"}},
      {"QPushButton#wizardStepButton:checked:pressed", {"background: #356fbd;"}},
  });
  return sheet;
}

QtApplicationOwner::QtApplicationOwner() : state_(std::make_unique<QtApplicationOwnerState>()) {
  QCoreApplication* core = QCoreApplication::instance();
  if (auto* existing = qobject_cast<QApplication*>(core); existing != nullptr) {
    configure_application(*existing);
    state_->application = existing;
    return;
  }
  if (core != nullptr) return;  // a non-GUI application: no windows in this process
  state_->owned_application = std::make_unique<QApplication>(state_->argument_count, state_->argument_vector);
  state_->application = state_->owned_application.get();
  state_->owns_application = true;
  configure_application(*state_->application);
}

QtApplicationOwner::~QtApplicationOwner() = default;
QtApplicationOwner::QtApplicationOwner(QtApplicationOwner&& other) noexcept = default;
QtApplicationOwner& QtApplicationOwner::operator=(QtApplicationOwner&& other) noexcept {
  if (this != &other) {
    state_.reset();
    state_ = std::move(other.state_);
  }
  return *this;
}

QApplication* QtApplicationOwner::application() const { return state_ ? state_->application : nullptr; }

bool QtApplicationOwner::owns_application() const { return state_ && state_->owns_application; }

}  // namespace dtf::qtui

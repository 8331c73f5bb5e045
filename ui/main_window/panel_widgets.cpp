#include "ui/main_window/panel_widgets.h"

#include <QFrame>
#include <QLabel>

#include "ui/main_window/application_owner.h"

namespace dtf::qtui {

QFrame* make_panel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QStringLiteral("mainPanel"));
  panel->setFrameShape(QFrame::NoFrame);
  panel->setStyleSheet(style_sheet_from_rules({
      {"QFrame#mainPanel", {"border: none;", "background: #14171c;"}},
      {"QLabel#sectionTitle", {"border: none;"}},
  }));
  return panel;
}

QLabel* make_section_title(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("sectionTitle"));
  label->setStyleSheet(style_sheet_from_rules({
      {"QLabel#sectionTitle",
       {"color: #8f99a3;", "font-size: 11px;", "font-weight: 600;", "letter-spacing: 0.4px;", "padding: 3px 8px;",
        "border: none;", "border-bottom: 1px solid #2b323a;", "background: #171b20;"}},
  }));
  return label;
}

QLabel* make_compact_section_title(const QString& text, const char* object_name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(object_name));
  const QByteArray selector = QByteArray("QLabel#") + object_name;
  label->setStyleSheet(style_sheet_from_rules({
      {selector.constData(),
       {"color: #c8d0d8;", "font-size: 11px;", "font-weight: 600;", "padding: 3px 8px;", "border: none;",
        "background: transparent;"}},
  }));
  return label;
}

}  // namespace dtf::qtui

// The look of the stand-alone converter program: Fusion with a dark
// palette and style sheet. Inside the main program the host's style stays.

#include <QApplication>
#include <QStyleFactory>

#include "ui/dialogs/prn_converter/converter_window_internal.h"
#include "ui/main_window/application_owner.h"

namespace dtf::qtui::prn_converter {
namespace {

constexpr const char* kStyleSheet = R"(
QWidget { color: #c8d0d8; }
QToolTip { background: #171b20; color: #c8d0d8; border: 1px solid #2b323a; border-radius: 8px; padding: 6px 9px; }
QLineEdit, QComboBox, QDoubleSpinBox, QSpinBox, QPlainTextEdit {
  background: #171b20; border: 1px solid #2b323a; border-radius: 4px; color: #c8d0d8;
  selection-background-color: #3f7fd6;
}
QLineEdit:focus, QComboBox:focus, QDoubleSpinBox:focus, QSpinBox:focus, QPlainTextEdit:focus {
  border: 1px solid #3f7fd6;
}
QPushButton {
  background: #171b20; border: 1px solid #2b323a; border-radius: 4px; color: #c8d0d8; padding: 4px 16px;
}
QPushButton:hover:enabled { background: #242a31; border: 1px solid #3f7fd6; }
QPushButton:pressed:enabled { background: #171b20; border: 1px solid #3f7fd6; }
QPushButton:disabled { color: #65717e; background: #171b20; border: 1px solid #2b323a; }
QPushButton[primaryAction="true"] {
  background: #3f7fd6; border: 1px solid #3f7fd6; color: #ffffff; font-weight: 600;
}
QPushButton[primaryAction="true"]:hover, QPushButton[primaryAction="true"]:pressed { background: #356fbd; }
QTableWidget {
  background: #14171c; alternate-background-color: #171b20; gridline-color: #2b323a;
  border: 1px solid #2b323a; border-radius: 4px;
}
QTableWidget::item { padding: 4px; }
QHeaderView::section {
  background: #171b20; color: #c8d0d8; border: none; border-right: 1px solid #2b323a;
  border-bottom: 1px solid #2b323a; padding: 5px 8px;
}
QCheckBox { spacing: 8px; }
QCheckBox:disabled { color: #65717e; }
QScrollBar:vertical, QScrollBar:horizontal { background: #14171c; border: 1px solid #2b323a; }
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: #2b323a; border-radius: 4px; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: #3f7fd6; }
)";

}  // namespace

void apply_converter_application_style(QApplication& application) {
  application.setStyle(QStyleFactory::create("Fusion"));
  application.setPalette(zuvra_dark_palette());
  application.setStyleSheet(kStyleSheet);
}

}  // namespace dtf::qtui::prn_converter

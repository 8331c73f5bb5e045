#pragma once

// The small widgets every panel of the main window is made of: the plain
// panel frame and the two kinds of section title.

#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace dtf::qtui {

// A borderless frame "mainPanel" in the window background.
QFrame* make_panel(QWidget* parent = nullptr);
// The title bar of a panel section ("sectionTitle").
QLabel* make_section_title(const QString& text, QWidget* parent = nullptr);
// The small title of a pane header; styled under its object name.
QLabel* make_compact_section_title(const QString& text, const char* object_name = "compactSectionTitle",
                                   QWidget* parent = nullptr);

}  // namespace dtf::qtui

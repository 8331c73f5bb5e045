#pragma once

// The log pane at the bottom of the window: a header with the "Log" title
// and the open/close toggle, and the read-only log view. The window's
// construction creates the children and stores them below; this class
// opens and closes the pane, keeps its height and colours the lines.

#include <QSyntaxHighlighter>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dtf::qtui {

class QtMainWindowPreview;

// The colour of one log line, chosen from its level tag or its wording;
// the whole line gets it.
QColor log_line_color(const QString& text);

// Colours every line of the log view by log_line_color.
class LogLineHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit LogLineHighlighter(QTextDocument* document);
  ~LogLineHighlighter() override;

 protected:
  void highlightBlock(const QString& text) override;
};

class LogPane : public QWidget {
  Q_OBJECT

 public:
  LogPane(QtMainWindowPreview& window, QWidget* parent = nullptr);
  ~LogPane() override;

  // Called once the children exist: attaches the line highlighter.
  void attach_highlighter();
  // Stores the flag in the window, shows or hides the view, sets the
  // toggle's caption ("-" open, "+" closed) and the splitter sizes.
  void set_log_visible(bool visible);
  // Accessible name, tooltip, checked state and "expanded" of the toggle.
  void update_log_toggle_accessibility();

  QWidget* header = nullptr;
  QLabel* title = nullptr;
  QPushButton* toggle = nullptr;
  QPlainTextEdit* view = nullptr;

 protected:
  QtMainWindowPreview& window_;
};

}  // namespace dtf::qtui

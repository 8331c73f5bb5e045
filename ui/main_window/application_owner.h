#pragma once

// The one QApplication of the program and its look: the owner creates the
// application object (or adopts one that exists), registers the embedded
// resources once, and installs the dark palette, the Fusion-derived style
// and the application style sheet. GUI thread only.

#include <QString>

#include <initializer_list>
#include <memory>

class QApplication;
class QPalette;

namespace dtf::qtui {

struct QtApplicationOwnerState;

class QtApplicationOwner {
 public:
  // Adopts and configures an existing QApplication; holds none when some
  // other (non-GUI) application object exists; otherwise creates, owns and
  // configures one.
  QtApplicationOwner();
  ~QtApplicationOwner();
  QtApplicationOwner(QtApplicationOwner&& other) noexcept;
  QtApplicationOwner& operator=(QtApplicationOwner&& other) noexcept;
  QtApplicationOwner(const QtApplicationOwner&) = delete;
  QtApplicationOwner& operator=(const QtApplicationOwner&) = delete;

  QApplication* application() const;
  bool owns_application() const;

 private:
  std::unique_ptr<QtApplicationOwnerState> state_;
};

// The current QApplication, or null; neither creates one. When they return
// one, the embedded resources are registered (once per process).
QApplication* existing_application();
QApplication* ensure_application();
// Registers the embedded resources (images under ":/zuvra/") the first time.
void dtf_qt_init_resources_once();

// The program's dark palette (theme colours).
QPalette zuvra_dark_palette();

// One style-sheet rule: "selector {  decl;  decl;}" (each declaration after
// two blanks), the one format of every sheet the windows set.
struct StyleRule {
  const char* selector;
  std::initializer_list<const char*> declarations;
};
QString style_sheet_from_rules(std::initializer_list<StyleRule> rules);

// The application-wide style sheet.
const QString& zuvra_application_style_sheet();

}  // namespace dtf::qtui

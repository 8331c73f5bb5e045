#include "runtime/startup/startup_phase.h"

#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {

void record_gui_startup_phase(const char* phase) {
  diagnostics_record_breadcrumb("gui_startup_phase", {{"phase", phase}});
}

}  // namespace dtf::gui::runtime

#include "ui/main_window/qt_perf_telemetry.h"

#include "runtime/workspace/perf_telemetry.h"

namespace dtf::qtui {

// One writer keeps the file capped: the window's lines go through the
// runtime's.
void append_qt_runtime_perf_telemetry(const std::string& line) {
  dtf::gui::runtime::append_runtime_perf_telemetry_line(line);
}

}  // namespace dtf::qtui

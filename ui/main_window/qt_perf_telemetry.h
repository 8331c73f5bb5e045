#pragma once

// Performance lines of the window ("event=... key=value ..."), written to
// the runtime's one capped telemetry file. Failures are ignored.

#include <string>

namespace dtf::qtui {

void append_qt_runtime_perf_telemetry(const std::string& line);

}  // namespace dtf::qtui

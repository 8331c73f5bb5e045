#pragma once

// The runtime's performance telemetry: one capped text file of lines
// "ts_ms=<ms> source=runtime <text>" next to the settings file. Writing never
// fails the caller.

#include <string>

namespace dtf::gui::runtime {

void append_runtime_perf_telemetry_line(const std::string& text);
// The path's last component, for telemetry lines; empty when there is none.
std::string runtime_perf_name_for_path(const std::string& path);

}  // namespace dtf::gui::runtime

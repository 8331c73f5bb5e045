#pragma once

// The runtime's performance telemetry: one text file of lines
// "ts_ms=<ms> source=runtime <text>" next to the settings file, written by
// slow probes, deep queues and other runtime work. Any thread may append;
// lines never interleave. The file is capped: past its limit it is moved
// aside to "<name>.1" (replacing the older one) and started afresh, so it
// never grows without bound. Writing never fails the caller.

#include <cstdint>
#include <string>

namespace dtf::gui::runtime {

inline constexpr const char* kRuntimePerfTelemetryFileName = "runtime_perf_telemetry.log";
inline constexpr std::uint64_t kRuntimePerfTelemetryMaxBytes = 4ull << 20;

void append_runtime_perf_telemetry_line(const std::string& text);
// The path's last component, for telemetry lines; empty when there is none.
std::string runtime_perf_name_for_path(const std::string& path);
// Where the lines go; empty when no configuration folder can be found.
std::string runtime_perf_telemetry_path();

}  // namespace dtf::gui::runtime

#pragma once

// The timing of the contour solver's stages: durations and trace lines.

#include <chrono>
#include <cstdint>
#include <string>

namespace dtf::contour_trace_detail {

// "[INFO] <lead>: [t+<total>ms | +<step>ms] <message>", the total since
// `start`, the step since `last` (whole milliseconds); `last` becomes now.
// Whole milliseconds (nanoseconds / 1,000,000, truncated), as every
// duration of the solver's diagnostics is given.
std::uint64_t contour_whole_ms(std::chrono::steady_clock::duration d);
inline std::uint64_t contour_whole_ms_since(std::chrono::steady_clock::time_point start) {
  return contour_whole_ms(std::chrono::steady_clock::now() - start);
}

std::string contour_trace_line(const char* lead, std::chrono::steady_clock::time_point start,
                               std::chrono::steady_clock::time_point& last, const std::string& message);

}  // namespace dtf::contour_trace_detail

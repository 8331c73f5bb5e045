#include "nesting/contour/trace_line_internal.h"

namespace dtf::contour_trace_detail {

std::uint64_t contour_whole_ms(std::chrono::steady_clock::duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 1000000);
}

std::string contour_trace_line(const char* lead, std::chrono::steady_clock::time_point start,
                               std::chrono::steady_clock::time_point& last, const std::string& message) {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const std::uint64_t total = contour_whole_ms(now - start);
  const std::uint64_t step = contour_whole_ms(now - last);
  last = now;
  return std::string("[INFO] ") + lead + ": [t+" + std::to_string(total) + "ms | +" + std::to_string(step) + "ms] " +
         message;
}

}  // namespace dtf::contour_trace_detail

#pragma once

#include <chrono>
#include <cstdint>

namespace dtf {

// Steady-clock nanoseconds since `start`: the unit every stage time of the
// sheet RIP is kept in.
inline std::uint64_t elapsed_ns(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace dtf

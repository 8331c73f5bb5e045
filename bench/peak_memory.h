#pragma once

// Resident-memory figures of this process for benchmarks that report how
// far their peak rose: /proc/self/status values in KiB, and a reset of the
// kernel's peak (VmHWM) so that each measured run starts from its own level.

#include <cstring>
#include <fstream>
#include <string>

namespace bench_memory {

inline long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
  }
  return 0;
}

inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench_memory

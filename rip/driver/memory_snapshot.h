#pragma once

#include <cstdint>
#include <limits>

#include "platform/memory/memory_stats.h"

namespace dtf {

// What the operating system says about memory at one moment: the basis of
// every RIP memory decision. Readers must accept the defaults of members
// that a platform does not read.
struct SystemMemorySnapshot {
  std::uint64_t physical_total_bytes = 0;
  std::uint64_t physical_available_bytes = 0;  // never above physical_total_bytes
  std::uint64_t process_used_bytes = 0;        // max(resident, private)
  std::uint64_t allocation_available_bytes = 0;
  bool low_memory = false;
  const char* observation_source = "unspecified";  // static text
  std::uint64_t process_resident_bytes = 0;
  std::uint64_t process_private_or_footprint_bytes = 0;
  std::uint64_t process_swapped_bytes = 0;
  bool process_private_or_footprint_observed = false;
  bool hard_limits_observed = false;
  std::uint64_t process_commit_limit_bytes = 0;
  std::uint64_t process_commit_available_bytes = 0;
  std::uint64_t process_virtual_total_bytes = 0;
  std::uint64_t process_virtual_available_bytes = 0;
  bool low_memory_signal_observed = false;
};

// Reads a fresh snapshot; throws std::runtime_error rather than return
// partial data.
SystemMemorySnapshot read_system_memory_snapshot();
// The same from other statistics files (tests).
SystemMemorySnapshot read_system_memory_snapshot(const platform::MemoryStatsSources& sources);

}  // namespace dtf

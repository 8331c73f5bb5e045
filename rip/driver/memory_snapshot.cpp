#include "rip/driver/memory_snapshot.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dtf {

SystemMemorySnapshot read_system_memory_snapshot() { return read_system_memory_snapshot(platform::MemoryStatsSources{}); }

SystemMemorySnapshot read_system_memory_snapshot(const platform::MemoryStatsSources& sources) {
  constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
  std::string error;

  platform::SystemMemoryInfo system;
  if (!platform::read_system_memory_info(sources, system, error)) {
    // Without a total nothing else is meaningful; name what was missing.
    if (error.find("MemAvailable") != std::string::npos) {
      throw std::runtime_error("Cannot read available RIP memory: " + error);
    }
    throw std::runtime_error("Cannot read physical RIP memory: " + error);
  }
  platform::ProcessMemoryInfo process;
  if (!platform::read_process_memory_info(sources, process, error)) {
    throw std::runtime_error("Cannot read ZUVRA memory use: " + error);
  }
  const platform::CgroupMemoryLimit cgroup = platform::read_cgroup_memory_limit(sources);

  SystemMemorySnapshot snapshot;
  snapshot.physical_total_bytes = system.total_bytes;
  // Inside a limited cgroup the kernel reclaims or kills at the limit, long
  // before the machine runs out: the room left there is what we may use.
  std::uint64_t available = system.available_bytes;
  if (cgroup.limited) available = std::min(available, cgroup.remaining_bytes);
  snapshot.physical_available_bytes = std::min(available, system.total_bytes);

  snapshot.process_resident_bytes = process.resident_bytes;
  // Anonymous resident memory plus what of it went to swap: the part of the
  // process that no file backs, as close as Linux comes to a footprint.
  snapshot.process_private_or_footprint_bytes =
      process.anonymous_bytes > kUnlimited - process.swapped_bytes ? kUnlimited
                                                                   : process.anonymous_bytes + process.swapped_bytes;
  snapshot.process_private_or_footprint_observed = process.anonymous_observed;
  snapshot.process_swapped_bytes = process.swapped_bytes;
  snapshot.process_virtual_total_bytes = process.virtual_bytes;
  snapshot.process_used_bytes =
      std::max(snapshot.process_resident_bytes, snapshot.process_private_or_footprint_bytes);

  if (cgroup.limited) {
    snapshot.allocation_available_bytes = cgroup.remaining_bytes;
    snapshot.hard_limits_observed = true;
    snapshot.process_commit_limit_bytes = cgroup.limit_bytes;
    snapshot.process_commit_available_bytes = cgroup.remaining_bytes;
    snapshot.observation_source = "linux_proc_meminfo_status_cgroup2";
  } else {
    snapshot.allocation_available_bytes = kUnlimited;
    snapshot.observation_source = "linux_proc_meminfo_status";
  }

  if (snapshot.physical_total_bytes == 0 || snapshot.process_used_bytes == 0) {
    throw std::runtime_error("The OS returned an invalid RIP memory observation.");
  }
  return snapshot;
}

}  // namespace dtf

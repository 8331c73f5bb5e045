#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dtf::platform {

// Where the Linux memory statistics are read from. Tests point both roots
// at a folder of their own with hand-written files.
struct MemoryStatsSources {
  // Holds "meminfo", "self/status", "self/cgroup" and "self/mountinfo".
  std::filesystem::path proc_root = "/proc";
  // The cgroup v2 hierarchy; empty means the cgroup2 mount that
  // "self/mountinfo" names (usually /sys/fs/cgroup).
  std::filesystem::path cgroup_root;
};

// Machine-wide memory from "meminfo".
struct SystemMemoryInfo {
  std::uint64_t total_bytes = 0;      // MemTotal
  std::uint64_t available_bytes = 0;  // MemAvailable
};

// This process's memory from "self/status".
struct ProcessMemoryInfo {
  std::uint64_t resident_bytes = 0;       // VmRSS
  std::uint64_t anonymous_bytes = 0;      // RssAnon: resident memory only this process backs
  bool anonymous_observed = false;
  std::uint64_t swapped_bytes = 0;        // VmSwap
  std::uint64_t virtual_bytes = 0;        // VmSize
};

// The tightest cgroup v2 memory limit over the process's cgroup and its
// ancestors, with the usage charged against it.
struct CgroupMemoryLimit {
  bool limited = false;
  std::uint64_t limit_bytes = 0;    // memory.max of the tightest level
  std::uint64_t current_bytes = 0;  // memory.current of the same level
  // min over limited levels of (memory.max - memory.current), stopping at 0
  std::uint64_t remaining_bytes = 0;
};

// Each reader returns false with `error` naming the file or field that could
// not be read.
bool read_system_memory_info(const MemoryStatsSources& sources, SystemMemoryInfo& info, std::string& error);
bool read_process_memory_info(const MemoryStatsSources& sources, ProcessMemoryInfo& info, std::string& error);

// Best effort: no cgroup v2 hierarchy, no memory controller or unreadable
// files all mean "no limit known".
CgroupMemoryLimit read_cgroup_memory_limit(const MemoryStatsSources& sources);

}  // namespace dtf::platform

#include "rip/driver/memory_snapshot.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::TempDir;
using dtf::testing::write_file;
namespace fs = std::filesystem;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

std::uint64_t meminfo_field_bytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * kKiB;
  }
  return 0;
}

// A fake /proc and cgroup hierarchy the snapshot is pointed at.
class FakeProc {
 public:
  FakeProc() {
    fs::create_directories(dir_ / "proc" / "self");
    fs::create_directories(dir_ / "cgroup");
    meminfo("MemTotal:       8388608 kB\nMemFree:        1000 kB\nMemAvailable:   4194304 kB\n");
    status("Name:\tzuvra\nVmSize:\t  204800 kB\nVmRSS:\t  102400 kB\nRssAnon:\t   81920 kB\nVmSwap:\t   40960 kB\n");
    write_file(dir_ / "proc" / "self" / "cgroup", "0::/\n");
  }
  void meminfo(const std::string& text) { write_file(dir_ / "proc" / "meminfo", text); }
  void status(const std::string& text) { write_file(dir_ / "proc" / "self" / "status", text); }
  void own_cgroup(const std::string& path) { write_file(dir_ / "proc" / "self" / "cgroup", "1:memory:/v1\n0::" + path + "\n"); }
  void cgroup_level(const std::string& rel, const std::string& max, const std::string& current) {
    const fs::path level = dir_ / "cgroup" / rel;
    fs::create_directories(level);
    write_file(level / "memory.max", max + "\n");
    write_file(level / "memory.current", current + "\n");
  }
  platform::MemoryStatsSources sources() const { return {dir_ / "proc", dir_ / "cgroup"}; }
  fs::path path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

std::string runtime_error_text(const platform::MemoryStatsSources& sources) {
  try {
    read_system_memory_snapshot(sources);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no runtime_error)";
}

TEST(MemorySnapshot, LiveSnapshotMatchesMeminfo) {
  const SystemMemorySnapshot snapshot = read_system_memory_snapshot();
  EXPECT_EQ(snapshot.physical_total_bytes, meminfo_field_bytes("MemTotal"));
  EXPECT_LE(snapshot.physical_available_bytes, snapshot.physical_total_bytes);
  EXPECT_GT(snapshot.process_used_bytes, 0u);
  EXPECT_GE(snapshot.process_used_bytes, snapshot.process_resident_bytes);
  EXPECT_TRUE(snapshot.process_private_or_footprint_observed);
  // Wherever the tests run inside a limited cgroup, the limit is in force.
  const platform::CgroupMemoryLimit cgroup = platform::read_cgroup_memory_limit({});
  EXPECT_EQ(snapshot.hard_limits_observed, cgroup.limited);
  if (cgroup.limited) {
    EXPECT_LE(snapshot.allocation_available_bytes, cgroup.limit_bytes);
  }
}

TEST(MemorySnapshot, ReadsProcessFiguresWithoutCgroupLimit) {
  FakeProc proc;
  const SystemMemorySnapshot s = read_system_memory_snapshot(proc.sources());
  EXPECT_EQ(s.physical_total_bytes, 8192 * kMiB);
  EXPECT_EQ(s.physical_available_bytes, 4096 * kMiB);
  EXPECT_EQ(s.process_resident_bytes, 100 * kMiB);
  EXPECT_EQ(s.process_private_or_footprint_bytes, 120 * kMiB);  // anonymous + swapped
  EXPECT_EQ(s.process_used_bytes, 120 * kMiB);
  EXPECT_EQ(s.process_swapped_bytes, 40 * kMiB);
  EXPECT_EQ(s.process_virtual_total_bytes, 200 * kMiB);
  EXPECT_EQ(s.allocation_available_bytes, UINT64_MAX);
  EXPECT_FALSE(s.hard_limits_observed);
  EXPECT_FALSE(s.low_memory);
  EXPECT_STREQ(s.observation_source, "linux_proc_meminfo_status");
}

TEST(MemorySnapshot, AvailableAboveTotalIsCapped) {
  FakeProc proc;
  proc.meminfo("MemTotal: 1024 kB\nMemAvailable: 4096 kB\n");
  EXPECT_EQ(read_system_memory_snapshot(proc.sources()).physical_available_bytes, 1024 * kKiB);
}

TEST(MemorySnapshot, TightestCgroupLevelBinds) {
  FakeProc proc;
  proc.own_cgroup("/job.slice/rip");
  proc.cgroup_level("", "max", "999999999");  // a namespace root without limit
  proc.cgroup_level("job.slice", std::to_string(1024 * kMiB), std::to_string(900 * kMiB));
  proc.cgroup_level("job.slice/rip", std::to_string(4096 * kMiB), std::to_string(100 * kMiB));
  const SystemMemorySnapshot s = read_system_memory_snapshot(proc.sources());
  EXPECT_TRUE(s.hard_limits_observed);
  EXPECT_EQ(s.process_commit_limit_bytes, 1024 * kMiB);
  EXPECT_EQ(s.process_commit_available_bytes, 124 * kMiB);
  EXPECT_EQ(s.allocation_available_bytes, 124 * kMiB);
  EXPECT_EQ(s.physical_available_bytes, 124 * kMiB);
  EXPECT_EQ(s.physical_total_bytes, 8192 * kMiB);
  EXPECT_STREQ(s.observation_source, "linux_proc_meminfo_status_cgroup2");
}

TEST(MemorySnapshot, CgroupUsageAboveLimitLeavesNothing) {
  FakeProc proc;
  proc.cgroup_level("", std::to_string(10 * kMiB), std::to_string(11 * kMiB));
  const SystemMemorySnapshot s = read_system_memory_snapshot(proc.sources());
  EXPECT_EQ(s.allocation_available_bytes, 0u);
  EXPECT_EQ(s.physical_available_bytes, 0u);
}

TEST(MemorySnapshot, FindsCgroupHierarchyThroughMountinfo) {
  FakeProc proc;
  const fs::path mount = proc.path() / "cgroup fs";  // a blank, escaped in mountinfo
  fs::create_directories(mount / "box");
  write_file(mount / "box" / "memory.max", "2147483648\n");
  write_file(mount / "box" / "memory.current", "1073741824\n");
  std::string escaped = mount.string();
  escaped.replace(escaped.find(' '), 1, "\\040");
  write_file(proc.path() / "proc" / "self" / "mountinfo",
             "22 1 0:21 / /proc rw - proc proc rw\n"
             "30 22 0:26 / " + escaped + " rw,nosuid - cgroup2 cgroup2 rw\n");
  proc.own_cgroup("/box");
  const SystemMemorySnapshot s = read_system_memory_snapshot({proc.path() / "proc", {}});
  EXPECT_TRUE(s.hard_limits_observed);
  EXPECT_EQ(s.process_commit_limit_bytes, 2048 * kMiB);
  EXPECT_EQ(s.allocation_available_bytes, 1024 * kMiB);
}

TEST(MemorySnapshot, FailuresNameWhatCouldNotBeRead) {
  FakeProc proc;
  proc.meminfo("MemAvailable: 4096 kB\n");
  EXPECT_NE(runtime_error_text(proc.sources()).find("Cannot read physical RIP memory: "), std::string::npos);
  proc.meminfo("MemTotal: 4096 kB\n");
  EXPECT_NE(runtime_error_text(proc.sources()).find("Cannot read available RIP memory: "), std::string::npos);
  proc.meminfo("MemTotal: 4096 kB\nMemAvailable: 1024 kB\n");
  proc.status("Name: zuvra\n");
  EXPECT_NE(runtime_error_text(proc.sources()).find("Cannot read ZUVRA memory use: "), std::string::npos);
  proc.status("VmRSS: 0 kB\nRssAnon: 0 kB\n");
  EXPECT_EQ(runtime_error_text(proc.sources()), "The OS returned an invalid RIP memory observation.");
  proc.status("VmRSS: 10 kB\n");
  proc.meminfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n");
  EXPECT_EQ(runtime_error_text(proc.sources()), "The OS returned an invalid RIP memory observation.");
}

}  // namespace
}  // namespace dtf

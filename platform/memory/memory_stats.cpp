#include "platform/memory/memory_stats.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace dtf::platform {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t kib_to_bytes(std::uint64_t kib) { return kib > kMax / 1024 ? kMax : kib * 1024; }

bool parse_u64(std::string_view text, std::uint64_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr != text.data();
}

// The "Key:  123 kB" lines of meminfo and status. Returns false when the
// file cannot be opened; absent keys stay unset.
template <typename OnField>
bool read_kib_fields(const std::filesystem::path& path, OnField&& on_field) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::uint64_t kib = 0;
    if (!parse_u64(std::string_view(line).substr(colon + 1), kib)) continue;
    on_field(std::string_view(line).substr(0, colon), kib_to_bytes(kib));
  }
  return true;
}

bool read_first_line(const std::filesystem::path& path, std::string& line) {
  std::ifstream in(path);
  return in && std::getline(in, line);
}

// mountinfo escapes blanks and backslashes in paths as octal (\040).
std::string unescape_mount_path(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        const char c = text[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

struct Cgroup2Mount {
  std::filesystem::path mount_point;
  std::string root;  // the hierarchy path mounted there
};

bool find_cgroup2_mount(const std::filesystem::path& mountinfo, Cgroup2Mount& mount) {
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    const auto separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::string_view tail = std::string_view(line).substr(separator + 3);
    if (tail.substr(0, tail.find(' ')) != "cgroup2") continue;
    // id parent major:minor root mount-point ...
    std::string_view head = std::string_view(line).substr(0, separator);
    std::string_view fields[5];
    for (auto& field : fields) {
      const auto space = head.find(' ');
      field = head.substr(0, space);
      head = space == std::string_view::npos ? std::string_view() : head.substr(space + 1);
    }
    if (fields[4].empty()) continue;
    mount.root = unescape_mount_path(fields[3]);
    mount.mount_point = unescape_mount_path(fields[4]);
    return true;
  }
  return false;
}

// The unified-hierarchy line "0::/path" of self/cgroup.
bool own_cgroup_path(const std::filesystem::path& cgroup_file, std::string& path) {
  std::ifstream in(cgroup_file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) {
      path = line.substr(3);
      return true;
    }
  }
  return false;
}

}  // namespace

bool read_system_memory_info(const MemoryStatsSources& sources, SystemMemoryInfo& info, std::string& error) {
  info = {};
  bool total = false;
  bool available = false;
  const auto path = sources.proc_root / "meminfo";
  if (!read_kib_fields(path, [&](std::string_view key, std::uint64_t bytes) {
        if (key == "MemTotal") info.total_bytes = bytes, total = true;
        if (key == "MemAvailable") info.available_bytes = bytes, available = true;
      })) {
    error = path.string();
    return false;
  }
  if (!total) {
    error = path.string() + " MemTotal";
    return false;
  }
  if (!available) {
    error = path.string() + " MemAvailable";
    return false;
  }
  return true;
}

bool read_process_memory_info(const MemoryStatsSources& sources, ProcessMemoryInfo& info, std::string& error) {
  info = {};
  bool resident = false;
  const auto path = sources.proc_root / "self" / "status";
  if (!read_kib_fields(path, [&](std::string_view key, std::uint64_t bytes) {
        if (key == "VmRSS") info.resident_bytes = bytes, resident = true;
        if (key == "RssAnon") info.anonymous_bytes = bytes, info.anonymous_observed = true;
        if (key == "VmSwap") info.swapped_bytes = bytes;
        if (key == "VmSize") info.virtual_bytes = bytes;
      })) {
    error = path.string();
    return false;
  }
  if (!resident) {
    error = path.string() + " VmRSS";
    return false;
  }
  return true;
}

CgroupMemoryLimit read_cgroup_memory_limit(const MemoryStatsSources& sources) {
  CgroupMemoryLimit result;
  std::string relative;
  if (!own_cgroup_path(sources.proc_root / "self" / "cgroup", relative)) return result;

  std::filesystem::path root = sources.cgroup_root;
  if (root.empty()) {
    Cgroup2Mount mount;
    if (!find_cgroup2_mount(sources.proc_root / "self" / "mountinfo", mount)) return result;
    root = mount.mount_point;
    // A mount of a sub-tree shows paths below its own root only.
    if (mount.root != "/" && relative.rfind(mount.root, 0) == 0) relative = relative.substr(mount.root.size());
  }
  // Walk from the process's own cgroup up to the hierarchy's root: every
  // level's limit applies, and the one with the least room left binds.
  // Outside the namespace's root ("/../x") only the visible root is known.
  std::vector<std::filesystem::path> levels{root};
  if (relative.find("..") == std::string::npos) {
    for (const auto& part : std::filesystem::path(relative).relative_path()) {
      if (part.empty() || part == ".") continue;
      levels.push_back(levels.back() / part);
    }
  }
  for (const auto& level : levels) {
    std::string max_text;
    std::string current_text;
    std::uint64_t limit = 0;
    std::uint64_t current = 0;
    // The hierarchy's real root has neither file; "max" means unlimited.
    if (!read_first_line(level / "memory.max", max_text) || !parse_u64(max_text, limit) ||
        !read_first_line(level / "memory.current", current_text) || !parse_u64(current_text, current)) {
      continue;
    }
    const std::uint64_t remaining = current >= limit ? 0 : limit - current;
    if (!result.limited || remaining < result.remaining_bytes) {
      result.limited = true;
      result.limit_bytes = limit;
      result.current_bytes = current;
      result.remaining_bytes = remaining;
    }
  }
  return result;
}

}  // namespace dtf::platform

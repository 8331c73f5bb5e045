#include "runtime/persistence/session_recovery_journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/files/json_file.h"
#include "platform/files/no_replace_publish.h"
#include "platform/fs/exclusive_rename.h"

namespace dtf {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kRecoveryPrefix = ".zuvra-session-recovery-";
constexpr std::size_t kRecoveryNameLength = 56;
constexpr std::uint64_t kMaxCatalogBytes = 67108864;
constexpr std::uint64_t kMarkerCapBytes = 8192;
constexpr std::size_t kChunkBytes = 65536;
const char* const kRegularFile = "Recovery requires a regular file; links and directories were not replaced.";
const char* const kOccupied =
    "Another file occupies the active catalog path. Both it and the preserved original were retained.";

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

fs::path absolute_target(const std::string& path) {
  if (path.empty()) fail("Session path is empty.");
  return fs::absolute(path).lexically_normal();
}

std::string marker_path(const fs::path& target) { return target.string() + ".recovery.json"; }

bool exists_entry(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  fail(std::string("Cannot inspect recovery file: ") + std::strerror(errno));
}

bool is_regular(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Equal contents, read in chunks; catalogues beyond 64 MiB never compare
// equal.
bool same_bytes(const fs::path& a, const fs::path& b) {
  if (!is_regular(a) || !is_regular(b)) fail(kRegularFile);
  const auto size = fs::file_size(a);
  if (size > kMaxCatalogBytes || size != fs::file_size(b)) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::string x(kChunkBytes, '\0');
  std::string y(kChunkBytes, '\0');
  for (;;) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    const auto n = static_cast<std::size_t>(first.gcount());
    if (n != static_cast<std::size_t>(second.gcount()) || x.compare(0, n, y, 0, n) != 0) return false;
    if (n < kChunkBytes) return true;
  }
}

bool text_equals_file(const fs::path& path, const std::string& text) {
  if (!is_regular(path)) fail(kRegularFile);
  if (fs::file_size(path) != text.size()) return false;
  std::ifstream in(path, std::ios::binary);
  std::string chunk(kChunkBytes, '\0');
  std::size_t offset = 0;
  while (offset < text.size()) {
    in.read(chunk.data(), static_cast<std::streamsize>(std::min(kChunkBytes, text.size() - offset)));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0 || text.compare(offset, n, chunk, 0, n) != 0) return false;
    offset += n;
  }
  return true;
}

void preserve_original(const fs::path& from, const fs::path& to) {
  if (!exists_entry(from)) return;
  if (!is_regular(from)) fail(kRegularFile);
  if (const int error = platform::rename_exclusive(from.c_str(), to.c_str()); error != 0) {
    fail("Original catalog could not be preserved without replacement (errno " + std::to_string(error) + ").");
  }
  if (!is_regular(to)) fail(kRegularFile);
}

fs::path private_directory(const fs::path& parent) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random("/dev/urandom");
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string name = kRecoveryPrefix;
    for (int i = 0; i < 32; ++i) name += kHex[random() & 0xFu];
    const fs::path path = parent / name;
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) fail("Cannot create private recovery directory (errno " + std::to_string(errno) + ").");
  }
  fail("Cannot reserve an unused recovery directory.");
}

std::optional<json> read_marker(const fs::path& target) {
  const fs::path path = marker_path(target);
  if (!exists_entry(path)) return std::nullopt;
  if (!is_regular(path)) fail(kRegularFile);
  json marker;
  std::string error;
  if (!parse_json_file_bounded(path.string(), kMarkerCapBytes, marker, &error, nullptr)) {
    fail("Recovery journal could not be read: " + error);
  }
  if (!marker.is_object() || marker.value("version", 0) != 1 || marker.value("target", std::string()) != target.string() ||
      !marker.contains("directory") || !marker.at("directory").is_string()) {
    fail("Recovery journal is invalid; no catalog was replaced.");
  }
  const std::string directory = marker.at("directory").get<std::string>();
  if (directory.size() != kRecoveryNameLength || directory.rfind(kRecoveryPrefix, 0) != 0 ||
      directory.find_first_not_of("0123456789abcdef", std::strlen(kRecoveryPrefix)) != std::string::npos) {
    fail("Recovery directory identity is invalid.");
  }
  const std::string stage = marker.value("stage", std::string());
  if (stage != "prepared" && stage != "publishing" && stage != "complete") fail("Recovery journal stage is invalid.");
  if (stage != "complete") {
    struct stat st {};
    if (::lstat((target.parent_path() / directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      fail("Recovery directory is unavailable or is a link.");
    }
  }
  return marker;
}

void write_marker(const fs::path& target, const json& marker) {
  std::string error;
  if (!write_json_file_atomic(marker_path(target), marker, 2, &error)) fail("Recovery journal was not saved: " + error);
}

void crash(void (*crash_point)(const char*), const char* name) {
  if (crash_point != nullptr) crash_point(name);
}

// Continues a replacement whose publication may already have happened
// unrecorded; true when the same text is already in place.
bool settle_publishing(const fs::path& target, const fs::path& recovery, const fs::path& candidate,
                       const std::string& text, json& marker, void (*crash_point)(const char*)) {
  if (!same_bytes(target, candidate)) fail(kOccupied);
  crash(crash_point, "verified_published");
  if (text_equals_file(candidate, text)) {
    marker["stage"] = "complete";
    write_marker(target, marker);
    return true;
  }
  const fs::path previous = private_directory(recovery) / "previous-candidate.json";
  preserve_original(target, previous);
  if (!same_bytes(previous, candidate)) {
    try {
      preserve_original(previous, target);
    } catch (const std::exception&) {
      fail("Catalog changed during recovery. No file was deleted. Changed file retained at: " + previous.string());
    }
    fail("Catalog changed during recovery and was restored without overwriting another file. Current changes were "
         "not committed.");
  }
  return false;
}

void commit(const std::string& session_path, const std::string& text, void (*crash_point)(const char*),
            SessionRecoveryResult& result, fs::path& recovery) {
  json parsed;
  try {
    if (text.size() <= kMaxCatalogBytes) parsed = json::parse(text);
  } catch (const json::parse_error&) {
    parsed = nullptr;
  }
  if (!parsed.is_object()) fail("Recovery candidate is not a supported complete JSON catalog.");
  const fs::path target = absolute_target(session_path);
  std::optional<json> read = read_marker(target);
  json marker;
  if (read && read->value("stage", std::string()) != "complete") {
    marker = std::move(*read);
    recovery = target.parent_path() / marker.at("directory").get<std::string>();
  } else {
    recovery = private_directory(target.parent_path());
    marker = json{{"version", 1}, {"target", target.string()}, {"directory", recovery.filename().string()},
                  {"stage", "prepared"}};
  }
  const fs::path candidate = recovery / "candidate.json";
  const fs::path original = recovery / "original";
  result.preserved_original_path = original.string();
  if (marker.value("stage", std::string()) == "publishing" && exists_entry(target) &&
      settle_publishing(target, recovery, candidate, text, marker, crash_point)) {
    result.committed = true;
    return;
  }
  std::string error;
  if (!write_text_file_atomic_utf8(candidate.string(), text, &error)) fail(error);
  write_marker(target, marker);
  crash(crash_point, "prepared");
  if (!exists_entry(original)) {
    preserve_original(target, original);
  } else if (exists_entry(target)) {
    fail(kOccupied);
  }
  crash(crash_point, "preserved");
  marker["stage"] = "publishing";
  write_marker(target, marker);
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  const FileOpsResult published = fileops_write_text_file_atomic_if_absent_utf8(target.string(), text, options);
  if (!published.ok) fail(published.message);
  crash(crash_point, "published");
  marker["stage"] = "complete";
  write_marker(target, marker);
  result.committed = true;
}

}  // namespace

SessionRecoveryState inspect_session_recovery(const std::string& session_path) {
  SessionRecoveryState state;
  try {
    const fs::path target = absolute_target(session_path);
    const std::optional<json> marker = read_marker(target);
    if (!marker || marker->empty() || marker->value("stage", std::string()) == "complete") return state;
    const fs::path recovery = target.parent_path() / marker->at("directory").get<std::string>();
    state.pending = true;
    state.candidate_path = (recovery / "candidate.json").string();
    state.original_path = (recovery / "original").string();
    if (!is_regular(state.candidate_path)) fail(kRegularFile);
  } catch (const std::exception& e) {
    state.error = e.what();
  }
  return state;
}

SessionRecoveryResult preserve_and_commit_session(const std::string& session_path, const std::string& candidate_text,
                                                  void (*crash_point)(const char*)) {
  SessionRecoveryResult result;
  fs::path recovery;
  try {
    commit(session_path, candidate_text, crash_point, result, recovery);
  } catch (const std::exception& e) {
    result.committed = false;
    result.message = e.what();
    if (!result.preserved_original_path.empty()) {
      std::error_code ec;
      if (fs::exists(result.preserved_original_path, ec)) {
        result.message += " Previous catalog preserved at: " + result.preserved_original_path;
      } else {
        result.message += " Recovery files: " + recovery.string() +
                          ". The original catalog has not been confirmed as moved; check its active path.";
      }
    }
  }
  return result;
}

}  // namespace dtf

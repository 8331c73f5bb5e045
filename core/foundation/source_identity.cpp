#include "core/foundation/source_identity.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "core/foundation/fnv1a.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSampleBytes = 65536;

void fnv1a_update(std::uint64_t& hash, const char* data, std::size_t size) {
  hash = fnv1a64_update(hash, reinterpret_cast<const std::uint8_t*>(data), size);
}

// A 64-bit value enters the hash as its 8 bytes, least significant first.
void fnv1a_update_u64(std::uint64_t& hash, std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  fnv1a_update(hash, bytes, 8);
}

// Size first, then the head and (for files above 64 KiB) the tail; only the
// bytes a read actually delivers are hashed, so a file that shrank since its
// size was taken still gets a signature.
bool read_sampled_signature(const std::string& path, std::uint64_t size, std::string& signature,
                            std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "Cannot open file for content signature.";
    return false;
  }
  std::uint64_t hash = kFnvOffsetBasis64;
  fnv1a_update_u64(hash, size);
  if (size > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, kSampleBytes)), 0);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() < 0) {
      if (error) *error = "Content signature read failed.";
      return false;
    }
    fnv1a_update(hash, buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (size > kSampleBytes) {
      in.clear();
      in.seekg(static_cast<std::streamoff>(size - kSampleBytes), std::ios::beg);
      if (!in) {
        if (error) *error = "Content signature seek failed.";
        return false;
      }
      std::vector<char> tail(kSampleBytes, 0);
      in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
      if (in.gcount() < 0) {
        if (error) *error = "Content signature tail read failed.";
        return false;
      }
      fnv1a_update(hash, tail.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  signature = hex64(hash);
  return true;
}

std::int64_t unix_seconds_of(fs::file_time_type time) {
  const auto system_time = std::chrono::file_clock::to_sys(time);
  return std::chrono::floor<std::chrono::seconds>(system_time.time_since_epoch()).count();
}

std::int64_t entry_last_write_seconds(const fs::path& path, std::error_code& error) {
  const fs::file_time_type time = fs::last_write_time(path, error);
  return error ? 0 : unix_seconds_of(time);
}

struct DirectoryProbeRecord {
  std::string relative_path;
  bool is_directory = false;
  std::uint64_t size_bytes = 0;
  std::int64_t last_write_unix_seconds = 0;
  std::string content_signature;
};

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The folder branch of the probe: one listing of the whole tree, each
// regular file sampled once; a link or special entry anywhere refuses the
// folder, because nothing may be read through a link.
bool read_directory_signature(const fs::path& root, std::uint64_t& total_size, std::int64_t& latest_seconds,
                              std::string& signature, std::string* error) {
  total_size = 0;
  latest_seconds = 0;
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(root, ec);
  if (ec) return fail(error, ec.message());
  if (fs::is_symlink(own)) return fail(error, "Directory sources cannot contain links or reparse points.");
  const fs::file_status followed = fs::status(root, ec);
  if (ec) return fail(error, ec.message());
  if (!fs::is_directory(followed)) return fail(error, "Source is not a directory.");
  latest_seconds = entry_last_write_seconds(root, ec);
  if (ec) return fail(error, ec.message());

  std::vector<DirectoryProbeRecord> records;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return fail(error, ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return fail(error, ec.message());
    const fs::directory_entry& entry = *it;
    const fs::file_status by_path = fs::symlink_status(entry.path(), ec);
    if (ec) return fail(error, ec.message());
    const fs::file_status by_entry = entry.symlink_status(ec);
    if (ec) return fail(error, ec.message());
    if (fs::is_symlink(by_path) || fs::is_symlink(by_entry)) {
      return fail(error, "Directory sources cannot contain links or reparse points: " + entry.path().string());
    }
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    if (relative.empty() || relative == "." || relative.rfind("../", 0) == 0 || relative == "..") {
      return fail(error, "Invalid directory entry path.");
    }
    const bool is_file = fs::is_regular_file(by_path);
    const bool is_dir = fs::is_directory(by_path);
    if (!is_file && !is_dir) {
      return fail(error, "Unsupported special entry in directory source: " + entry.path().string());
    }
    DirectoryProbeRecord record;
    record.relative_path = relative;
    record.is_directory = is_dir;
    record.last_write_unix_seconds = entry_last_write_seconds(entry.path(), ec);
    if (ec) return fail(error, ec.message());
    latest_seconds = std::max(latest_seconds, record.last_write_unix_seconds);
    if (is_file) {
      record.size_bytes = fs::file_size(entry.path(), ec);
      if (ec) return fail(error, ec.message());
      std::string reason;
      if (!read_sampled_signature(entry.path().string(), record.size_bytes, record.content_signature, &reason)) {
        return fail(error, reason);
      }
      if (record.size_bytes > std::numeric_limits<std::uint64_t>::max() - total_size) {
        return fail(error, "Directory source size overflow.");
      }
      total_size += record.size_bytes;
    }
    records.push_back(std::move(record));
  }
  if (ec) return fail(error, ec.message());

  std::sort(records.begin(), records.end(),
            [](const DirectoryProbeRecord& a, const DirectoryProbeRecord& b) { return a.relative_path < b.relative_path; });
  std::uint64_t hash = kFnvOffsetBasis64;
  fnv1a_update_u64(hash, records.size());
  for (const DirectoryProbeRecord& record : records) {
    fnv1a_update_u64(hash, record.relative_path.size());
    fnv1a_update(hash, record.relative_path.data(), record.relative_path.size());
    const char tag = record.is_directory ? 1 : 2;
    fnv1a_update(hash, &tag, 1);
    fnv1a_update_u64(hash, record.size_bytes);
    fnv1a_update_u64(hash, static_cast<std::uint64_t>(record.last_write_unix_seconds));
    fnv1a_update(hash, record.content_signature.data(), record.content_signature.size());
  }
  signature = hex64(hash);
  return true;
}

void probe_into(const std::string& path, HotFolderSourceKind kind, SourceIdentityObserved& observed) {
  if (path.empty()) {
    observed.probe_error = "Source path is empty.";
    return;
  }
  const std::string normalized = normalize_path_utf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(normalized, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    observed.probe_error = ec.message();
    return;
  }
  if (!fs::exists(status)) return;
  observed.exists = true;

  if (kind == HotFolderSourceKind::directory) {
    std::string signature;
    std::string error;
    if (!read_directory_signature(normalized, observed.size_bytes, observed.last_write_unix_seconds, signature,
                                  &error)) {
      observed.probe_error = error;
      return;
    }
    observed.content_signature_available = true;
    observed.content_signature = signature;
  } else {
    observed.size_bytes = fs::file_size(normalized, ec);
    if (ec) {
      observed.size_bytes = 0;
      observed.probe_error = ec.message();
      return;
    }
    observed.last_write_unix_seconds = hotfolder_get_last_write_unix_seconds(normalized, ec);
    if (ec) {
      observed.probe_error = ec.message();
      return;
    }
    std::string signature;
    std::string error;
    if (read_sampled_signature(normalized, observed.size_bytes, signature, &error)) {
      observed.content_signature_available = true;
      observed.content_signature = signature;
    } else {
      observed.content_signature_error = error;
    }
  }
  observed.fingerprint = make_hotfolder_source_fingerprint(normalized, observed.size_bytes,
                                                           observed.last_write_unix_seconds,
                                                           observed.content_signature);
}

SourceValidityResult verdict(SourceValidityStatus status, const SourceIdentityObserved& observed,
                             std::string message) {
  return SourceValidityResult{status, observed, std::move(message)};
}

}  // namespace

std::string make_hotfolder_source_fingerprint(const std::string& normalized_path, std::uint64_t size_bytes,
                                              std::int64_t last_write_unix_seconds,
                                              const std::string& content_signature) {
  std::string text = normalized_path + "|" + std::to_string(size_bytes) + "|" + std::to_string(last_write_unix_seconds);
  if (!content_signature.empty()) text += "|sig:" + content_signature;
  return text;
}

std::int64_t hotfolder_get_last_write_unix_seconds(const std::string& path, std::error_code& error) {
  error.clear();
  return entry_last_write_seconds(path, error);
}

std::string normalize_path_utf8(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  return p.lexically_normal().string();
}

bool compute_fast_content_signature_for_path(const std::string& path, std::string& signature, std::string* error) {
  signature.clear();
  try {
    const std::string normalized = path.empty() ? std::string() : normalize_path_utf8(path);
    if (normalized.empty()) return fail(error, "Source path is empty.");
    std::error_code ec;
    const fs::file_status status = fs::status(normalized, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(error, ec.message());
    if (!fs::exists(status)) return fail(error, "Source path does not exist.");
    const std::uintmax_t size = fs::file_size(normalized, ec);
    if (ec) return fail(error, ec.message());
    return read_sampled_signature(normalized, size, signature, error);
  } catch (const std::exception& e) {
    return fail(error, e.what());
  } catch (...) {
    return fail(error, "Unknown filesystem error.");
  }
}

SourceIdentityObserved probe_source_identity(const std::string& path, HotFolderSourceKind kind) {
  SourceIdentityObserved observed;
  try {
    probe_into(path, kind, observed);
  } catch (const std::exception& e) {
    observed.probe_error = e.what();
  } catch (...) {
    observed.probe_error = "Unknown filesystem error.";
  }
  return observed;
}

SourceValidityResult evaluate_source_validity(const SourceIdentitySnapshot& snapshot,
                                              const SourceIdentityObserved& observed) {
  using S = SourceValidityStatus;
  if (!snapshot.source_backed) return verdict(S::not_applicable, observed, "Source validity policy is not applicable.");
  if (!observed.probe_error.empty()) {
    return verdict(S::probe_failed, observed, "Source probe failed: " + observed.probe_error);
  }
  if (!observed.exists) return verdict(S::missing, observed, "Source path does not exist.");
  const bool has_metadata = snapshot.size_bytes != 0 || snapshot.last_write_unix_seconds > 0;
  if (has_metadata && (snapshot.size_bytes != observed.size_bytes ||
                       snapshot.last_write_unix_seconds != observed.last_write_unix_seconds)) {
    return verdict(S::changed, observed, "Source metadata changed (size or last_write_time).");
  }
  if (!snapshot.content_signature.empty() && !observed.content_signature_available) {
    std::string message = "Required content signature unavailable.";
    if (!observed.content_signature_error.empty()) message += " " + observed.content_signature_error;
    return verdict(S::probe_failed, observed, message);
  }
  if (!snapshot.content_signature.empty() && snapshot.content_signature != observed.content_signature) {
    return verdict(S::changed, observed, "Source content signature changed.");
  }
  if (!has_metadata && !snapshot.fingerprint.empty() && snapshot.content_signature.empty() &&
      snapshot.fingerprint != observed.fingerprint) {
    return verdict(S::changed, observed, "Source fingerprint changed.");
  }
  return verdict(S::valid, observed,
                 observed.content_signature_available ? "Source is valid (metadata + content signature)."
                                                      : "Source is valid (metadata fallback).");
}

SourceValidityResult validate_source_identity(const SourceIdentitySnapshot& snapshot) {
  return evaluate_source_validity(snapshot, probe_source_identity(snapshot.normalized_path, snapshot.kind));
}

}  // namespace dtf

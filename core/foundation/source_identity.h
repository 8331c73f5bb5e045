#pragma once

// Cheap identity of sources: whether the file, archive or folder at a path
// is still the one seen before, answered without reading whole files.
//
// A snapshot is taken when a source enters the system and is kept with what
// depends on it; an observation is a later probe of the same path. The probe
// combines size and last-write seconds with a sampled content signature:
// FNV-1a (the system's basis, core/foundation/fnv1a.h) over the size, the
// first 64 KiB and the last 64 KiB of a file; a folder gets a signature over
// the sorted listing of its whole tree. Stored snapshots, hot-folder
// journals and cache keys depend on these exact rules.
//
// The stronger proof needed before a source is deleted (device, inode,
// timestamps and a SHA-256 of everything) is the version token of
// platform/files/source_file_version.h; a snapshot only carries it.

#include <cstdint>
#include <string>

#include "core/foundation/hotfolder_source.h"

namespace dtf {

struct SourceIdentitySnapshot {
  bool source_backed = false;  // false: no validity check applies
  HotFolderSourceKind kind = HotFolderSourceKind::image_file;
  std::string normalized_path;
  std::uint64_t size_bytes = 0;  // a folder: all its regular files
  std::int64_t last_write_unix_seconds = 0;  // a folder: the latest time in it
  std::string fingerprint;
  std::string content_signature;      // 16 hex digits, empty when none was captured
  std::string native_source_version;  // the exact version token, recorded by the caller

  bool operator==(const SourceIdentitySnapshot&) const = default;
};

struct SourceIdentityObserved {
  bool exists = false;
  std::uint64_t size_bytes = 0;
  std::int64_t last_write_unix_seconds = 0;
  std::string fingerprint;  // empty when the probe failed before making it
  bool content_signature_available = false;
  std::string content_signature;
  std::string content_signature_error;  // files only: why there is no signature
  std::string probe_error;              // the probe failed; the rest is what was learned
};

// Values are relied on by callers and stored records.
enum class SourceValidityStatus : std::int32_t {
  valid = 0,
  not_applicable = 1,
  missing = 2,
  changed = 3,
  probe_failed = 4,
};

struct SourceValidityResult {
  SourceValidityStatus status = SourceValidityStatus::not_applicable;
  SourceIdentityObserved observed;
  std::string message;  // one English sentence
};

// The path made absolute against the current directory (kept as given when
// that fails) and lexically normal; symbolic links are not resolved.
std::string normalize_path_utf8(const std::string& path);

// The 16-digit sampled signature of a file. False with a reason in `error`
// (when given).
bool compute_fast_content_signature_for_path(const std::string& path, std::string& signature,
                                             std::string* error = nullptr);

// Probes the path as a source of that kind. Never throws: every failure
// ends in `probe_error`. A folder that holds a link or a special entry
// anywhere fails, naming the entry.
SourceIdentityObserved probe_source_identity(const std::string& path, HotFolderSourceKind kind);

// Pure comparison, first matching rule wins: not source-backed, probe
// failed, missing, metadata changed, required signature unavailable,
// signature changed, fingerprint changed (snapshots without metadata),
// else valid.
SourceValidityResult evaluate_source_validity(const SourceIdentitySnapshot& snapshot,
                                              const SourceIdentityObserved& observed);

// evaluate_source_validity against a fresh probe of the snapshot's path.
SourceValidityResult validate_source_identity(const SourceIdentitySnapshot& snapshot);

}  // namespace dtf

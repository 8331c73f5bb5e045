#pragma once

// How a source handed over by a hot folder is described to the rest of the
// system: its kind, its identity at hand-over and the version token captured
// for a later, version-checked deletion. The import road, the source
// identity probe and the runtime all speak these records.

#include <cstdint>
#include <string>
#include <system_error>

namespace dtf {

// How a source is probed: only `directory` walks a tree; an image file and a
// ZIP archive are probed alike.
enum class HotFolderSourceKind : std::int32_t { image_file = 0, zip_archive = 1, directory = 2 };

// One source that became ready for import.
struct HotFolderReadyFile {
  HotFolderSourceKind kind = HotFolderSourceKind::image_file;
  std::string source_path;      // the folder path joined with the entry name
  std::string normalized_path;  // absolute, lexically normal
  std::uint64_t size_bytes = 0;
  std::int64_t last_write_unix_seconds = 0;
  std::string archive_fingerprint;  // the source fingerprint of this version
  std::string content_signature;    // empty when none
  std::string native_source_version;  // exact version token; empty when none was captured
};

// path "|" size "|" seconds, then "|sig:" and the signature when there is
// one. Stored journals and snapshots compare these texts exactly.
std::string make_hotfolder_source_fingerprint(const std::string& normalized_path, std::uint64_t size_bytes,
                                              std::int64_t last_write_unix_seconds,
                                              const std::string& content_signature);

// The last-write time of the path (links followed) in whole seconds since
// the epoch; 0 with `error` set on failure.
std::int64_t hotfolder_get_last_write_unix_seconds(const std::string& path, std::error_code& error);

}  // namespace dtf

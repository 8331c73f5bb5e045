#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dtf {

// What a write does around the file itself. Every caller sets all three.
struct FileOpsOptions {
  // Create the missing folders above the target before anything else.
  bool create_parent_directories = false;
  // After a successful publication, fsync the folder that holds the target
  // (best effort).
  bool flush_parent_directory = false;
  // Only for a replace whose target does not exist yet: give the new file
  // the permission bits, ACL and extended attributes that a file newly
  // created in the target's folder would get.
  bool apply_new_file_metadata = false;
};

enum class FileOpsErrorCode : std::uint32_t {
  none = 0,
  invalid_path = 1,
  parent_create_failed = 2,
  temp_create_failed = 3,
  write_failed = 4,
  flush_failed = 5,
  close_failed = 6,
  replace_failed = 7,
  already_exists = 8,
  permission_denied = 9,
  disk_full = 10,
  busy = 11,
  exception = 12,
  // Exceptions that are not standard exceptions, and a result not filled in.
  unknown = 13,
};

// The result of every file operation. A success always carries code none,
// native error 0 and an empty message.
struct FileOpsResult {
  bool ok = false;
  FileOpsErrorCode code = FileOpsErrorCode::unknown;
  // The errno or system error value behind a failure; 0 when there is none.
  std::int64_t native_error = 0;
  // English sentence describing the failure; empty on success.
  std::string message;
  // The file or folder being put in place (UTF-8).
  std::string target_path;
  // The temporary, staging or source file involved (UTF-8); may be empty.
  std::string staging_path;
};

// The stable token of a code ("none", "disk_full", ...); "unknown" for any
// value above 12.
const char* file_ops_error_code_to_string(FileOpsErrorCode code);

// A path in the form the platform's file calls take: the UTF-8 bytes
// themselves on this platform.
std::string native_file_api_path(const std::filesystem::path& path);
std::string native_file_api_path_from_utf8(std::string_view path_utf8);

// Writes the bytes of `text` (unchanged, nothing appended) to `target_path`
// so that a reader finds either the complete old file or the complete new
// one: a unique temporary file beside the target is written, fsynced, given
// the target's metadata and renamed over the target. On failure the target
// is untouched and the temporary file removed.
FileOpsResult fileops_write_text_file_atomic_utf8(const std::string& target_path, std::string_view text,
                                                  const FileOpsOptions& options);

// Puts an already written and flushed `source_path` (a temporary or staging
// file in the target's folder) in place of `target_path` in one rename,
// after copying the target's permission bits, ACL and extended attributes
// onto it. The source is not removed on failure; its owner removes it.
FileOpsResult fileops_replace_file_atomic_utf8(const std::string& source_path, const std::string& target_path,
                                               const FileOpsOptions& options);

}  // namespace dtf

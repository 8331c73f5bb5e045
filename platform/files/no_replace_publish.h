#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/file_ops.h"

namespace dtf {

// Gives a finished staging file (on the target's volume) the name
// `target_path` only if no entry of that name exists; an existing file,
// folder or link yields already_exists and is never replaced. The caller
// owns the staging file and removes it after a failure. Uses
// flush_parent_directory.
FileOpsResult fileops_publish_file_if_absent_utf8(const std::string& staging_path, const std::string& target_path,
                                                  const FileOpsOptions& options);

// Writes `text` atomically to a target that must not exist yet
// (already_exists otherwise). Uses create_parent_directories and
// flush_parent_directory.
FileOpsResult fileops_write_text_file_atomic_if_absent_utf8(const std::string& target_path, std::string_view text,
                                                            const FileOpsOptions& options);

// Creates the target exclusively (an existing name gives
// temp_create_failed) and writes the bytes straight into it; a failed write
// removes the partial file. Uses create_parent_directories and
// flush_parent_directory.
FileOpsResult fileops_write_binary_file_exclusive_utf8(const std::string& target_path, const void* data,
                                                       std::size_t size, const FileOpsOptions& options);

// Renames a complete folder, riding out short EBUSY/EAGAIN/ETXTBSY periods
// (40 retries 50 ms apart). Blocks the caller for up to about 2 s.
FileOpsResult fileops_rename_directory_with_retry_utf8(const std::string& source_path,
                                                       const std::string& destination_path);

}  // namespace dtf

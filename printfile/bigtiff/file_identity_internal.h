#pragma once

// Whether two paths name one file (same device and inode), so that a hard
// link or another spelling of a path counts as the same file.

#include <string>

namespace dtf::print_file_export {

enum class FileIdentity {
  absent,            // `path` does not exist
  different,
  same,
  path_unreadable,   // `path`'s status cannot be read; `error` says why
  other_unreadable,  // `other`'s status cannot be read; `error` says why
};

FileIdentity compare_file_identity(const std::string& path, const std::string& other, std::string& error);

}  // namespace dtf::print_file_export

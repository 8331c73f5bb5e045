#pragma once

// Where the statistics sidecar of a BigTIFF goes and how it is written.

#include <string>

namespace dtf::print_file_export {

// "<folder>/<output stem>.stats.json"; "print_file" stands in for an empty
// stem.
std::string stats_sidecar_path_for_output(const std::string& output_path);

// Writes `text` to `path` through a temporary file in the same folder that
// is flushed and renamed over it, so a failure never leaves a truncated
// sidecar and a link at `path` is replaced, not followed. Refuses a path
// that is the file `protected_path` names (same device and inode). False
// with the reason in `error`.
bool write_utf8_text_file(const std::string& path, const std::string& text, const std::string& protected_path,
                          std::string& error);

}  // namespace dtf::print_file_export

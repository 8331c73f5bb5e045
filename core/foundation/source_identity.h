#pragma once

// Cheap identity of source files: a sampled content signature that tells,
// without reading whole files, whether a file is still the one seen before.

#include <string>

namespace dtf {

// FNV-1a (64 bits) over the file size, its first 64 KiB and its last 64 KiB,
// as 16 lowercase hexadecimal digits. Stored snapshots and cache keys depend
// on these exact rules. False with a reason in error (when given).
// The path made absolute against the current directory (kept as given when
// that fails) and lexically normal; symbolic links are not resolved.
std::string normalize_path_utf8(const std::string& path);

bool compute_fast_content_signature_for_path(const std::string& path, std::string& signature,
                                             std::string* error = nullptr);

}  // namespace dtf

#pragma once

// The files a profile load reads: the profile document and the data files
// it names. Every read is bounded, and only files whose resolved path lies
// inside the profile's folder are accepted, so neither a symbolic link nor
// a "../" can make a profile read something outside its folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "direct_print/profile/profile_values_internal.h"

namespace dtf::direct_print::profile_detail {

// Profile documents and the JSON files they name (the diagnostic catalog)
// are parsed whole; binary data files (table assets, store manifests) are
// only hashed.
inline constexpr std::uint64_t kMaxProfileJsonBytes = 32ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxProfileDataFileBytes = 256ull * 1024 * 1024;

// The folder that anchors a profile's data files: the folder of its file
// ("." for a bare file name).
std::filesystem::path profile_folder(const std::filesystem::path& profile_path);

// A data file path of the profile: a non-empty relative string whose
// lexically normal form does not climb out of the profile's folder; the
// normal form is returned.
std::filesystem::path profile_relative_path(const Json& value, const std::string& path);

enum class ProfileFileRead { ok, cannot_open, outside_folder, too_large, cannot_read };

// Reads `file` whole, never more than `max_bytes`, when it resolves inside
// `folder`; `bytes` is empty after a failure.
ProfileFileRead read_profile_file(const std::filesystem::path& folder, const std::filesystem::path& file,
                                  std::uint64_t max_bytes, std::string& bytes);

// A data file of the profile at `profile_path`, whole. Failures are
// reported at `json_path`: "asset cannot be opened: <file>", "asset cannot
// be read: <file>" (with the limit when the file is larger than
// `max_bytes`), and "must stay inside the profile directory" for a file
// that resolves outside the folder through a symbolic link.
std::string read_binary_file(const std::filesystem::path& profile_path, const std::filesystem::path& file,
                             const std::string& json_path, std::uint64_t max_bytes);

// As read_binary_file, but a file larger than `max_bytes` gives no value
// instead of a failure, for callers that know the size the file must have.
std::optional<std::string> read_binary_file_up_to(const std::filesystem::path& profile_path,
                                                  const std::filesystem::path& file, const std::string& json_path,
                                                  std::uint64_t max_bytes);

}  // namespace dtf::direct_print::profile_detail

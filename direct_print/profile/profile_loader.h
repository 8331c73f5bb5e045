#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/profile/direct_print_profile.h"

namespace dtf::direct_print {

// The folder of shipped profiles, next to the executable.
inline constexpr const char* kDirectPrintProfileFolderName = "direct_print_profiles";

struct ProfileLoadResult {
  // Present exactly when the load succeeded.
  std::optional<DirectPrintProfile> profile;
  // Empty on success.
  std::string error;
};

// Reads, parses and checks one profile file. Every failure is returned as
// text, never thrown, so one broken profile cannot stop the others:
// "Cannot open direct-print profile: <path>", "Cannot read direct-print
// profile: <path>", or "Invalid direct-print profile '<path>': <JSON
// path>: <reason>". The file and every data file it names must resolve
// inside the profile's folder and stay below the read limits.
ProfileLoadResult load_direct_print_profile(const std::filesystem::path& path);

// Every profile file of `folder` (regular files, links followed, named
// *.json but not "profile.schema.json"), in ascending path order. A file
// that fails to load is left out; of several files with one profile_id the
// first wins. Errors are appended to `errors` in the order they arise when
// it is given.
std::vector<DirectPrintProfile> load_direct_print_profile_catalog(const std::filesystem::path& folder,
                                                                  std::vector<std::string>* errors = nullptr);

}  // namespace dtf::direct_print

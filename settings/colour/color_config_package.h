#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf {

// Colour-configuration packages (".dtfcolor"): the ink linearization, the
// calibration job settings and the ICC profiles those settings use,
// embedded byte for byte with their SHA-256 digests, in one JSON document
// tagged "kelmorin_color_config", schema version 1. Packages are unsigned:
// an import verifies each embedded profile against its digest, installs it
// in a folder of the package's own and points the imported settings at the
// installed copies only.
//
// Every operation fills its error text (when given) only when it fails, and
// returns false then.

// Largest profile embedded on export, and largest package read on import.
inline constexpr std::uint64_t kColorConfigProfileMaxBytes = 33554432;
inline constexpr std::uint64_t kColorConfigPackageMaxBytes = 100663296;

struct ColorConfigImportSummary {
  // Full paths of the profiles the import installed, in role order.
  std::vector<std::string> imported_profiles;
  bool authenticity_verified = false;  // packages carry no signature
  std::string authenticity_note =
      "Package authenticity was not verified; .dtfcolor files are unsigned user-supplied packages.";
};

// Writes the package of the resolved job: the channels linearization covers
// for it, its job settings and each profile its ICC settings name (at most
// 32 MiB each). Lets the "Invalid ICC settings: " error of the job settings
// writer through; nothing is written then, nor after any other failure.
bool export_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              std::string* error);

// Reads a package (at most 96 MiB) over the current settings and job. On
// success only, the outputs receive the imported settings and the imported
// job (resolved), and the summary the installed profiles; the summary is
// reset at once either way. Profiles installed before a later failure stay
// on disk. A profile path the package names without embedding the profile
// is not taken: that role is left without a profile (and a warning logged),
// so a package can never point colour conversion at a file of this machine.
// A header member or "file_name" of the wrong JSON type fails with an error
// text like any other malformed package; no package content makes the
// import throw.
bool import_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              RipSettings& settings_out, JobSettings& job_out, ColorConfigImportSummary* summary,
                              std::string* error);
// The same with an explicit import root; an empty root means the default.
bool import_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              const std::string& import_root, RipSettings& settings_out, JobSettings& job_out,
                              ColorConfigImportSummary* summary, std::string* error);

// "profiles/imported" beside settings.json; relative when the settings path
// cannot be computed.
std::string default_color_config_profile_import_root();

}  // namespace dtf

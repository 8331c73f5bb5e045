#pragma once

#include <cstdint>
#include <string>

#include "settings/job/job_settings.h"

namespace dtf {

// job_settings.json: the application's default job settings. Every read is
// bounded by this size and no larger file is ever written.
inline constexpr std::uint64_t kJobSettingsJsonMaxBytes = 1048576;

inline constexpr const char* kJobSettingsFileName = "job_settings.json";

// Where job_settings.json lives. Only a location in the real per-user
// configuration folder is usable: a substitute folder chosen because HOME is
// empty would hide the user's file behind defaults, and a later save would
// write the defaults where nobody looks for them.
struct JobSettingsLocation {
  std::string path;
  bool usable = false;
  std::string error;  // the resolver's text; may be empty even when unusable
};

JobSettingsLocation resolve_job_settings_location();

// Writes the settings over the file in the configuration folder; false
// after an ERROR line when the folder is unusable or the save fails.
bool save_default_job_settings(const JobSettings& settings);

// Merges the settings into the file at `path` and replaces it atomically.
// Keys this version does not set (legacy keys, unknown keys of versioned
// documents, ICC extension fields, remembered vendor-printer choices) are
// kept. A file that cannot be read, is not an object or fails the document
// checks is never overwritten. False after one ERROR line; never throws.
bool save_default_job_settings_to_file(const std::string& path, const JobSettings& settings);

// The job settings file beside a given application settings file: the last
// "settings.json" in the path becomes "job_settings.json", or
// ".job_settings.json" is appended when the path holds none.
std::string job_settings_path_for(const std::string& settings_path);

// job_settings_path_for of the application settings path.
std::string job_settings_path();

}  // namespace dtf

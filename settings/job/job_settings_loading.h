#pragma once

#include <cstdint>
#include <string>

#include "settings/colour/icc_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf {

// Missing and Loaded are usable; every other status carries the defaults.
enum class JobSettingsLoadStatus : std::int32_t {
  Missing = 0,   // no job settings file; defaults
  Loaded = 1,    // read, checked and applied
  Invalid = 2,   // not JSON, not an object, refused by the checks, or a JSON error while applying
  TooLarge = 3,  // above the 1 MiB cap
  IoError = 4,   // unreadable, no configuration folder, or another failure while loading
};

// Which file the status concerns.
enum class JobSettingsLoadSource : std::int32_t { JobSettingsFile = 0, LegacyIccSettingsFile = 1 };

struct JobSettingsLoadResult {
  JobSettingsLoadStatus status = JobSettingsLoadStatus::Missing;
  JobSettingsLoadSource source = JobSettingsLoadSource::JobSettingsFile;
  // Unless Loaded: the defaults of the application settings, with the ICC
  // settings taken over from icc_settings.json where that succeeded.
  JobSettings settings;
  std::string path;
  std::string message;  // empty for Missing and Loaded
  // English text of a compatibility decision taken for an old file.
  std::string compatibility_notice;
  bool show_compatibility_notice = false;
};

// The checked loads never throw; a refused file is left exactly as it was.

// job_settings.json in the configuration folder. While it does not exist,
// the ICC settings of the older icc_settings.json are taken over (in memory
// only, until the next save).
JobSettingsLoadResult load_default_job_settings_checked(const RipSettings& settings);
// The same with both paths given.
JobSettingsLoadResult load_default_job_settings_from_paths_checked(const std::string& job_path,
                                                                   const std::string& icc_path,
                                                                   const RipSettings& settings);
// One file over the defaults of the given application and ICC settings.
JobSettingsLoadResult load_default_job_settings_from_file_checked(const std::string& path, const RipSettings& settings,
                                                                  const IccSettings& icc);

// For callers that cannot go on without settings: anything but Missing or
// Loaded logs one ERROR line and throws std::runtime_error with a sentence
// that says which file to repair.
JobSettings load_default_job_settings(const RipSettings& settings);
JobSettings load_default_job_settings_from_file(const std::string& path, const RipSettings& settings,
                                                const IccSettings& icc);

}  // namespace dtf

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/bounded_read.h"
#include "settings/document/rip_settings.h"

namespace dtf {

// missing and loaded are usable outcomes; the others carry defaults.
enum class RipSettingsLoadStatus : std::uint32_t {
  missing = 0,  // no settings file (or no folder)
  loaded = 1,
  invalid = 2,    // not JSON, or refused by the strict reader
  oversized = 3,  // above 1 MiB
  io_error = 4,   // the path cannot be formed, inspected or read
};

struct RipSettingsLoadResult {
  RipSettingsLoadStatus status = RipSettingsLoadStatus::missing;
  RipSettings settings;
  std::string path;
  std::string message;  // one English sentence; empty for missing and loaded
};

struct RipSettingsRepairResult {
  bool repaired = false;
  RipSettings settings;  // the repaired settings, defaults unless repaired
  std::string path;
  std::string message;  // why nothing was repaired
  // Setting paths, sorted, without duplicates.
  std::vector<std::string> removed_entries;  // unrecognised entries a save drops
  std::vector<std::string> reset_settings;   // values put back to their defaults
};

// The load status a bounded read that did not succeed stands for, in
// RipSettingsLoadStatus or IccSettingsLoadStatus (same names): not_found is
// missing, too_large oversized, parse_failed invalid, the rest io_error.
template <typename Status>
Status load_status_of_failed_read(BoundedReadStatus read) {
  switch (read) {
    case BoundedReadStatus::not_found:
      return Status::missing;
    case BoundedReadStatus::too_large:
      return Status::oversized;
    case BoundedReadStatus::parse_failed:
      return Status::invalid;
    default:
      return Status::io_error;
  }
}

// The text without leading and trailing white space.
std::string trim_config_namespace(const std::string& name);

// The settings of a missing or loaded result; otherwise logs and throws
// std::runtime_error "RipSettings: cannot load <kind> from '<path>'...".
RipSettings rip_settings_value_or_throw(const RipSettingsLoadResult& result);
RipSettingsLoadResult rip_settings_load_failure(RipSettingsLoadStatus status, const std::string& path,
                                                const std::string& message);

// Removes the member a dotted setting path names ("channels.FL Red.gamma");
// true when one was removed.
bool erase_json_setting_path(nlohmann::json& value, const std::string& path);

// Copies the former installation's settings file, byte for byte, to a
// target that does not exist yet; never touches the legacy file and never
// replaces the target.
bool migrate_legacy_settings_file_atomic(const std::string& legacy_path, const std::string& target_path,
                                         std::string& error);

}  // namespace dtf

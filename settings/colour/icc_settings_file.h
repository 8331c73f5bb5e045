#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/paths/platform_paths.h"
#include "settings/colour/icc_settings.h"

namespace dtf {

// missing and loaded are usable outcomes; the others carry defaults.
enum class IccSettingsLoadStatus : std::uint32_t { missing = 0, loaded = 1, invalid = 2, oversized = 3, io_error = 4 };

struct IccSettingsLoadResult {
  IccSettingsLoadStatus status = IccSettingsLoadStatus::missing;
  IccSettings settings;
  std::string path;
  std::string message;  // empty for missing and loaded
};

// Largest icc_settings.json, and largest preserved extension text, in bytes.
inline constexpr std::uint64_t kIccSettingsMaxBytes = 1048576;

// icc_settings.json in the application's configuration folder.
PlatformPathResult resolve_icc_path();

// Strict conversion of a parsed document: the versioned form
// ("schema_version" 1, other members kept as preserved extension fields)
// or the unversioned one (known members only). `out` is replaced only on
// success.
bool icc_settings_from_json_checked(const nlohmann::json& document, IccSettings& out, std::string& error);

// The preserved extension fields as an object (empty object first, always).
bool parse_preserved_extension_fields(const IccSettings& settings, nlohmann::json& out, std::string* error);

IccSettingsLoadResult icc_load_failure(IccSettingsLoadStatus status, const std::string& path,
                                       const std::string& message);
// The settings of a missing or loaded result; otherwise logs and throws.
IccSettings icc_value_or_throw(const IccSettingsLoadResult& result);

// Member readers of the file: an absent member (or a document that is not
// an object) passes and leaves `out` alone. The boolean and string readers
// are the settings readers with an empty prefix (settings_readers.h).
bool read_optional_string_array(const nlohmann::json& document, const char* key, std::vector<std::string>& out,
                                std::string& error);
bool read_optional_intent(const nlohmann::json& document, IccIntent& out, std::string& error);

}  // namespace dtf

#include "settings/colour/icc_settings_file.h"

#include <stdexcept>

#include "core/foundation/logger.h"
#include "platform/files/json_file.h"
#include "settings/document/settings_persistence.h"

namespace dtf {

namespace {

using json = nlohmann::json;
using S = IccSettingsLoadStatus;

constexpr const char* kIccSettingsFileName = "icc_settings.json";

bool usable(const PlatformPathResult& location) {
  return location.ok && !location.used_fallback && !location.path.empty();
}

std::string with_detail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += ": " + detail;
  return text;
}

bool refuse(const std::string& text) {
  Logger::instance().log(LogLevel::ERROR, text);
  return false;
}

}  // namespace

PlatformPathResult resolve_icc_path() {
  return platform_user_config_file(RipSettings::app_config_dir_name(), kIccSettingsFileName);
}

IccSettingsLoadResult icc_load_failure(IccSettingsLoadStatus status, const std::string& path,
                                       const std::string& message) {
  IccSettingsLoadResult result;
  result.status = status;
  result.path = path;
  result.message = message;
  return result;
}

IccSettingsLoadResult IccSettings::load_from_file_checked(const std::string& path) {
  try {
    json document;
    const BoundedReadResult read = parse_json_file_bounded_checked(path, kIccSettingsMaxBytes, document);
    if (read.status != BoundedReadStatus::ok) {
      return icc_load_failure(load_status_of_failed_read<S>(read.status), path, read.message);
    }
    IccSettingsLoadResult result;
    std::string error;
    if (!icc_settings_from_json_checked(document, result.settings, error)) {
      return icc_load_failure(S::invalid, path, error);
    }
    result.status = S::loaded;
    result.path = path;
    return result;
  } catch (const json::exception& e) {
    return icc_load_failure(S::invalid, path, std::string("ICC settings parse failed: ") + e.what());
  } catch (const std::exception& e) {
    return icc_load_failure(S::io_error, path, std::string("ICC settings load failed: ") + e.what());
  } catch (...) {
    return icc_load_failure(S::io_error, path, "ICC settings load failed: unknown error");
  }
}

IccSettingsLoadResult IccSettings::load_checked() {
  const PlatformPathResult location = resolve_icc_path();
  if (!usable(location)) {
    return icc_load_failure(S::io_error, location.path,
                            with_detail("Cannot resolve canonical user-config path", location.message));
  }
  return load_from_file_checked(location.path);
}

IccSettings icc_value_or_throw(const IccSettingsLoadResult& result) {
  if (result.status == S::missing || result.status == S::loaded) return result.settings;
  const char* kind = result.status == S::invalid     ? "invalid ICC settings"
                     : result.status == S::oversized ? "oversized ICC settings"
                                                     : "ICC settings I/O error";
  std::string text =
      with_detail(std::string("IccSettings: cannot load ") + kind + " from '" + result.path + "'", result.message);
  if (text.back() != '.') text += '.';
  text += " Repair or replace the ICC settings file, then retry.";
  Logger::instance().log(LogLevel::ERROR, text);
  throw std::runtime_error(text);
}

IccSettings IccSettings::load() { return icc_value_or_throw(load_checked()); }

IccSettings IccSettings::load_from_file(const std::string& path) {
  return icc_value_or_throw(load_from_file_checked(path));
}

bool IccSettings::save_to_file(const std::string& path) const {
  const std::string quoted = "'" + path + "'";
  try {
    std::string error;
    json extension;
    if (!validate_icc_settings(*this, &error) || !parse_preserved_extension_fields(*this, extension, &error)) {
      return refuse("IccSettings: refusing to save invalid settings to " + quoted + ": " + error);
    }
    // The file on disk is the base: members this version does not know stay
    // even when the value no longer carries them, and a file that does not
    // read back is never replaced.
    json document;
    const BoundedReadResult read = parse_json_file_bounded_checked(path, kIccSettingsMaxBytes, document);
    if (read.status == BoundedReadStatus::not_found) {
      document = json::object();
    } else if (read.status != BoundedReadStatus::ok) {
      return refuse("IccSettings: refusing to replace unsafe existing settings at " + quoted + ": " + read.message);
    } else {
      IccSettings existing;
      if (!icc_settings_from_json_checked(document, existing, error)) {
        return refuse("IccSettings: refusing to replace incompatible existing settings at " + quoted + ": " + error);
      }
    }
    for (const auto& [name, value] : extension.items()) document[name] = value;
    document["schema_version"] = 1;
    document["enabled"] = enabled;
    document["input_rgb_profile"] = input_rgb_profile;
    document["input_cmyk_profile"] = input_cmyk_profile;
    document["output_profile"] = output_profile;
    document["output_profile_extra_channel_map"] = output_profile_extra_channel_map;
    document["intent"] = intent;
    document["use_bpc"] = use_bpc;
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::strict);
    if (text.size() > kIccSettingsMaxBytes) {
      return refuse("IccSettings: refusing to save oversized JSON to " + quoted + ": " + std::to_string(text.size()) +
                    " bytes exceeds " + std::to_string(kIccSettingsMaxBytes) + " bytes.");
    }
    if (!write_text_file_atomic_utf8(path, text, &error)) {
      return refuse("IccSettings: save failed for " + quoted + ": " + error);
    }
    return true;
  } catch (const std::exception& e) {
    return refuse("IccSettings: save failed for " + quoted + ": " + e.what());
  } catch (...) {
    return refuse("IccSettings: save failed for " + quoted + ": unknown error");
  }
}

bool IccSettings::save() const {
  const PlatformPathResult location = resolve_icc_path();
  if (!usable(location)) {
    return refuse(with_detail("IccSettings: refusing to save without a canonical user-config path", location.message));
  }
  return save_to_file(location.path);
}

}  // namespace dtf

#include "settings/document/settings_persistence.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "platform/files/bounded_read.h"
#include "platform/files/json_file.h"
#include "platform/files/no_replace_publish.h"
#include "platform/paths/platform_paths.h"
#include "settings/document/settings_document.h"
#include "settings/pair/settings_pair_access.h"

namespace dtf {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kConfigFolderName = "ZUVRA";
// The configuration folder of the former installation.
constexpr const char* kLegacyConfigFolderName = "KELMORIN";
constexpr const char* kSettingsFileName = "settings.json";
constexpr const char* kLocalFallbackPath = "zuvra_settings.json";
constexpr int kMaxRepairPasses = 256;

std::string with_detail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// Whether any entry holds the name (links not followed); `ec` set when
// that cannot be told.
bool entry_present(const std::string& path, std::error_code& ec) {
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    ec.clear();
    return false;
  }
  return !ec;
}

PlatformPathResult resolve_settings_file() {
  return platform_user_config_file(RipSettings::app_config_dir_name(), kSettingsFileName);
}

PlatformPathResult resolve_legacy_settings_file() {
  return platform_user_config_file(kLegacyConfigFolderName, kSettingsFileName);
}

void sort_unique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

std::string join(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& entry : list) text += (text.empty() ? "" : ", ") + entry;
  return text;
}

// The setting path a reader sentence begins with, or "" when the sentence
// does not isolate one.
std::string setting_path_of(const std::string& sentence) {
  if (sentence.rfind("top-level JSON", 0) == 0 || sentence.rfind("Settings ", 0) == 0) return {};
  std::size_t position = std::string::npos;
  for (const char* phrase : {" must ", " is not ", " exceeds "}) position = std::min(position, sentence.find(phrase));
  if (position == std::string::npos || position == 0) return {};
  std::string path = sentence.substr(0, position);
  return path.substr(0, path.find('['));
}

}  // namespace

std::string trim_config_namespace(const std::string& name) { return trim_copy(name); }

std::string RipSettings::app_config_dir_name() {
  const std::string trimmed = trim_config_namespace(kConfigFolderName);
  return trimmed.empty() ? kConfigFolderName : trimmed;
}

bool migrate_legacy_settings_file_atomic(const std::string& legacy_path, const std::string& target_path,
                                         std::string& error) {
  NestingSettingsPairAccess access(legacy_path, false);
  error.clear();
  std::string bytes;
  const BoundedReadResult read = read_text_file_bounded_utf8_checked(legacy_path, kRipSettingsMaxBytes, bytes);
  if (read.status != BoundedReadStatus::ok) {
    error = with_detail("Cannot migrate legacy settings from '" + legacy_path + "': cannot read a bounded source",
                        read.message);
    return false;
  }
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = false;
  const FileOpsResult written = fileops_write_text_file_atomic_if_absent_utf8(target_path, bytes, options);
  // A file that appeared at the target meanwhile is the one to keep.
  if (written.ok || written.code == FileOpsErrorCode::already_exists) return true;
  error = "Cannot atomically migrate legacy settings from '" + legacy_path + "' to '" + target_path +
          "': " + written.message;
  return false;
}

std::string RipSettings::settings_path() {
  const PlatformPathResult resolved = resolve_settings_file();
  if (resolved.ok && !resolved.path.empty()) {
    std::string legacy_path;
    try {
      NestingSettingsPairAccess access(resolved.path, false);
      std::error_code ec;
      if (!entry_present(resolved.path, ec)) {
        const PlatformPathResult legacy = resolve_legacy_settings_file();
        legacy_path = legacy.path;
        std::error_code legacy_ec;
        if (legacy.ok && !legacy.path.empty() && entry_present(legacy.path, legacy_ec)) {
          std::string error;
          if (!migrate_legacy_settings_file_atomic(legacy.path, resolved.path, error)) {
            Logger::instance().log(LogLevel::WARN, "RipSettings: could not migrate legacy settings from '", legacy.path,
                                   "' to '", resolved.path, "': ", error);
          }
        }
      }
    } catch (const std::exception& e) {
      Logger::instance().log(LogLevel::WARN, "RipSettings: could not migrate legacy settings from '", legacy_path,
                             "' to '", resolved.path, "': ", e.what());
    }
  }
  if (resolved.used_fallback) {
    Logger::instance().log(LogLevel::ERROR, "RipSettings: cannot resolve the per-user configuration directory (",
                           resolved.message.empty() ? "unknown" : resolved.message, "); using settings path '",
                           resolved.path, "'.");
  } else if (!resolved.ok) {
    Logger::instance().log(LogLevel::ERROR, "RipSettings: cannot prepare settings path '", resolved.path, "' (",
                           resolved.message, ").");
  }
  if (!resolved.path.empty()) return resolved.path;
  Logger::instance().log(LogLevel::ERROR, "RipSettings: cannot resolve settings path; using local fallback.");
  return kLocalFallbackPath;
}

RipSettingsLoadResult rip_settings_load_failure(RipSettingsLoadStatus status, const std::string& path,
                                                const std::string& message) {
  RipSettingsLoadResult result;
  result.status = status;
  result.path = path;
  result.message = message;
  return result;
}

RipSettingsLoadResult RipSettings::load_checked() {
  using S = RipSettingsLoadStatus;
  std::string path;
  try {
    const PlatformPathResult resolved = resolve_settings_file();
    path = resolved.path;
    if (!resolved.ok)
      return rip_settings_load_failure(S::io_error, path,
                                       with_detail("Cannot prepare settings path", resolved.message));
    if (resolved.used_fallback) {
      return rip_settings_load_failure(
          S::io_error, path, with_detail("Cannot resolve the user configuration directory", resolved.message));
    }
    if (path.empty()) return rip_settings_load_failure(S::io_error, path, "Resolved settings path is empty");
    {
      NestingSettingsPairAccess access(path, false);
      std::error_code ec;
      const bool present = entry_present(path, ec);
      if (ec)
        return rip_settings_load_failure(S::io_error, path,
                                         "Cannot inspect settings path '" + path + "': " + ec.message());
      if (!present) {
        const PlatformPathResult legacy = resolve_legacy_settings_file();
        if (!legacy.ok || legacy.path.empty()) {
          return rip_settings_load_failure(S::io_error, path,
                                           with_detail("Cannot inspect legacy settings path", legacy.message));
        }
        std::error_code legacy_ec;
        const bool legacy_present = entry_present(legacy.path, legacy_ec);
        if (legacy_ec) {
          return rip_settings_load_failure(
              S::io_error, path, "Cannot inspect legacy settings path '" + legacy.path + "': " + legacy_ec.message());
        }
        if (legacy_present) {
          std::string error;
          if (!migrate_legacy_settings_file_atomic(legacy.path, path, error)) {
            return rip_settings_load_failure(S::io_error, path, error);
          }
          std::error_code created_ec;
          if (!entry_present(path, created_ec)) {
            return rip_settings_load_failure(S::io_error, path,
                                             with_detail("Legacy settings migration did not create '" + path + "'",
                                                         created_ec ? created_ec.message() : std::string()));
          }
        }
      }
    }
    return load_from_file_checked(path);
  } catch (const std::exception& e) {
    return rip_settings_load_failure(S::io_error, path, std::string("Cannot resolve settings path: ") + e.what());
  } catch (...) {
    return rip_settings_load_failure(S::io_error, path, "Cannot resolve settings path: unknown error");
  }
}

RipSettingsLoadResult RipSettings::load_from_file_checked(const std::string& path) {
  using S = RipSettingsLoadStatus;
  try {
    NestingSettingsPairAccess access(path, false);
    if (access.directory_missing()) return rip_settings_load_failure(S::missing, path, "");
    json document;
    const BoundedReadResult read = parse_json_file_bounded_checked(path, kRipSettingsMaxBytes, document);
    if (read.status != BoundedReadStatus::ok) {
      return rip_settings_load_failure(load_status_of_failed_read<S>(read.status), path, read.message);
    }
    RipSettingsLoadResult result;
    std::string error;
    std::vector<std::string> unrecognized;
    if (!rip_settings_from_json_checked(document, result.settings, &error, &unrecognized)) {
      return rip_settings_load_failure(S::invalid, path, error);
    }
    sort_unique(unrecognized);
    if (!unrecognized.empty()) {
      // Rewriting drops them; the recursive pair lock lets the save run
      // under this access.
      if (result.settings.save_to_file(path)) {
        Logger::instance().log(LogLevel::INFO, "RipSettings: removed obsolete unrecognized settings from '", path,
                               "': ", join(unrecognized));
      } else {
        Logger::instance().log(LogLevel::WARN,
                               "RipSettings: loaded all recognized settings but could not remove obsolete entries "
                               "from '",
                               path, "'. Startup will continue; entries: ", join(unrecognized));
      }
    }
    result.status = S::loaded;
    result.path = path;
    return result;
  } catch (const json::exception& e) {
    return rip_settings_load_failure(S::invalid, path, std::string("Settings parse failed: ") + e.what());
  } catch (const std::exception& e) {
    return rip_settings_load_failure(S::io_error, path, std::string("Settings load failed: ") + e.what());
  } catch (...) {
    return rip_settings_load_failure(S::io_error, path, "Settings load failed: unknown error");
  }
}

RipSettings rip_settings_value_or_throw(const RipSettingsLoadResult& result) {
  if (result.status == RipSettingsLoadStatus::missing || result.status == RipSettingsLoadStatus::loaded) {
    return result.settings;
  }
  const char* kind = result.status == RipSettingsLoadStatus::invalid     ? "invalid settings"
                     : result.status == RipSettingsLoadStatus::oversized ? "oversized settings"
                                                                         : "settings I/O error";
  const std::string text =
      with_detail(std::string("RipSettings: cannot load ") + kind + " from '" + result.path + "'", result.message) +
      ". Repair or replace the settings file, then retry.";
  Logger::instance().log(LogLevel::ERROR, text);
  throw std::runtime_error(text);
}

RipSettings RipSettings::load() { return rip_settings_value_or_throw(load_checked()); }

RipSettings RipSettings::load_from_file(const std::string& path) {
  return rip_settings_value_or_throw(load_from_file_checked(path));
}

bool RipSettings::save() const {
  const PlatformPathResult resolved = resolve_settings_file();
  if (resolved.ok && !resolved.used_fallback && !resolved.path.empty()) return save_to_file(resolved.path);
  Logger::instance().log(
      LogLevel::ERROR,
      with_detail("RipSettings: refusing to save without a canonical user-config path", resolved.message));
  return false;
}

bool erase_json_setting_path(json& value, const std::string& path) {
  if (!value.is_object() || path.empty()) return false;
  json* current = &value;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string component = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (component.empty() || !current->is_object()) return false;
    if (dot == std::string::npos) return current->erase(component) > 0;
    const auto it = current->find(component);
    if (it == current->end()) return false;
    current = &*it;
    start = dot + 1;
  }
}

RipSettingsRepairResult RipSettings::load_repairable_from_file_checked(const std::string& path) {
  RipSettingsRepairResult result;
  result.path = path;
  try {
    NestingSettingsPairAccess access(path, false);
    if (access.directory_missing()) {
      result.message = "The settings directory is missing; there is no file to repair.";
      return result;
    }
    json working;
    const BoundedReadResult read = parse_json_file_bounded_checked(path, kRipSettingsMaxBytes, working);
    if (read.status != BoundedReadStatus::ok) {
      result.message = read.message.empty() ? "The settings file cannot be parsed for safe repair." : read.message;
      return result;
    }
    if (!working.is_object()) {
      result.message = "The settings root is not an object, so individual values cannot be recovered.";
      return result;
    }
    std::vector<std::string> removed;
    std::vector<std::string> reset;
    for (int pass = 0; pass < kMaxRepairPasses; ++pass) {
      RipSettings settings;
      std::string sentence;
      std::vector<std::string> unrecognized;
      const bool ok = rip_settings_from_json_checked(working, settings, &sentence, &unrecognized);
      removed.insert(removed.end(), unrecognized.begin(), unrecognized.end());
      if (ok) {
        sort_unique(removed);
        sort_unique(reset);
        if (removed.empty() && reset.empty()) {
          result.message = "The settings already pass recovery validation.";
          return result;
        }
        result.repaired = true;
        result.settings = std::move(settings);
        result.removed_entries = std::move(removed);
        result.reset_settings = std::move(reset);
        return result;
      }
      const std::string setting = setting_path_of(sentence);
      if (setting.empty()) {
        result.message = "Automatic recovery cannot isolate the invalid value: " + sentence;
        return result;
      }
      if (erase_json_setting_path(working, setting)) {
        reset.push_back(setting);
        continue;
      }
      // The member is absent: its default clashes with the member that
      // switches it on.
      const char* partner = setting == "custom_output_folder_path"      ? "custom_output_folder_enabled"
                            : setting == "output_file_custom_extension" ? "output_file_extension_mode"
                                                                        : nullptr;
      if (partner != nullptr && erase_json_setting_path(working, partner)) {
        reset.push_back(partner);
        continue;
      }
      result.message = "Automatic recovery could not reset '" + setting + "': " + sentence;
      return result;
    }
    result.message = "Automatic recovery exceeded its bounded repair pass limit.";
  } catch (const json::exception& e) {
    result.message = std::string("Settings repair parse failed: ") + e.what();
  } catch (const std::exception& e) {
    result.message = std::string("Settings repair inspection failed: ") + e.what();
  } catch (...) {
    result.message = "Settings repair inspection failed: unknown error";
  }
  result.repaired = false;
  result.settings = RipSettings{};
  result.removed_entries.clear();
  result.reset_settings.clear();
  return result;
}

}  // namespace dtf

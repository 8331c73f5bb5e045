#pragma once

#include <optional>
#include <string>

namespace dtf {

// A resolved per-user folder or file. `path` may be set even when `ok` is
// false, so callers can name the folder in their own message.
struct PlatformPathResult {
  std::string path;
  bool ok = false;
  bool used_fallback = false;  // the home folder was unknown; a weaker location was used
  std::string message;         // empty, or notes joined by "; "
};

// Per-user folders of application `app_dir_name`, created when missing.
// ZUVRA_CONFIG_HOME, ZUVRA_CACHE_HOME and ZUVRA_LOG_HOME name a parent folder
// that replaces the normal location.
PlatformPathResult platform_user_config_dir(const std::string& app_dir_name);
PlatformPathResult platform_user_config_file(const std::string& app_dir_name, const std::string& filename);
PlatformPathResult platform_user_cache_dir(const std::string& app_dir_name);
PlatformPathResult platform_user_logs_dir(const std::string& app_dir_name);

// The temporary folder, or `subfolder` inside it (an absolute subfolder
// replaces it), created when missing.
PlatformPathResult platform_temp_dir(const std::string& subfolder);

// Folder of the running executable; nothing is created.
PlatformPathResult platform_current_executable_dir();

// No system library folder is used on this platform.
std::optional<std::string> platform_system_library_directory();

// The variable's bytes; empty when `name` is empty or the variable is unset.
std::string platform_getenv_utf8(const std::string& name);

}  // namespace dtf

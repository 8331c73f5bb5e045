#include "platform/paths/platform_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths/executable_path.h"
#include "platform/paths/user_folders.h"

namespace dtf {

namespace fs = std::filesystem;

namespace {

void append_note(std::string& message, const std::string& note) {
  if (note.empty()) return;
  if (!message.empty()) message += "; ";
  message += note;
}

// A variable that is set but empty counts as unset.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

fs::path app_dir_under_override(const std::string& override_dir, const std::string& app_dir_name) {
  return fs::path(override_dir) / app_dir_name;
}

bool ensure_directory(const fs::path& path, std::string& note) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  // create_directories treats a folder that another process created
  // meanwhile as success.
  fs::create_directories(path, ec);
  std::error_code probe;
  if (!ec && fs::is_directory(path, probe)) return true;
  // Something that is not a folder already holds the name: say so, as mkdir
  // would, rather than the error of the last parent that was tried.
  if (fs::exists(path, probe)) ec = std::make_error_code(std::errc::file_exists);
  note = "cannot create directory '" + path.string() + "': " + ec.message();
  return false;
}

PlatformPathResult prepare_path_result(const fs::path& path, bool used_fallback, const std::string& first_note) {
  PlatformPathResult result;
  result.path = path.string();
  result.used_fallback = used_fallback;
  result.message = first_note;
  std::string note;
  result.ok = ensure_directory(path, note);
  append_note(result.message, note);
  return result;
}

// Cache location when the home folder is unknown: $XDG_CACHE_HOME, else the
// bare name relative to the current folder.
fs::path unix_home_cache_dir(const std::string& app_dir_name) {
  const std::string xdg = env_or_empty("XDG_CACHE_HOME");
  if (!xdg.empty()) return fs::path(xdg) / app_dir_name;
  return fs::path(app_dir_name);
}

fs::path unix_home_config_dir(const std::string& app_dir_name) {
  const std::string xdg = env_or_empty("XDG_CONFIG_HOME");
  if (!xdg.empty()) return fs::path(xdg) / app_dir_name;
  return fs::path(app_dir_name);
}

PlatformPathResult resolve_user_dir(const std::string& app_dir_name, const char* override_variable,
                                    platform::UserFolderKind kind) {
  if (app_dir_name.empty()) {
    PlatformPathResult result;
    result.message = "app_dir_name is empty";
    return result;
  }
  const std::string override_dir = env_or_empty(override_variable);
  if (!override_dir.empty()) return prepare_path_result(app_dir_under_override(override_dir, app_dir_name), false, {});

  const std::string home = env_or_empty("HOME");
  if (!home.empty()) return prepare_path_result(platform::user_folder(kind, home, app_dir_name), false, {});

  fs::path fallback;
  switch (kind) {
    case platform::UserFolderKind::Config:
      fallback = unix_home_config_dir(app_dir_name);
      break;
    case platform::UserFolderKind::Cache:
      fallback = unix_home_cache_dir(app_dir_name);
      break;
    case platform::UserFolderKind::Logs:
      fallback = unix_home_cache_dir(app_dir_name) / "logs";
      break;
  }
  return prepare_path_result(fallback, true, "HOME is empty");
}

}  // namespace

PlatformPathResult platform_user_config_dir(const std::string& app_dir_name) {
  return resolve_user_dir(app_dir_name, "ZUVRA_CONFIG_HOME", platform::UserFolderKind::Config);
}

PlatformPathResult platform_user_config_file(const std::string& app_dir_name, const std::string& filename) {
  PlatformPathResult result = platform_user_config_dir(app_dir_name);
  if (filename.empty()) {
    result.ok = false;
    append_note(result.message, "filename is empty");
    return result;
  }
  result.path = (fs::path(result.path) / filename).string();
  return result;
}

PlatformPathResult platform_user_cache_dir(const std::string& app_dir_name) {
  return resolve_user_dir(app_dir_name, "ZUVRA_CACHE_HOME", platform::UserFolderKind::Cache);
}

PlatformPathResult platform_user_logs_dir(const std::string& app_dir_name) {
  return resolve_user_dir(app_dir_name, "ZUVRA_LOG_HOME", platform::UserFolderKind::Logs);
}

PlatformPathResult platform_temp_dir(const std::string& subfolder) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  bool used_fallback = false;
  std::string note;
  if (ec) {
    base = ".";
    used_fallback = true;
    note = ec.message();
  }
  if (!subfolder.empty()) base /= subfolder;  // an absolute subfolder replaces the base
  return prepare_path_result(base, used_fallback, note);
}

PlatformPathResult platform_current_executable_dir() {
  PlatformPathResult result;
  int error = 0;
  const std::string reported = platform::executable_path(error);
  if (reported.empty()) {
    result.message = "readlink(/proc/self/exe) failed";
    return result;
  }
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(reported, ec);
  if (ec || resolved.empty()) resolved = reported;
  result.path = resolved.parent_path().string();
  result.ok = !result.path.empty();
  return result;
}

std::optional<std::string> platform_system_library_directory() { return std::nullopt; }

std::string platform_getenv_utf8(const std::string& name) {
  if (name.empty()) return {};
  return env_or_empty(name.c_str());
}

}  // namespace dtf

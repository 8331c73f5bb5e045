#include "platform/paths/user_folders.h"

#include <cstdlib>

namespace dtf::platform {

namespace {

// XDG Base Directory rules: a relative value is invalid and the default
// takes its place.
std::filesystem::path xdg_base(const char* variable, const std::string& home, const char* home_relative) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return std::filesystem::path(home) / home_relative;
}

}  // namespace

std::filesystem::path user_folder(UserFolderKind kind, const std::string& home, const std::string& app_dir_name) {
  switch (kind) {
    case UserFolderKind::Config:
      return xdg_base("XDG_CONFIG_HOME", home, ".config") / app_dir_name;
    case UserFolderKind::Cache:
      return xdg_base("XDG_CACHE_HOME", home, ".cache") / app_dir_name;
    case UserFolderKind::Logs:
      return xdg_base("XDG_STATE_HOME", home, ".local/state") / app_dir_name / "logs";
  }
  return {};
}

}  // namespace dtf::platform

#include "sdk/common/debug_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

// Only absolute values count, as in the XDG base-directory rules.
std::string AbsoluteEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string UserHomeFolder() {
  std::string home = AbsoluteEnvironmentPath("HOME");
  if (!home.empty()) return home;
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/' ? std::string(pw->pw_dir) : std::string();
}

namespace {

std::string logs_folder() {
  const std::string override_home = AbsoluteEnvironmentPath("ZUVRA_LOG_HOME");
  if (!override_home.empty()) return override_home + "/ZUVRA";
  const std::string state = AbsoluteEnvironmentPath("XDG_STATE_HOME");
  if (!state.empty()) return state + "/ZUVRA/logs";
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return home + "/.local/state/ZUVRA/logs";
}

}  // namespace

std::string GetDefaultDebugFolder(int kind) {
  const std::string logs = logs_folder();
  if (logs.empty()) return {};
  if (kind == DEBUG_FOLDER_DECK_API) return logs + "/Tavik/deck-api-log";
  return logs + (kind == DEBUG_FOLDER_IMAGE ? "/tvhdimg" : "/tvhdlog");
}

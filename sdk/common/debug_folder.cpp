#include "sdk/common/debug_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Only absolute values count, as in the XDG base-directory rules: a relative
// one would depend on the working folder of whoever loaded the library.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string home_folder() {
  std::string home = absolute_env("HOME");
  if (!home.empty()) return home;
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/' ? std::string(pw->pw_dir) : std::string();
}

std::string logs_folder() {
  const std::string override_home = absolute_env("ZUVRA_LOG_HOME");
  if (!override_home.empty()) return override_home + "/ZUVRA";
  const std::string state = absolute_env("XDG_STATE_HOME");
  if (!state.empty()) return state + "/ZUVRA/logs";
  const std::string home = home_folder();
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

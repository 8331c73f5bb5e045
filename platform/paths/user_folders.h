#pragma once

#include <filesystem>
#include <string>

namespace dtf::platform {

enum class UserFolderKind { Config, Cache, Logs };

// Where a per-user folder of application `app_dir_name` normally lives when
// the user's home folder `home` is known: the XDG base directories
// ($XDG_CONFIG_HOME or ~/.config, $XDG_CACHE_HOME or ~/.cache, and
// $XDG_STATE_HOME or ~/.local/state with the logs in <name>/logs).
std::filesystem::path user_folder(UserFolderKind kind, const std::string& home, const std::string& app_dir_name);

}  // namespace dtf::platform

#pragma once

// Which build is running: the version, build id and channel are fixed when
// the program is built; platform and architecture by the target. Every
// component that names the running build (update checks, the About dialog,
// reports, the version switches) asks here. Pure; any thread.

#include <string>

namespace dtf {

struct AppVersionInfo {
  std::string version;
  std::string build_id;
  std::string channel;
  std::string platform;
  std::string arch;
};

// The build settings trimmed of white space, with fallbacks "0.1.0", "dev"
// and "stable" when nothing is left; the channel in lower case.
std::string app_version_string();
std::string app_build_id();
std::string app_update_channel();
// "linux" and the processor architecture ("x86_64", "arm64").
std::string app_update_platform();
std::string app_update_arch();

AppVersionInfo current_app_version_info();

// {"version":…,"build_id":…,"channel":…,"platform":…,"arch":…} in this
// order, without white space or a final line feed.
std::string current_app_version_json();
// The same form for any identity (the escaping is tested through it).
std::string app_version_json(const AppVersionInfo& info);

namespace app_version_detail {
// The three build settings as given, before trimming and fallbacks.
std::string version_or(const std::string& setting);
std::string build_id_or(const std::string& setting);
std::string channel_or(const std::string& setting);
}  // namespace app_version_detail

}  // namespace dtf

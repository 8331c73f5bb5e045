#include "testing/runtime/temp_user_homes.h"

namespace dtf::testing {
namespace {

// The folders exist before the variables name them, so that code under test
// sees the same layout as a user whose folders were created at first start.
std::string created(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  return path.string();
}

}  // namespace

TempUserHomes::TempUserHomes()
    : config_("ZUVRA_CONFIG_HOME", created(root_.path() / "config").c_str()),
      cache_("ZUVRA_CACHE_HOME", created(root_.path() / "cache").c_str()),
      logs_("ZUVRA_LOG_HOME", created(root_.path() / "logs").c_str()) {
  std::filesystem::create_directories(working_folder());
}

}  // namespace dtf::testing

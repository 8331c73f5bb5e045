#pragma once

// A private set of user folders for one test: ZUVRA_CONFIG_HOME,
// ZUVRA_CACHE_HOME and ZUVRA_LOG_HOME point into a temporary folder (so
// settings, caches and logs never touch the real ones), with a working
// folder beside them for the settings' working_folder_path. Everything is
// removed, and the variables restored, when the object goes.

#include <filesystem>

#include "testing/support/test_support.h"

namespace dtf::testing {

class TempUserHomes {
 public:
  TempUserHomes();
  TempUserHomes(const TempUserHomes&) = delete;
  TempUserHomes& operator=(const TempUserHomes&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path config_home() const { return root() / "config"; }
  std::filesystem::path cache_home() const { return root() / "cache"; }
  std::filesystem::path log_home() const { return root() / "logs"; }
  std::filesystem::path working_folder() const { return root() / "work"; }

 private:
  TempDir root_;
  ScopedEnv config_;
  ScopedEnv cache_;
  ScopedEnv logs_;
};

}  // namespace dtf::testing

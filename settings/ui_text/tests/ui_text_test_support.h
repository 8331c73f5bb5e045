#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "settings/ui_text/language_catalog.h"
#include "testing/support/test_support.h"

namespace dtf::testing {

// Language files in a private folder that DTF_UI_LANG_DIR points to, with
// the process-wide catalogue emptied before and after, and the operating
// system's preferred languages under the test's control.
class LanguageFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_ui_language_catalogs_for_testing(); }
  void TearDown() override { reset_ui_language_catalogs_for_testing(); }

  void write_language(const std::string& file_name, const std::string& bytes) { write_file(dir_ / file_name, bytes); }
  void write_language_doc(const std::string& file_name, const nlohmann::json& doc) {
    write_file(dir_ / file_name, doc.dump());
  }
  std::string path_of(const std::string& file_name) const { return (dir_ / file_name).string(); }

  TempDir dir_;
  ScopedEnv lang_dir_{"DTF_UI_LANG_DIR", dir_.path().c_str()};
  ScopedEnv language_{"LANGUAGE", nullptr};
  ScopedEnv lc_all_{"LC_ALL", nullptr};
  ScopedEnv lc_messages_{"LC_MESSAGES", nullptr};
  ScopedEnv lang_{"LANG", nullptr};
};

}  // namespace dtf::testing

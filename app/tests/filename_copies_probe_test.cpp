// The filename-copies persistence probe: the changed settings survive a
// save and reload; a probe file that cannot be written fails the probe.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/filename_copies_probe.h"
#include "settings/document/rip_settings.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

TEST(FilenameCopiesProbe, ChangedSettingsReadBackAndTheUsersFileIsNotWritten) {
  testing::TempUserHomes homes;
  const fs::path folder = homes.root() / "probe";
  fs::create_directories(folder);
  const nlohmann::json document = filename_copies_persistence_probe_document(folder.string());
  EXPECT_EQ(document["ok"], true) << document.dump();
  EXPECT_EQ(document["details"], "ok");
  EXPECT_EQ(document["reloaded"]["markers"], (nlohmann::json{"copies", "batch"}));
  EXPECT_EQ(document["reloaded"]["position"], "number_before_marker");
  EXPECT_EQ(document["dialog_model"], document["reloaded"]);
  EXPECT_FALSE(fs::exists(document["saved_file"].get<std::string>())) << "removed after success";
  EXPECT_FALSE(fs::exists(RipSettings::settings_path()));
}

TEST(FilenameCopiesProbe, UnwritableProbeFileFailsAtTheFirstSave) {
  testing::TempUserHomes homes;
  const fs::path not_a_folder = homes.root() / "file";
  std::ofstream(not_a_folder) << "x";
  const nlohmann::json document = filename_copies_persistence_probe_document(not_a_folder.string());
  EXPECT_EQ(document["ok"], false);
  EXPECT_EQ(document["details"], "initial save_to_file failed");
  EXPECT_FALSE(document.contains("saved_file"));
}

}  // namespace
}  // namespace dtf::gui::runtime

// The Direct Print profile refresh: the selected shipped profile is taken,
// or the reason why none is usable is kept; a migrated endpoint is written
// to the settings as they are on disk, and never over a file that could not
// be read.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/profile/profile_loader.h"
#include "direct_print/tools/reference_profile.h"
#include "runtime/startup/tests/startup_restore_test_support.h"
#include "settings/document/settings_persistence.h"
#include "testing/runtime/scripted_platform_services.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
namespace reference = dtf::direct_print::reference;

class DirectPrintProfileRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(homes.working_folder());
    platform.executable_directory = (homes.root() / "app").string();
    profiles = homes.root() / "app" / direct_print::kDirectPrintProfileFolderName;
    reference::write_reference_profile(profiles);
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  fs::path profiles;
};

TEST_F(DirectPrintProfileRefresh, ReasonsWhyNoProfileIsHeld) {
  const auto service = testing_support::build_restore_test_service(homes);
  RipSettings& settings = service->config.settings;

  settings.output_direct_profile_id = "";
  service->refresh_direct_print_profile();
  EXPECT_EQ(service->direct_print.profile, nullptr);
  EXPECT_EQ(service->direct_print.profile_error, "No Direct Print profile is selected.");

  dtf::testing::write_file(profiles / "broken.json", "{");
  settings.output_direct_profile_id = "other-printer";
  service->refresh_direct_print_profile();
  EXPECT_EQ(service->direct_print.profile_error.rfind(
                "The selected Direct Print profile is not installed: other-printer Profile load error: ", 0),
            0u);

  // A broken neighbour does not keep the selected profile from loading.
  settings.output_direct_profile_id = reference::kReferenceProfileId;
  service->refresh_direct_print_profile();
  ASSERT_NE(service->direct_print.profile, nullptr);
  EXPECT_TRUE(service->direct_print.profile_error.empty());

  reference::ProfileFiles files = reference::reference_profile();
  files.document["support"]["transmission_enabled"] = false;
  fs::remove_all(profiles);
  reference::write_profile_files(profiles, files);
  service->refresh_direct_print_profile();
  EXPECT_EQ(service->direct_print.profile, nullptr);
  EXPECT_EQ(service->direct_print.profile_error, "The selected Direct Print profile is evidence-only and cannot transmit.");
}

TEST_F(DirectPrintProfileRefresh, EndpointMigrationSavesTheDiskSettingsOnly) {
  RipSettings disk;
  disk.output_direct_profile_id = reference::kReferenceProfileId;
  disk.output_direct_host = "192.168.127.10";
  disk.output_direct_port = 9200;
  ASSERT_TRUE(disk.save());
  const auto service = testing_support::build_restore_test_service(homes);
  RipSettings& settings = service->config.settings;
  settings.output_direct_profile_id = reference::kReferenceProfileId;
  settings.output_direct_port = 9200;
  settings.display_units = "mm";  // stands for a value this run holds in memory only
  service->refresh_direct_print_profile();

  ASSERT_NE(service->direct_print.profile, nullptr);
  EXPECT_EQ(settings.output_direct_port, 9100u);
  const RipSettingsLoadResult saved = RipSettings::load_checked();
  ASSERT_EQ(saved.status, RipSettingsLoadStatus::loaded);
  EXPECT_EQ(saved.settings.output_direct_port, 9100u);
  EXPECT_EQ(saved.settings.display_units, "in");

  // Nothing left to migrate: nothing is written again.
  const std::string bytes = dtf::testing::read_file(RipSettings::settings_path());
  fs::remove(RipSettings::settings_path());
  service->refresh_direct_print_profile();
  EXPECT_FALSE(fs::exists(RipSettings::settings_path()));
  dtf::testing::write_file(RipSettings::settings_path(), bytes);
}

TEST_F(DirectPrintProfileRefresh, UnreadableSettingsFileIsNeverOverwritten) {
  fs::create_directories(fs::path(RipSettings::settings_path()).parent_path());
  dtf::testing::write_file(RipSettings::settings_path(), "{ not json");
  const auto service = testing_support::build_restore_test_service(homes);
  service->config.settings.output_direct_profile_id = reference::kReferenceProfileId;
  service->config.settings.output_direct_port = 9200;
  service->refresh_direct_print_profile();
  ASSERT_NE(service->direct_print.profile, nullptr);
  EXPECT_EQ(service->config.settings.output_direct_port, 9100u);
  EXPECT_EQ(dtf::testing::read_file(RipSettings::settings_path()), "{ not json");
}

}  // namespace
}  // namespace dtf::gui::runtime

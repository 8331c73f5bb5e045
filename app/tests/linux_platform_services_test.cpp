// The Linux platform services' own operations: where the shipped data
// files are found, the freedesktop Trash, and what the platform does not
// offer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/linux_platform_services.h"
#include "runtime/host/platform_services.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

TEST(LinuxPlatformServices, DataFolderFollowsTheBundleRuleOnlyInsideABundle) {
  testing::TempDir dir;
  const fs::path macos = dir.path() / "ZUVRA.app" / "Contents" / "MacOS";
  fs::create_directories(macos);
  EXPECT_EQ(app_resource_directory_for(macos.string()), macos.string()) << "no Resources folder yet";
  fs::create_directories(macos.parent_path() / "Resources");
  EXPECT_EQ(app_resource_directory_for(macos.string()), (macos.parent_path() / "Resources").string());
  EXPECT_EQ(app_resource_directory_for(macos.string() + "/"), (macos.parent_path() / "Resources").string());

  const fs::path plain = dir.path() / "Other" / "MacOS";
  fs::create_directories(plain);
  fs::create_directories(plain.parent_path() / "Resources");
  EXPECT_EQ(app_resource_directory_for(plain.string()), plain.string());
  EXPECT_EQ(app_resource_directory_for(""), "");

  ProductGuiLinuxPlatformServices services;
  EXPECT_FALSE(services.app_executable_directory().empty());
  EXPECT_TRUE(services.component_install_root("ai_pack").empty());
  std::string error;
  EXPECT_FALSE(services.run_silent_installer({}, &error));
  EXPECT_EQ(error, "Silent component installer is not available on Linux.");
  // No update framework: the update session answers instead.
  EXPECT_FALSE(services.handles_app_update_checks());
  EXPECT_FALSE(services.start_app_update_service().handled);
}

TEST(LinuxPlatformServices, ArchiveRootGoesToTheFreedesktopTrash) {
  testing::TempDir dir;
  const fs::path data_home = dir.path() / "data";
  fs::create_directories(data_home);
  testing::ScopedEnv xdg("XDG_DATA_HOME", data_home.string().c_str());
  const fs::path archive = dir.path() / "ZUVRA-archive";
  fs::create_directories(archive);
  std::ofstream(archive / "settings.json") << "{}";

  ProductGuiLinuxPlatformServices services;
  std::string error = "stale";
  EXPECT_FALSE(services.move_archive_root_to_recycle_bin("", &error));
  EXPECT_EQ(error, "Archive root path is empty.");
  EXPECT_FALSE(services.move_archive_root_to_recycle_bin("", nullptr));

  ASSERT_TRUE(services.move_archive_root_to_recycle_bin(archive.string(), &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "files" / "ZUVRA-archive" / "settings.json"));
  EXPECT_TRUE(fs::exists(data_home / "Trash" / "info" / "ZUVRA-archive.trashinfo"));

  EXPECT_FALSE(services.move_archive_root_to_recycle_bin((dir.path() / "gone").string(), &error));
  EXPECT_EQ(error, "Freedesktop Trash move failed for archive root.");
}

TEST(LinuxPlatformServices, TestOverrideWinsOverTheInstalledServices) {
  install_linux_platform_services();
  EXPECT_NE(dynamic_cast<ProductGuiLinuxPlatformServices*>(&product_gui_platform_services()), nullptr);
  HeadlessProductGuiPlatformServices headless;
  set_product_gui_platform_services_for_test(&headless);
  EXPECT_EQ(&product_gui_platform_services(), &headless);
  set_product_gui_platform_services_for_test(nullptr);
}

}  // namespace
}  // namespace dtf::gui::runtime

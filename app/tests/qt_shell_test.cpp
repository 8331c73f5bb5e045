// The hand-off up to the window: settings refused, the output-folder
// override, and the first-launch colour-configuration offer.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/qt_shell.h"
#include "runtime/service/runtime_service_entry.h"
#include "settings/document/rip_settings.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

int offers(const QtShellPreparation& prepared) {
  int count = 0;
  for (const dtf::qtui::MainWindowCommandRequest& command : prepared.shell.callbacks.startup_commands) {
    if (command.command == dtf::qtui::MainWindowCommand::offer_bundled_color_config) {
      EXPECT_EQ(command.number, 60u);
      EXPECT_TRUE(command.arguments.empty());
      ++count;
    }
  }
  return count;
}

class QtShellHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path install = homes.root() / "install";
    fs::create_directories(install / "color_configs");
    std::ofstream(install / "color_configs" / "hoson_q3900_cmyk_white_vivid.dtfcolor") << "package";
    platform.executable_directory = install.string();
  }
  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
};

TEST_F(QtShellHandOff, FirstLaunchOffersTheShippedColourConfigurationOnce) {
  QtShellPreparation first = prepare_qt_shell({});
  ASSERT_TRUE(first.ready);
  EXPECT_EQ(offers(first), 1);
  EXPECT_TRUE(first.shell.decision.runtime_shell);
  EXPECT_TRUE(first.shell.decision.queue_startup_update_check);
  first = {};

  ASSERT_TRUE(RipSettings{}.save_to_file(RipSettings::settings_path()));
  const QtShellPreparation second = prepare_qt_shell({});
  ASSERT_TRUE(second.ready);
  EXPECT_EQ(offers(second), 0);
}

TEST_F(QtShellHandOff, NoShippedPackageMeansNoOffer) {
  fs::remove_all(fs::path(platform.executable_directory) / "color_configs");
  const QtShellPreparation prepared = prepare_qt_shell({});
  ASSERT_TRUE(prepared.ready);
  EXPECT_EQ(offers(prepared), 0);
}

TEST_F(QtShellHandOff, OutputFolderOverrideChangesOnlyThisSession) {
  ProductGuiRuntimeOptions options;
  options.output_dir = L"/srv/prints";
  const QtShellPreparation prepared = prepare_qt_shell(options);
  ASSERT_TRUE(prepared.ready);
  const RipSettings& settings = product_runtime_settings(*prepared.service);
  EXPECT_EQ(settings.output_target, "file");
  EXPECT_TRUE(settings.custom_output_folder_enabled);
  EXPECT_EQ(settings.custom_output_folder_path, "/srv/prints");
  EXPECT_TRUE(settings.prefer_custom_output_folder);
  EXPECT_FALSE(settings.output_tcp_auto_send);
  EXPECT_FALSE(fs::exists(RipSettings::settings_path())) << "the override is never saved";

  const QtShellPreparation plain = prepare_qt_shell({});
  EXPECT_FALSE(product_runtime_settings(*plain.service).custom_output_folder_enabled);
}

TEST_F(QtShellHandOff, RefusedSettingsEndWithTwoAndAMissingSeedWithTwenty) {
  fs::create_directories(fs::path(RipSettings::settings_path()).parent_path());
  std::ofstream(RipSettings::settings_path()) << "{\"sheet_width_in\": ";
  platform.settings_recovery_answers = {ProductGuiSettingsRecoveryChoice::exit};
  QtShellPreparation prepared = prepare_qt_shell({});
  EXPECT_FALSE(prepared.ready);
  EXPECT_EQ(prepared.exit_code, 2);
  EXPECT_EQ(prepared.service, nullptr);

  fs::remove(RipSettings::settings_path());
  ProductGuiRuntimeOptions options;
  options.seed_raster = (homes.root() / "no-such-seed.png").wstring();
  options.run_seed_rip_on_start = true;
  prepared = prepare_qt_shell(options);
  EXPECT_FALSE(prepared.ready);
  EXPECT_EQ(prepared.exit_code, 20);
}

}  // namespace
}  // namespace dtf::gui::runtime

#include "runtime/host/platform_services.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/runtime/scripted_platform_services.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

// Without a desktop every prompt gives the answer that loses nothing and
// starts nothing: exit for settings recovery, cancel for the colour
// configuration, the caller's default for the archive clean-up.
TEST(HeadlessPlatformServices, PromptsGiveTheSafeAnswerOfTheirKind) {
  ProductGuiPlatformServices& services = product_gui_platform_services();
  ProductGuiSettingsRecoveryPromptRequest recovery;
  recovery.offer_repair = recovery.offer_reset = recovery.offer_session_defaults = true;
  EXPECT_EQ(services.show_settings_recovery_prompt(recovery), ProductGuiSettingsRecoveryChoice::exit);

  ProductGuiColorConfigPromptRequest colour;
  colour.offer_first = colour.offer_second = true;
  EXPECT_EQ(services.show_color_config_prompt(colour), ProductGuiColorConfigChoice::cancel);

  for (const auto choice :
       {ProductGuiArchiveCleanupChoice::open_old_folder, ProductGuiArchiveCleanupChoice::delete_old_folder,
        ProductGuiArchiveCleanupChoice::do_not_remind}) {
    ProductGuiArchiveCleanupPromptRequest cleanup;
    cleanup.default_choice = choice;
    EXPECT_EQ(services.show_archive_cleanup_prompt(cleanup), choice);
  }
}

TEST(HeadlessPlatformServices, MessagesGoToTheLog) {
  testing::LogCapture log;
  product_gui_platform_services().show_message({0, "Workspace not saved",
                                                "ZUVRA remains open because the workspace was not saved.",
                                                ProductGuiDialogIcon::error});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[ERROR]"), std::string::npos);
  EXPECT_NE(log.lines()[0].find("Workspace not saved: ZUVRA remains open"), std::string::npos);
}

TEST(HeadlessPlatformServices, DesktopOperationsRefuseWithASentence) {
  ProductGuiPlatformServices& services = product_gui_platform_services();
  testing::TempDir dir;
  EXPECT_EQ(services.open_folder("").error, "Folder path is empty.");
  EXPECT_EQ(services.open_folder((dir / "missing").string()).error, "Folder path does not exist.");
  const ProductGuiDesktopResult existing = services.open_folder(dir.path().string());
  EXPECT_FALSE(existing.ok);
  EXPECT_FALSE(existing.error.empty());

  std::string error;
  EXPECT_FALSE(services.move_archive_root_to_recycle_bin(dir.path().string(), &error));
  EXPECT_EQ(error, "Recycle-bin cleanup is not available on this platform.");
  EXPECT_FALSE(services.move_archive_root_to_recycle_bin(dir.path().string(), nullptr));
  EXPECT_FALSE(services.run_silent_installer({}, &error));
  EXPECT_EQ(error, "Silent component installer is not available on this platform.");
  EXPECT_EQ(services.component_install_root("ai_pack"), "");
  EXPECT_FALSE(services.app_executable_directory().empty());
  EXPECT_TRUE(std::filesystem::is_directory(services.app_executable_directory()));
}

TEST(HeadlessPlatformServices, NoUpdateFrameworkOfItsOwn) {
  ProductGuiPlatformServices& services = product_gui_platform_services();
  EXPECT_FALSE(services.handles_app_update_checks());
  EXPECT_EQ(services.app_update_pre_rip_guard_message(),
            "Application update checks are handled by the shared updater.");
  for (const ProductGuiAppUpdateResult& answer :
       {services.start_app_update_service(), services.probe_for_app_updates(), services.app_update_status(),
        services.check_for_app_updates(), services.launch_app_update({})}) {
    EXPECT_FALSE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.update_available);
    EXPECT_EQ(answer.sequence, 0u);
    EXPECT_TRUE(answer.state.empty());
  }
}

TEST(PlatformServicesRegistry, TestOverrideServesWhileInstalled) {
  ProductGuiPlatformServices* const before = &product_gui_platform_services();
  {
    testing::ScriptedPlatformServices scripted;
    scripted.settings_recovery_answers = {ProductGuiSettingsRecoveryChoice::repair_and_load};
    EXPECT_EQ(&product_gui_platform_services(), &scripted);
    ProductGuiSettingsRecoveryPromptRequest request;
    request.title = "Settings need attention";
    EXPECT_EQ(product_gui_platform_services().show_settings_recovery_prompt(request),
              ProductGuiSettingsRecoveryChoice::repair_and_load);
    // Script used up: the headless answer again.
    EXPECT_EQ(product_gui_platform_services().show_settings_recovery_prompt(request),
              ProductGuiSettingsRecoveryChoice::exit);
    ASSERT_EQ(scripted.settings_recovery_prompts.size(), 2u);
    EXPECT_EQ(scripted.settings_recovery_prompts[0].title, "Settings need attention");
  }
  EXPECT_EQ(&product_gui_platform_services(), before);
}

// The program installs its desktop services once; a test override still
// wins while it is in place.
TEST(PlatformServicesRegistry, InstalledServicesReplaceTheHeadlessOnes) {
  class Desktop : public HeadlessProductGuiPlatformServices {
   public:
    std::string component_install_root(const std::string&) override { return "/opt/zuvra/components"; }
  };
  install_product_gui_platform_services(std::make_unique<Desktop>());
  EXPECT_EQ(product_gui_platform_services().component_install_root("x"), "/opt/zuvra/components");
  {
    testing::ScriptedPlatformServices scripted;
    EXPECT_EQ(product_gui_platform_services().component_install_root("x"), "");
  }
  EXPECT_EQ(product_gui_platform_services().component_install_root("x"), "/opt/zuvra/components");
  install_product_gui_platform_services(nullptr);
  EXPECT_EQ(product_gui_platform_services().component_install_root("x"), "");
}

}  // namespace
}  // namespace dtf::gui::runtime

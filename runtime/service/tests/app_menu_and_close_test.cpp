// The handlers whose logic lives in the service: the application menu, the
// close command, the first-launch colour-configuration offer and the close
// preparation, driven headless with scripted prompts and dialog hooks.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/host/dialog_hooks.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/about_dialog.h"
#include "runtime/service/color_config_offer.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/updates/update_guard.h"
#include "settings/colour/color_config_package.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Command = dtf::qtui::MainWindowCommand;

class ServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RipSettings().save());
    platform.executable_directory = executable_dir.path().string();
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
  }
  void TearDown() override { clear_dialog_hooks(); }

  dtf::qtui::CommandResult run(Command command) {
    return service->dispatch_command_result({command, {}, 60}, dtf::qtui::make_runtime_parent(21));
  }

  void install(const std::function<void(DialogHooks&)>& set) {
    DialogHooks hooks = dialog_hooks();
    set(hooks);
    set_dialog_hooks(std::move(hooks));
  }

  std::optional<nlohmann::json> marker() const {
    const std::string path = runtime_first_launch_color_config_marker_path();
    if (!fs::exists(path)) return std::nullopt;
    return nlohmann::json::parse(testing::read_file(path));
  }

  testing::TempUserHomes homes;
  testing::TempDir executable_dir;
  testing::ScriptedPlatformServices platform;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(ServiceCommands, WhatsNewShowsTheNotesOfThisBuildOrWhyThereAreNone) {
  std::optional<WhatsNewDialogViewModel> shown;
  install([&](DialogHooks& hooks) {
    hooks.ShowWhatsNewDialog = [&](DialogParent parent, const WhatsNewDialogViewModel& model) {
      EXPECT_EQ(parent, 21u);
      shown = model;
    };
  });
  EXPECT_EQ(run(Command::whats_new).code, "product_gui_runtime.whats_new_dialog");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->caption, "What's New");
  EXPECT_EQ(shown->headline, "What's New");
  EXPECT_EQ(shown->body, "Cannot open release notes file: " + (executable_dir / "release_notes.json").string());

  const AppVersionInfo app = current_app_version_info();
  nlohmann::json notes = {{"schema_version", 1},
                          {"version", app.version},
                          {"build_id", app.build_id},
                          {"title", {{"en", "Faster nesting"}}},
                          {"body", "Details."}};
  testing::write_file(executable_dir / "release_notes.json", notes.dump());
  run(Command::whats_new);
  EXPECT_EQ(shown->headline, "Faster nesting");
  EXPECT_EQ(shown->body, "Details.");

  notes["build_id"] = app.build_id + "-other";
  testing::write_file(executable_dir / "release_notes.json", notes.dump());
  EXPECT_EQ(run(Command::whats_new).status, dtf::qtui::kCommandOk);  // never fails
  EXPECT_EQ(shown->body, "Release notes do not match current app build.");
}

TEST_F(ServiceCommands, DiagnosticsReportAsksFirstAndSaysWhenItCannotBeSent) {
  const dtf::qtui::CommandResult declined = run(Command::send_diagnostics);
  EXPECT_EQ(declined.status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(declined.message, "Diagnostic report was not sent.");
  ASSERT_EQ(platform.choice_prompts.size(), 1u);
  EXPECT_EQ(platform.choice_prompts[0].default_id, "cancel");
  EXPECT_TRUE(platform.messages.empty());

  platform.choice_answers.push_back("ok");
  diagnostics_clear_breadcrumbs();
  const dtf::qtui::CommandResult failed = run(Command::send_diagnostics);
  EXPECT_EQ(failed.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(failed.code, "product_gui_runtime.diagnostics_failed");
  EXPECT_EQ(failed.presented, 1u);  // the message box already told the operator
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].icon, ProductGuiDialogIcon::error);
  EXPECT_NE(platform.messages[0].text.find("not available in this build"), std::string::npos);
  EXPECT_EQ(diagnostics_recent_breadcrumbs().front().name, "manual_diagnostics_requested");
}

TEST_F(ServiceCommands, LanguageIsSavedIntoTheSettingsFile) {
  EXPECT_EQ(run(Command::language).code, "product_gui_runtime.language_cancelled");
  install([](DialogHooks& hooks) {
    hooks.ShowLanguageQtDialog = [](UiLanguage current, const std::string& units, UiLanguage, UiLanguage& chosen,
                                    std::string& chosen_units) {
      EXPECT_EQ(current, UiLanguage::English);
      EXPECT_EQ(units, "in");
      chosen = UiLanguage::Russian;
      chosen_units = "mm";
      return true;
    };
  });
  const dtf::qtui::CommandResult saved = run(Command::language);
  EXPECT_EQ(saved.code, "product_gui_runtime.language");
  EXPECT_EQ(saved.message, "Language/units settings saved.");
  const RipSettings reloaded = RipSettings::load();
  EXPECT_EQ(reloaded.ui_language, "ru");
  EXPECT_EQ(reloaded.display_units, "mm");
}

TEST_F(ServiceCommands, LanguageWithAnUnreadableSettingsFileStopsSafely) {
  testing::write_file(RipSettings::settings_path(), "{ broken");
  const dtf::qtui::CommandResult result = run(Command::language);
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.command_exception");
  EXPECT_EQ(result.message.rfind("Operation stopped safely: ", 0), 0u);
}

TEST_F(ServiceCommands, AboutShowsTheRunningBuild) {
  std::optional<AboutDialogRequest> shown;
  install([&](DialogHooks& hooks) { hooks.ShowAboutQtDialog = [&](const AboutDialogRequest& r) { shown = r; }; });
  EXPECT_EQ(run(Command::about).message, "About dialog completed.");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->window_title, "About ZUVRA");
  EXPECT_EQ(shown->version_line, "Version: " + current_app_version_info().version);
  EXPECT_EQ(shown->channel_line, "Channel: stable | Language: English");
  EXPECT_EQ(shown->close_button_text, "Close");
}

TEST_F(ServiceCommands, OfferIsDecidedOnceAndSkippingIsRemembered) {
  testing::CountingPostingHooks window;
  const dtf::qtui::CommandResult skipped = run(Command::offer_bundled_color_config);
  EXPECT_EQ(skipped.code, "product_gui_runtime.first_launch_color_config_skipped");
  EXPECT_EQ(skipped.message, "Bundled color config offer skipped.");
  ASSERT_EQ(platform.color_config_prompts.size(), 1u);
  const ProductGuiColorConfigPromptRequest& prompt = platform.color_config_prompts[0];
  EXPECT_EQ(prompt.window, 21u);
  EXPECT_FALSE(prompt.offer_first || prompt.offer_second);  // no package beside the executable
  EXPECT_EQ(prompt.first_label.rfind("Hoson · ", 0), 0u);
  EXPECT_NE(service->state.recent_log_text().find("[WARN] Bundled Hoson color configurations were not found."),
            std::string::npos);
  ASSERT_TRUE(marker());
  EXPECT_EQ((*marker())["choice"], "skipped");
  EXPECT_EQ((*marker())["schema_version"], 1);

  EXPECT_EQ(run(Command::offer_bundled_color_config).code,
            "product_gui_runtime.first_launch_color_config_already_decided");
  EXPECT_EQ(platform.color_config_prompts.size(), 1u);
}

TEST_F(ServiceCommands, ChoosingAMissingPackageCountsAsSkipped) {
  platform.color_config_answers.push_back(ProductGuiColorConfigChoice::first_choice);
  EXPECT_EQ(run(Command::offer_bundled_color_config).code, "product_gui_runtime.first_launch_color_config_skipped");
  EXPECT_EQ((*marker())["choice"], "skipped");
}

TEST_F(ServiceCommands, PrinterSetupWritesTheMarkerOnlyWhenItSucceeds) {
  platform.color_config_answers = {ProductGuiColorConfigChoice::extra_choice, ProductGuiColorConfigChoice::extra_choice};
  EXPECT_EQ(run(Command::offer_bundled_color_config).status, dtf::qtui::kCommandCancelled);  // no dialog to show
  EXPECT_FALSE(marker());
  install([](DialogHooks& hooks) {
    hooks.show_printer_settings = [](const dtf::qtui::UiWindowContext&, bool confirm_destination) {
      EXPECT_TRUE(confirm_destination);
      return dtf::qtui::CommandResult{0, "product_gui_runtime.printer_settings_dialog", "Printer settings saved.", 0};
    };
  });
  EXPECT_EQ(run(Command::offer_bundled_color_config).code, "product_gui_runtime.printer_settings_dialog");
  EXPECT_EQ((*marker())["choice"], "tavik");
}

TEST_F(ServiceCommands, BundledPackageIsImportedAndRemembered) {
  const fs::path packages = executable_dir / "color_configs";
  fs::create_directories(packages);
  std::string error;
  JobSettings job;
  job.sheet_width_in = 17.0f;
  ASSERT_TRUE(export_color_config_file((packages / "hoson_q3900_cmyk_white_vivid.dtfcolor").string(), RipSettings{},
                                       job, &error))
      << error;
  testing::write_file(packages / "hoson_q3900_cmyk_white.dtfcolor", "not a package");

  platform.color_config_answers.push_back(ProductGuiColorConfigChoice::first_choice);
  const dtf::qtui::CommandResult broken = run(Command::offer_bundled_color_config);
  EXPECT_EQ(broken.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(broken.message, "Bundled color config import failed.");
  EXPECT_EQ((*marker())["choice"], "import_failed");
  EXPECT_TRUE(platform.color_config_prompts.back().offer_first);

  fs::remove(runtime_first_launch_color_config_marker_path());
  platform.color_config_answers.push_back(ProductGuiColorConfigChoice::second_choice);
  const dtf::qtui::CommandResult imported = run(Command::offer_bundled_color_config);
  EXPECT_EQ(imported.code, "product_gui_runtime.first_launch_color_config_imported");
  EXPECT_EQ(imported.message, "Bundled color config imported.");
  EXPECT_EQ((*marker())["choice"], "rudazid");
  EXPECT_FLOAT_EQ(service->config.job_settings.sheet_width_in, 17.0f);
}

TEST_F(ServiceCommands, CloseAsksTheWindowAndSettingsStayAvailable) {
  EXPECT_EQ(run(Command::quit).code, "product_gui_runtime.close_window_missing");
  EXPECT_EQ(run(Command::quit).message, "No active Qt main window is available to close.");
  EXPECT_FALSE(service->state.has_error());  // built directly: nothing else changes
  const dtf::qtui::CommandAvailability output = service->command_availability({Command::output, {}, 60});
  EXPECT_TRUE(output.enabled && output.visible);
  const dtf::qtui::CommandAvailability quit = service->command_availability({Command::quit, {}, 60});
  EXPECT_TRUE(quit.enabled && quit.visible);
}

TEST_F(ServiceCommands, CloseRequestWhileOneRunsIsRefused) {
  service->updates.close_in_progress = true;
  std::string reason;
  EXPECT_FALSE(service->prepare_close(reason));
  EXPECT_EQ(reason, "ZUVRA remains open: this close or update request was not completed. You can retry closing or "
                    "updating.");
  EXPECT_TRUE(service->updates.close_in_progress);  // the running request is untouched
}

// With automatic saving paused, closing asks first; keeping the program
// open replaces nothing.
TEST_F(ServiceCommands, PausedAutosaveAsksBeforeReplacingSavedData) {
  const std::string session = runtime_preparation_session_state_path(*service);
  testing::write_file(session, "{\"unread\": true}");
  service->config.workspace_session_autosave_allowed = false;
  std::string reason;
  EXPECT_FALSE(service->prepare_close(reason));
  EXPECT_EQ(reason, "ZUVRA remains open. This close attempt did not replace the saved data.");
  ASSERT_EQ(platform.choice_prompts.size(), 1u);
  EXPECT_EQ(platform.choice_prompts[0].default_id, "keep_open");
  EXPECT_EQ(platform.choice_prompts[0].title, "Keep current work for the next launch?");
  EXPECT_FALSE(service->updates.closing);
  EXPECT_FALSE(service->updates.close_in_progress);
  EXPECT_FALSE(service->state.has_error());

  std::ifstream untouched(session);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(untouched), {}), "{\"unread\": true}");

  // Preserve and save: the unread file is kept for recovery, then replaced.
  platform.choice_answers.push_back("preserve_save");
  EXPECT_TRUE(service->prepare_close(reason)) << reason;
  EXPECT_FALSE(service->config.close_save);  // cleared after the saves
  EXPECT_TRUE(service->updates.closing);
  std::ifstream kept(session + ".recovery-1");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"unread\": true}");
  EXPECT_TRUE(service->config.workspace_session_autosave_allowed);
}

}  // namespace
}  // namespace dtf::gui::runtime

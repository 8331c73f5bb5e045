#pragma once

// Platform services for runtime tests: every request is recorded, prompts
// answer from a script (the headless answer once the script runs out), and
// the object installs itself as the process's services while it lives.

#include <deque>
#include <string>
#include <vector>

#include "runtime/host/platform_services.h"

namespace dtf::testing {

class ScriptedPlatformServices : public gui::runtime::HeadlessProductGuiPlatformServices {
 public:
  ScriptedPlatformServices();
  ~ScriptedPlatformServices() override;
  ScriptedPlatformServices(const ScriptedPlatformServices&) = delete;
  ScriptedPlatformServices& operator=(const ScriptedPlatformServices&) = delete;

  // Answers given in order, one per prompt of that kind.
  std::deque<gui::runtime::ProductGuiSettingsRecoveryChoice> settings_recovery_answers;
  std::deque<gui::runtime::ProductGuiArchiveCleanupChoice> archive_cleanup_answers;
  std::deque<gui::runtime::ProductGuiColorConfigChoice> color_config_answers;
  // Button ids chosen in the choice prompts.
  std::deque<std::string> choice_answers;
  // What open_folder answers; by default the headless refusal.
  std::deque<gui::runtime::ProductGuiDesktopResult> open_folder_answers;
  // The executable folder to report; empty: the real one.
  std::string executable_directory;

  // What was asked, in order.
  std::vector<gui::runtime::ProductGuiMessageRequest> messages;
  std::vector<gui::runtime::ProductGuiSettingsRecoveryPromptRequest> settings_recovery_prompts;
  std::vector<gui::runtime::ProductGuiArchiveCleanupPromptRequest> archive_cleanup_prompts;
  std::vector<gui::runtime::ProductGuiColorConfigPromptRequest> color_config_prompts;
  std::vector<std::string> opened_folders;
  std::vector<gui::runtime::ProductGuiChoicePromptRequest> choice_prompts;

  void show_message(const gui::runtime::ProductGuiMessageRequest& request) override;
  gui::runtime::ProductGuiArchiveCleanupChoice show_archive_cleanup_prompt(
      const gui::runtime::ProductGuiArchiveCleanupPromptRequest& request) override;
  gui::runtime::ProductGuiColorConfigChoice show_color_config_prompt(
      const gui::runtime::ProductGuiColorConfigPromptRequest& request) override;
  gui::runtime::ProductGuiSettingsRecoveryChoice show_settings_recovery_prompt(
      const gui::runtime::ProductGuiSettingsRecoveryPromptRequest& request) override;
  gui::runtime::ProductGuiDesktopResult open_folder(const std::string& path) override;
  std::string app_executable_directory() override;
  std::string show_choice_prompt(const gui::runtime::ProductGuiChoicePromptRequest& request) override;
};

}  // namespace dtf::testing

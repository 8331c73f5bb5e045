#pragma once

// The Qt side of the runtime's platform services: message boxes, the
// settings-recovery, archive clean-up and colour-configuration prompts, the
// generic choice prompt, and opening a folder on the desktop. The program's
// Linux services derive from it and add the trash and the update framework.
// GUI thread; every prompt is modal. Without a Qt application each prompt
// gives the safe answer of its kind.

#include <string>

#include "runtime/host/platform_services.h"

namespace dtf::gui::qt {

class QtProductGuiPlatformServices : public runtime::ProductGuiPlatformServices {
 public:
  void show_message(const runtime::ProductGuiMessageRequest& request) override;
  runtime::ProductGuiArchiveCleanupChoice show_archive_cleanup_prompt(
      const runtime::ProductGuiArchiveCleanupPromptRequest& request) override;
  runtime::ProductGuiColorConfigChoice show_color_config_prompt(
      const runtime::ProductGuiColorConfigPromptRequest& request) override;
  runtime::ProductGuiSettingsRecoveryChoice show_settings_recovery_prompt(
      const runtime::ProductGuiSettingsRecoveryPromptRequest& request) override;
  runtime::ProductGuiDesktopResult open_folder(const std::string& path) override;
  bool move_archive_root_to_recycle_bin(const std::string& path, std::string* error) override;
  std::string app_executable_directory() override;
  std::string component_install_root(const std::string& component) override;
  bool run_silent_installer(const runtime::ProductGuiRunSilentInstallerRequest& request,
                            std::string* error) override;
  std::string show_choice_prompt(const runtime::ProductGuiChoicePromptRequest& request) override;
};

// The smallest width of a colour-configuration button whose caption is
// `text_width` pixels wide: 360, or the caption plus 64 from 297 pixels on.
int color_config_prompt_button_min_width(int text_width);

}  // namespace dtf::gui::qt

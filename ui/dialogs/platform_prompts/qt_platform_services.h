#pragma once

// The Qt side of the runtime's platform services: message boxes, the
// settings-recovery, archive clean-up and colour-configuration prompts, the
// generic choice prompt, and opening a folder on the desktop. The program's
// Linux services derive from it and add the trash and the update framework.
// GUI thread; every prompt is modal. Without a Qt application each prompt
// gives the safe answer of its kind. The operations that need no desktop
// (executable folder, components, trash, installers) answer as the headless
// services do.

#include <string>

#include "runtime/host/platform_services.h"

namespace dtf::gui::qt {

class QtProductGuiPlatformServices : public runtime::HeadlessProductGuiPlatformServices {
 public:
  void show_message(const runtime::ProductGuiMessageRequest& request) override;
  runtime::ProductGuiArchiveCleanupChoice show_archive_cleanup_prompt(
      const runtime::ProductGuiArchiveCleanupPromptRequest& request) override;
  runtime::ProductGuiColorConfigChoice show_color_config_prompt(
      const runtime::ProductGuiColorConfigPromptRequest& request) override;
  runtime::ProductGuiSettingsRecoveryChoice show_settings_recovery_prompt(
      const runtime::ProductGuiSettingsRecoveryPromptRequest& request) override;
  runtime::ProductGuiDesktopResult open_folder(const std::string& path) override;
  std::string show_choice_prompt(const runtime::ProductGuiChoicePromptRequest& request) override;
};

// The smallest width of a colour-configuration button whose caption is
// `text_width` pixels wide: 360, or the caption plus 64 from 297 pixels on.
int color_config_prompt_button_min_width(int text_width);

}  // namespace dtf::gui::qt

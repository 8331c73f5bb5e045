#include "testing/runtime/scripted_platform_services.h"

#include <utility>

namespace dtf::testing {
namespace {

// The next scripted answer, or the headless one once the script is used up.
template <typename T, typename Headless>
T scripted_or(std::deque<T>& script, Headless&& headless) {
  if (script.empty()) return headless();
  T answer = std::move(script.front());
  script.pop_front();
  return answer;
}

}  // namespace

using namespace gui::runtime;

ScriptedPlatformServices::ScriptedPlatformServices() { set_product_gui_platform_services_for_test(this); }

ScriptedPlatformServices::~ScriptedPlatformServices() { set_product_gui_platform_services_for_test(nullptr); }

void ScriptedPlatformServices::show_message(const ProductGuiMessageRequest& request) { messages.push_back(request); }

ProductGuiArchiveCleanupChoice ScriptedPlatformServices::show_archive_cleanup_prompt(
    const ProductGuiArchiveCleanupPromptRequest& request) {
  archive_cleanup_prompts.push_back(request);
  return scripted_or(archive_cleanup_answers,
                     [&] { return HeadlessProductGuiPlatformServices::show_archive_cleanup_prompt(request); });
}

ProductGuiColorConfigChoice ScriptedPlatformServices::show_color_config_prompt(
    const ProductGuiColorConfigPromptRequest& request) {
  color_config_prompts.push_back(request);
  return scripted_or(color_config_answers,
                     [&] { return HeadlessProductGuiPlatformServices::show_color_config_prompt(request); });
}

ProductGuiSettingsRecoveryChoice ScriptedPlatformServices::show_settings_recovery_prompt(
    const ProductGuiSettingsRecoveryPromptRequest& request) {
  settings_recovery_prompts.push_back(request);
  return scripted_or(settings_recovery_answers,
                     [&] { return HeadlessProductGuiPlatformServices::show_settings_recovery_prompt(request); });
}

ProductGuiDesktopResult ScriptedPlatformServices::open_folder(const std::string& path) {
  opened_folders.push_back(path);
  return scripted_or(open_folder_answers, [&] { return HeadlessProductGuiPlatformServices::open_folder(path); });
}

std::string ScriptedPlatformServices::app_executable_directory() {
  return executable_directory.empty() ? HeadlessProductGuiPlatformServices::app_executable_directory()
                                      : executable_directory;
}

std::string ScriptedPlatformServices::show_choice_prompt(const ProductGuiChoicePromptRequest& request) {
  choice_prompts.push_back(request);
  return scripted_or(choice_answers, [&] { return HeadlessProductGuiPlatformServices::show_choice_prompt(request); });
}

}  // namespace dtf::testing

#include "testing/runtime/scripted_platform_services.h"

namespace dtf::testing {
namespace {

template <typename T>
bool take_front(std::deque<T>& script, T& answer) {
  if (script.empty()) return false;
  answer = script.front();
  script.pop_front();
  return true;
}

}  // namespace

using namespace gui::runtime;

ScriptedPlatformServices::ScriptedPlatformServices() { set_product_gui_platform_services_for_test(this); }

ScriptedPlatformServices::~ScriptedPlatformServices() { set_product_gui_platform_services_for_test(nullptr); }

void ScriptedPlatformServices::show_message(const ProductGuiMessageRequest& request) { messages.push_back(request); }

ProductGuiArchiveCleanupChoice ScriptedPlatformServices::show_archive_cleanup_prompt(
    const ProductGuiArchiveCleanupPromptRequest& request) {
  archive_cleanup_prompts.push_back(request);
  ProductGuiArchiveCleanupChoice answer;
  return take_front(archive_cleanup_answers, answer)
             ? answer
             : HeadlessProductGuiPlatformServices::show_archive_cleanup_prompt(request);
}

ProductGuiColorConfigChoice ScriptedPlatformServices::show_color_config_prompt(
    const ProductGuiColorConfigPromptRequest& request) {
  color_config_prompts.push_back(request);
  ProductGuiColorConfigChoice answer;
  return take_front(color_config_answers, answer)
             ? answer
             : HeadlessProductGuiPlatformServices::show_color_config_prompt(request);
}

ProductGuiSettingsRecoveryChoice ScriptedPlatformServices::show_settings_recovery_prompt(
    const ProductGuiSettingsRecoveryPromptRequest& request) {
  settings_recovery_prompts.push_back(request);
  ProductGuiSettingsRecoveryChoice answer;
  return take_front(settings_recovery_answers, answer)
             ? answer
             : HeadlessProductGuiPlatformServices::show_settings_recovery_prompt(request);
}

ProductGuiDesktopResult ScriptedPlatformServices::open_folder(const std::string& path) {
  opened_folders.push_back(path);
  ProductGuiDesktopResult answer;
  return take_front(open_folder_answers, answer) ? answer : HeadlessProductGuiPlatformServices::open_folder(path);
}

std::string ScriptedPlatformServices::app_executable_directory() {
  return executable_directory.empty() ? HeadlessProductGuiPlatformServices::app_executable_directory()
                                      : executable_directory;
}

}  // namespace dtf::testing

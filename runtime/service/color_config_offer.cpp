#include "runtime/service/color_config_offer.h"

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "core/foundation/strict_text.h"
#include "platform/files/json_file.h"
#include "runtime/host/dialog_hooks.h"
#include "runtime/host/platform_services.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/settings_bridge.h"
#include "services/updates/update_guard.h"
#include "settings/colour/color_config_package.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings_document.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

const std::array<RuntimeBundledColorConfigOption, 2>& bundled_options() {
  static const std::array<RuntimeBundledColorConfigOption, 2> options = {{
      {"zuzezuru", L"Q3900 CMYK + White", L"hoson_q3900_cmyk_white.dtfcolor"},
      {"rudazid", L"Q3900 CMYK + White, vivid", L"hoson_q3900_cmyk_white_vivid.dtfcolor"},
  }};
  return options;
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

}  // namespace

bool runtime_bundled_color_config_present(const std::string& executable_dir) {
  if (executable_dir.empty()) return false;
  const fs::path folder = fs::u8path(executable_dir) / "color_configs";
  for (const RuntimeBundledColorConfigOption& option : bundled_options()) {
    if (file_exists(folder / option.file_name)) return true;
  }
  return false;
}

std::string runtime_first_launch_color_config_marker_path() {
  try {
    const std::string settings = RipSettings::settings_path();
    if (settings.empty()) return {};
    return (fs::u8path(settings).parent_path() / "first_launch_color_config_prompt.json").string();
  } catch (...) {
    return {};
  }
}

void write_runtime_first_launch_color_config_marker(const std::string& choice) {
  const std::string path = runtime_first_launch_color_config_marker_path();
  if (path.empty()) return;
  const AppVersionInfo version = current_app_version_info();
  const nlohmann::json marker = {{"app_version", version.version},
                                 {"build_id", version.build_id},
                                 {"choice", choice.empty() ? "unknown" : choice},
                                 {"schema_version", 1}};
  std::string error;
  try {
    if (!write_json_file_atomic(path, marker, 2, &error)) {
      Logger::instance().log(LogLevel::WARN, "Could not write first-launch color config marker: ", error);
    }
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::WARN, "Could not write first-launch color config marker: ", e.what());
  }
}

std::string runtime_bundled_color_config_display_name(const RuntimeBundledColorConfigOption& option) {
  const std::string name = wide_to_utf8_strict(option.display_name);
  if (!name.empty()) return name;
  return option.id.empty() ? "Color config" : option.id;
}

dtf::qtui::CommandResult import_color_config_path_with_result(ProductQtRuntimeService& service,
                                                              const dtf::qtui::UiWindowContext&,
                                                              const std::string& path, const std::string& message,
                                                              const std::string& code) {
  RipSettings settings;
  JobSettings job = service.config.job_settings;
  ColorConfigImportSummary summary;
  std::string error;
  if (!import_color_config_file(path, service.config.settings, service.config.job_settings, settings, job, &summary,
                                &error)) {
    return runtime_command_failed(service, error.empty() ? "Color config import failed." : error,
                                  "product_gui_runtime.import_color_config_failed");
  }
  // Both files are attempted; the runtime keeps its settings unless both
  // were written.
  const bool job_saved = save_default_job_settings(job);
  const bool settings_saved = settings.save();
  if (!job_saved || !settings_saved) {
    return runtime_command_failed(service, "Color config imported, but settings could not be saved.",
                                  "product_gui_runtime.import_color_config_save_failed");
  }
  service.config.job_settings = std::move(job);
  store_runtime_settings_bridge(service, settings);
  rebuild_preview_from_selection(service);
  for (const std::string& profile : summary.imported_profiles) {
    service.state.append_log_line("Imported ICC profile: " + runtime_display_path(profile));
  }
  return runtime_command_ok(service, message, code);
}

dtf::qtui::CommandResult offer_bundled_color_config(ProductQtRuntimeService& service,
                                                    const dtf::qtui::UiWindowContext& context) {
  const UiLanguage language = runtime_effective_language(service);
  const std::string marker = runtime_first_launch_color_config_marker_path();
  if (!marker.empty() && file_exists(fs::u8path(marker))) {
    return runtime_command_ok(service, ui_text(UiTextKey::FirstLaunchColorConfigSkipped, language),
                              "product_gui_runtime.first_launch_color_config_already_decided");
  }

  ProductGuiPlatformServices& platform = product_gui_platform_services();
  const fs::path folder = fs::u8path(platform.app_executable_directory()) / "color_configs";
  const auto& options = bundled_options();
  std::array<fs::path, 2> packages;
  std::array<bool, 2> present{};
  for (std::size_t i = 0; i < options.size(); ++i) {
    packages[i] = folder / options[i].file_name;
    present[i] = file_exists(packages[i]);
  }
  if (!present[0] && !present[1]) {
    service.state.append_log_line("[WARN] Bundled Hoson color configurations were not found.");
  }

  ProductGuiColorConfigPromptRequest prompt;
  prompt.window = context.window_id;
  prompt.title = ui_text(UiTextKey::FirstLaunchColorConfigCaption, language);
  prompt.message = ui_text(UiTextKey::FirstLaunchColorConfigPrompt, language);
  prompt.extra_label = ui_inline_text("Set up a Tavik printer…", language);
  prompt.first_label = "Hoson · " + runtime_bundled_color_config_display_name(options[0]);
  prompt.second_label = "Hoson · " + runtime_bundled_color_config_display_name(options[1]);
  prompt.cancel_label = ui_text(UiTextKey::FirstLaunchColorConfigSkip, language);
  prompt.offer_first = present[0];
  prompt.offer_second = present[1];
  const ProductGuiColorConfigChoice choice = platform.show_color_config_prompt(prompt);

  if (choice == ProductGuiColorConfigChoice::extra_choice) {
    dtf::qtui::CommandResult result = show_printer_settings_dialog(context, true);
    // A cancelled or failed printer setup writes no marker: the offer comes
    // back on the next launch.
    if (result.status == dtf::qtui::kCommandOk) write_runtime_first_launch_color_config_marker("tavik");
    return result;
  }
  std::size_t index = options.size();
  if (choice == ProductGuiColorConfigChoice::first_choice && present[0]) index = 0;
  if (choice == ProductGuiColorConfigChoice::second_choice && present[1]) index = 1;
  if (index < options.size()) {
    dtf::qtui::CommandResult result = import_color_config_path_with_result(
        service, context, packages[index].string(), ui_text(UiTextKey::FirstLaunchColorConfigImported, language),
        "product_gui_runtime.first_launch_color_config_imported");
    const bool imported = result.status == dtf::qtui::kCommandOk;
    write_runtime_first_launch_color_config_marker(imported ? options[index].id : "import_failed");
    if (!imported) result.message = ui_text(UiTextKey::FirstLaunchColorConfigImportFailed, language);
    return result;
  }
  write_runtime_first_launch_color_config_marker("skipped");
  return runtime_command_ok(service, ui_text(UiTextKey::FirstLaunchColorConfigSkipped, language),
                            "product_gui_runtime.first_launch_color_config_skipped");
}

}  // namespace dtf::gui::runtime

#include "app/qt_shell.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "runtime/host/platform_services.h"
#include "runtime/preview/processed_preview_disk_cache.h"
#include "runtime/service/color_config_offer.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/service/settings_presence_heartbeat.h"
#include "runtime/startup/process_arguments.h"
#include "runtime/startup/seed_startup.h"
#include "runtime/startup/startup_phase.h"
#include "runtime/startup/startup_settings.h"

namespace dtf::gui::runtime {
namespace {

constexpr std::size_t kProcessedPreviewCacheFileLimit = 512;

// The output folder of "--output-dir" wins for this session only; the
// settings file keeps what the operator saved.
void apply_output_folder_override(RipSettings& settings, const std::wstring& output_dir) {
  if (output_dir.empty()) return;
  settings.output_target = "file";
  settings.custom_output_folder_enabled = true;
  settings.custom_output_folder_path = process_argument_bytes(output_dir);
  settings.prefer_custom_output_folder = true;
  settings.output_tcp_auto_send = false;
}

// A first launch with a shipped colour configuration offers it once.
bool offer_bundled_color_config_at_start(ProductGuiPlatformServices& services) {
  if (runtime_settings_file_present()) return false;
  const std::string marker = runtime_first_launch_color_config_marker_path();
  std::error_code ec;
  if (!marker.empty() && std::filesystem::exists(std::filesystem::u8path(marker), ec)) return false;
  return runtime_bundled_color_config_present(services.app_executable_directory());
}

}  // namespace

QtShellPreparation prepare_qt_shell(const ProductGuiRuntimeOptions& options) {
  QtShellPreparation prepared;
  record_gui_startup_phase("resolve_startup_settings");
  ProductGuiPlatformServices& services = product_gui_platform_services();
  ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  if (!startup.proceed) {
    prepared.exit_code = 2;
    return prepared;
  }
  apply_output_folder_override(startup.settings, options.output_dir);

  record_gui_startup_phase("construct_runtime");
  const bool offer_color_config = offer_bundled_color_config_at_start(services);
  prepared.service = create_product_runtime_service(std::move(startup.settings), std::move(startup.job_settings));
  dtf::qtui::MainWindowCallbacks callbacks = make_product_qt_callbacks(prepared.service);
  if (offer_color_config) {
    callbacks.startup_commands.push_back({dtf::qtui::MainWindowCommand::offer_bundled_color_config, {}, 60});
  }
  if (product_runtime_startup_cancelled(*prepared.service)) return prepared;  // exit code 0, no window

  // The working folder is configured now, so the trim reaches the cache
  // the previews of this session actually fill.
  record_gui_startup_phase("trim_preview_cache");
  trim_runtime_processed_preview_disk_cache(kProcessedPreviewCacheFileLimit);

  if (!options.seed_raster.empty()) {
    SeedStartupRequest seed;
    seed.seed_raster = process_argument_bytes(options.seed_raster);
    seed.seed_nest_mode = options.seed_nest_mode;
    seed.create_seed_nest = options.create_seed_nest_on_start;
    seed.run_seed_rip = options.run_seed_rip_on_start;
    prepared.exit_code = run_seed_startup(*prepared.service, seed, callbacks.startup_commands);
    if (prepared.exit_code != 0) return prepared;
  }

  dtf::gui::qt::QtProductBootstrapRequest bootstrap;
  bootstrap.qt_shell_requested = true;
  bootstrap.sample_shell = options.qt_main_shell_sample;
  bootstrap.show_update_status = options.show_update_status;
  prepared.shell.decision = dtf::gui::qt::make_qt_product_bootstrap_decision(bootstrap);
  prepared.shell.callbacks = std::move(callbacks);
  prepared.ready = true;
  return prepared;
}

int run_qt_shell(const ProductGuiRuntimeOptions& options) {
  QtShellPreparation prepared = prepare_qt_shell(options);
  if (!prepared.ready) return prepared.exit_code;
  record_gui_startup_phase("enter_qt_shell");
  return dtf::gui::qt::run_qt_product_shell(std::move(prepared.shell));
}

}  // namespace dtf::gui::runtime

#include "app/runtime_entry.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/linux_platform_services.h"
#include "app/qt_shell.h"
#include "app/self_probes.h"
#include "core/foundation/logger.h"
#include "platform/paths/platform_paths.h"
#include "runtime/service/settings_presence_heartbeat.h"
#include "runtime/startup/first_run_migration.h"
#include "runtime/startup/process_arguments.h"
#include "runtime/startup/runtime_options.h"
#include "runtime/startup/startup_phase.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/updates/app_version.h"
#include "services/updates/distribution_mode.h"
#include "settings/document/rip_settings.h"
#include "ui/dialogs/about/about_dialog.h"
#include "ui/dialogs/file_pickers/qt_file_pickers.h"
#include "ui/main_window/application_owner.h"

namespace dtf::gui::runtime {
namespace {

// Stops what the ordinary start started, in the reverse order: the
// watchdog before the uploader.
struct DiagnosticsScope {
  bool services_started = false;
  ~DiagnosticsScope() {
    if (!services_started) return;
    stop_diagnostics_hang_watchdog();
    stop_diagnostics_background_uploader();
  }
};

std::string distribution_mode_json() {
  const DistributionModeInfo info = classify_current_process_distribution_mode();
  const nlohmann::json document = {{"schema", "zuvra.distribution_mode_probe.v1"},
                                   {"kind", distribution_mode_kind_string(info.kind)},
                                   {"executable_dir", info.executable_dir},
                                   {"reason", info.reason},
                                   {"migration_required", info.migration_required},
                                   {"productive_use_allowed", info.productive_use_allowed}};
  return compact_json(document);
}

// Diagnostics and migration of an ordinary start. The preview cache is
// trimmed later, once the session's working folder is known
// (app/qt_shell.cpp).
void start_ordinary_services(const ProductGuiRuntimeOptions& options, DiagnosticsScope& scope,
                             std::unique_ptr<QTimer>& heartbeat) {
  initialize_process_diagnostics(make_gui_process_diagnostics_options(true, RipSettings::app_config_dir_name()));
  start_diagnostics_background_uploader();
  start_diagnostics_hang_watchdog();
  scope.services_started = true;
  heartbeat = start_runtime_event_loop_heartbeat();
  diagnostics_record_breadcrumb("diagnostics_services_started");
  record_gui_startup_phase("first_run_migration");
  perform_first_run_migration(options.first_run_migration_manifest);
}

// Without any display Qt's default platform would end the process while
// the application object is made. The self-probes draw off-screen anyway;
// an ordinary start has no window to show.
bool display_available(bool machine_probe) {
  if (!platform_getenv_utf8("QT_QPA_PLATFORM").empty()) return true;
  if (!platform_getenv_utf8("DISPLAY").empty() || !platform_getenv_utf8("WAYLAND_DISPLAY").empty()) return true;
  if (machine_probe) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }
  return false;
}

// Steps after the application object exists.
int run_with_application(const ProductGuiRuntimeOptions& options, bool machine_probe) {
  const bool filename_copies_probe = options.probe_filename_copies_full_persistence_json;
  std::unique_ptr<dtf::qtui::QtApplicationOwner> owner;
  if (!filename_copies_probe) {
    if (display_available(machine_probe)) owner = std::make_unique<dtf::qtui::QtApplicationOwner>();
    if (owner == nullptr || owner->application() == nullptr) {
      if (machine_probe) {
        write_stdout_line_utf8(compact_json(
            {{"details", "QApplication could not be created or was not a QApplication."}, {"ok", false}}));
        return 1;
      }
      std::fputs("ZUVRA: no display is available for the main window.\n", stderr);
      return 2;
    }
  }
  install_linux_platform_services();
  dtf::qtui::install_about_dialog_hook();
  dtf::qtui::install_qt_file_pickers();
  DiagnosticsScope diagnostics;
  std::unique_ptr<QTimer> heartbeat;  // deleted first of all on the way out
  if (!machine_probe) start_ordinary_services(options, diagnostics, heartbeat);

  if (const std::optional<int> probe = run_selected_self_probe(options)) return *probe;
  if (product_gui_legacy_shell_requested(options)) return 17;
  return run_qt_shell(options);
}

// Standard output carries the program's answers (help, versions, one line
// of JSON per probe) and nothing else: log lines go to standard error.
class LogLinesToStandardError {
 public:
  LogLinesToStandardError()
      : id_(Logger::instance().add_sink([](LogLevel, const std::string& line) {
          std::fwrite(line.data(), 1, line.size(), stderr);
          std::fputc('\n', stderr);
        })) {}
  ~LogLinesToStandardError() { Logger::instance().remove_sink(id_); }
  LogLinesToStandardError(const LogLinesToStandardError&) = delete;
  LogLinesToStandardError& operator=(const LogLinesToStandardError&) = delete;

 private:
  std::uint64_t id_;
};

}  // namespace

int run_product_gui_runtime(ProductGuiRuntimeMainRequest request) {
  const LogLinesToStandardError log_to_stderr;
  const ProductGuiRuntimeOptions options = parse_product_gui_runtime_options(request.arguments);
  if (options.nest_bench) return run_nest_bench_command(options.nest_bench_args, std::cout, std::cerr);
  if (options.help) {
    print_runtime_help();
    return 0;
  }
  if (options.version) {
    write_stdout_line_utf8(app_version_string());
    return 0;
  }
  if (options.print_app_version_json || !options.write_app_version_json.empty()) {
    const std::string document = current_app_version_json();
    if (options.print_app_version_json) write_stdout_line_utf8(document);
    if (!options.write_app_version_json.empty()) {
      return write_text_file_utf8(options.write_app_version_json, document) ? 0 : 1;
    }
    return 0;
  }
  if (options.print_distribution_mode_json) {
    write_stdout_line_utf8(distribution_mode_json());
    return 0;
  }
  const bool machine_probe = product_gui_runtime_machine_probe_mode(options);
  if (!machine_probe && request.installer_migration_required) {
    return request.installer_migration_handler ? request.installer_migration_handler() : 18;
  }
  if (options.probe_qt_application_lifecycle_json) {
    display_available(true);
    return write_probe_result(probe_qt_application_lifecycle_json(), options.write_qt_application_lifecycle_probe_json);
  }
  try {
    return run_with_application(options, machine_probe);
  } catch (const std::exception& error) {
    // Only the diagnostics namespace can fail this way before the window
    // exists; the program ends with a message instead of aborting.
    std::fprintf(stderr, "ZUVRA: %s\n", error.what());
    return 1;
  }
}

void print_runtime_help() {
  // The descriptions start in column 47.
  const char* const lines[] = {
      "ZUVRA shared Qt runtime",
      "",
      "Usage:",
      "  zuvra [options]",
      "",
      "Options:",
      "  --help                                      Show this help and exit.",
      "  --version                                   Print version and exit.",
      "  --print-app-version-json                    Print version JSON and exit.",
      "  --write-app-version-json <path>             Write version JSON and exit.",
      "  --print-distribution-mode-json              Print distribution mode JSON and exit.",
      "  --write-qt-runtime-smoke-json <path>        Write shared Qt runtime smoke JSON.",
      "  --write-qt-main-shell-probe-json <path>     Write shared Qt shell probe JSON.",
      "  --write-qt-preview-cache-probe-json <path>  Write shared Qt preview cache probe JSON.",
      "  --write-qt-dialog-geometry-probe-json <path>",
      "                                              Write focused Qt dialog geometry probe JSON.",
  };
  for (const char* line : lines) write_stdout_line_utf8(line);
}

void write_stdout_line_utf8(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

bool write_text_file_utf8(const std::wstring& path, const std::string& text) {
  try {
    const std::string bytes = process_argument_bytes(path);
    if (bytes.empty()) return false;
    std::ofstream out(bytes, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
  } catch (...) {
    return false;
  }
}

bool parse_probe_ok(const std::string& json_text) {
  const nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
  if (!document.is_object()) return false;
  const auto ok = document.find("ok");
  return ok != document.end() && ok->is_boolean() && ok->get<bool>();
}

int write_probe_result(const std::string& json_text, const std::wstring& path) {
  write_stdout_line_utf8(json_text);
  bool written = true;
  if (!path.empty()) written = write_text_file_utf8(path, json_text);
  return written && parse_probe_ok(json_text) ? 0 : 1;
}

std::string qt_disabled_probe_json() {
  return compact_json({{"details", "Qt UI is not enabled in this build."}, {"ok", false}});
}

bool product_gui_legacy_shell_requested(const ProductGuiRuntimeOptions& options) {
  if (options.legacy_main_shell) return true;
  const std::string value = platform_getenv_utf8("DTF_LEGACY_MAIN_SHELL");
  return !value.empty() && value.front() != '0';
}

bool product_gui_runtime_request_is_machine_probe(const ProductGuiRuntimeMainRequest& request) {
  return product_gui_runtime_machine_probe_mode(parse_product_gui_runtime_options(request.arguments));
}

ProcessDiagnosticsOptions make_gui_process_diagnostics_options(bool production, const std::string& config_dir_name) {
  ProcessDiagnosticsOptions options;
  options.product_display_name = "ZUVRA GUI";
  options.process_name = "zuvra_gui";
  options.production = production;
  if (production && platform_getenv_utf8("ZUVRA_CONFIG_HOME").empty()) return options;
  const PlatformPathResult config = platform_user_config_dir(config_dir_name);
  if (config.path.empty()) {
    throw std::runtime_error("Cannot resolve the GUI diagnostics namespace: " + config.message);
  }
  options.diagnostics_root = config.path;
  if (!production) {
    if (options.diagnostics_root.back() != '/') options.diagnostics_root += '/';
    options.diagnostics_root += "development_diagnostics";
  }
  return options;
}

}  // namespace dtf::gui::runtime

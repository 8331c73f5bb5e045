#include "runtime/startup/runtime_options.h"

#include <array>

#include "core/foundation/strict_text.h"

namespace dtf::gui::runtime {
namespace {

using Options = ProductGuiRuntimeOptions;

struct FlagSwitch {
  const wchar_t* name;
  bool Options::*flag;
  bool Options::*also = nullptr;
};

// A write switch takes a path and also asks for its probe.
struct ValueSwitch {
  const wchar_t* name;
  std::wstring Options::*value;
  bool Options::*probe = nullptr;
};

const std::array kFlagSwitches = {
    FlagSwitch{L"--help", &Options::help},
    FlagSwitch{L"-h", &Options::help},
    FlagSwitch{L"--version", &Options::version},
    FlagSwitch{L"--print-app-version-json", &Options::print_app_version_json},
    FlagSwitch{L"--print-distribution-mode-json", &Options::print_distribution_mode_json},
    FlagSwitch{L"--probe-filename-copies-full-persistence-json",
               &Options::probe_filename_copies_full_persistence_json},
    FlagSwitch{L"--probe-qt-runtime-smoke-json", &Options::probe_qt_runtime_smoke_json},
    FlagSwitch{L"--probe-qt-engineering-utilities-json", &Options::probe_qt_engineering_utilities_json},
    FlagSwitch{L"--probe-qt-main-shell-json", &Options::probe_qt_main_shell_json},
    FlagSwitch{L"--probe-qt-preview-cache-json", &Options::probe_qt_preview_cache_json},
    FlagSwitch{L"--probe-qt-top-menu-ownership-json", &Options::probe_qt_top_menu_ownership_json},
    FlagSwitch{L"--probe-qt-ui-responsiveness-json", &Options::probe_qt_ui_responsiveness_json},
    FlagSwitch{L"--probe-qt-dialog-geometry-json", &Options::probe_qt_dialog_geometry_json},
    FlagSwitch{L"--probe-qt-application-lifecycle-json", &Options::probe_qt_application_lifecycle_json},
    FlagSwitch{L"--probe-linearization-wizard-rebuild-json", &Options::probe_linearization_wizard_rebuild_json},
    FlagSwitch{L"--probe-qt-linearization-wizard-rebuild-json", &Options::probe_linearization_wizard_rebuild_json},
    FlagSwitch{L"--qt-main-shell", &Options::qt_main_shell},
    FlagSwitch{L"--qt-main-shell-sample", &Options::qt_main_shell_sample, &Options::qt_main_shell},
    FlagSwitch{L"--show-qt-about-dialog", &Options::show_qt_about_dialog},
    FlagSwitch{L"--legacy-main-shell", &Options::legacy_main_shell},
    FlagSwitch{L"--show-update-status", &Options::show_update_status},
    FlagSwitch{L"--run-seed-rip-on-start", &Options::run_seed_rip_on_start},
    FlagSwitch{L"--create-seed-nest-on-start", &Options::create_seed_nest_on_start},
};

const std::array kValueSwitches = {
    ValueSwitch{L"--seed-raster", &Options::seed_raster},
    ValueSwitch{L"--output-dir", &Options::output_dir},
    ValueSwitch{L"--first-run-migration-manifest", &Options::first_run_migration_manifest},
    ValueSwitch{L"--write-app-version-json", &Options::write_app_version_json},
    ValueSwitch{L"--write-qt-runtime-smoke-json", &Options::write_qt_runtime_smoke_json,
                &Options::probe_qt_runtime_smoke_json},
    ValueSwitch{L"--write-qt-engineering-utilities-json", &Options::write_qt_engineering_utilities_json,
                &Options::probe_qt_engineering_utilities_json},
    ValueSwitch{L"--write-qt-main-shell-probe-json", &Options::write_qt_main_shell_probe_json,
                &Options::probe_qt_main_shell_json},
    ValueSwitch{L"--write-qt-preview-cache-probe-json", &Options::write_qt_preview_cache_probe_json,
                &Options::probe_qt_preview_cache_json},
    ValueSwitch{L"--write-qt-top-menu-ownership-probe-json", &Options::write_qt_top_menu_ownership_probe_json,
                &Options::probe_qt_top_menu_ownership_json},
    ValueSwitch{L"--write-qt-ui-responsiveness-probe-json", &Options::write_qt_ui_responsiveness_probe_json,
                &Options::probe_qt_ui_responsiveness_json},
    ValueSwitch{L"--write-qt-dialog-geometry-probe-json", &Options::write_qt_dialog_geometry_probe_json,
                &Options::probe_qt_dialog_geometry_json},
    ValueSwitch{L"--write-qt-application-lifecycle-probe-json", &Options::write_qt_application_lifecycle_probe_json,
                &Options::probe_qt_application_lifecycle_json},
    ValueSwitch{L"--write-linearization-wizard-rebuild-probe-json",
                &Options::write_linearization_wizard_rebuild_probe_json,
                &Options::probe_linearization_wizard_rebuild_json},
    ValueSwitch{L"--write-qt-linearization-wizard-rebuild-probe-json",
                &Options::write_linearization_wizard_rebuild_probe_json,
                &Options::probe_linearization_wizard_rebuild_json},
};

}  // namespace

ProductGuiRuntimeOptions parse_product_gui_runtime_options(const std::vector<std::wstring>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--nest-bench") {
      options.nest_bench = true;
      for (std::size_t rest = i + 1; rest < arguments.size(); ++rest) {
        options.nest_bench_args.push_back(wide_to_utf8_strict(arguments[rest]));
      }
      break;
    }
    if (argument == L"--seed-nest-mode") {
      if (i + 1 < arguments.size()) options.seed_nest_mode = wide_to_utf8_strict(arguments[++i]);
      continue;
    }
    bool matched = false;
    for (const FlagSwitch& flag : kFlagSwitches) {
      if (argument != flag.name) continue;
      options.*flag.flag = true;
      if (flag.also != nullptr) options.*flag.also = true;
      matched = true;
      break;
    }
    if (matched) continue;
    for (const ValueSwitch& value : kValueSwitches) {
      if (argument != value.name) continue;
      // The last argument cannot be a value: the switch is ignored.
      if (i + 1 < arguments.size()) {
        options.*value.value = arguments[++i];
        if (value.probe != nullptr) options.*value.probe = true;
      }
      break;
    }
  }
  return options;
}

bool product_gui_runtime_machine_probe_mode(const ProductGuiRuntimeOptions& options) {
  const bool probe_flag = options.probe_qt_runtime_smoke_json || options.probe_qt_engineering_utilities_json ||
                          options.probe_qt_main_shell_json || options.probe_qt_preview_cache_json ||
                          options.probe_qt_top_menu_ownership_json || options.probe_qt_ui_responsiveness_json ||
                          options.probe_qt_dialog_geometry_json || options.probe_qt_application_lifecycle_json ||
                          options.probe_linearization_wizard_rebuild_json;
  if (probe_flag) return true;
  for (const std::wstring* path :
       {&options.write_qt_runtime_smoke_json, &options.write_qt_engineering_utilities_json,
        &options.write_qt_main_shell_probe_json, &options.write_qt_preview_cache_probe_json,
        &options.write_qt_top_menu_ownership_probe_json, &options.write_qt_ui_responsiveness_probe_json,
        &options.write_qt_dialog_geometry_probe_json, &options.write_qt_application_lifecycle_probe_json,
        &options.write_linearization_wizard_rebuild_probe_json}) {
    if (!path->empty()) return true;
  }
  return options.probe_filename_copies_full_persistence_json;
}

}  // namespace dtf::gui::runtime

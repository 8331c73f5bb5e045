#pragma once

// The program's command line as one plain record. The parser never fails
// and never prints: a misspelt switch, a switch without its value and any
// other argument are skipped, so a bad command line degrades to an ordinary
// start. Switches match whole and case-sensitively.
//
// Paths stay in the wide form the entry made of the arguments (see
// runtime/startup/process_arguments.h for turning them back into the bytes
// the operating system gave).

#include <string>
#include <vector>

namespace dtf::gui::runtime {

struct ProductGuiRuntimeOptions {
  bool help = false;
  bool version = false;
  bool print_app_version_json = false;
  bool print_distribution_mode_json = false;
  bool probe_filename_copies_full_persistence_json = false;
  bool probe_qt_runtime_smoke_json = false;
  bool probe_qt_engineering_utilities_json = false;
  bool probe_qt_main_shell_json = false;
  bool probe_qt_preview_cache_json = false;
  bool probe_qt_top_menu_ownership_json = false;
  bool probe_qt_ui_responsiveness_json = false;
  bool probe_qt_dialog_geometry_json = false;
  bool probe_qt_application_lifecycle_json = false;
  bool probe_linearization_wizard_rebuild_json = false;
  bool qt_main_shell = false;
  bool qt_main_shell_sample = false;
  bool show_qt_about_dialog = false;
  bool legacy_main_shell = false;
  bool show_update_status = false;
  bool run_seed_rip_on_start = false;
  bool create_seed_nest_on_start = false;
  bool nest_bench = false;
  std::string seed_nest_mode;
  std::vector<std::string> nest_bench_args;
  std::wstring seed_raster;
  std::wstring output_dir;
  std::wstring first_run_migration_manifest;
  std::wstring write_app_version_json;
  std::wstring write_qt_runtime_smoke_json;
  std::wstring write_qt_engineering_utilities_json;
  std::wstring write_qt_main_shell_probe_json;
  std::wstring write_qt_preview_cache_probe_json;
  std::wstring write_qt_top_menu_ownership_probe_json;
  std::wstring write_qt_ui_responsiveness_probe_json;
  std::wstring write_qt_dialog_geometry_probe_json;
  std::wstring write_qt_application_lifecycle_probe_json;
  std::wstring write_linearization_wizard_rebuild_probe_json;
};

// `arguments` is the whole argument vector, the program path first (never
// examined). "--nest-bench" takes every later argument for the bench.
ProductGuiRuntimeOptions parse_product_gui_runtime_options(const std::vector<std::wstring>& arguments);

// True for a run whose only output is a JSON report for another program:
// a self-probe switch or a self-probe output path. Help, version, the
// distribution-mode print, the bench, the shell and the seed switches do
// not count.
bool product_gui_runtime_machine_probe_mode(const ProductGuiRuntimeOptions& options);

}  // namespace dtf::gui::runtime

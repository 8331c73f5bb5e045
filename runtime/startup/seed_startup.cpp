#include "runtime/startup/seed_startup.h"

#include <chrono>
#include <thread>

#include "runtime/import/import_commands.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/selection_routing.h"

namespace dtf::gui::runtime {

RuntimeSeedStartupResult run_runtime_seed_startup(ProductQtRuntimeService& service,
                                                  const RuntimeSeedStartupOptions& options, std::ostream& errors) {
  RuntimeSeedStartupResult result;
  if (options.seed_raster.empty()) return result;
  const dtf::qtui::CommandResult added = add_paths(service, {options.seed_raster}, 0);
  if (added.status != dtf::qtui::kCommandOk) {
    errors << "installed proof seed import failed: " << added.message << "\n";
    result.exit_code = 19;
    return result;
  }
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    pump_runtime_import_work(service);
    if (!runtime_import_work_pending(service)) break;
    if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(options.import_wait_ms)) {
      cancel_runtime_import(service);
      errors << "installed proof seed import did not finish within " << options.import_wait_ms << " ms\n";
      result.exit_code = 21;
      return result;
    }
    if (options.process_events) options.process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string seed = runtime_display_path(options.seed_raster);
  std::string file_id;
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "file" && runtime_display_path(row.subtitle) == seed) file_id = row.id;
  }
  if (!file_id.empty()) {
    const std::string& mode = options.seed_nest_mode;
    if (options.create_seed_nest && (mode == "box" || mode == "vector" || mode == "vector_grouped")) {
      const std::vector<std::string> moved =
          move_file_rows_to_new_nest(service, {file_id}, "Installed update proof", false, false);
      if (const dtf::qtui::PreparationRow* nested = moved.empty() ? nullptr : find_preparation_row(service, moved[0])) {
        result.target_row_id = nested->parent_id;
      }
      if (dtf::qtui::PreparationRow* nest = find_preparation_row(service, result.target_row_id)) {
        nest->nest_mode = mode;
        refresh_nest_row_counts(service);
        select_preparation_with_result(service, {nest->id}, {});
        save_runtime_preparation_session_state(service);
      }
    } else {
      result.target_row_id = file_id;
      select_preparation_with_result(service, {file_id}, dtf::qtui::make_runtime_parent(0));
    }
  }
  if (result.target_row_id.empty()) {
    errors << "installed proof seed target was not created\n";
    result.exit_code = 20;
    return result;
  }
  if (options.run_seed_rip) {
    dtf::qtui::MainWindowCommandRequest send;
    send.command = dtf::qtui::MainWindowCommand::send_to_rip;
    send.arguments = {result.target_row_id};
    send.number = 60;
    result.startup_commands.push_back(std::move(send));
  }
  return result;
}

}  // namespace dtf::gui::runtime

#include "runtime/startup/seed_startup.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <thread>

#include "runtime/import/import_commands.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/selection_routing.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kSeedNestTitle = "Installed update proof";

void write_stderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

bool nest_mode_makes_nest(const std::string& mode) {
  return mode == "box" || mode == "vector" || mode == "vector_grouped";
}

// True when the import finished in time.
bool wait_for_import(ProductQtRuntimeService& service, std::int64_t timeout_ms) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    poll_runtime_managed_cache_cleanup(service);
    poll_runtime_import(service);
    if (!runtime_import_work_pending(service)) return true;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (waited >= timeout_ms) return false;
    // The import's own steps arrive as queued events; user input waits.
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

const dtf::qtui::PreparationRow* find_seed_row(const ProductQtRuntimeService& service, const std::string& seed) {
  const std::string wanted = runtime_display_path(seed);
  const dtf::qtui::PreparationRow* found = nullptr;
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "file" && runtime_display_path(row.subtitle) == wanted) found = &row;
  }
  return found;
}

// The new nest holding the seed row, or empty when none could be made.
std::string make_seed_nest(ProductQtRuntimeService& service, const std::string& row_id, const std::string& mode) {
  const std::vector<std::string> moved = move_file_rows_to_new_nest(service, {row_id}, kSeedNestTitle, true, false);
  if (moved.empty()) return {};
  std::string nest_id;
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.id == moved.front()) nest_id = row.parent_id;
  }
  if (nest_id.empty()) return {};
  for (dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.id == nest_id) row.nest_mode = mode;
  }
  refresh_nest_row_counts(service);
  select_preparation_with_result(service, {nest_id}, {});
  persist_runtime_preparation_session_state(service);
  return nest_id;
}

}  // namespace

int run_seed_startup(ProductQtRuntimeService& service, const SeedStartupRequest& request,
                     std::vector<dtf::qtui::MainWindowCommandRequest>& startup_commands) {
  const dtf::qtui::CommandResult added = service.add_paths({request.seed_raster}, 0);
  if (added.status != dtf::qtui::kCommandOk) {
    write_stderr("installed proof seed import failed: " + added.message + "\n");
    return kSeedImportFailedExitCode;
  }
  if (!wait_for_import(service, request.import_timeout_ms)) {
    cancel_runtime_import(service);
    write_stderr("installed proof seed import did not finish within " + std::to_string(request.import_timeout_ms) +
                 " ms\n");
    return kSeedImportTimeoutExitCode;
  }
  std::string target;
  if (const dtf::qtui::PreparationRow* row = find_seed_row(service, request.seed_raster)) {
    const std::string row_id = row->id;
    if (request.create_seed_nest && nest_mode_makes_nest(request.seed_nest_mode)) {
      target = make_seed_nest(service, row_id, request.seed_nest_mode);
    } else {
      select_preparation_with_result(service, {row_id}, dtf::qtui::make_runtime_parent(0));
      target = row_id;
    }
  }
  if (target.empty()) {
    write_stderr("installed proof seed target was not created\n");
    return kSeedTargetMissingExitCode;
  }
  if (request.run_seed_rip) {
    startup_commands.push_back({dtf::qtui::MainWindowCommand::send_to_rip, {target}, 60});
  }
  return 0;
}

}  // namespace dtf::gui::runtime

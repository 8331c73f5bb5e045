// The operator's main road without a window: generated artwork is
// imported, laid on a nest, sent to the RIP through the window's command,
// checked, ripped, and registered as a ready output whose print file the
// independent inspector accepts, with its preview store, its catalogue
// entry and the saved workspace that no longer lists the ripped rows.

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "imaging/sources/image_meta_probe.h"
#include "platform/files/json_file.h"
#include "rip/board_file/print_file_inspector.h"
#include "runtime/import/import_commands.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/outputs/ready_output_preview_store.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_command_handler.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/poll_loop.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/startup/seed_startup.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/preparation_rows.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The service as the program wires it for this road: imported items
// become loose file rows, and the RIP coordinator reports into the service.
struct RoadService {
  RoadService() {
    RipSettings settings = dtf::testing::quiet_settings();
    settings.output_target = "hoson_direct";
    JobSettings job = dtf::testing::fast_job();
    job.sheet_width_in = 2.0f;
    job.nesting_gap_in = 0.1f;
    service = create_product_runtime_service(settings, job);
    ProductQtRuntimeService* s = service.get();
    ProductGuiImportSessionCallbacks callbacks;
    callbacks.settings = [] { return ProductGuiImportSessionSettings{}; };
    callbacks.add_file = [s](const FileImportSpec& spec) -> std::optional<std::string> {
      return add_runtime_import_file_row(*s, spec);
    };
    callbacks.metrics = [s] {
      return ProductGuiImportSessionMetrics{s->workspace.rows.size(), runtime_file_preview_pending_count(*s),
                                            runtime_file_preview_active_count(*s)};
    };
    callbacks.append_log_line = [s](const std::string& line) { s->state.append_log_line(line); };
    callbacks.file_stem = [](const std::string& path) { return fs::path(path).stem().string(); };
    service->import.session.configure_callbacks(std::move(callbacks));
    configure_runtime_rip_job_coordinator_callbacks(*service);
  }

  // Imports the files and lets their metadata and thumbnails load, as the
  // window's pump and refresh would.
  std::vector<std::string> import_paths(std::vector<std::string> paths) {
    const dtf::qtui::CommandResult started = add_paths_with_result(*service, paths, dtf::qtui::make_runtime_parent(5));
    EXPECT_EQ(started.code, "product_gui_runtime.import_started") << started.message;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((pump_runtime_import_work(*service) || runtime_file_preview_work_active(*service)) &&
           std::chrono::steady_clock::now() < give_up) {
      poll_runtime_file_previews(*service);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(service->import.last_result.has_value());
    return service->import.last_result ? service->import.last_result->row_ids : std::vector<std::string>{};
  }

  dtf::testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

class SendToRipRoad : public ::testing::Test {
 protected:
  void SetUp() override { ImageMetaProbe::clear_cache(); }

  void TearDown() override {
    shutdown_runtime_pre_rip_guard(*harness.service);
    shutdown_runtime_rip_coordinator(*harness.service);
    harness.service->outputs.preview_store.wait_all();
  }

  std::vector<std::string> import_logos(int count) {
    fs::create_directories(art());
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back((art() / ("logo" + std::to_string(i) + ".png")).string());
      dtf::testing::write_logo_png(paths.back(), 150, 150, 300.0f, static_cast<std::uint32_t>(i + 1));
    }
    std::vector<std::string> rows = harness.import_paths(paths);
    EXPECT_EQ(rows.size(), paths.size());
    return rows;
  }

  dtf::qtui::CommandResult send(std::vector<std::string> ids) {
    dtf::qtui::MainWindowCommandRequest request;
    request.command = dtf::qtui::MainWindowCommand::send_to_rip;
    request.arguments = std::move(ids);
    return handle_rip_output_command(*harness.service, request, dtf::qtui::make_runtime_parent(5));
  }

  // The window's refresh: the pre-RIP verdict, then the running jobs.
  bool run_until_idle() {
    ProductQtRuntimeService& s = *harness.service;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (runtime_pre_rip_guard_in_progress(s) || !s.rip.coordinator.guard_batch.empty() ||
           runtime_rip_task_running(s) || runtime_rip_request_pending(s) || !s.state.queue_rows.empty()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      poll_runtime_pre_rip_guard_task(s);
      poll_runtime_rip_tasks(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  fs::path art() const { return harness.homes.root() / "art"; }

  RoadService harness;
  dtf::testing::ScriptedPlatformServices platform;
};

TEST_F(SendToRipRoad, ANestOfImportedArtworkBecomesACheckedReadyOutput) {
  ProductQtRuntimeService& s = *harness.service;
  const std::vector<std::string> files = import_logos(2);
  const std::vector<std::string> nested = move_file_rows_to_new_nest(s, files, "Gang", false, false);
  ASSERT_EQ(nested.size(), 2u);
  const std::string nest_id = s.workspace.rows.front().id;
  ASSERT_EQ(s.workspace.rows.front().kind, "nest");

  const dtf::qtui::CommandResult started = send({nest_id});
  ASSERT_EQ(started.status, dtf::qtui::kCommandOk) << started.code << ": " << started.message;
  EXPECT_EQ(started.code, "product_gui_runtime.pre_rip_guard_started");
  ASSERT_TRUE(run_until_idle()) << s.state.recent_log_text();

  // One ready output: the nest's one sheet, in its own store folder.
  const auto& rows = s.outputs.coordinator.rows;
  ASSERT_EQ(rows.size(), 1u) << s.state.recent_log_text();
  const RuntimeRipOutputRecord& record = s.outputs.coordinator.records.at(rows[0].id);
  EXPECT_EQ(rows[0].title, "Gang");
  EXPECT_EQ(rows[0].state_kind, dtf::qtui::QueueRowStateKind::ready);
  ASSERT_EQ(record.output_paths.size(), 1u);
  const std::string print_file = record.output_paths[0];
  EXPECT_EQ(fs::path(print_file).parent_path(), runtime_ready_rip_output_item_dir(rows[0].id, {}, false));
  const PrintFileInspection inspection = inspect_print_file(print_file);
  EXPECT_TRUE(inspection.header_valid) << inspection.error;
  EXPECT_TRUE(inspection.body_matches) << inspection.error;
  EXPECT_GT(inspection.width, 0u);
  ASSERT_EQ(record.preview_sheets.size(), 1u);
  EXPECT_EQ(record.preview_sheets[0].items.size(), 2u);

  // The preview beside it, the catalogue that lists it.
  s.outputs.preview_store.wait_all();
  Json store;
  ASSERT_TRUE(parse_json_file_bounded((fs::path(print_file).parent_path() / "preview_sheets.json").string(), 1 << 20,
                                      store, nullptr, nullptr));
  EXPECT_EQ(store["sheets"][0]["items"].size(), 2u);
  Json catalogue;
  ASSERT_TRUE(parse_json_file_bounded(runtime_ready_rip_output_state_path(s), 1 << 26, catalogue, nullptr, nullptr));
  ASSERT_EQ(catalogue["outputs"].size(), 1u);
  EXPECT_EQ(catalogue["outputs"][0]["output_paths"][0], print_file);

  // The ripped nest left the preparation list, and the saved workspace says so.
  EXPECT_TRUE(s.workspace.rows.empty());
  Json session;
  ASSERT_TRUE(parse_json_file_bounded(runtime_preparation_session_state_path(s), 1 << 26, session, nullptr, nullptr));
  EXPECT_EQ(session["version"], 2);
  EXPECT_TRUE(session["rows"].empty());
  EXPECT_TRUE(s.rip.active_sources.row_ids().empty());
  EXPECT_NE(s.state.recent_log_text().find("[OK] RIP completed: "), std::string::npos);
  EXPECT_EQ(s.state.status_text(), "RIP completed.");

  // The job read frozen copies of the artwork, which are released again.
  EXPECT_TRUE(fs::exists(art() / "logo0.png"));
}

TEST_F(SendToRipRoad, ASingleFileAndACopiedFileGoTheirOwnWays) {
  ProductQtRuntimeService& s = *harness.service;
  const std::vector<std::string> files = import_logos(2);
  // The second file with three copies is laid out on sheets like a nest.
  find_preparation_row(s, files[1])->quantity = 3;
  const dtf::qtui::CommandResult started = send({files[0], files[1], files[0]});
  ASSERT_EQ(started.status, dtf::qtui::kCommandOk) << started.message;
  ASSERT_TRUE(run_until_idle()) << s.state.recent_log_text();
  ASSERT_EQ(s.outputs.coordinator.rows.size(), 2u) << "one request per distinct row";
  for (const auto& [id, record] : s.outputs.coordinator.records) {
    for (const std::string& path : record.output_paths) {
      EXPECT_TRUE(inspect_print_file(path).body_matches) << path;
    }
  }
  EXPECT_EQ(s.outputs.coordinator.records.at(s.outputs.coordinator.rows[1].id).preview_sheets.front().items.size(), 3u);
}

TEST_F(SendToRipRoad, RefusalsComeBeforeAnyJob) {
  ProductQtRuntimeService& s = *harness.service;
  const std::vector<std::string> files = import_logos(2);
  const std::vector<std::string> nested = move_file_rows_to_new_nest(s, files, "Pair", false, false);
  const dtf::qtui::CommandResult direct = send(nested);
  EXPECT_EQ(direct.code, "product_gui_runtime.rip_nested_file_direct");
  EXPECT_EQ(send({"file:999"}).code, "product_gui_runtime.rip_target_missing");
  s.state.selection.clear_preparation();
  EXPECT_EQ(send({}).code, "product_gui_runtime.rip_selection_empty");
  // A file that vanished after import is named, and nothing is queued.
  fs::remove(art() / "logo1.png");
  const dtf::qtui::CommandResult gone = send({s.workspace.rows.front().id});
  EXPECT_EQ(gone.code, "product_gui_runtime.workspace_source_unavailable") << gone.message;
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(s));
  EXPECT_TRUE(s.state.queue_rows.empty());
}

// The scripted seed start-up of the command line: the seed raster is
// imported, laid into a nest of the asked mode, and the Send to RIP it
// leaves for the window rips it to a checked print file.
TEST_F(SendToRipRoad, TheSeedStartUpRipsTheSeedRaster) {
  ProductQtRuntimeService& s = *harness.service;
  fs::create_directories(art());
  const std::string seed = (art() / "seed.png").string();
  dtf::testing::write_logo_png(seed, 150, 150, 300.0f);
  RuntimeSeedStartupOptions options;
  options.seed_raster = seed;
  options.create_seed_nest = true;
  options.seed_nest_mode = "box";
  options.run_seed_rip = true;
  std::ostringstream errors;
  const RuntimeSeedStartupResult result = run_runtime_seed_startup(s, options, errors);
  ASSERT_EQ(result.exit_code, 0) << errors.str();
  const dtf::qtui::PreparationRow* nest = find_preparation_row_const(s, result.target_row_id);
  ASSERT_NE(nest, nullptr);
  EXPECT_EQ(nest->kind, "nest");
  EXPECT_EQ(s.state.selection.preparation_ids, (std::set<std::string>{result.target_row_id}));
  ASSERT_EQ(result.startup_commands.size(), 1u);
  const dtf::qtui::CommandResult started = s.dispatch_command_result(result.startup_commands[0], {});
  ASSERT_EQ(started.code, "product_gui_runtime.pre_rip_guard_started") << started.message;
  ASSERT_TRUE(run_until_idle());
  ASSERT_EQ(s.outputs.coordinator.rows.size(), 1u) << s.state.recent_log_text();
  const auto& paths = s.outputs.coordinator.records.at(s.outputs.coordinator.rows[0].id).output_paths;
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(inspect_print_file(paths[0]).body_matches);

  RuntimeSeedStartupOptions missing;
  missing.seed_raster = (art() / "absent.png").string();
  std::ostringstream missing_errors;
  const int code = run_runtime_seed_startup(s, missing, missing_errors).exit_code;
  EXPECT_TRUE(code == 19 || code == 20) << code;
  EXPECT_FALSE(missing_errors.str().empty());
}

}  // namespace
}  // namespace dtf::gui::runtime

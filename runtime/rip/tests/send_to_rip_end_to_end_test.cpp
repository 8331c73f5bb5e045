// The operator's main road without a window: generated artwork is
// imported, laid on a nest, sent to the RIP through the window's command,
// checked, ripped, and registered as a ready output whose print file the
// independent inspector accepts, with its preview store, its catalogue
// entry and the saved workspace that no longer lists the ripped rows.

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "imaging/sources/image_meta_probe.h"
#include "platform/files/json_file.h"
#include "platform/files/working_folder.h"
#include "rip/board_file/print_file_inspector.h"
#include "runtime/import/import_commands.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/outputs/ready_output_preview_store.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_command_handler.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/poll_loop.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/preparation_rows.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/runtime/preview_store_waits.h"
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
    dtf::testing::wait_for_preview_stores(*harness.service);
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
  dtf::testing::wait_for_preview_stores(s);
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

// With a working folder, the frozen sources, the pending outputs and the
// ready store all live in its ZUVRA-work areas.
TEST_F(SendToRipRoad, AWorkingFolderHoldsTheWholeRoad) {
  ProductQtRuntimeService& s = *harness.service;
  const fs::path work = harness.homes.working_folder();
  fs::create_directories(work);
  configure_working_folder_for_session(work.string());
  struct Reset {
    ~Reset() { configure_working_folder_for_session(""); }
  } reset;
  const std::vector<std::string> files = import_logos(1);
  ASSERT_EQ(send({files[0]}).code, "product_gui_runtime.pre_rip_guard_started");
  ASSERT_TRUE(run_until_idle()) << s.state.recent_log_text();
  ASSERT_EQ(s.outputs.coordinator.rows.size(), 1u) << s.state.recent_log_text();
  const RuntimeRipOutputRecord& record = s.outputs.coordinator.records.at(s.outputs.coordinator.rows[0].id);
  const fs::path store = work / "ZUVRA-work" / "ready_rip_outputs";
  ASSERT_EQ(record.output_paths.size(), 1u);
  EXPECT_EQ(fs::path(record.output_paths[0]).parent_path().parent_path(), store);
  EXPECT_EQ(fs::path(record.preview_store_root), store);
  EXPECT_TRUE(inspect_print_file(record.output_paths[0]).body_matches);
  EXPECT_TRUE(fs::is_directory(work / "ZUVRA-work" / "rip_queue_sources" / "objects"));
  dtf::testing::wait_for_preview_stores(s);
  EXPECT_TRUE(fs::exists(fs::path(record.output_paths[0]).parent_path() / "preview_sheets.json"));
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
  // file:1 and file:2 took 1 and 2; each job takes two numbers from 3 on.
  EXPECT_EQ(s.outputs.coordinator.rows[0].order_index, 3u);
  EXPECT_EQ(s.outputs.coordinator.rows[1].order_index, 5u);
  EXPECT_EQ(s.workspace.next_id, 7u);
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

// Optional processing that the RIP cannot apply: the operator is asked
// once per Send to RIP; cancelling, closing and a revocation each end the
// command without a job, and going on queues it with the original source.
class OptionalChoicePlatform : public dtf::testing::ScriptedPlatformServices {
 public:
  std::function<void()> during_prompt;
  std::string show_choice_prompt(const ProductGuiChoicePromptRequest& request) override {
    if (during_prompt) during_prompt();
    return ScriptedPlatformServices::show_choice_prompt(request);
  }
};

class OptionalChoices : public SendToRipRoad {
 protected:
  std::string halftone_row(std::size_t title_length) {
    const std::vector<std::string> files = import_logos(1);
    dtf::qtui::PreparationRow* row = find_preparation_row(*harness.service, files[0]);
    row->title = std::string(title_length, 'T');
    harness.service->workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, row->id, true);
    return row->id;
  }
  OptionalChoicePlatform prompts;
};

TEST_F(OptionalChoices, TheOperatorDecides) {
  const std::string id = halftone_row(410);  // "title: Halftone" is 420 bytes
  prompts.choice_answers = {"cancel"};
  const dtf::qtui::CommandResult cancelled = send({id});
  EXPECT_EQ(cancelled.status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(cancelled.code, "product_gui_runtime.rip_optional_choice_cancelled");
  ASSERT_EQ(prompts.choice_prompts.size(), 1u);
  const ProductGuiChoicePromptRequest& asked = prompts.choice_prompts[0];
  EXPECT_EQ(asked.default_id, "cancel");
  EXPECT_EQ(asked.buttons.at(0).id, "continue");
  EXPECT_NE(asked.message.find("\n\n" + std::string(410, 'T') + ": Halftone"), std::string::npos);
  EXPECT_TRUE(asked.details.empty());
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(*harness.service));

  prompts.choice_answers = {"continue"};
  const dtf::qtui::CommandResult went_on = send({id});
  EXPECT_EQ(went_on.code, "product_gui_runtime.pre_rip_guard_started") << went_on.message;
  EXPECT_NE(harness.service->state.recent_log_text().find(
                "[INFO] Optional processing skipped with approval for this RIP submission."),
            std::string::npos);
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(harness.service->outputs.coordinator.rows.size(), 1u) << harness.service->state.recent_log_text();
}

TEST_F(OptionalChoices, ALongListMovesIntoTheDetails) {
  const std::string id = halftone_row(411);
  prompts.choice_answers = {"cancel"};
  send({id});
  ASSERT_EQ(prompts.choice_prompts.size(), 1u);
  EXPECT_NE(prompts.choice_prompts[0].message.find("\n\u2022 Halftone"), std::string::npos);
  EXPECT_EQ(prompts.choice_prompts[0].details, std::string(411, 'T') + ": Halftone");
}

TEST_F(OptionalChoices, CancelRipWhileTheChoiceIsOpenWins) {
  const std::string id = halftone_row(5);
  prompts.choice_answers = {"continue"};
  prompts.during_prompt = [this] {
    EXPECT_TRUE(runtime_optional_rip_choice_pending(*harness.service));
    EXPECT_EQ(send({}).code, "product_gui_runtime.rip_optional_choice_inflight");
    dtf::qtui::MainWindowCommandRequest cancel;
    cancel.command = dtf::qtui::MainWindowCommand::cancel_rip;
    EXPECT_EQ(handle_rip_output_command(*harness.service, cancel, {}).message, "RIP cancelled.");
  };
  const dtf::qtui::CommandResult result = send({id});
  EXPECT_EQ(result.code, "product_gui_runtime.rip_optional_choice_cancelled");
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(*harness.service));
  EXPECT_FALSE(runtime_optional_rip_choice_pending(*harness.service));
}

TEST_F(OptionalChoices, ASourceEditedWhileDecidingIsRefused) {
  const std::string id = halftone_row(5);
  prompts.choice_answers = {"continue"};
  prompts.during_prompt = [this] { dtf::testing::write_logo_png((art() / "logo0.png").string(), 150, 150, 300.0f, 9); };
  const dtf::qtui::CommandResult result = send({id});
  EXPECT_EQ(result.code, "product_gui_runtime.rip_source_guard_drifted");
  EXPECT_EQ(result.message, "A source changed while you were deciding. Send the job to RIP again.");
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(*harness.service));
  EXPECT_TRUE(harness.service->state.queue_rows.empty());
}

// A job whose optional AI upscaling failed is offered again without it;
// declining ends it as cancelled with its row released.
TEST_F(OptionalChoices, AFailedOptionalUpscaleIsOfferedAgainWithoutIt) {
  ProductQtRuntimeService& s = *harness.service;
  std::vector<RuntimeRipJobRequest> queued;
  auto& callbacks = s.rip.coordinator.callbacks;
  callbacks.job_queued = [&queued, real = callbacks.job_queued](const RuntimeRipJobRequest& r) {
    queued.push_back(r);
    real(r);
  };
  callbacks.launch_worker = [](RuntimeRipJobRequest, RuntimeRipJobCoordinator::WorkerState) {
    return std::async(std::launch::deferred, [] { return RuntimeRipJobCompletion{}; });
  };
  const auto failed_job = [&](std::uint64_t job) {
    RuntimeRipJobRequest request;
    request.job_id = job;
    request.queue_id = "queue:" + std::to_string(job + 1);
    request.row_id = "file:" + std::to_string(job);
    request.title = "Photo";
    request.single_output = true;
    request.source_path = "/art/photo.png";
    request.rip_settings.image_processing.ai_upscale_pre_rip_enabled = true;
    ProductGuiQueueRowState row;
    row.id = request.queue_id;
    row.state_kind = dtf::qtui::QueueRowStateKind::failed;
    row.enqueue_when_ready = true;
    s.state.queue_rows.push_back(row);
    RuntimeRipJobCompletion done;
    done.job_id = job;
    done.queue_id = request.queue_id;
    done.row_id = request.row_id;
    done.title = "Photo";
    done.message = "The upscaler could not start.";
    done.failure_kind = 1;
    done.optional_failure_key = "/art/photo.png";
    done.retry_request = request;
    s.rip.finished.push_back(std::move(done));
  };
  failed_job(1);
  prompts.choice_answers = {"continue"};
  poll_runtime_rip_tasks(s);
  ASSERT_EQ(prompts.choice_prompts.size(), 1u);
  EXPECT_NE(prompts.choice_prompts[0].message.find("Photo: AI upscaling"), std::string::npos);
  EXPECT_NE(prompts.choice_prompts[0].message.find("Vulkan"), std::string::npos);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_FALSE(queued[0].rip_settings.image_processing.ai_upscale_pre_rip_enabled);
  EXPECT_NE(s.state.recent_log_text().find("[INFO] This RIP job was continued without the failed AI upscaling step."),
            std::string::npos);
  bool flag_kept = false;
  for (const auto& row : s.state.queue_rows) flag_kept = flag_kept || (row.id == "queue:2" && row.enqueue_when_ready);
  EXPECT_TRUE(flag_kept);

  failed_job(3);
  prompts.choice_answers = {"cancel"};
  poll_runtime_rip_tasks(s);
  EXPECT_EQ(queued.size(), 1u);
  EXPECT_NE(s.state.recent_log_text().find("[INFO] RIP cancelled: Photo"), std::string::npos);
  EXPECT_TRUE(s.rip.finished.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime

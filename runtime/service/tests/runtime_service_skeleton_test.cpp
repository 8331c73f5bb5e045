#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "runtime/host/window_posting.h"
#include "runtime/import/import_commands.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/startup/startup_restores.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

// The service is built and driven headless: no application object, no
// window. What is not built yet answers as absent, never as done.
class RuntimeServiceSkeleton : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    JobSettings job;
    job.sheet_width_in = 22.0f;
    service = create_product_runtime_service(settings, job);
  }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(RuntimeServiceSkeleton, HoldsTheStartUpSettings) {
  EXPECT_EQ(service->config.settings.working_folder_path, homes.working_folder().string());
  EXPECT_FLOAT_EQ(service->config.job_settings.sheet_width_in, 22.0f);
  EXPECT_FALSE(product_runtime_startup_cancelled(*service));
  EXPECT_TRUE(take_startup_restore_notices(*service).empty());
}

// Commands reach their family's handler; a handler not built yet refuses,
// it never pretends.
TEST_F(RuntimeServiceSkeleton, WindowInterfaceRoutesToHandlersThatRefuseUntilBuilt) {
  std::shared_ptr<dtf::qtui::MainWindowRuntimeService> window_side = as_main_window_runtime_service(service);
  ASSERT_EQ(window_side.get(), static_cast<dtf::qtui::MainWindowRuntimeService*>(service.get()));

  dtf::qtui::MainWindowCommandRequest request;
  request.command = dtf::qtui::MainWindowCommand::send_to_rip;
  const dtf::qtui::CommandAvailability availability = window_side->command_availability(request);
  EXPECT_TRUE(availability.enabled);

  const dtf::qtui::CommandResult result =
      window_side->dispatch_command_result(request, dtf::qtui::make_runtime_parent(3));
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.rip_selection_empty");
  window_side->dispatch_command(request, 3);  // drops the same answer

  const dtf::qtui::MainWindowSnapshot snapshot = window_side->query_snapshot();
  EXPECT_TRUE(snapshot.preparation_rows.empty());
  EXPECT_EQ(snapshot.output_target, "file");
  EXPECT_EQ(window_side->query_language(), UiLanguage::English);
  EXPECT_FALSE(window_side->pump_import_work());
}

// An import whose sources are unusable ends as a reported problem, never
// as a silent success.
TEST_F(RuntimeServiceSkeleton, ImportOfAMissingSourceReportsTheProblem) {
  const dtf::qtui::CommandResult started = add_paths(*service, {"/art/a.png"}, 0);
  EXPECT_EQ(started.code, "product_gui_runtime.import_started");
  for (int i = 0; i < 5000 && runtime_import_work_pending(*service); ++i) {
    poll_runtime_import(*service);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(service->import.last_result.has_value());
  EXPECT_EQ(service->import.last_result->command.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(service->import.last_result->problem_count, 1u);
  EXPECT_TRUE(service->workspace.rows.empty());
}

// The window gets the service interface; with hooks still empty it skips
// every other operation.
TEST_F(RuntimeServiceSkeleton, CallbackBundleCarriesTheService) {
  const dtf::qtui::MainWindowCallbacks callbacks = make_product_qt_callbacks(service);
  EXPECT_EQ(callbacks.runtime.get(), static_cast<dtf::qtui::MainWindowRuntimeService*>(service.get()));
  EXPECT_TRUE(callbacks.auto_refresh);
  EXPECT_TRUE(callbacks.startup_errors.empty());
}

// A restore that did not read the saved documents must not let them be
// replaced later.
TEST_F(RuntimeServiceSkeleton, RestoresThatReadNothingKeepSavedDocumentsFromBeingReplaced) {
  // Nothing saved yet: nothing to protect.
  restore_runtime_preparation_session_state(*service);
  restore_runtime_ready_rip_outputs_state(*service);
  EXPECT_TRUE(service->config.workspace_session_autosave_allowed);
  EXPECT_TRUE(service->config.ready_catalog_autosave_allowed);
  testing::write_file(runtime_preparation_session_state_path(*service), "{}");
  testing::write_file(runtime_ready_rip_output_state_path(*service), "{}");
  restore_runtime_preparation_session_state(*service);
  restore_runtime_ready_rip_outputs_state(*service);
  EXPECT_FALSE(service->config.workspace_session_autosave_allowed);
  EXPECT_FALSE(service->config.ready_catalog_autosave_allowed);
}

TEST_F(RuntimeServiceSkeleton, CommandResultsKeepTheirStatusAndCode) {
  const auto ok = runtime_command_ok(*service, "Close requested.", "product_gui_runtime.close_requested");
  EXPECT_EQ(ok.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(ok.code, "product_gui_runtime.close_requested");
  const auto failed = runtime_command_failed(*service, "Workspace not saved.", "product_gui_runtime.close_save_failed");
  EXPECT_EQ(failed.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(failed.message, "Workspace not saved.");
  EXPECT_EQ(failed.presented, 0u);
}

// Closing saves the workspace and the ready-output catalogue; when a save
// cannot be confirmed the program stays open and says why rather than
// losing the work.
TEST_F(RuntimeServiceSkeleton, CloseStaysOpenWhileNoSaveIsConfirmed) {
  // The saved session was not read at start-up, so closing first asks
  // whether to preserve and save; the saves are then not confirmed.
  testing::ScriptedPlatformServices platform;
  platform.choice_answers = {"preserve_save"};
  std::string reason;
  // A folder where the session file should be: its write cannot succeed.
  std::filesystem::create_directories(runtime_preparation_session_state_path(*service) + "/blocked");
  EXPECT_FALSE(service->prepare_close(reason));
  EXPECT_EQ(reason.rfind("ZUVRA remains open because the workspace save was not confirmed.", 0), 0u) << reason;
  EXPECT_EQ(service->state.error().code, "product_gui_runtime.close_save_failed");
  std::filesystem::remove_all(runtime_preparation_session_state_path(*service));
  EXPECT_TRUE(service->prepare_close(reason)) << reason;
  EXPECT_TRUE(std::filesystem::is_regular_file(runtime_preparation_session_state_path(*service)));
  EXPECT_TRUE(std::filesystem::is_regular_file(runtime_ready_rip_output_state_path(*service)));
}

// The service is released from whatever thread drops the last reference to
// it; with nothing started its teardown touches no window.
TEST_F(RuntimeServiceSkeleton, TeardownWithACountingWindowPostsNothing) {
  testing::CountingPostingHooks window;
  service.reset();
  EXPECT_EQ(window.notify_now.load() + window.refresh_now.load() + window.notify_soon.load(), 0);
  EXPECT_EQ(window.pending_tasks(), 0u);
}

}  // namespace
}  // namespace dtf::gui::runtime

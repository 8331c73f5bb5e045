// Construction of the runtime service: the start-up phases in their order,
// the settings bridge, the updater's start through the platform, and the
// worker pool sizes.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/service/service_construction.h"
#include "runtime/startup/ready_restore_io.h"
#include "runtime/service/worker_pools.h"
#include "services/diagnostics/breadcrumbs.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

std::vector<std::string> startup_phases() {
  std::vector<std::string> phases;
  for (const DiagnosticsBreadcrumb& crumb : diagnostics_recent_breadcrumbs()) {
    if (crumb.name == "gui_startup_phase" && !crumb.fields.empty()) phases.push_back(crumb.fields.front().second);
  }
  return phases;
}

// A platform whose application updater answers as told.
class UpdaterPlatform : public testing::ScriptedPlatformServices {
 public:
  ProductGuiAppUpdateResult start_result;
  ProductGuiAppUpdateResult start_app_update_service() override { return start_result; }
};

class ServiceConstruction : public ::testing::Test {
 protected:
  std::shared_ptr<ProductQtRuntimeService> build(RipSettings settings = {}) {
    settings.working_folder_path = homes.working_folder().string();
    return create_product_runtime_service(std::move(settings), JobSettings{});
  }
  testing::TempUserHomes homes;
  UpdaterPlatform platform;
};

TEST_F(ServiceConstruction, PhasesRunOnceEachInTheirOrder) {
  diagnostics_clear_breadcrumbs();
  const auto service = build();
  EXPECT_EQ(startup_phases(),
            (std::vector<std::string>{"load_settings", "restore_hotfolders", "restore_preparation",
                                      "restore_ready_outputs", "restore_print_queue", "start_runtime_services",
                                      "runtime_constructed"}));
  EXPECT_FALSE(product_runtime_startup_cancelled(*service));
  EXPECT_TRUE(service->dispatch.runtime.has_value());
  EXPECT_EQ(service->config.settings.working_folder_path, homes.working_folder().string());
}

TEST_F(ServiceConstruction, InvalidWorkingFolderLeavesNoService) {
  EXPECT_THROW(create_product_runtime_service(
                   [] {
                     RipSettings bad;
                     bad.working_folder_path = "relative/folder";
                     return bad;
                   }(),
                   JobSettings{}),
               std::invalid_argument);
}

TEST_F(ServiceConstruction, OutputModeTokenIsExactForTheVendorPrinter) {
  struct Row {
    const char* target;
    const char* token;
  };
  for (const Row& row : {Row{"tavik", "tavik"}, Row{"TAVIK", "file"}, Row{"TCP", "tcp"},
                         Row{"hoson_direct", "hoson_direct"}, Row{"file", "file"}}) {
    RipSettings settings;
    settings.output_target = row.target;
    const auto service = build(settings);
    EXPECT_EQ(service->state.settings_bridge.output_target, row.token) << row.target;
  }
}

TEST_F(ServiceConstruction, UpdaterStartIsReportedOnlyWhenThePlatformHandlesIt) {
  const auto untouched = build();
  EXPECT_TRUE(untouched->state.updater_message.empty());

  platform.start_result.handled = true;
  platform.start_result.ok = false;
  const auto failed = build();
  EXPECT_EQ(failed->state.updater_message, "Platform app updater failed to start.");
  EXPECT_TRUE(failed->state.updater_busy);

  platform.start_result.ok = true;
  platform.start_result.message = "Updater ready on the platform.";
  const auto started = build();
  EXPECT_EQ(started->state.updater_message, "Updater ready on the platform.");
  EXPECT_FALSE(started->state.updater_busy);
}

// A restore that throws becomes a notice the window shows; the program
// starts and the saved document is kept from being replaced.
TEST_F(ServiceConstruction, ThrowingRestoreBecomesANoticeAndKeepsItsDocument) {
  const auto service = build();
  service->config.startup_notices.clear();
  bool autosave = true;
  run_guarded_startup_restore(
      *service, "preparation list", 0, [] { throw std::runtime_error("workspace_session.json is damaged"); },
      &autosave);
  run_guarded_startup_restore(*service, "Direct Print queue", 0, [] { throw 7; });
  EXPECT_FALSE(autosave);
  ASSERT_EQ(service->config.startup_notices.size(), 2u);
  const StartupRestoreNotice& notice = service->config.startup_notices.front();
  EXPECT_EQ(notice.state, 1);
  EXPECT_EQ(notice.error.code, "product_gui_runtime.startup_restore_failed");
  EXPECT_EQ(notice.error.message,
            "The preparation list could not be restored at start-up: workspace_session.json is damaged");
  EXPECT_NE(service->state.recent_log_text().find("[ERROR] The Direct Print queue could not be restored"),
            std::string::npos);

  bool untouched = true;
  run_guarded_startup_restore(*service, "ready RIP outputs", 1, [] {}, &untouched);
  EXPECT_TRUE(untouched);
  EXPECT_THROW(run_guarded_startup_restore(
                   *service, "ready RIP outputs", 1, [] { throw ProductGuiReadyRestoreIo::Cancelled{}; }, &untouched),
               ProductGuiReadyRestoreIo::Cancelled);
}

TEST(ServiceWorkerPools, PreviewPoolGrowsWithTheHardware) {
  const std::pair<unsigned, std::size_t> table[] = {{0, 2}, {5, 2}, {6, 3}, {11, 3}, {12, 4}, {64, 4}};
  for (const auto& [threads, workers] : table) EXPECT_EQ(runtime_preview_worker_count(threads), workers) << threads;
}

}  // namespace
}  // namespace dtf::gui::runtime

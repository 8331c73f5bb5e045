// Ready outputs handed on: Direct Print queue items all or nothing, sends
// parked once each, and the wording of a failed RIP.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/outputs/direct_print_enqueue.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/ready_output_registration.h"
#include "runtime/outputs/retained_outputs.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/preview_store_waits.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using dtf::qtui::QueueRowStateKind;

class HandOn : public ::testing::Test {
 protected:
  void SetUp() override {
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    service->config.ready_catalog_autosave_allowed = true;
  }
  void TearDown() override { dtf::testing::wait_for_preview_stores(*service); }

  std::string output(std::uint64_t job, int files, const std::string& title) {
    const fs::path dir = dtf::gui::ready_rip_output_pending_dir(job, 500 + job);
    std::vector<std::string> paths;
    for (int i = 1; i <= files; ++i) {
      paths.push_back((dir / ("o" + std::to_string(job) + "_" + std::to_string(i) + ".prt")).string());
      dtf::testing::write_file(paths.back(), "print");
    }
    return register_runtime_rip_outputs(*service, title, paths, {}, QueueRowStateKind::ready, true, false, job,
                                        std::nullopt, {});
  }

  dtf::testing::TempUserHomes homes;
  dtf::testing::ScriptedPlatformServices platform;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(HandOn, EveryFileOfAnOutputBecomesAQueueItem) {
  const std::string group = output(1, 3, "Gang");
  const std::string single = output(3, 1, "");
  enqueue_direct_print_outputs(*service, {group, single, group}, 0);
  const auto& items = service->direct_print.items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].title, "Gang sheet 1") << "a group stands for its children, each one file";
  EXPECT_EQ(items[2].title, "Gang sheet 3");
  EXPECT_EQ(items[3].title, "RIP output");
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].order_index, i);
    EXPECT_TRUE(fs::exists(items[i].retained_output_path)) << items[i].id;
    EXPECT_EQ(items[i].state_text, "Waiting");
  }
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Added 4 ready job(s) to Direct Print queue."),
            std::string::npos);
}

TEST_F(HandOn, AFailedRetainUndoesTheWholeCall) {
  const std::string first = output(1, 1, "First");
  const std::string second = output(3, 1, "Second");
  fs::remove(service->outputs.coordinator.records.at(second).output_paths[0]);
  enqueue_direct_print_outputs(*service, {first, second}, 0);
  EXPECT_TRUE(service->direct_print.items.empty());
  EXPECT_EQ(service->state.error().code, "product_gui_runtime.direct_print_queue_retain_failed");
  EXPECT_EQ(service->direct_print.status_text.rfind("Direct Print jobs were not queued: ", 0), 0u);
  const fs::path retained_root = dtf::gui::direct_print_queue_retained_root({});
  std::size_t left = 0;
  if (fs::exists(retained_root)) {
    for (const auto& entry : fs::recursive_directory_iterator(retained_root)) left += entry.is_regular_file();
  }
  EXPECT_EQ(left, 0u) << "the first output's retained file was released";
}

TEST_F(HandOn, ASendIsParkedOnce) {
  const std::string id = output(1, 1, "Logo");
  queue_pending_rip_output_for_print(*service, {id}, true, 0);
  queue_pending_rip_output_for_print(*service, {id}, true, 0);
  ASSERT_EQ(service->outputs.pending_sends.size(), 1u);
  EXPECT_NE(service->state.recent_log_text().find("[INFO] TCP/IP auto-send is already queued or sending."),
            std::string::npos);
  queue_pending_rip_output_for_print(*service, {}, false, 0);
  EXPECT_NE(service->state.recent_log_text().find("[WARN] No RIP output selected for TCP/IP send."), std::string::npos);
}

TEST(RipFailureMessage, NamesTheJobAndKeepsTheDetail) {
  EXPECT_EQ(runtime_rip_failure_message("Logo", "file:1", 7, "Disk full.", UiLanguage::English),
            "RIP preparation failed for 'Logo' (job 7).\n\nDisk full.");
  EXPECT_EQ(runtime_rip_failure_message("", "file:1", 7, "x", UiLanguage::English),
            "RIP preparation failed for 'file:1' (job 7).\n\nx");
  EXPECT_EQ(runtime_rip_failure_message("", "", 9, "x", UiLanguage::English), "RIP preparation failed for job 9.\n\nx");
  EXPECT_EQ(runtime_rip_failure_message("{job_id}", "", 9, "", UiLanguage::English),
            "RIP preparation failed for '{job_id}' (job 9).\n\n");
}

}  // namespace
}  // namespace dtf::gui::runtime

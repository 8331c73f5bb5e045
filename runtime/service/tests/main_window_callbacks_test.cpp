#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/outputs/output_paths.h"
#include "runtime/service/main_window_callbacks_binding.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::QueueRowStateKind;

RuntimeDirectPrintQueueItem waiting_print(std::string id) {
  RuntimeDirectPrintQueueItem item;
  item.id = std::move(id);
  item.state = QueueRowStateKind::queued;
  return item;
}

class MainWindowCallbackBundle : public ::testing::Test {
 protected:
  MainWindowCallbackBundle() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
  }

  testing::TempUserHomes homes;
  testing::CountingPostingHooks window;
  std::shared_ptr<ProductQtRuntimeService> service;
};

// Every hook keeps the service alive on its own; the start-up notices
// become the window's start-up errors, once.
TEST_F(MainWindowCallbackBundle, EveryHookHoldsTheServiceAndNoticesBecomeStartUpErrors) {
  StartupRestoreNotice notice;
  notice.scope = 2;
  notice.error = dtf::gui::product_gui_event_error("product_gui_runtime.startup_restore_exception", "Start-up restore incomplete",
                                         "The Direct Print queue could not be restored.");
  service->config.startup_notices.push_back(notice);
  const long alone = service.use_count();
  {
    dtf::qtui::MainWindowCallbacks callbacks = make_product_qt_callbacks(service);
    EXPECT_EQ(callbacks.runtime.get(), static_cast<dtf::qtui::MainWindowRuntimeService*>(service.get()));
    EXPECT_TRUE(callbacks.auto_refresh);
    EXPECT_GT(service.use_count(), alone + 10);
    ASSERT_EQ(callbacks.startup_errors.size(), 1u);
    EXPECT_EQ(callbacks.startup_errors[0].message, "The Direct Print queue could not be restored.");
    EXPECT_TRUE(service->config.startup_notices.empty());

    for (bool set : {static_cast<bool>(callbacks.query_snapshot), static_cast<bool>(callbacks.query_language),
                     static_cast<bool>(callbacks.prepare_close), static_cast<bool>(callbacks.run_command),
                     static_cast<bool>(callbacks.add_paths), static_cast<bool>(callbacks.cancel_import),
                     static_cast<bool>(callbacks.show_preparation_context_menu),
                     static_cast<bool>(callbacks.select_preparation), static_cast<bool>(callbacks.send_to_rip),
                     static_cast<bool>(callbacks.select_rip_outputs),
                     static_cast<bool>(callbacks.send_rip_outputs_to_printer),
                     static_cast<bool>(callbacks.rip_output_action),
                     static_cast<bool>(callbacks.direct_print_interlock_active),
                     static_cast<bool>(callbacks.select_direct_print_items),
                     static_cast<bool>(callbacks.direct_print_action), static_cast<bool>(callbacks.reset_media_roll),
                     static_cast<bool>(callbacks.set_direct_print_region),
                     static_cast<bool>(callbacks.move_preparation), static_cast<bool>(callbacks.preparation_action),
                     static_cast<bool>(callbacks.preparation_row_action),
                     static_cast<bool>(callbacks.set_preview_background)}) {
      EXPECT_TRUE(set);
    }
    EXPECT_EQ(callbacks.query_language(), UiLanguage::English);
    EXPECT_EQ(callbacks.query_snapshot().output_target, "file");
  }
  EXPECT_EQ(service.use_count(), alone);
}

TEST_F(MainWindowCallbackBundle, HooksReachTheRuntime) {
  service->workspace.rows.push_back([] {
    dtf::qtui::PreparationRow row;
    row.id = "file:1";
    row.kind = "file";
    return row;
  }());
  dtf::qtui::MainWindowCallbacks callbacks = make_product_qt_callbacks(service);
  callbacks.select_preparation({"file:1"}, 7);
  EXPECT_EQ(service->state.selection.preparation_ids, std::set<std::string>{"file:1"});

  // Nothing to cancel: nothing changes.
  callbacks.cancel_import();
  EXPECT_FALSE(service->import.cancel_requested);

  // The media roll cannot be recorded in this build: the save error shows
  // the runtime's own sentence, parented to the window.
  testing::ScriptedPlatformServices platform;
  callbacks.reset_media_roll(50.0, 9);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].window, 9u);
  EXPECT_EQ(platform.messages[0].text, service->direct_print.status_text);
  EXPECT_FALSE(callbacks.direct_print_interlock_active());
}

TEST_F(MainWindowCallbackBundle, SelectingPrinterItemsClearsEveryOtherSelection) {
  service->direct_print.items = {waiting_print("direct:1"), waiting_print("direct:2")};
  service->direct_print.items[1].in_flight = true;
  service->state.selection.preparation_ids = {"file:1"};
  service->state.selection.ready_output_id = "ripout:3";
  ProductGuiQueueRowState output;
  output.id = "ripout:3";
  output.selected = true;
  service->outputs.coordinator.rows = {output};

  select_direct_print_items(*service, {"direct:2", "direct:9", "direct:2", "direct:1"});
  EXPECT_EQ(service->direct_print.selected_id, "direct:2");
  EXPECT_EQ(service->direct_print.selected_ids, (std::vector<std::string>{"direct:2", "direct:1"}));
  EXPECT_TRUE(service->direct_print.selected_item_started);
  EXPECT_TRUE(service->state.selection.preparation_ids.empty());
  EXPECT_TRUE(service->state.selection.ready_output_id.empty());
  EXPECT_FALSE(service->outputs.coordinator.rows[0].selected);
  EXPECT_GE(window.notify_soon.load(), 1);

  select_direct_print_items(*service, {"direct:9"});  // matches nothing: only clears
  EXPECT_TRUE(service->direct_print.selected_id.empty());
  EXPECT_TRUE(service->direct_print.selected_ids.empty());
}

TEST_F(MainWindowCallbackBundle, PrintRegionOfWaitingJobs) {
  service->direct_print.items = {waiting_print("direct:1"), waiting_print("direct:2")};
  set_direct_print_region(*service, {"direct:1"}, 0.2, 0.6);
  const RuntimeDirectPrintQueueItem& first = service->direct_print.items[0];
  EXPECT_TRUE(first.region_enabled);
  EXPECT_DOUBLE_EQ(first.region_top_fraction, 0.2);
  EXPECT_DOUBLE_EQ(first.region_bottom_fraction, 0.6);
  EXPECT_EQ(first.state_text, "Print region selected.");
  EXPECT_EQ(service->direct_print.status_text, "Direct Print region saved for the waiting queue job.");

  // The whole height clears the region instead of storing it.
  set_direct_print_region(*service, {"direct:1"}, 0.0, 1.0);
  EXPECT_FALSE(first.region_enabled);
  EXPECT_DOUBLE_EQ(first.region_bottom_fraction, 1.0);
  EXPECT_EQ(service->direct_print.status_text, "Direct Print region cleared; the full sheet will print.");

  // No ids: the selected item is meant.
  service->direct_print.selected_id = "direct:2";
  set_direct_print_region(*service, {}, 0.1, 0.3);
  EXPECT_TRUE(service->direct_print.items[1].region_enabled);
}

TEST_F(MainWindowCallbackBundle, PrintRegionRefusals) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    double top;
    double bottom;
    const char* status;
  };
  const char* invalid = "The Direct Print region was not changed because its vertical bounds are invalid.";
  const char* not_waiting =
      "A print region can be changed only while every selected job is waiting in the Direct Print queue.";
  for (const Case& c : {Case{"empty band", {"direct:1"}, 0.2, 0.2, invalid},
                        Case{"below the sheet", {"direct:1"}, 0.2, 1.0000001, invalid},
                        Case{"above the sheet", {"direct:1"}, -0.1, 0.5, invalid},
                        Case{"not a number", {"direct:1"}, std::nan(""), 0.5, invalid},
                        Case{"no item and none selected", {}, 0.2, 0.5, invalid},
                        Case{"one job started", {"direct:1", "direct:2"}, 0.2, 0.5, not_waiting},
                        Case{"unknown job", {"direct:7"}, 0.2, 0.5, not_waiting}}) {
    SCOPED_TRACE(c.name);
    service->direct_print.items = {waiting_print("direct:1"), waiting_print("direct:2")};
    service->direct_print.items[1].in_flight = true;
    service->direct_print.selected_id.clear();
    set_direct_print_region(*service, c.ids, c.top, c.bottom);
    EXPECT_EQ(service->direct_print.status_text, c.status);
    for (const RuntimeDirectPrintQueueItem& item : service->direct_print.items) EXPECT_FALSE(item.region_enabled);
    EXPECT_EQ(service->state.recent_log_text().rfind(std::string("[ERROR] ") + c.status) != std::string::npos, true);
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

#include "runtime/events/runtime_state.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/events/runtime_facade.h"

namespace dtf::gui::runtime {
namespace {

std::vector<ProductGuiEvent> events_of(const ProductGuiRuntimeState& state) {
  return state.event_bus().recent_events();
}

TEST(RuntimeState, LogKeepsTheLast800LinesAndJoinsThemWithoutATrailingBreak) {
  ProductGuiRuntimeState state;
  for (int i = 1; i <= 801; ++i) state.append_log_line("line " + std::to_string(i));
  const std::string text = state.recent_log_text();
  EXPECT_EQ(text.rfind("line 2\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 8), "line 801");

  ProductGuiRuntimeState joined;
  joined.append_log_line("");
  joined.append_log_line("x");
  EXPECT_EQ(joined.recent_log_text(), "x");
  ProductGuiRuntimeState trailing;
  trailing.append_log_line("x");
  trailing.append_log_line("");
  EXPECT_EQ(trailing.recent_log_text(), "x\n");
  trailing.clear_log();
  EXPECT_EQ(trailing.recent_log_text(), "");
}

TEST(RuntimeState, SettersPublishOneEventEach) {
  ProductGuiRuntimeState state;
  state.set_status("Ready");
  state.append_log_line("[OK] done");
  state.set_updater_state("checking", "Checking for updates...", true);
  state.set_hotfolder_status("Watching");
  state.append_hotfolder_event("Imported a.png", "/hot/a.png", "");
  state.append_hotfolder_event("Imported b.zip", "/hot/b.zip", "/hot/b.zip|12|34");
  ProductGuiSettingsBridgeState bridge;
  bridge.output_target = "tcp";
  state.replace_settings_state(bridge);

  const std::vector<ProductGuiEvent> events = events_of(state);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(product_gui_event_debug_string(events[0]), "status_message#1 message=Ready");
  EXPECT_EQ(events[1].kind, ProductGuiEventKind::log_message);
  EXPECT_EQ(product_gui_event_debug_string(events[2]),
            "updater_state_changed#3 state=checking message=Checking for updates...");
  EXPECT_EQ(product_gui_event_debug_string(events[3]), "hot_folder_state_changed#4 state=status message=Watching");
  EXPECT_TRUE(events[4].ids.empty());
  EXPECT_EQ(events[4].subject, "/hot/a.png");
  EXPECT_EQ(events[5].ids, std::vector<std::string>{"/hot/b.zip|12|34"});
  EXPECT_EQ(events[6].kind, ProductGuiEventKind::settings_changed);
  EXPECT_EQ(events[6].state, "settings_bridge");

  EXPECT_EQ(state.status_text(), "Ready");
  EXPECT_EQ(state.updater_message, "Checking for updates...");
  EXPECT_TRUE(state.updater_busy);
  EXPECT_EQ(state.hotfolder_event_count, 2u);
  EXPECT_EQ(state.hotfolder_last_archive_fingerprint, "/hot/b.zip|12|34");
  EXPECT_EQ(state.settings_bridge.output_target, "tcp");
}

TEST(RuntimeState, AiPackFlagPublishesOnlyOnChange) {
  ProductGuiRuntimeState state;
  state.set_background_ai_pack_install_inflight(false);
  EXPECT_TRUE(events_of(state).empty());
  state.set_background_ai_pack_install_inflight(true);
  state.set_background_ai_pack_install_inflight(true);
  state.set_background_ai_pack_install_inflight(false);
  const std::vector<ProductGuiEvent> events = events_of(state);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].state, "background_ai_pack_install_inflight");
  EXPECT_EQ(events[1].state, "background_ai_pack_install_idle");
}

TEST(RuntimeState, ErrorIsKeptAndPublishedAsAStatusEventCarryingIt) {
  ProductGuiRuntimeState state;
  EXPECT_FALSE(state.has_error());
  dtf::qtui::UiErrorModel error;
  error.code = "product_gui_runtime.close_save_failed";
  error.title = "Workspace not saved";
  error.message = "ZUVRA remains open.";
  state.set_error(error);
  EXPECT_TRUE(state.has_error());
  EXPECT_EQ(state.error().title, "Workspace not saved");
  const std::string line = product_gui_event_debug_string(events_of(state).back());
  EXPECT_EQ(line, "status_message#1 message=ZUVRA remains open. error=product_gui_runtime.close_save_failed");
  state.clear_error();
  EXPECT_FALSE(state.has_error());
  EXPECT_TRUE(state.error().code.empty());
  EXPECT_EQ(events_of(state).size(), 1u);  // clearing publishes nothing
}

// Workers report failures while the GUI thread reads the state for the
// snapshot: status, log and error are safe from any thread (run under the
// sanitizer build too).
TEST(RuntimeState, StatusLogAndErrorFromSeveralThreads) {
  ProductGuiRuntimeState state;
  constexpr int kThreads = 6;
  constexpr int kEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string text = "worker " + std::to_string(t) + " step " + std::to_string(i);
        state.set_status(text);
        state.append_log_line(text);
        dtf::qtui::UiErrorModel error;
        error.code = "product_gui_runtime.worker_" + std::to_string(t);
        error.message = text;
        state.set_error(error);
        (void)state.error();
        (void)state.recent_log_text();
      }
    });
  }
  for (int i = 0; i < kEach; ++i) {
    (void)state.status_text();
    (void)state.has_error();
    state.clear_error();
  }
  for (std::thread& thread : threads) thread.join();
  const dtf::qtui::UiErrorModel last = state.error();
  // The code and the message of the error always come from the same report.
  if (!last.code.empty()) {
    const std::string worker = last.code.substr(last.code.rfind('_') + 1);
    EXPECT_EQ(last.message.rfind("worker " + worker + " ", 0), 0u) << last.code << " / " << last.message;
  }
  EXPECT_EQ(state.event_bus().recent_events().back().sequence, static_cast<std::uint64_t>(kThreads * kEach * 3));
}

TEST(RuntimeSelectionState, ClearAndReplaceTouchOnlyTheirFields) {
  ProductGuiSelectionState selection;
  selection.replace_preparation({"file:1", "nest:2"}, "nest:2", "", false);
  selection.single_copy_edit_id = "file:1";
  selection.ready_output_id = "ripout:1";
  selection.ready_output_ids = {"ripout:1"};
  EXPECT_FALSE(selection.preparation_cleared);
  selection.replace_preparation({}, "", "", true);
  EXPECT_TRUE(selection.preparation_cleared);
  EXPECT_EQ(selection.single_copy_edit_id, "file:1");  // left to the selection handler
  EXPECT_EQ(selection.ready_output_id, "ripout:1");
  selection.clear_ready_output();
  EXPECT_TRUE(selection.ready_output_ids.empty());
  selection.replace_preparation({"file:3"}, "", "", false);
  selection.clear_preparation();
  EXPECT_TRUE(selection.preparation_ids.empty());
  EXPECT_TRUE(selection.single_copy_edit_id.empty());
  EXPECT_TRUE(selection.preparation_cleared);
}

dtf::qtui::QueueRow row(const std::string& id) {
  dtf::qtui::QueueRow r;
  r.id = id;
  r.title = id + " title";
  r.status_text = "Ready";
  r.detail = "23 x 40 in";
  r.kind = "rip_output_child";
  r.parent_id = "ripout:9";
  r.state = dtf::qtui::QueueRowStateKind::completed;
  r.order_index = 7;
  r.progress_percent = 100;
  r.child_count = 2;
  r.sheet_index = 3;
  r.cancelable = true;
  r.sendable = true;
  r.verified = true;
  r.actions_enabled = false;
  r.resume_region_available = true;
  return r;
}

TEST(RuntimeState, CaptureCopiesRowsAndPreviewSummaryAndOverlayAppliesSelectionAndLog) {
  ProductGuiRuntimeState state;
  state.settings_bridge.output_target = "hoson_direct";
  state.append_log_line("[INFO] one");
  state.selection.ready_output_id = "ripout:2";
  state.selection.ready_output_ids = {"ripout:2"};

  dtf::qtui::MainWindowSnapshot snapshot;
  snapshot.queue_rows = {row("queue:1")};
  snapshot.rip_output_rows = {row("ripout:1"), row("ripout:2")};
  snapshot.rip_output_rows[0].selected = true;
  snapshot.preview_sheets_published = true;
  snapshot.preview_caption = "Sheet 1";
  dtf::qtui::PreviewSheet sheet;
  sheet.id = "sheet:a";
  sheet.source_anchor_key = "file:4";
  sheet.content_signature = 0xABCDEFull;
  snapshot.preview_sheets = {sheet};

  state.capture_snapshot_state(snapshot);
  state.apply_snapshot_overlay(snapshot);

  ASSERT_EQ(state.queue_rows.size(), 1u);
  ASSERT_EQ(state.output_rows.size(), 2u);
  const ProductGuiQueueRowState& captured = state.output_rows[0];
  EXPECT_EQ(captured.id, "ripout:1");
  EXPECT_EQ(captured.state, "Ready");
  EXPECT_EQ(captured.parent_id, "ripout:9");
  EXPECT_EQ(captured.state_kind, dtf::qtui::QueueRowStateKind::completed);
  EXPECT_EQ(captured.order_index, 7u);
  EXPECT_EQ(captured.sheet_index, 3);
  EXPECT_TRUE(captured.cancelable);
  EXPECT_TRUE(captured.selected);
  EXPECT_FALSE(captured.actions_enabled);
  EXPECT_TRUE(captured.resume_region_available);
  EXPECT_EQ(captured.detail_kind, 0);
  EXPECT_EQ(state.snapshot_capture_count, 1u);
  EXPECT_EQ(state.captured_output_target, "hoson_direct");
  EXPECT_TRUE(state.captured_preview_flag);
  EXPECT_EQ(state.captured_sheet_anchor_key, "file:4");
  EXPECT_EQ(state.captured_sheet_signature, 0xABCDEFull);

  const ProductGuiEvent changed = events_of(state).back();
  EXPECT_EQ(changed.kind, ProductGuiEventKind::queue_changed);
  EXPECT_EQ(changed.ids, (std::vector<std::string>{"queue:1", "ripout:1", "ripout:2"}));

  EXPECT_EQ(snapshot.selected_rip_output_id, "ripout:2");
  EXPECT_FALSE(snapshot.rip_output_rows[0].selected);
  EXPECT_TRUE(snapshot.rip_output_rows[1].selected);
  EXPECT_EQ(snapshot.log_text, "[INFO] one");

  dtf::qtui::MainWindowSnapshot empty;
  state.capture_snapshot_state(empty);
  EXPECT_FALSE(state.captured_has_sheets);
  EXPECT_TRUE(state.captured_sheet_id.empty());
  EXPECT_EQ(state.captured_sheet_signature, 0u);
}

TEST(RuntimeFacade, MissingCallbacksGetFixedAnswers) {
  ProductGuiRuntime runtime(ProductGuiRuntimeCallbacks{});
  runtime.state().append_log_line("[OK] started");
  const dtf::qtui::MainWindowSnapshot snapshot = runtime.query_snapshot();
  EXPECT_EQ(snapshot.log_text, "[OK] started");
  const ProductGuiEvent changed = runtime.state().event_bus().recent_events().back();
  EXPECT_EQ(changed.kind, ProductGuiEventKind::queue_changed);
  EXPECT_TRUE(changed.ids.empty());
  EXPECT_EQ(runtime.query_language(), UiLanguage::English);
  const dtf::qtui::CommandAvailability availability = runtime.command_availability({});
  EXPECT_TRUE(availability.enabled && availability.visible && availability.reason.empty());
  const dtf::qtui::CommandResult result = runtime.dispatch_command_result({}, {});
  EXPECT_EQ(result.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(result.code, "product_gui_runtime.dispatcher_missing");
  EXPECT_EQ(result.message, "No product GUI command dispatcher is installed.");
}

TEST(RuntimeFacade, UsesTheExternalStateAndTheCallbacks) {
  ProductGuiRuntimeState external;
  ProductGuiRuntimeCallbacks callbacks;
  callbacks.snapshot = [] {
    dtf::qtui::MainWindowSnapshot s;
    s.log_text = "from builder";
    return s;
  };
  callbacks.language = [] { return UiLanguage::Russian; };
  callbacks.dispatch = [](const dtf::qtui::MainWindowCommandRequest& request, const dtf::qtui::UiWindowContext&) {
    return dtf::qtui::CommandResult{0, "code" + std::to_string(static_cast<int>(request.command)), "", 0};
  };
  ProductGuiRuntime runtime(callbacks, &external);
  EXPECT_EQ(&runtime.state(), &external);
  EXPECT_EQ(runtime.query_snapshot().log_text, "from builder");
  EXPECT_EQ(external.snapshot_capture_count, 1u);
  EXPECT_EQ(runtime.query_language(), UiLanguage::Russian);
  dtf::qtui::MainWindowCommandRequest request;
  request.command = dtf::qtui::MainWindowCommand::about;
  EXPECT_EQ(runtime.dispatch_command_result(request, {}).code, "code34");

  ProductGuiRuntime owned(ProductGuiRuntimeCallbacks{}, nullptr);
  EXPECT_NE(&owned.state(), &external);
}

}  // namespace
}  // namespace dtf::gui::runtime

#include "runtime/service/update_sessions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "services/diagnostics/breadcrumbs.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using namespace std::chrono_literals;

// A check that blocks until the test opens the gate.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool entered = false;

  void wait_open() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

UpdateGuardResult guard_with_state(std::uint32_t state) {
  UpdateGuardResult guard;
  guard.state = state;
  return guard;
}

template <typename F>
bool eventually(F&& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(StartupUpdateCheckSession, RunsOneCheckAtATimeAndHandsItOverOnce) {
  ProductGuiStartupUpdateCheckSession session;
  EXPECT_FALSE(session.poll());
  EXPECT_FALSE(session.in_progress());

  Gate gate;
  EXPECT_FALSE(session.start(7, [&] {
    gate.wait_open();
    return guard_with_state(1);
  }));
  gate.wait_entered();
  EXPECT_TRUE(session.in_progress());
  EXPECT_FALSE(session.poll());
  EXPECT_TRUE(session.start(8, [] { return guard_with_state(3); }));  // the running check stays
  gate.release();
  ASSERT_TRUE(eventually([&] { return !session.in_progress(); }));
  const auto completion = session.poll();
  ASSERT_TRUE(completion);
  EXPECT_EQ(completion->request_id, 7u);
  EXPECT_EQ(completion->guard.state, 1u);
  EXPECT_FALSE(session.poll());
}

TEST(StartupUpdateCheckSession, AFinishedUnpolledCheckIsReplaced) {
  ProductGuiStartupUpdateCheckSession session;
  session.start(1, [] { return guard_with_state(1); });
  ASSERT_TRUE(eventually([&] { return !session.in_progress(); }));
  EXPECT_FALSE(session.start(2, [] { return guard_with_state(3); }));
  ASSERT_TRUE(eventually([&] { return !session.in_progress(); }));
  const auto completion = session.poll();
  ASSERT_TRUE(completion);
  EXPECT_EQ(completion->request_id, 2u);
  EXPECT_EQ(completion->guard.state, 3u);
}

// The session joins its check: destroying it while the check runs waits for
// the check, so the check can never touch what is destroyed after it.
TEST(StartupUpdateCheckSession, DestructionWaitsForTheRunningCheck) {
  std::atomic<bool> finished{false};
  Gate gate;
  std::thread releaser;
  {
    ProductGuiStartupUpdateCheckSession session;
    session.start(1, [&] {
      gate.wait_open();
      std::this_thread::sleep_for(20ms);
      finished = true;
      return guard_with_state(0);
    });
    gate.wait_entered();
    releaser = std::thread([&] { gate.release(); });
  }
  EXPECT_TRUE(finished.load());
  releaser.join();
}

TEST(UpdateSession, WithoutACheckFunctionEveryCheckIsUnavailableNeverAnError) {
  testing::TempUserHomes homes;
  ProductGuiUpdateSession session({}, {});
  UpdateGuardResult guard;
  ASSERT_NO_THROW(guard = session.refresh_guard_blocking());
  EXPECT_TRUE(guard.allowed);
  EXPECT_EQ(guard.state, 3u);
  EXPECT_EQ(guard.check.error, kNoUpdateServiceError);
  EXPECT_EQ(session.current_status_text(), std::string("Update check unavailable: ") + kNoUpdateServiceError);
  EXPECT_EQ(session.evaluate_cached().state, 3u);
}

// Readers never wait for the network: a refresh holds only the check mutex
// while the check function runs.
TEST(UpdateSession, ReadersDoNotWaitForARunningCheck) {
  Gate gate;
  ProductGuiUpdateSession session(
      [&](const UpdateCheckRequest& request) {
        EXPECT_FALSE(request.current_version.empty());
        gate.wait_open();
        UpdateCheckResult result;
        result.request_ok = true;
        return result;
      },
      {});
  std::thread refresh([&] { EXPECT_EQ(session.refresh_guard_blocking().state, 0u); });
  gate.wait_entered();
  const ProductGuiUpdateSnapshot snapshot = session.snapshot();
  EXPECT_EQ(snapshot.status_text, "Update check not started.");
  EXPECT_FALSE(snapshot.last_check);
  EXPECT_EQ(session.deadline_status().stage, 0u);
  gate.release();
  refresh.join();
  EXPECT_TRUE(session.last_check_result());
}

UpdateCheckResult mandatory_result() {
  UpdateCheckResult result;
  result.request_ok = true;
  result.update_available = true;
  result.mandatory = true;
  result.latest_version = "99.0.0";
  result.latest_build_id = "b1";
  return result;
}

TEST(UpdateSession, ActiveUsageOutcomes) {
  ProductGuiUpdateSession session([](const UpdateCheckRequest&) { return mandatory_result(); }, {});
  EXPECT_EQ(session.advance_active_usage(60, false).outcome, 0);  // no grace yet

  session.refresh_guard_blocking();
  ProductGuiUpdateActivityResult tick = session.advance_active_usage(86000, false);
  EXPECT_EQ(tick.outcome, 2);
  ASSERT_TRUE(tick.guard);
  EXPECT_EQ(tick.guard->deadline.active_usage_seconds, 86000u);
  tick = session.advance_active_usage(1000, false);
  EXPECT_EQ(tick.guard->deadline.stage, 4u);
  EXPECT_TRUE(tick.guard->allowed);  // only a fresh check refuses
  EXPECT_EQ(session.advance_active_usage(60, true).outcome, 1);
  EXPECT_EQ(session.advance_active_usage(60, false).outcome, 2);

  const UpdateGuardResult refused = session.refresh_guard_blocking();
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.state, 2u);
}

// The update session is shared by the GUI thread and workers (the start-up
// check, the pre-RIP guard).
TEST(UpdateSession, SharedByWorkersAndTheGuiThread) {
  std::atomic<int> checks{0};
  ProductGuiUpdateSession session(
      [&](const UpdateCheckRequest&) {
        ++checks;
        return mandatory_result();
      },
      {});
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) session.refresh_guard_blocking();
    });
  }
  for (int i = 0; i < 200; ++i) {
    (void)session.snapshot();
    (void)session.evaluate_cached();
    session.advance_active_usage(10, false);
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(checks.load(), 100);
  EXPECT_LE(session.deadline_status().active_usage_seconds, kMandatoryUpdateGraceSeconds);
}

class ServiceUpdates : public ::testing::Test {
 protected:
  void SetUp() override { service = create_product_runtime_service(RipSettings{}, JobSettings{}); }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

// The start-up check built with no check function answers "unavailable"
// (no empty-function error), and the poll applies it to the updater state.
TEST_F(ServiceUpdates, StartupCheckWithoutAnUpdateServiceReportsUnavailable) {
  diagnostics_clear_breadcrumbs();
  const dtf::qtui::CommandResult started = start_startup_update_check_task(*service, dtf::qtui::make_runtime_parent(4));
  EXPECT_EQ(started.code, "product_gui_runtime.startup_update_check_started");
  EXPECT_EQ(service->state.updater_message, "Checking for updates...");
  EXPECT_TRUE(service->state.updater_busy);
  ASSERT_TRUE(eventually([&] { return !service->updates.startup_check.in_progress(); }));
  EXPECT_TRUE(runtime_update_work_active(*service) == false);

  testing::CountingPostingHooks window;
  ASSERT_NO_THROW(poll_runtime_startup_update_check(*service));
  EXPECT_EQ(service->state.updater_message, "Update check unavailable (non-blocking).");
  EXPECT_FALSE(service->state.updater_busy);
  EXPECT_EQ(service->state.event_bus().recent_events().back().state, "check_unavailable");
  EXPECT_EQ(window.notify_now.load(), 1);

  std::vector<std::string> names;
  for (const DiagnosticsBreadcrumb& crumb : diagnostics_recent_breadcrumbs()) names.push_back(crumb.name);
  const std::vector<std::string> expected = {"gui.update_check_worker_started", "gui.update_check_worker_finished",
                                             "gui.update_check_result_received", "gui.update_check_result_applied"};
  std::vector<std::string> update_phases;
  for (const std::string& name : names) {
    if (name.rfind("gui.update_check", 0) == 0) update_phases.push_back(name);
  }
  EXPECT_EQ(update_phases, expected);
}

// A check that throws is reported through the updater state; the poll
// never lets the error into the snapshot builder.
TEST_F(ServiceUpdates, AFailedCheckNeverEscapesThePoll) {
  service->updates.startup_check.start(1, []() -> UpdateGuardResult { throw std::runtime_error("network stack gone"); });
  ASSERT_TRUE(eventually([&] { return !service->updates.startup_check.in_progress(); }));
  ASSERT_NO_THROW(poll_runtime_startup_update_check(*service));
  EXPECT_EQ(service->state.updater_message, "Update check failed: network stack gone");
  EXPECT_FALSE(service->updates.startup_check.in_progress());
  ASSERT_NO_THROW(poll_runtime_startup_update_check(*service));  // nothing left to apply
  EXPECT_NO_THROW(service->query_snapshot());
}

// Teardown waits for a check that is still running before the update
// session it uses goes away (checked for use after free in the sanitizer
// build).
TEST_F(ServiceUpdates, TeardownWaitsForARunningCheckBeforeItsSessionGoes) {
  std::atomic<bool> finished{false};
  ProductGuiUpdateSession* session = &service->updates.session;
  service->updates.startup_check.start(1, [session, &finished] {
    std::this_thread::sleep_for(50ms);
    UpdateGuardResult guard = session->refresh_guard_blocking();
    finished = true;
    return guard;
  });
  service.reset();
  EXPECT_TRUE(finished.load());
}

TEST_F(ServiceUpdates, SecondStartWhileRunningIsInflight) {
  Gate gate;
  service->updates.startup_check.start(1, [&] {
    gate.wait_open();
    return guard_with_state(0);
  });
  const dtf::qtui::CommandResult again = start_startup_update_check_task(*service, {});
  EXPECT_EQ(again.code, "product_gui_runtime.startup_update_check_inflight");
  EXPECT_EQ(again.message, "Startup update check is already running.");
  EXPECT_TRUE(runtime_update_work_active(*service));
  gate.release();
  // The gate lives in this test: the check must be over before it goes.
  ASSERT_TRUE(eventually([&] { return !service->updates.startup_check.in_progress(); }));
}

UpdateGuardResult expired_refusal() {
  UpdateGuardResult guard;
  guard.allowed = false;
  guard.state = 2;
  guard.deadline.mandatory = true;
  guard.deadline.stage = 4;
  return guard;
}

TEST_F(ServiceUpdates, ARefusingVerdictBlocksOutputActionsWithTheUpdateError) {
  EXPECT_EQ(require_no_mandatory_update_for_output_action(*service, {}, "Save PNG").status, dtf::qtui::kCommandOk);

  testing::CountingPostingHooks window;
  const dtf::qtui::CommandResult refused = mandatory_update_required_result(*service, {}, expired_refusal(), "");
  EXPECT_EQ(refused.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(refused.code, "product_gui_runtime.mandatory_update_required");
  EXPECT_EQ(refused.message, "A mandatory update is required before RIP.");
  EXPECT_EQ(service->state.error().title, "Update required");
  EXPECT_EQ(service->state.status_text(), refused.message);
  EXPECT_NE(service->state.recent_log_text().find("[WARN] Action blocked by mandatory update: "), std::string::npos);
  EXPECT_EQ(window.notify_now.load(), 1);

  service->updates.update_launch_in_progress = true;
  const dtf::qtui::CommandResult closing = mandatory_update_required_result(*service, {}, expired_refusal(), "RIP");
  EXPECT_EQ(closing.code, "product_gui_runtime.updater_already_closing");
  EXPECT_EQ(closing.message, "Updater helper is already running. ZUVRA is closing for the update.");
}

TEST_F(ServiceUpdates, ActivityTickRecordsUseAndChecksOnceWhenTheGraceRunsOut) {
  dtf::qtui::MainWindowCommandRequest tick;
  tick.command = dtf::qtui::MainWindowCommand::update_activity_tick;
  tick.number = 0;  // 60 seconds
  EXPECT_EQ(handle_app_update_command(*service, tick, {}).code, "product_gui_runtime.update_activity_tick_inactive");

  service->updates.session.observe_check_result(mandatory_result());
  tick.number = 0;
  const dtf::qtui::CommandResult recorded = handle_app_update_command(*service, tick, {});
  EXPECT_EQ(recorded.code, "product_gui_runtime.update_activity_tick");
  EXPECT_TRUE(recorded.message.empty());
  EXPECT_EQ(service->updates.session.deadline_status().active_usage_seconds, 60u);
  EXPECT_EQ(service->state.event_bus().recent_events().back().state, "optional_update_available");

  tick.number = kMandatoryUpdateGraceSeconds;
  handle_app_update_command(*service, tick, {});
  EXPECT_TRUE(service->updates.update_grace_expiry_seen);
  EXPECT_TRUE(eventually([&] { return !service->updates.startup_check.in_progress(); }));
  EXPECT_EQ(handle_app_update_command(*service, tick, {}).code, "product_gui_runtime.update_activity_tick_expired");
}

}  // namespace
}  // namespace dtf::gui::runtime

#include "direct_print/session/run_control.h"

#include <thread>

#include <gtest/gtest.h>

namespace dtf::direct_print {
namespace {

using R = DirectPrintControlRequest;

std::vector<R> drain(DirectPrintRunControl& control) {
  std::vector<R> out;
  while (auto code = control.take()) out.push_back(*code);
  return out;
}

TEST(RunControl, RepeatedPressesQueueOnceExceptAdjustments) {
  DirectPrintRunControl control;
  for (const R code : {R::Pause, R::Pause, R::StepIncrease, R::StepIncrease, R::MotionRelease, R::MotionRelease,
                       R::BidirDecrease, R::Resume}) {
    control.request(code);
  }
  EXPECT_EQ(drain(control),
            (std::vector<R>{R::Pause, R::StepIncrease, R::StepIncrease, R::MotionRelease, R::BidirDecrease, R::Resume}));
  EXPECT_FALSE(control.take());
  control.request(R::Pause);  // taken earlier, so it may wait again
  EXPECT_EQ(drain(control), std::vector<R>{R::Pause});
}

TEST(RunControl, CancelSupersedesWaitingRequestsAndCountsARevision) {
  DirectPrintRunControl control;
  control.request(R::Pause);
  control.request(R::StepIncrease);
  control.request(R::Cancel);
  EXPECT_EQ(control.cancel_request_revision(), 1u);
  EXPECT_EQ(drain(control), std::vector<R>{R::Cancel});
  control.request(R::Cancel);
  control.request(R::Cancel);
  EXPECT_EQ(control.cancel_request_revision(), 3u);
  EXPECT_EQ(drain(control), std::vector<R>{R::Cancel});
}

TEST(RunControl, ForceDisconnectSupersedesEverythingAndEndsTheQueue) {
  DirectPrintRunControl control;
  control.request(R::Cancel);
  control.request(R::ForceDisconnect);
  EXPECT_TRUE(control.force_disconnect_requested());
  EXPECT_EQ(control.cancel_request_revision(), 1u);
  EXPECT_EQ(drain(control), std::vector<R>{R::ForceDisconnect});
  control.request(R::Cancel);
  control.request(R::Pause);
  EXPECT_EQ(control.cancel_request_revision(), 1u);
  EXPECT_FALSE(control.take());
  EXPECT_TRUE(control.force_disconnect_requested());
}

TEST(RunControl, KeepsTheAcceptedWarningAndMovesWhole) {
  DirectPrintRunControl control;
  EXPECT_EQ(control.accepted_drop_capability_warning(), "");
  control.accept_drop_capability_warning("small drops unavailable");
  control.request(R::Resume);
  DirectPrintRunControl moved(std::move(control));
  EXPECT_EQ(moved.accepted_drop_capability_warning(), "small drops unavailable");
  EXPECT_EQ(drain(moved), std::vector<R>{R::Resume});
}

TEST(RunControl, RequestsFromAnotherThreadAreSeenByTheTaker) {
  DirectPrintRunControl control;
  std::thread gui([&] {
    for (int i = 0; i < 1000; ++i) control.request(R::StepIncrease);
    control.request(R::Cancel);
  });
  // The cancel clears what waits before it, so the taker ends on it.
  bool cancelled = false;
  while (!cancelled) {
    if (const auto code = control.take()) cancelled = *code == R::Cancel;
  }
  gui.join();
  EXPECT_EQ(control.cancel_request_revision(), 1u);
  EXPECT_FALSE(control.take());
}

struct NoopCase {
  const char* name;
  DirectPrintLifecycle lifecycle;
  bool cancel_requested;
  bool physical_success;
  bool terminal_reply_received;
  bool cancel_status_superseded;
  bool noop;
};

class CancelNoop : public ::testing::TestWithParam<NoopCase> {};

TEST_P(CancelNoop, FollowsTheSnapshot) {
  const NoopCase& c = GetParam();
  DirectPrintSessionSnapshot snapshot;
  snapshot.lifecycle = c.lifecycle;
  snapshot.cancel_requested = c.cancel_requested;
  snapshot.physical_success = c.physical_success;
  snapshot.terminal_reply_received = c.terminal_reply_received;
  snapshot.cancel_status_superseded = c.cancel_status_superseded;
  EXPECT_EQ(direct_print_cancel_request_is_terminal_noop(snapshot), c.noop);
}

using L = DirectPrintLifecycle;
const NoopCase kNoopCases[] = {
    {"ready", L::ready, false, false, false, false, true},
    {"cancelled", L::cancelled, true, false, false, false, true},
    {"printing", L::printing, false, false, false, false, false},
    {"printing_physically_done", L::printing, false, true, false, false, true},
    {"job_complete_physically_done", L::job_complete, false, true, false, false, true},
    {"job_complete_cancel_pending", L::job_complete, true, false, false, false, false},
    {"job_complete_cancel_replied", L::job_complete, true, false, true, false, true},
    {"paused_cancel_superseded", L::paused, true, false, false, true, true},
    {"cancel_drain", L::cancel_drain, true, false, true, false, false},
    {"wait_board_start", L::wait_board_start, false, true, false, false, false},
    {"protective_alarm", L::protective_alarm, false, false, false, false, false},
    {"disconnected", L::disconnected, false, false, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CancelNoop, ::testing::ValuesIn(kNoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtf::direct_print

#include "direct_print/session/tests/session_test_support.h"

namespace dtf::direct_print {
namespace {

using namespace std::chrono_literals;

TEST(SessionNames, LifecycleAndFrameKindNames) {
  EXPECT_STREQ(direct_print_lifecycle_name(L::disconnected), "DISCONNECTED");
  EXPECT_STREQ(direct_print_lifecycle_name(L::wait_board_start), "WAIT_BOARD_START");
  EXPECT_STREQ(direct_print_lifecycle_name(L::recovery_blocked), "RECOVERY_BLOCKED");
  EXPECT_STREQ(direct_print_lifecycle_name(L::fault), "FAULT");
  EXPECT_STREQ(direct_print_lifecycle_name(static_cast<L>(99)), "FAULT");
  EXPECT_STREQ(pending_frame_kind_name(PendingFrameKind::startup), "startup");
  EXPECT_STREQ(pending_frame_kind_name(PendingFrameKind::live_calibration), "live_calibration");
  EXPECT_STREQ(pending_frame_kind_name(PendingFrameKind::disconnect), "disconnect");
  EXPECT_STREQ(pending_frame_kind_name(static_cast<PendingFrameKind>(15)), "unknown");
}

TEST(SessionGenerations, SkipZeroWhenTheyWrap) {
  EXPECT_EQ(next_generation(UINT64_MAX), 1u);
  EXPECT_EQ(next_generation(0), 1u);
  EXPECT_EQ(next_generation(41), 42u);
}

TEST_F(SessionTest, ANewConnectionForgetsTheOldOne) {
  ready();
  send(PendingFrameKind::startup, 3);
  const std::uint64_t first = session().connection_generation();
  EXPECT_EQ(session().connect_new_generation(), first + 1);
  const DirectPrintSessionSnapshot s = session().snapshot();
  EXPECT_EQ(s.lifecycle, L::tcp_connected);
  EXPECT_EQ(s.pending_frames, 0u);
  EXPECT_FALSE(s.fingerprinted);
  EXPECT_FALSE(s.last_full_status);
  EXPECT_EQ(s.full_status_revision, 0u);
  // An acknowledgement for the old connection's frame is not applied.
  EXPECT_TRUE(ack(3).unrecognized);
}

TEST_F(SessionTest, StartupReadinessNeedsFingerprintFullStatusAndAnAllowedState) {
  session().connect_new_generation();
  std::string error;
  EXPECT_FALSE(session().mark_startup_ready(true, status(), &error, {"idle"}));
  EXPECT_EQ(error, "Direct Print startup readiness arrived in the wrong state.");
  EXPECT_EQ(session().lifecycle(), L::tcp_connected);

  session().begin_startup();
  EXPECT_FALSE(session().mark_startup_ready(false, status(), &error, {"idle"}));
  EXPECT_EQ(error, "Live printer fingerprint did not match the selected profile.");
  EXPECT_EQ(session().lifecycle(), L::recovery_blocked);

  session().connect_new_generation();
  session().begin_startup();
  DirectPrintStatusValues partial = status();
  partial.erase(6);
  EXPECT_FALSE(session().mark_startup_ready(true, partial, &error, {"idle"}));
  EXPECT_EQ(error, "Direct Print startup did not receive a full status snapshot.");

  session().connect_new_generation();
  session().begin_startup();
  EXPECT_FALSE(session().mark_startup_ready(true, status({{8, 1}, {10, 2}}), &error, {}));
  EXPECT_EQ(error,
            "Printer state after startup is not allowed for this Direct Print operation. Last full status: VID1=0, "
            "VID2=0, VID3=0, VID4=0, VID5=0, VID6=0, VID8=1, VID10=2");
  EXPECT_EQ(session().terminal_reason(), error);
  EXPECT_EQ(session().lifecycle(), L::recovery_blocked);

  session().connect_new_generation();
  session().begin_startup();
  send(PendingFrameKind::startup, 1);
  EXPECT_FALSE(session().mark_startup_ready(true, status(), &error, {"idle"}));
  EXPECT_EQ(error, "Direct Print startup still has 1 unaccepted outer frame(s); readiness cannot be claimed.");
}

TEST_F(SessionTest, StartupIntoAnActiveAlarmClaimsReadinessOnce) {
  session().connect_new_generation();
  session().begin_startup();
  const DirectPrintStatusValues alarm = status({{1, 9}, {5, 1}});
  std::string error;
  ASSERT_TRUE(session().mark_startup_ready(true, alarm, &error, {}));
  DirectPrintSessionSnapshot s = session().snapshot();
  EXPECT_EQ(s.lifecycle, L::protective_alarm);
  EXPECT_TRUE(s.fingerprinted);
  EXPECT_EQ(s.protective_alarm, "head_overheat");
  EXPECT_EQ(s.protective_alarm_generation, 1u);
  EXPECT_EQ(s.full_status_revision, 1u);

  session().enter_protective_alarm("head_overheat");
  EXPECT_EQ(session().snapshot().protective_alarm_generation, 1u);

  // Released only by the profile's released status, and only without
  // pending frames.
  EXPECT_FALSE(session().confirm_protective_alarm_released("head_overheat", alarm, &error));
  EXPECT_EQ(error, "The printer did not confirm the profile-declared released status.");
  EXPECT_FALSE(session().confirm_protective_alarm_released("other", status(), &error));
  EXPECT_EQ(error, "Direct Print protective alarm cannot be released outside its retained fingerprinted alarm state.");
  ASSERT_TRUE(session().confirm_protective_alarm_released("head_overheat", status(), &error)) << error;
  s = session().snapshot();
  EXPECT_EQ(s.lifecycle, L::ready);
  EXPECT_FALSE(s.protective_alarm);
  EXPECT_EQ(s.full_status_revision, 1u);
}

TEST_F(SessionTest, AnAlarmInAnyStatusWinsOverEverythingElse) {
  printing();
  const SessionFrameOutcome outcome = board_status({{1, 9}, {5, 1}});
  EXPECT_TRUE(outcome.status_applied);
  EXPECT_EQ(session().lifecycle(), L::protective_alarm);
  // Only the alarm's release leaves it; an idle status does not.
  board_status();
  EXPECT_EQ(session().lifecycle(), L::protective_alarm);
}

TEST_F(SessionTest, JobStartNeedsAFingerprintedReadySessionAndPasses) {
  std::string error;
  ready();
  EXPECT_FALSE(session().begin_job(1, 0, &error));
  EXPECT_EQ(error, "Direct Print can start a job only from fingerprinted READY state.");

  flow().job_result_algorithm = "printexp-v2-result-status-v1";
  EXPECT_FALSE(session().begin_job(1, 3, &error));
  EXPECT_EQ(error, "Direct Print cannot start without current job-result status 8.");
  ready({{8, 4}, {10, 1}});
  EXPECT_FALSE(session().begin_job(1, 3, &error));
  EXPECT_EQ(error, "Direct Print cannot start without current job-result status 9.");
  ready({{8, 4}, {9, 0}, {10, 1}});
  EXPECT_TRUE(session().begin_job(1, 3, &error)) << error;
  EXPECT_EQ(session().lifecycle(), L::job_starting);
  EXPECT_EQ(session().job_generation(), 1u);
}

TEST_F(SessionTest, GroupedDialectsStartOnlyFromAnIdleStatus) {
  flow().grouped_current_configuration = true;
  ready();
  std::string error;
  // A status message at rest drops the stored status before it is read; a
  // partial one leaves none.
  board_status();
  message(protocol().status_triplet, 0, testing::board_status_records(protocol(), {{1, 0}}));
  EXPECT_FALSE(session().last_full_status());
  EXPECT_FALSE(session().begin_job(1, 1, &error));
  EXPECT_EQ(error, "The grouped printer must report idle before an ordinary JobStart.");
  board_status();
  EXPECT_TRUE(session().begin_job(1, 1, &error)) << error;
}

TEST_F(SessionTest, RegisteredFramesAreImmutableAndUnique) {
  ready();
  std::string error;
  send(PendingFrameKind::startup, 5);
  EXPECT_FALSE(session().register_pending(pending(PendingFrameKind::startup, 5), &error));
  EXPECT_EQ(error, "Hoson outer sequence is already pending.");
  PendingFrame old = pending(PendingFrameKind::startup, 6);
  old.connection_generation -= 1;
  EXPECT_FALSE(session().register_pending(old, &error));
  EXPECT_EQ(error, "Cannot register a frame from an old connection generation.");
  PendingFrame empty = pending(PendingFrameKind::startup, 7);
  empty.bytes.clear();
  EXPECT_FALSE(session().register_pending(empty, &error));
  EXPECT_EQ(error, "Cannot register an empty immutable Hoson frame.");
  EXPECT_EQ(session().snapshot().pending_frames, 1u);
}

TEST_F(SessionTest, ConfirmedPausesMoveCompletionDeadlines) {
  printing();
  std::string error;
  ASSERT_TRUE(session().request_pause(&error)) << error;
  EXPECT_EQ(session().lifecycle(), L::pausing);
  board_status({{1, 3}});
  ASSERT_EQ(session().lifecycle(), L::paused);
  const auto now = DirectPrintSession::Clock::now();
  const auto deadline = now + 60s;
  const auto moved = session().completion_deadline(deadline, 10s, now + 30s);
  EXPECT_GE(moved - deadline, 20s);
  EXPECT_LT(moved - deadline, 20s + 200ms);
  EXPECT_EQ(session().completion_deadline(deadline, 30s, now + 10s), deadline);

  ASSERT_TRUE(session().request_resume(&error)) << error;
  board_status({{1, 2}});
  EXPECT_EQ(session().lifecycle(), L::printing);
  const auto closed = session().confirmed_pause_duration(now + 30s);
  EXPECT_LT(closed, 200ms);  // the pause lasted as long as the test took
  session().reset_confirmed_pause();
  EXPECT_EQ(session().confirmed_pause_duration(now + 30s), DirectPrintSession::Clock::duration::zero());
}

TEST_F(SessionTest, PauseAndResumeOnlyAtTheirBoundaries) {
  ready();
  std::string error;
  EXPECT_FALSE(session().request_pause(&error));
  EXPECT_EQ(error, "Pause is available only at a proven active outer-frame boundary.");
  EXPECT_FALSE(session().observe_remote_pause(&error));
  EXPECT_EQ(error, "A physical-panel pause was reported without an active print.");
  EXPECT_FALSE(session().observe_remote_resume(&error));
  EXPECT_EQ(error, "A physical-panel resume was reported without a panel pause.");
  printing();
  EXPECT_FALSE(session().request_resume(&error));
  EXPECT_EQ(error, "Resume is available only from PAUSED state.");
  EXPECT_TRUE(session().observe_remote_pause(&error));
  EXPECT_EQ(session().lifecycle(), L::pausing);
  EXPECT_TRUE(session().observe_remote_pause(&error));  // already pausing
  EXPECT_FALSE(session().request_pause(&error));
  EXPECT_TRUE(session().observe_remote_resume(&error));
  EXPECT_EQ(session().lifecycle(), L::resuming);
  EXPECT_TRUE(session().observe_remote_resume(&error));
  board_status({{1, 2}});
  EXPECT_EQ(session().lifecycle(), L::printing);
}

TEST_F(SessionTest, CancelDropsTheJobStreamAndAllowsOnlyOneCancel) {
  std::string error;
  ready();
  EXPECT_FALSE(session().begin_cancel(&error));
  EXPECT_EQ(error, "Cancel requires an active Direct Print job.");
  EXPECT_FALSE(session().observe_remote_cancel(&error));
  EXPECT_EQ(error, "A physical-panel cancel was reported without an active print.");

  printing();
  send(PendingFrameKind::raster, 11, true, 0);
  send(PendingFrameKind::pass_info, 12, true, 0);
  send(PendingFrameKind::maintenance, 13);
  ASSERT_TRUE(session().begin_cancel(&error)) << error;
  EXPECT_EQ(session().lifecycle(), L::cancelling);
  EXPECT_EQ(session().pending_frames().size(), 1u);
  EXPECT_TRUE(session().pending_frames().contains(13));
  EXPECT_TRUE(session().should_repeat_cancel());
  EXPECT_FALSE(session().begin_cancel(&error));
  EXPECT_EQ(error, "Cancel requires a current print without confirmed cancellation or physical success.");
  EXPECT_TRUE(session().observe_remote_cancel(&error));
}

TEST_F(SessionTest, ADisconnectLeavesTheJobStateUnknown) {
  printing();
  send(PendingFrameKind::raster, 11, true);
  session().unexpected_disconnect("");
  DirectPrintSessionSnapshot s = session().snapshot();
  EXPECT_EQ(s.lifecycle, L::unknown_remote_state);
  EXPECT_EQ(s.terminal_reason, "Printer connection ended with unknown remote job state.");
  EXPECT_EQ(s.pending_frames, 0u);
  EXPECT_FALSE(s.last_full_status);
  EXPECT_EQ(s.job_generation, 1u);
  EXPECT_TRUE(ack(11).unrecognized);
  EXPECT_TRUE(board_status().unrecognized);

  session().clean_disconnect();
  EXPECT_EQ(session().lifecycle(), L::disconnected);
  EXPECT_EQ(session().terminal_reason(), "Printer connection ended with unknown remote job state.");
  EXPECT_TRUE(board_status().unrecognized);
}

TEST_F(SessionTest, EffectiveProfileChangesOnlyDuringStartup) {
  DirectPrintProfile other = *profile;
  std::string error;
  ready();
  EXPECT_FALSE(session().select_effective_profile(other, &error));
  EXPECT_EQ(error, "A Direct Print wire profile can be selected only during startup.");
  session().connect_new_generation();
  EXPECT_TRUE(session().select_effective_profile(other, &error));
  EXPECT_EQ(&session().profile(), &other);
  session().connect_new_generation(profile.get());
}

TEST_F(SessionTest, RetainedTerminalStatusIsArmedAtReadyAndClearedByALaterMatch) {
  std::string error;
  session().connect_new_generation();
  EXPECT_FALSE(session().arm_retained_terminal_status("idle", 0, &error));
  EXPECT_EQ(error, "A retained terminal status can be armed only from a fingerprinted Ready connection.");
  ready();
  const std::uint64_t revision = session().full_status_revision();
  EXPECT_FALSE(session().arm_retained_terminal_status("nope", revision, &error));
  EXPECT_EQ(error, "The Direct Print profile does not define retained terminal status predicate 'nope'.");
  EXPECT_FALSE(session().arm_retained_terminal_status("idle", revision + 1, &error));
  EXPECT_EQ(error, "The retained terminal status boundary does not match the current full-status revision.");
  ASSERT_TRUE(session().arm_retained_terminal_status("idle", revision, &error)) << error;
  EXPECT_FALSE(session().arm_retained_terminal_status("idle", revision, &error));
  EXPECT_EQ(error, "A retained terminal status is already pending for this connection.");
  board_status({{1, 2}});
  EXPECT_TRUE(session().snapshot().retained_terminal_status);
  board_status();
  EXPECT_FALSE(session().snapshot().retained_terminal_status);
}

}  // namespace
}  // namespace dtf::direct_print

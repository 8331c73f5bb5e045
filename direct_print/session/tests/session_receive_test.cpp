#include "direct_print/session/tests/session_test_support.h"

namespace dtf::direct_print {
namespace {

TEST_F(SessionTest, AcknowledgementsRetireOnlyKnownFramesOfThisConnection) {
  ready();
  send(PendingFrameKind::startup, 4);
  EXPECT_TRUE(ack(5).unrecognized);
  EXPECT_EQ(ack(5).diagnostic, "");
  const SessionFrameOutcome accepted = ack(4);
  EXPECT_TRUE(accepted.accepted);
  ASSERT_TRUE(accepted.accepted_frame);
  EXPECT_EQ(accepted.accepted_frame->sequence, 4u);
  EXPECT_TRUE(session().pending_frames().empty());
  EXPECT_TRUE(ack(4).unrecognized);  // a second acknowledgement finds nothing
}

TEST_F(SessionTest, AReplayRequestReturnsTheFrameUnchangedAndKeepsItPending) {
  ready();
  send(PendingFrameKind::startup, 8);
  const SessionFrameOutcome replay = session().receive(frame(kOuterFrameReplayRequest, 8));
  EXPECT_EQ(replay.replay_bytes, (Bytes{0x5A, 8}));
  EXPECT_FALSE(replay.accepted);
  EXPECT_TRUE(session().pending_frames().contains(8));
  EXPECT_TRUE(session().receive(frame(kOuterFrameReplayRequest, 9)).unrecognized);
}

TEST_F(SessionTest, FramesItCannotUseAreNamedAndChangeNothing) {
  ready();
  const std::uint64_t revision = session().full_status_revision();
  EXPECT_EQ(session().receive(frame(4, 1)).diagnostic,
            "Printer sent an unrecognized Hoson outer message type 4; frame retained in the wire log.");
  EXPECT_EQ(session().receive(frame(kOuterFrameRaster, 1, Bytes(10))).diagnostic,
            "Printer sent an unrecognized Hoson outer message type 2; frame retained in the wire log.");
  const SessionFrameOutcome ignored = session().receive(frame(kOuterFrameIgnored, 1));
  EXPECT_FALSE(ignored.unrecognized);

  EXPECT_EQ(session().receive(frame(kOuterFrameSemantic, 1, Bytes(20))).diagnostic,
            "Printer sent an unrecognized Hoson semantic payload; frame retained in the wire log: Hoson inner payload is "
            "shorter than the HSPP trailer.");

  Bytes records = testing::board_message_payload(protocol(), protocol().status_triplet, 0, {make_int64_record(1, 1)});
  records[12] = 2;  // claims two records
  testing::reseal_inner_payload(records);
  const SessionFrameOutcome layout = session().receive(frame(kOuterFrameSemantic, 1, records));
  EXPECT_TRUE(layout.unrecognized);
  EXPECT_EQ(layout.diagnostic,
            "Printer sent an unrecognized Hoson inner record layout; frame retained in the wire log: Hoson record "
            "header exceeds the validated HSPP body.");

  const SessionFrameOutcome odd = message(protocol().status_triplet, 0, {make_int64_record(1, 1)});
  EXPECT_TRUE(odd.unrecognized);
  ASSERT_TRUE(odd.message);
  EXPECT_EQ(odd.diagnostic,
            "Printer sent an unrecognized status-record layout; frame retained in the wire log: PrintExp status-pair "
            "payload has an odd record count.");
  EXPECT_EQ(session().full_status_revision(), revision);
}

TEST_F(SessionTest, OnlyAFullStatusIsTakenOver) {
  ready();
  const std::uint64_t revision = session().full_status_revision();
  const SessionFrameOutcome partial =
      message(protocol().status_triplet, 0, testing::board_status_records(protocol(), {{1, 2}}));
  EXPECT_FALSE(partial.status_applied);
  EXPECT_FALSE(partial.unrecognized);
  EXPECT_EQ(session().full_status_revision(), revision);
  EXPECT_TRUE(board_status().status_applied);
  EXPECT_EQ(session().full_status_revision(), revision + 1);
}

TEST_F(SessionTest, TheConfigurationReplyIsHandedOverWithoutItsRecords) {
  protocol().commands["read_config"] = CommandSpec{{2, 3, 100}, {}, {}, CommandTuple{7, 3, 100}, {}, true};
  ready();
  // Records that would not even parse: the consumer reads the frame itself.
  Bytes payload = testing::board_message_payload(protocol(), {7, 3, 100}, 12, {make_int64_record(1, 1)});
  payload[12] = 9;
  testing::reseal_inner_payload(payload);
  const SessionFrameOutcome outcome = session().receive(frame(kOuterFrameSemantic, 1, payload));
  EXPECT_FALSE(outcome.unrecognized);
  ASSERT_TRUE(outcome.message);
  EXPECT_EQ(outcome.message->correlation, 12u);
  EXPECT_TRUE(outcome.message->records.empty());
}

TEST_F(SessionTest, OuterAcceptanceBoundaryPrintsOnTheJobStartAcknowledgement) {
  flow().start_boundary = DirectPrintJobStartBoundary::outer_acceptance;
  ready();
  std::string error;
  ASSERT_TRUE(session().begin_job(kJobCorrelation, 1, &error)) << error;
  send(PendingFrameKind::job_start, 10, true);
  ack(10);
  EXPECT_EQ(session().lifecycle(), L::printing);
}

TEST_F(SessionTest, StatusBoundaryWaitsForThePrintStartStatus) {
  ready();
  std::string error;
  ASSERT_TRUE(session().begin_job(kJobCorrelation, 1, &error)) << error;
  send(PendingFrameKind::job_start, 10, true);
  ack(10);
  EXPECT_EQ(session().lifecycle(), L::wait_board_start);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::wait_board_start);
  board_status({{1, 2}});
  EXPECT_EQ(session().lifecycle(), L::printing);
}

TEST_F(SessionTest, PassAcknowledgementsCountTheHighestPassUntilACancel) {
  printing(4);
  send(PendingFrameKind::pass_info, 20, true, 2);
  send(PendingFrameKind::pass_info, 21, true, 0);
  send(PendingFrameKind::pass_info, 22, true, 1);
  ack(20);
  ack(21);
  EXPECT_EQ(session().snapshot().passes_accepted, 3u);
  send(PendingFrameKind::pass_info, 23, true, 3);
  std::string error;
  ASSERT_TRUE(session().begin_cancel(&error)) << error;
  send(PendingFrameKind::pass_info, 24, true, 3);
  ack(24);
  EXPECT_EQ(session().snapshot().passes_accepted, 3u);
}

TEST_F(SessionTest, AJobEndsWithItsTerminalReplyAndAnIdleStatus) {
  printing(1);
  send(PendingFrameKind::pass_info, 20, true, 0);
  send(PendingFrameKind::pass_end, 21, true);
  ack(20);
  ack(21);
  EXPECT_EQ(session().lifecycle(), L::tx_complete);
  // A terminal reply for another correlation is not this job's.
  message(protocol().job_terminal_reply_tuple, kJobCorrelation + 1);
  EXPECT_EQ(session().lifecycle(), L::tx_complete);
  message(protocol().job_terminal_reply_tuple, kJobCorrelation);
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  EXPECT_TRUE(session().snapshot().terminal_reply_received);
  board_status({{1, 2}});
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::ready);
}

TEST_F(SessionTest, AJobNeverFinishesWhileAnyOfItsFramesIsPending) {
  flow().terminal_reply_required = false;
  printing(1);
  send(PendingFrameKind::raster, 19, true, 0);
  send(PendingFrameKind::pass_end, 21, true);
  ack(21);
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  // The last acknowledgement lets the idle status already received count.
  ack(19);
  EXPECT_EQ(session().lifecycle(), L::ready);
}

class JobResultSession : public SessionTest {
 protected:
  JobResultSession() {
    flow().job_result_algorithm = "printexp-v2-result-status-v1";
    flow().terminal_reply_required = false;
  }

  // Printing one pass, PassEnd accepted, waiting for the job result.
  void sent_everything(bool copies_required) {
    flow().job_copy_counter_required = copies_required;
    ready({{8, 4}, {9, 0}, {10, 1}});
    std::string error;
    ASSERT_TRUE(session().begin_job(kJobCorrelation, 1, &error)) << error;
    send(PendingFrameKind::job_start, 10, true);
    ack(10);
    board_status({{1, 2}, {8, 1}, {9, 0}, {10, 2}});
    ASSERT_EQ(session().lifecycle(), L::printing);
    send(PendingFrameKind::pass_info, 11, true, 0);
    send(PendingFrameKind::pass_end, 12, true);
    ack(11);
    ack(12);
    ASSERT_EQ(session().lifecycle(), L::job_complete);
  }
};

TEST_F(JobResultSession, APrintInProgressKeepsTheJobWaiting) {
  sent_everything(false);
  board_status({{1, 2}, {8, 1}, {9, 0}, {10, 4}});
  EXPECT_EQ(session().lifecycle(), L::job_complete);
}

TEST_F(JobResultSession, AnUnexpectedPrintStateFailsTheJob) {
  sent_everything(false);
  const SessionFrameOutcome outcome = board_status({{1, 0}, {8, 1}, {9, 0}, {10, 7}});
  EXPECT_EQ(session().lifecycle(), L::fault);
  EXPECT_EQ(outcome.terminal_reason, "Direct Print failed: printer result 1, print state 7.");
}

TEST_F(JobResultSession, AFinishedResultNeedsExactlyOneCopyWhenCounted) {
  sent_everything(true);
  const SessionFrameOutcome outcome = board_status({{8, 4}, {9, 2}, {10, 1}});
  EXPECT_EQ(session().lifecycle(), L::fault);
  EXPECT_EQ(outcome.terminal_reason,
            "Direct Print received a finished result without exactly one completed copy (status 9=2).");
}

TEST_F(JobResultSession, OneFinishedCopyEndsInReadyOnceIdle) {
  sent_everything(true);
  board_status({{1, 2}, {8, 4}, {9, 1}, {10, 1}});
  EXPECT_TRUE(session().snapshot().physical_success);
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status({{8, 4}, {9, 1}, {10, 1}});
  EXPECT_EQ(session().lifecycle(), L::ready);
}

TEST_F(JobResultSession, AnIncompleteResultFailsTheJob) {
  sent_everything(false);
  DirectPrintStatusValues no_copies = status({{8, 4}, {10, 1}});
  session().apply_full_status(no_copies);
  EXPECT_EQ(session().lifecycle(), L::fault);
  EXPECT_EQ(session().terminal_reason(), "Direct Print received an incomplete ordinary job result (status 8/9/10).");
}

TEST_F(JobResultSession, ACancelAtThePrinterSupersedesTheCancelAcknowledgement) {
  flow().cancel_terminal_reply_supersedes_outer_acceptance = true;
  flow().job_copy_counter_required = false;
  ready({{8, 4}, {9, 0}, {10, 1}});
  std::string error;
  ASSERT_TRUE(session().begin_job(kJobCorrelation, 2, &error)) << error;
  send(PendingFrameKind::job_start, 10, true);
  ack(10);
  board_status({{1, 2}, {8, 1}, {9, 0}, {10, 2}});
  ASSERT_EQ(session().lifecycle(), L::printing);
  // The operator cancels at the printer's panel: the result shows 2.
  board_status({{1, 0}, {8, 2}, {9, 0}, {10, 1}});
  const DirectPrintSessionSnapshot s = session().snapshot();
  EXPECT_TRUE(s.cancel_requested);
  EXPECT_TRUE(s.cancel_status_superseded);
  EXPECT_EQ(s.lifecycle, L::job_complete);
  // The next idle status proves the cancellation.
  board_status({{1, 0}, {8, 2}, {9, 0}, {10, 1}});
  EXPECT_EQ(session().lifecycle(), L::cancelled);
  EXPECT_TRUE(session().resume_ready_after_cancel(&error)) << error;
  EXPECT_EQ(session().lifecycle(), L::ready);
}

TEST_F(SessionTest, AnAcknowledgedCancelDrainsAndEndsCancelled) {
  printing(3);
  std::string error;
  ASSERT_TRUE(session().begin_cancel(&error)) << error;
  send(PendingFrameKind::cancel, 30);
  ack(30);
  EXPECT_EQ(session().lifecycle(), L::cancel_drain);
  EXPECT_FALSE(session().resume_ready_after_cancel(&error));
  EXPECT_EQ(error, "Direct Print cancelled session has not reached proven idle READY.");
  message(protocol().job_terminal_reply_tuple, kJobCorrelation);
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::cancelled);
  ASSERT_TRUE(session().resume_ready_after_cancel(&error)) << error;
  EXPECT_EQ(session().lifecycle(), L::ready);
}

TEST_F(SessionTest, CancelCompletionByPredicateArmsOnTheAcknowledgement) {
  flow().terminal_reply_required = false;
  flow().cancel_completion_status_predicate = "idle";
  printing(3);
  std::string error;
  ASSERT_TRUE(session().begin_cancel(&error)) << error;
  send(PendingFrameKind::cancel, 30);
  ack(30);
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::cancelled);
}

TEST_F(SessionTest, ExplicitCompletionArmsOnlyInItsStates) {
  std::string error;
  ready();
  EXPECT_FALSE(session().arm_cancel_completion(&error));
  EXPECT_EQ(error, "Direct Print cancel completion can be armed only during cancellation.");
  EXPECT_FALSE(session().arm_postamble_completion(&error));
  EXPECT_EQ(error, "Direct Print postamble completion can be armed only after the selected operation's accepted PassEnd.");

  printing(1);
  ASSERT_TRUE(session().begin_cancel(&error));
  ASSERT_TRUE(session().arm_cancel_completion(&error)) << error;
  EXPECT_EQ(session().lifecycle(), L::job_complete);
  board_status();
  EXPECT_EQ(session().lifecycle(), L::cancelled);
}

}  // namespace
}  // namespace dtf::direct_print

// The host side against the simulated board on loopback: connect, learn
// the status, time out, reconnect, and never take a reply that was
// dropped, damaged or cut for success.

#include <gtest/gtest.h>

#include "direct_print/session/tests/loopback_host.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_messages.h"
#include "testing/peers/board_simulator/board_simulator.h"

namespace dtf::direct_print {
namespace {

using namespace std::chrono_literals;
using testing::BoardFault;
using testing::BoardFaultAction;
using testing::BoardFrameClass;
using testing::BoardSimulator;
using testing::BoardSimulatorOptions;
using L = DirectPrintLifecycle;

// The reference profile with the job commands and the pause predicate a
// print needs.
std::shared_ptr<const DirectPrintProfile> print_profile() {
  static const auto profile = testing::load_direct_print_profile_with([](testing::DirectPrintProfileFixture& f) {
    f.set("/protocol/commands/job_start", {{"tuple", {3, 5, 1}}, {"suffix_hex", "00000000"}});
    f.set("/protocol/commands/pass_info", {{"tuple", {3, 5, 2}}, {"suffix_hex", "00000000"}});
    f.set("/protocol/commands/pass_end", {{"tuple", {3, 5, 3}}, {"suffix_hex", "00000000"}});
    f.set("/protocol/commands/cancel", {{"tuple", {3, 2, 3}}, {"suffix_hex", "00000000"}});
    f.set("/protocol/status_predicates/paused", {{"1", 3}});
    f.set("/protocol/status_predicates/resumed", {{"1", 2}});
  });
  return profile;
}

class BoardLoopback : public ::testing::Test {
 protected:
  BoardLoopback() : profile(print_profile()) {}

  BoardSimulator& board(BoardSimulatorOptions options = {}) {
    if (!board_) {
      options.profile = profile;
      board_ = std::make_unique<BoardSimulator>(options);
    }
    return *board_;
  }

  LoopbackHost& host() {
    if (!host_) host_ = std::make_unique<LoopbackHost>(*profile, board().host(), board().port());
    return *host_;
  }

  // Connects and proves READY from the status reply.
  void connect_ready() {
    std::string error;
    ASSERT_TRUE(host().connect(&error)) << error;
    ASSERT_TRUE(host().exchange("status_request", 101, 2s));
    ASSERT_TRUE(host().session().last_full_status());
    ASSERT_TRUE(host().session().mark_startup_ready(true, *host().session().last_full_status(), &error, {"idle"}))
        << error;
  }

  std::shared_ptr<const DirectPrintProfile> profile;

 private:
  std::unique_ptr<BoardSimulator> board_;
  std::unique_ptr<LoopbackHost> host_;
};

TEST_F(BoardLoopback, ConnectsLearnsTheStatusAndBecomesReady) {
  board().set_reply_records("board_info", {InnerRecord{20, kValueTypeText, 12, std::vector<std::uint8_t>(12, '1')}});
  std::string error;
  ASSERT_TRUE(host().connect(&error)) << error;
  // The board speaks first: one full status right after the connection.
  ASSERT_TRUE(host().pump_until([&] { return host().session().last_full_status().has_value(); }, 2s));
  EXPECT_EQ(host().session().full_status_revision(), 1u);

  ASSERT_TRUE(host().exchange("board_info", 7, 2s));
  const InnerMessage* info = host().reply({7, 1, 10}, 7);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->records.size(), 1u);
  EXPECT_EQ(info->records[0].string_value(), "111111111111");

  ASSERT_TRUE(host().exchange("status_request", 8, 2s));
  ASSERT_TRUE(host().session().mark_startup_ready(true, *host().session().last_full_status(), &error, {"idle"}))
      << error;
  EXPECT_EQ(host().session().lifecycle(), L::ready);
  EXPECT_EQ(*host().session().last_full_status(), board().status());
  EXPECT_TRUE(host().notes().empty());

  // The board saw both commands with the correlations sent.
  const auto received = board().received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].tuple, profile->protocol.commands.at("board_info").tuple);
  EXPECT_EQ(received[0].correlation, 7u);
  EXPECT_EQ(received[1].correlation, 8u);
}

TEST_F(BoardLoopback, KeepsAStatusCadence) {
  BoardSimulatorOptions options;
  options.status_interval_ms = 30;
  board(options);
  std::string error;
  ASSERT_TRUE(host().connect(&error)) << error;
  ASSERT_TRUE(host().pump_until([&] { return host().session().full_status_revision() >= 4; }, 2s));
}

TEST_F(BoardLoopback, ASilentBoardTimesOutAndIsNeverTakenAsReady) {
  board().set_unresponsive(true);
  std::string error;
  ASSERT_TRUE(host().connect(&error)) << error;
  EXPECT_FALSE(host().exchange("status_request", 9, 300ms));
  host().socket().observe_protocol_timeout(DirectPrintTimeoutStage::outer_acceptance);
  EXPECT_EQ(host().socket().last_connect_diagnostics().terminal_stage, "outer_acceptance_timeout");
  EXPECT_EQ(host().session().pending_frames().size(), 1u);
  EXPECT_FALSE(host().session().last_full_status());
  EXPECT_FALSE(host().session().mark_startup_ready(true, {}, &error, {"idle"}));
  EXPECT_NE(host().session().lifecycle(), L::ready);
  // The board did receive the frame: silence, not loss.
  EXPECT_TRUE(board().wait_for_received([](const auto& r) { return r.size() == 1; }, 1s));
}

TEST_F(BoardLoopback, ReconnectsAfterTheBoardClosesTheConnection) {
  connect_ready();
  const std::uint64_t first = host().session().connection_generation();
  board().close_connection();
  EXPECT_FALSE(host().pump_until([] { return false; }, 2s));
  EXPECT_TRUE(host().peer_closed());
  EXPECT_EQ(host().session().lifecycle(), L::unknown_remote_state);
  EXPECT_EQ(host().socket().last_connect_diagnostics().terminal_stage, "read_closed");

  connect_ready();
  EXPECT_EQ(host().session().connection_generation(), first + 1);
  EXPECT_EQ(host().session().lifecycle(), L::ready);
  EXPECT_EQ(board().connections(), 2u);
}

TEST_F(BoardLoopback, ARefusedConnectionEndsBeforeAnyByte) {
  board().set_refuse_connections(true);
  std::string error;
  ASSERT_TRUE(host().connect(&error)) << error;
  EXPECT_FALSE(host().exchange("status_request", 12, 2s));
  EXPECT_TRUE(host().peer_closed());
  board().set_refuse_connections(false);
  connect_ready();
}

struct ReplyFault {
  const char* name;
  BoardFault fault;
  // What must remain true of the failed exchange.
  bool accepted;
  bool note;
};

class BoardLoopbackFault : public BoardLoopback, public ::testing::WithParamInterface<ReplyFault> {};

TEST_P(BoardLoopbackFault, ADamagedAnswerIsNeverTakenForSuccess) {
  // A quick cadence, so that a cut reply is followed by a status soon.
  BoardSimulatorOptions options;
  options.status_interval_ms = 50;
  board(options);
  std::string error;
  ASSERT_TRUE(host().connect(&error)) << error;
  ASSERT_TRUE(host().pump_until([&] { return host().session().last_full_status().has_value(); }, 2s));
  board().add_fault(GetParam().fault);
  const std::uint64_t revision = host().session().full_status_revision();
  // Each fault hits one half of the exchange: a reply fault leaves the
  // frame accepted without its reply, an acknowledgement fault the reply
  // without the acceptance. Neither half alone is success.
  EXPECT_FALSE(host().exchange("board_info", 21, 400ms));
  EXPECT_EQ(host().reply({7, 1, 10}, 21) != nullptr, !GetParam().accepted);
  EXPECT_EQ(host().session().pending_frames().empty(), GetParam().accepted);
  EXPECT_EQ(!host().notes().empty(), GetParam().note) << (host().notes().empty() ? "" : host().notes().front());
  // The next exchange succeeds once the fault has passed.
  EXPECT_TRUE(host().exchange("board_info", 22, 2s));
  EXPECT_GE(host().session().full_status_revision(), revision);
}

BoardFault fault(BoardFrameClass target, BoardFaultAction action, std::uint32_t delay_ms = 0) {
  BoardFault f;
  f.target = target;
  f.action = action;
  f.delay_ms = delay_ms;
  return f;
}

const ReplyFault kReplyFaults[] = {
    {"reply_dropped", fault(BoardFrameClass::reply, BoardFaultAction::drop), true, false},
    {"reply_payload_corrupted", fault(BoardFrameClass::reply, BoardFaultAction::corrupt_payload), true, true},
    {"reply_header_corrupted", fault(BoardFrameClass::reply, BoardFaultAction::corrupt_header), true, true},
    {"reply_cut", fault(BoardFrameClass::reply, BoardFaultAction::cut), true, true},
    {"reply_late", fault(BoardFrameClass::reply, BoardFaultAction::delay, 1000), true, false},
    {"acknowledgement_dropped", fault(BoardFrameClass::acknowledgement, BoardFaultAction::drop), false, false},
    {"acknowledgement_corrupted", fault(BoardFrameClass::acknowledgement, BoardFaultAction::corrupt_header), false,
     true},
};

INSTANTIATE_TEST_SUITE_P(Faults, BoardLoopbackFault, ::testing::ValuesIn(kReplyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardLoopback, AFrameClosedMidwayLeavesTheJobStateUnknown) {
  connect_ready();
  BoardFault cut = fault(BoardFrameClass::reply, BoardFaultAction::close_mid_frame);
  cut.keep_bytes = 30;
  board().add_fault(cut);
  EXPECT_FALSE(host().exchange("board_info", 31, 2s));
  EXPECT_TRUE(host().peer_closed());
  EXPECT_FALSE(host().reply({7, 1, 10}, 31));
  EXPECT_EQ(host().session().lifecycle(), L::unknown_remote_state);
}

TEST_F(BoardLoopback, AReplayRequestIsAnsweredWithTheSameBytes) {
  connect_ready();
  board().add_fault(fault(BoardFrameClass::acknowledgement, BoardFaultAction::request_replay));
  ASSERT_TRUE(host().exchange("board_info", 41, 2s));
  EXPECT_EQ(host().replays(), 1);
  // The board got the frame twice under one sequence.
  const auto received = board().received();
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(received[received.size() - 1].sequence, received[received.size() - 2].sequence);
}

TEST_F(BoardLoopback, NoiseAndUnsolicitedMessagesDoNotDisturbTheExchange) {
  connect_ready();
  board().send_raw({1, 2, 3, 4, 5, 6, 7});
  board().send_diagnostic(1002, 2, 0, {'h', 'o', 't'});
  board().send_panel_action("pause_button");
  ASSERT_TRUE(host().exchange("board_info", 51, 2s));
  // The noise may arrive in one read or two; either way it is dropped as
  // unframed bytes and the connection stays.
  ASSERT_FALSE(host().notes().empty());
  EXPECT_EQ(host().notes().front().rfind("Hoson TCP stream contained ", 0), 0u) << host().notes().front();
  EXPECT_FALSE(host().peer_closed());
  const auto diagnostic = std::find_if(host().messages().begin(), host().messages().end(),
                                       [&](const InnerMessage& m) { return m.tuple == profile->protocol.diagnostics->tuple; });
  EXPECT_NE(diagnostic, host().messages().end());
}

TEST_F(BoardLoopback, APrintRunsThroughPauseResumeAndFinish) {
  connect_ready();
  LoopbackHost& h = host();
  DirectPrintSession& s = h.session();
  std::string error;
  ASSERT_TRUE(s.begin_job(0x5151, 1, &error)) << error;
  h.send_command("job_start", 0x5151, PendingFrameKind::job_start, true);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::printing; }, 2s)) << direct_print_lifecycle_name(s.lifecycle());

  ASSERT_TRUE(s.request_pause(&error)) << error;
  h.send_command("pause", 0x5152, PendingFrameKind::pause);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::paused; }, 2s));
  ASSERT_TRUE(s.request_resume(&error)) << error;
  h.send_command("resume", 0x5153, PendingFrameKind::resume);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::printing; }, 2s));

  h.send_command("pass_info", 0x5151, PendingFrameKind::pass_info, true);
  h.send_tracked(std::vector<std::uint8_t>(3000, 0x0F), PendingFrameKind::raster, kOuterFrameRaster, true, 0);
  h.send_command("pass_end", 0x5151, PendingFrameKind::pass_end, true);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::ready; }, 2s)) << direct_print_lifecycle_name(s.lifecycle());
  EXPECT_TRUE(s.snapshot().terminal_reply_received);
  EXPECT_EQ(s.snapshot().passes_total, 1u);
  EXPECT_GT(s.confirmed_pause_duration(LoopbackHost::Clock::now()), 0ms);
}

TEST_F(BoardLoopback, ACancelDrainsAndEndsCancelled) {
  connect_ready();
  LoopbackHost& h = host();
  DirectPrintSession& s = h.session();
  std::string error;
  ASSERT_TRUE(s.begin_job(0x6161, 4, &error)) << error;
  h.send_command("job_start", 0x6161, PendingFrameKind::job_start, true);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::printing; }, 2s));
  ASSERT_TRUE(s.begin_cancel(&error)) << error;
  h.send_command("cancel", 0x6162, PendingFrameKind::cancel);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::cancelled; }, 2s)) << direct_print_lifecycle_name(s.lifecycle());
  EXPECT_TRUE(s.resume_ready_after_cancel(&error)) << error;
  EXPECT_EQ(board().job_state(), testing::BoardJobState::idle);
}

TEST_F(BoardLoopback, ADroppedTerminalReplyKeepsTheJobOpen) {
  connect_ready();
  board().add_fault(fault(BoardFrameClass::terminal_reply, BoardFaultAction::drop));
  LoopbackHost& h = host();
  DirectPrintSession& s = h.session();
  std::string error;
  ASSERT_TRUE(s.begin_job(0x7171, 1, &error)) << error;
  h.send_command("job_start", 0x7171, PendingFrameKind::job_start, true);
  ASSERT_TRUE(h.pump_until([&] { return s.lifecycle() == L::printing; }, 2s));
  h.send_command("pass_info", 0x7171, PendingFrameKind::pass_info, true);
  h.send_command("pass_end", 0x7171, PendingFrameKind::pass_end, true);
  // The board finishes and shows idle, but without the terminal reply the
  // job is not complete.
  EXPECT_FALSE(h.pump_until([&] { return s.lifecycle() == L::ready; }, 500ms));
  EXPECT_EQ(s.lifecycle(), L::tx_complete);
}

}  // namespace
}  // namespace dtf::direct_print

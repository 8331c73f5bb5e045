#pragma once

// A session on a copy of the reference profile that a test may change (job
// flow, predicates) before use, and the frames a board sends it.

#include <memory>

#include <gtest/gtest.h>

#include "direct_print/session/direct_print_session.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_messages.h"

namespace dtf::direct_print {

using Bytes = std::vector<std::uint8_t>;
using L = DirectPrintLifecycle;

constexpr std::uint32_t kJobCorrelation = 0x4A4F4221;

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : profile(std::make_unique<DirectPrintProfile>(*testing::reference_direct_print_profile())) {
    // The predicates a print needs and the reference profile leaves out.
    profile->protocol.status_predicates["paused"] = {{{1, 3}}};
    profile->protocol.status_predicates["resumed"] = {{{1, 2}}};
  }

  ProtocolSpec& protocol() { return profile->protocol; }
  DirectPrintJobFlowSpec& flow() { return profile->protocol.job_flow; }

  // The session, made on first use so that a test can change the profile.
  DirectPrintSession& session() {
    if (!session_) session_ = std::make_unique<DirectPrintSession>(*profile);
    return *session_;
  }

  // A full idle status (every full-status VID) with `extra` on top.
  DirectPrintStatusValues status(DirectPrintStatusValues extra = {}) {
    DirectPrintStatusValues s;
    for (const std::uint16_t vid : profile->protocol.full_status_vids) s[vid] = 0;
    for (const auto& [vid, value] : extra) s[vid] = value;
    return s;
  }

  // Connected, started and READY with an idle status.
  void ready(DirectPrintStatusValues extra = {}) {
    session().connect_new_generation();
    session().begin_startup();
    std::string error;
    ASSERT_TRUE(session().mark_startup_ready(true, status(extra), &error, {"idle"})) << error;
    ASSERT_EQ(session().lifecycle(), L::ready);
  }

  PendingFrame pending(PendingFrameKind kind, std::uint32_t sequence, bool job_frame = false,
                       std::uint32_t pass_index = 0) {
    PendingFrame frame;
    frame.connection_generation = session().connection_generation();
    frame.job_generation = job_frame || kind == PendingFrameKind::cancel ? session().job_generation() : 0;
    frame.sequence = sequence;
    frame.kind = kind;
    frame.job_frame = job_frame;
    frame.pass_index = pass_index;
    frame.bytes = {0x5A, static_cast<std::uint8_t>(sequence)};
    return frame;
  }

  void send(PendingFrameKind kind, std::uint32_t sequence, bool job_frame = false, std::uint32_t pass_index = 0) {
    std::string error;
    ASSERT_TRUE(session().register_pending(pending(kind, sequence, job_frame, pass_index), &error)) << error;
  }

  static OuterFrame frame(std::uint8_t type, std::uint32_t sequence, Bytes payload = {}) {
    return OuterFrame{sequence, type, std::move(payload), {}};
  }

  SessionFrameOutcome ack(std::uint32_t sequence) { return session().receive(frame(kOuterFrameAcknowledge, sequence)); }

  SessionFrameOutcome board_status(DirectPrintStatusValues extra = {}) {
    return session().receive(frame(kOuterFrameSemantic, 900, testing::board_status_payload(protocol(), status(extra))));
  }

  SessionFrameOutcome message(const CommandTuple& tuple, std::uint32_t correlation,
                              std::vector<InnerRecord> records = {}) {
    return session().receive(
        frame(kOuterFrameSemantic, 901, testing::board_message_payload(protocol(), tuple, correlation, records)));
  }

  // A begun job whose JobStart the board accepted while printing.
  void printing(std::uint32_t passes = 2) {
    ready();
    std::string error;
    ASSERT_TRUE(session().begin_job(kJobCorrelation, passes, &error)) << error;
    send(PendingFrameKind::job_start, 10, true);
    board_status({{1, 2}});
    ack(10);
    ASSERT_EQ(session().lifecycle(), L::printing);
  }

  std::unique_ptr<DirectPrintProfile> profile;

 private:
  std::unique_ptr<DirectPrintSession> session_;
};

}  // namespace dtf::direct_print

#pragma once

// The host side of the board protocol put together from its parts (socket,
// stream parser, session, codec) the way the protocol runner will drive
// them: send a command as a tracked frame, then pump received frames into
// the session until its acceptance and its exact reply are both in, or the
// time is up.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "direct_print/session/direct_print_session.h"
#include "direct_print/socket/direct_print_socket.h"
#include "direct_print/wire/inner_message.h"
#include "direct_print/wire/outer_frame.h"
#include "direct_print/wire/outer_frame_stream_parser.h"

namespace dtf::direct_print {

class LoopbackHost {
 public:
  using Clock = std::chrono::steady_clock;

  LoopbackHost(const DirectPrintProfile& profile, std::string host, std::uint16_t port)
      : profile_(profile), endpoint_{std::move(host), port, ""}, parser_(profile.protocol), session_(profile) {}

  DirectPrintSession& session() { return session_; }
  DirectPrintSocket& socket() { return socket_; }
  const std::vector<std::string>& notes() const { return notes_; }
  const std::vector<InnerMessage>& messages() const { return messages_; }
  bool peer_closed() const { return peer_closed_; }

  // A new TCP connection and session generation, start-up begun.
  bool connect(std::string* error = nullptr) {
    if (!socket_.connect(endpoint_, 2000, error)) return false;
    parser_.reset_connection();
    session_.connect_new_generation();
    session_.begin_startup();
    peer_closed_ = false;
    return true;
  }

  // Sends `payload` as a tracked outer frame of `kind`; returns its
  // sequence.
  std::uint32_t send_tracked(const std::vector<std::uint8_t>& payload, PendingFrameKind kind,
                             std::uint8_t frame_type = kOuterFrameSemantic, bool job_frame = false,
                             std::uint32_t pass_index = 0) {
    const std::uint32_t sequence = ++sequence_;
    const OuterHeaderChecksumVariant variant =
        parser_.pinned_variant().value_or(profile_.protocol.outer_header_checksum_variants.front());
    PendingFrame frame;
    frame.connection_generation = session_.connection_generation();
    frame.job_generation = job_frame || kind == PendingFrameKind::cancel ? session_.job_generation() : 0;
    frame.sequence = sequence;
    frame.kind = kind;
    frame.job_frame = job_frame;
    frame.pass_index = pass_index;
    frame.bytes = build_outer_frame(profile_.protocol, sequence, frame_type, payload, variant);
    std::string error;
    EXPECT_TRUE(session_.register_pending(frame, &error)) << error;
    EXPECT_TRUE(socket_.send_all(frame.bytes.data(), frame.bytes.size(), 1000, &error)) << error;
    return sequence;
  }

  std::uint32_t send_command(const std::string& name, std::uint32_t correlation,
                             PendingFrameKind kind = PendingFrameKind::startup, bool job_frame = false) {
    std::string error;
    const std::vector<std::uint8_t> payload =
        build_control_payload(profile_.protocol, profile_.protocol.commands.at(name), correlation, &error);
    EXPECT_FALSE(payload.empty()) << error;
    return send_tracked(payload, kind, kOuterFrameSemantic, job_frame);
  }

  // Reads and applies frames until `done` holds, the peer closes, or the
  // time is up. Replay requests are answered with the frame's own bytes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
      if (peer_closed_ || Clock::now() >= deadline) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const SocketReadResult read =
          socket_.receive_some(profile_.protocol.receive_chunk_bytes, static_cast<std::uint32_t>(std::max<long>(left, 1)));
      if (read.status == SocketReadStatus::closed || read.status == SocketReadStatus::failed) {
        peer_closed_ = true;
        socket_.close();
        session_.unexpected_disconnect("");
        return done();
      }
      if (read.status != SocketReadStatus::received) continue;
      std::string note;
      EXPECT_TRUE(parser_.append(read.bytes.data(), read.bytes.size(), &note)) << note;
      while (std::optional<OuterFrame> frame = parser_.take_frame(&note)) {
        if (!note.empty()) notes_.push_back(note);
        const SessionFrameOutcome outcome = session_.receive(*frame);
        if (outcome.accepted) accepted_.push_back(frame->sequence);
        if (outcome.message) messages_.push_back(*outcome.message);
        if (!outcome.replay_bytes.empty()) {
          std::string error;
          EXPECT_TRUE(socket_.send_all(outcome.replay_bytes.data(), outcome.replay_bytes.size(), 1000, &error)) << error;
          ++replays_;
        }
      }
      if (!note.empty()) notes_.push_back(note);
    }
    return true;
  }

  bool accepted(std::uint32_t sequence) const {
    return std::find(accepted_.begin(), accepted_.end(), sequence) != accepted_.end();
  }

  // The exact reply: the command's reply tuple with the request's
  // correlation.
  const InnerMessage* reply(const CommandTuple& tuple, std::uint32_t correlation) const {
    for (const InnerMessage& m : messages_) {
      if (m.tuple == tuple && m.correlation == correlation) return &m;
    }
    return nullptr;
  }

  // One command exchange: the frame sent, its acceptance and its exact
  // reply both received within `timeout`. Anything less is a failure.
  bool exchange(const std::string& name, std::uint32_t correlation, std::chrono::milliseconds timeout,
                PendingFrameKind kind = PendingFrameKind::startup) {
    const CommandSpec& command = profile_.protocol.commands.at(name);
    const std::uint32_t sequence = send_command(name, correlation, kind);
    return pump_until(
        [&] {
          return accepted(sequence) && (!command.reply_tuple || reply(*command.reply_tuple, correlation) != nullptr);
        },
        timeout);
  }

  int replays() const { return replays_; }

 private:
  const DirectPrintProfile& profile_;
  DirectPrintEndpoint endpoint_;
  DirectPrintSocket socket_;
  OuterFrameStreamParser parser_;
  DirectPrintSession session_;
  std::uint32_t sequence_ = 0;
  std::vector<std::uint32_t> accepted_;
  std::vector<InnerMessage> messages_;
  std::vector<std::string> notes_;
  bool peer_closed_ = false;
  int replays_ = 0;
};

}  // namespace dtf::direct_print

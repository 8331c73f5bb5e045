#pragma once

// A Hoson board of our own on loopback, for tests of the host side of the
// board protocol. It listens on a local TCP port, takes one host
// connection at a time, checks every frame it receives with the wire
// codec, acknowledges it, answers the profile's commands with their reply
// tuples, keeps a status cadence, and plays a small print job (start,
// pause, resume, cancel, finish) on a timeline. Tests can make it drop,
// delay, corrupt or cut the frames it sends, request replays, fall silent,
// or close the connection, also in the middle of a frame. Its behaviour
// over time is described in README.md beside this file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/wire/inner_message.h"

namespace dtf::testing {

// The tuples by which the board recognises the steps of a print job. A
// role without a tuple is not played.
struct BoardSimulatorJobRoles {
  std::optional<direct_print::CommandTuple> job_start;
  std::optional<direct_print::CommandTuple> pass_end;
  std::optional<direct_print::CommandTuple> pause;
  std::optional<direct_print::CommandTuple> resume;
  std::optional<direct_print::CommandTuple> cancel;
};

// The roles of the profile's commands named "job_start", "pass_end",
// "cancel" and the job flow's pause and resume commands, where present.
BoardSimulatorJobRoles board_simulator_job_roles(const direct_print::DirectPrintProfile& profile);

struct BoardSimulatorOptions {
  std::shared_ptr<const direct_print::DirectPrintProfile> profile;
  // Loopback only; port 0 takes any free port.
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  // The header check the board writes; the profile's first when unset.
  std::optional<direct_print::OuterHeaderChecksumVariant> header_variant;
  // A full status every interval while a host is connected; 0: only the
  // first status after accepting, replies and changes.
  std::uint32_t status_interval_ms = 250;
  // How long after a frame's receipt its acknowledgement and its reply go
  // out.
  std::uint32_t ack_delay_ms = 0;
  std::uint32_t reply_delay_ms = 0;
  // Job timeline: from JobStart to printing, from the pause, resume and
  // cancel commands to their status, from PassEnd to the finished job.
  std::uint32_t board_start_ms = 50;
  std::uint32_t pause_settle_ms = 50;
  std::uint32_t resume_settle_ms = 50;
  std::uint32_t cancel_settle_ms = 80;
  std::uint32_t finish_ms = 50;
  // Unset: board_simulator_job_roles of the profile.
  std::optional<BoardSimulatorJobRoles> roles;
};

// Which of the board's outgoing frames a fault applies to.
enum class BoardFrameClass : std::int32_t {
  any = 0,
  acknowledgement = 1,   // type 3
  replay_request = 2,    // type 6
  reply = 3,             // a semantic answer to a host command (status replies included)
  status = 4,            // a status message of the cadence or a change
  terminal_reply = 5,    // the job's terminal reply
  unsolicited = 6,       // diagnostics, panel actions, raw bytes
};

enum class BoardFaultAction : std::int32_t {
  drop = 0,
  // Sent `delay_ms` later; later frames may overtake it.
  delay = 1,
  // The last payload byte flipped (a sequence byte for an empty payload):
  // the frame no longer checks.
  corrupt_payload = 2,
  // A sequence byte flipped: the header check no longer fits.
  corrupt_header = 3,
  // Only the first `keep_bytes` bytes are sent; the stream goes on.
  cut = 4,
  // The first `keep_bytes` bytes are sent, then the connection closes.
  close_mid_frame = 5,
  // For an acknowledgement: a replay request of the same sequence instead.
  request_replay = 6,
};

struct BoardFault {
  BoardFrameClass target = BoardFrameClass::any;
  // For semantic frames: only those of this inner tuple.
  std::optional<direct_print::CommandTuple> tuple;
  // Matching frames let through before the fault applies.
  std::uint32_t skip = 0;
  // How many matching frames it applies to; 0 for every one from then on.
  std::uint32_t times = 1;
  BoardFaultAction action = BoardFaultAction::drop;
  std::uint32_t delay_ms = 0;
  // For cut and close_mid_frame; 0 keeps half of the frame.
  std::uint32_t keep_bytes = 0;
};

// A frame the board received from the host and could check.
struct BoardReceivedFrame {
  std::uint64_t connection = 0;
  std::uint32_t sequence = 0;
  std::uint8_t frame_type = 0;
  // Semantic frames whose inner message checked.
  std::optional<direct_print::CommandTuple> tuple;
  std::uint32_t correlation = 0;
  std::size_t payload_bytes = 0;
};

enum class BoardJobState : std::int32_t {
  idle = 0,
  starting = 1,
  printing = 2,
  pausing = 3,
  paused = 4,
  resuming = 5,
  cancelling = 6,
  finishing = 7,
};

class BoardSimulator {
 public:
  // Listens at once; throws std::runtime_error when it cannot.
  explicit BoardSimulator(BoardSimulatorOptions options);
  ~BoardSimulator();
  BoardSimulator(const BoardSimulator&) = delete;
  BoardSimulator& operator=(const BoardSimulator&) = delete;

  const std::string& host() const;
  std::uint16_t port() const;

  void add_fault(const BoardFault& fault);
  void clear_faults();
  // Silent: frames are still read and recorded, but nothing is sent.
  void set_unresponsive(bool unresponsive);
  // Refused hosts: a new connection is accepted and closed at once.
  void set_refuse_connections(bool refuse);

  // The records of the reply to the profile command `command`.
  void set_reply_records(const std::string& command, std::vector<direct_print::InnerRecord> records);
  // A status field held at `value` whatever the job does; pushed at once.
  void set_status_value(std::uint16_t vid, std::int64_t value);
  void clear_status_value(std::uint16_t vid);
  direct_print::DirectPrintStatusValues status() const;
  BoardJobState job_state() const;

  // A diagnostic message of the profile's diagnostics tuple.
  void send_diagnostic(std::int64_t code, std::int64_t level, std::int64_t parameter,
                       const std::vector<std::uint8_t>& text);
  // The inner message of a profile panel action.
  void send_panel_action(const std::string& name);
  // Bytes written to the stream exactly as given.
  void send_raw(const std::vector<std::uint8_t>& bytes);
  // Ends the job as if its last pass printed (for profiles whose PassEnd
  // has no tuple of its own).
  void complete_job();
  // Closes the current host connection at once.
  void close_connection();

  std::vector<BoardReceivedFrame> received() const;
  // Waits until `done` holds for the received frames, or the time is up.
  bool wait_for_received(const std::function<bool(const std::vector<BoardReceivedFrame>&)>& done,
                         std::chrono::milliseconds timeout) const;
  // Host connections accepted so far (refused ones included).
  std::uint64_t connections() const;
  // How often the board's stream parser dropped damaged host bytes.
  std::uint64_t parser_notes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dtf::testing

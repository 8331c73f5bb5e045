#pragma once

// The single source of truth about one printer connection and the job on
// it: lifecycle, connection and job generations, sent frames still awaiting
// the board's acceptance, the last full status, protective alarms, pause
// bookkeeping, and the flags that decide when a job finished, was cancelled
// or failed. The session never does input or output and never waits; the
// protocol runner owns one and calls it from the thread of the current
// operation. Operations that refuse return false with one fixed sentence
// and leave the session unchanged (start-up readiness excepted, whose
// refusals block recovery). Nothing throws for protocol input.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/wire/inner_message.h"
#include "direct_print/wire/outer_frame.h"

namespace dtf::direct_print {

enum class DirectPrintLifecycle : std::int32_t {
  disconnected = 0,       // no connection, or closed in an orderly way
  tcp_connected = 1,      // a new TCP connection; start-up not begun
  starting = 2,           // start-up negotiation running
  ready = 3,              // fingerprinted, idle, no job
  job_starting = 4,       // a job was begun; its JobStart not yet accepted
  wait_board_start = 5,   // JobStart accepted; the board has not shown printing
  printing = 6,
  pausing = 7,            // pause requested or reported, not yet confirmed
  paused = 8,             // pause confirmed by status
  resuming = 9,           // resume requested or reported, not yet confirmed
  cancelling = 10,
  cancel_drain = 11,      // the board accepted the cancel frame; draining
  tx_complete = 12,       // all job data sent and PassEnd accepted; a terminal reply or postamble is due
  job_complete = 13,      // completion armed; waiting for the terminal status
  cancelled = 14,         // cancellation proven by status
  protective_alarm = 15,  // a profile protective alarm is active
  unknown_remote_state = 16,  // the connection was lost; the job state is unknown
  recovery_blocked = 17,  // start-up could not claim readiness
  fault = 18,             // the job result proved a failure
};

// "DISCONNECTED" .. "RECOVERY_BLOCKED"; "FAULT" for 18 and any other value.
const char* direct_print_lifecycle_name(DirectPrintLifecycle lifecycle);

enum class PendingFrameKind : std::int32_t {
  startup = 0,
  prestart = 1,
  job_start = 2,
  raster = 3,
  pass_info = 4,
  pass_end = 5,
  pause = 6,
  resume = 7,
  cancel = 8,
  control_recipe = 9,
  maintenance = 10,
  jog = 11,
  jog_release = 12,
  live_calibration = 13,
  disconnect = 14,
};

// "startup" .. "disconnect"; "unknown" for any other value.
const char* pending_frame_kind_name(PendingFrameKind kind);

// One sent outer frame awaiting the board's acceptance.
struct PendingFrame {
  std::uint64_t connection_generation = 0;
  // 0 for frames outside a job.
  std::uint64_t job_generation = 0;
  std::uint32_t sequence = 0;
  PendingFrameKind kind = PendingFrameKind::startup;
  // Part of the job's data stream (JobStart, raster, PassInfo, PassEnd):
  // dropped when a cancel begins.
  bool job_frame = false;
  std::uint32_t pass_index = 0;
  // The frame exactly as sent, so that it can be sent again byte for byte.
  std::vector<std::uint8_t> bytes;
};

// A connection retained after an operation must show `predicate` in a
// later full status.
struct RetainedTerminalStatusRequirement {
  std::uint64_t connection_generation = 0;
  std::uint64_t full_status_revision = 0;
  std::string predicate;

  friend bool operator==(const RetainedTerminalStatusRequirement&, const RetainedTerminalStatusRequirement&) = default;
};

struct DirectPrintSessionSnapshot {
  DirectPrintLifecycle lifecycle = DirectPrintLifecycle::disconnected;
  std::uint64_t connection_generation = 0;
  std::uint64_t job_generation = 0;
  std::uint32_t passes_accepted = 0;
  std::uint32_t passes_total = 0;
  bool fingerprinted = false;
  bool terminal_reply_received = false;
  bool cancel_status_superseded = false;
  bool physical_success = false;
  bool cancel_requested = false;
  std::uint64_t pending_frames = 0;
  std::uint64_t full_status_revision = 0;
  std::optional<DirectPrintStatusValues> last_full_status;
  std::uint64_t protective_alarm_generation = 0;
  std::optional<std::string> protective_alarm;
  std::optional<RetainedTerminalStatusRequirement> retained_terminal_status;
  std::string terminal_reason;
};

// What one received frame did to the session.
struct SessionFrameOutcome {
  // The frame acknowledged a pending frame, which was removed.
  bool accepted = false;
  bool unrecognized = false;
  std::optional<PendingFrame> accepted_frame;
  // For a replay request: the pending frame's bytes, to be sent unchanged.
  std::vector<std::uint8_t> replay_bytes;
  std::optional<InnerMessage> message;
  // The frame carried a full status that was taken over.
  bool status_applied = false;
  // Operator text for an unrecognized frame; empty otherwise.
  std::string diagnostic;
  // The session's terminal reason when the frame left it in FAULT.
  std::string terminal_reason;
};

class DirectPrintSession {
 public:
  using Clock = std::chrono::steady_clock;

  // The profile is not owned and must outlive its use by the session.
  explicit DirectPrintSession(const DirectPrintProfile& profile);

  // Replaces the profile during start-up: in TCP_CONNECTED, STARTING, and
  // in PROTECTIVE_ALARM while not fingerprinted.
  bool select_effective_profile(const DirectPrintProfile& profile, std::string* error = nullptr);

  // A new TCP connection (optionally under `profile`): clears the job and
  // connection flags, pending frames, status, alarm and marks; returns the
  // new connection generation.
  std::uint64_t connect_new_generation(const DirectPrintProfile* profile = nullptr);
  void begin_startup();
  // Claims readiness after start-up: READY, PROTECTIVE_ALARM, or (refused)
  // RECOVERY_BLOCKED with the reason in terminal_reason and `error`.
  bool mark_startup_ready(bool fingerprint_matches, const DirectPrintStatusValues& full_status, std::string* error,
                          const std::vector<std::string>& allowed_predicates);

  std::optional<std::string> active_protective_alarm(const DirectPrintStatusValues& status) const;
  void enter_protective_alarm(const std::string& name);
  bool confirm_protective_alarm_released(const std::string& name, const DirectPrintStatusValues& status,
                                         std::string* error = nullptr);

  // The connection was lost: UNKNOWN_REMOTE_STATE with `reason` (or a
  // standard text) as terminal_reason.
  void unexpected_disconnect(const std::string& reason);
  void clean_disconnect();

  bool begin_job(std::uint32_t job_correlation, std::uint32_t passes_total, std::string* error = nullptr,
                 bool postamble_pending = false, std::optional<DirectPrintJobStartBoundary> boundary = std::nullopt);

  // False when the profile has no predicate `name`.
  bool predicate(const std::string& name, const DirectPrintStatusValues& status) const;

  bool request_pause(std::string* error = nullptr);
  bool observe_remote_pause(std::string* error = nullptr);
  bool request_resume(std::string* error = nullptr);
  bool observe_remote_resume(std::string* error = nullptr);
  bool begin_cancel(std::string* error = nullptr);
  bool observe_remote_cancel(std::string* error = nullptr);

  bool awaiting_physical_print_completion() const;

  void end_confirmed_pause();
  void reset_confirmed_pause();
  Clock::duration confirmed_pause_duration(Clock::time_point now) const;
  // `deadline` moved later by the confirmed pause time not yet credited, so
  // that pauses do not count against completion watchdogs.
  Clock::time_point completion_deadline(Clock::time_point deadline, Clock::duration already_credited,
                                        Clock::time_point now) const;

  bool arm_cancel_completion(std::string* error = nullptr, bool mark_revision = true);
  bool arm_postamble_completion(std::string* error = nullptr);
  bool resume_ready_after_cancel(std::string* error = nullptr);
  bool arm_retained_terminal_status(const std::string& predicate_name, std::uint64_t revision,
                                    std::string* error = nullptr);

  bool register_pending(PendingFrame frame, std::string* error = nullptr);
  std::uint64_t current_job_pending_count() const;
  void retire_current_cancel_frames();
  bool should_repeat_cancel() const;

  DirectPrintSessionSnapshot snapshot() const;

  // Applies one checked frame from the stream parser.
  SessionFrameOutcome receive(const OuterFrame& frame);
  // Takes over a decoded full status and moves the lifecycle where it
  // proves.
  void apply_full_status(const DirectPrintStatusValues& status);
  // Decides from the job result and the terminal predicates whether the
  // current job ended in READY, CANCELLED or FAULT.
  void try_finish_job();

  const DirectPrintProfile& profile() const { return *profile_; }
  DirectPrintLifecycle lifecycle() const { return lifecycle_; }
  std::uint64_t connection_generation() const { return connection_generation_; }
  std::uint64_t job_generation() const { return job_generation_; }
  std::uint32_t job_correlation() const { return job_correlation_; }
  DirectPrintJobStartBoundary job_start_boundary() const { return job_start_boundary_; }
  std::uint64_t full_status_revision() const { return full_status_revision_; }
  const std::optional<DirectPrintStatusValues>& last_full_status() const { return last_full_status_; }
  const std::map<std::uint32_t, PendingFrame>& pending_frames() const { return pending_frames_; }
  const std::string& terminal_reason() const { return terminal_reason_; }
  bool fingerprinted() const { return fingerprinted_; }
  bool completion_armed() const { return completion_armed_; }
  bool pass_end_accepted() const { return pass_end_accepted_; }
  bool result_observed() const { return result_observed_; }
  bool postamble_pending() const { return postamble_pending_; }
  std::uint64_t completion_status_mark() const { return completion_status_mark_; }
  std::uint64_t start_status_mark() const { return start_status_mark_; }

 private:
  const DirectPrintJobFlowSpec& flow() const { return profile_->protocol.job_flow; }
  bool uses_job_result_status() const;
  std::string terminal_predicate() const;
  void clear_connection_state();
  void fail_job(std::string reason);
  bool pause_allowed() const;
  bool cancel_state_allowed() const;
  void start_cancel();
  void apply_acknowledged(const PendingFrame& frame);
  void apply_terminal_reply(const InnerMessage& message);
  void observe_job_result(const DirectPrintStatusValues& status, bool& cancel_observed_now);

  const DirectPrintProfile* profile_;
  DirectPrintLifecycle lifecycle_ = DirectPrintLifecycle::disconnected;
  DirectPrintLifecycle resume_lifecycle_ = DirectPrintLifecycle::printing;
  std::uint64_t connection_generation_ = 0;
  std::uint64_t job_generation_ = 0;
  std::uint32_t job_correlation_ = 0;
  std::uint32_t passes_accepted_ = 0;
  std::uint32_t passes_total_ = 0;
  DirectPrintJobStartBoundary job_start_boundary_ = DirectPrintJobStartBoundary::status_predicate;
  bool fingerprinted_ = false;
  bool terminal_reply_received_ = false;
  bool cancel_status_superseded_ = false;
  bool result_observed_ = false;
  bool completion_armed_ = false;
  bool pass_end_accepted_ = false;
  bool physical_success_ = false;
  bool postamble_pending_ = false;
  bool cancel_requested_ = false;
  std::optional<Clock::time_point> confirmed_pause_started_;
  Clock::duration confirmed_pause_total_{};
  std::uint64_t full_status_revision_ = 0;
  std::uint64_t protective_alarm_generation_ = 0;
  std::optional<std::string> protective_alarm_;
  std::optional<RetainedTerminalStatusRequirement> retained_terminal_status_;
  std::uint64_t completion_status_mark_ = 0;
  std::uint64_t start_status_mark_ = 0;
  std::optional<DirectPrintStatusValues> last_full_status_;
  std::map<std::uint32_t, PendingFrame> pending_frames_;
  std::string terminal_reason_;
};

// The next value of a generation counter: never 0, also after a wrap.
inline std::uint64_t next_generation(std::uint64_t value) { return value == UINT64_MAX ? 1 : value + 1; }

}  // namespace dtf::direct_print

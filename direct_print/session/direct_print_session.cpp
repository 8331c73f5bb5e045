#include "direct_print/session/direct_print_session.h"

#include <algorithm>

namespace dtf::direct_print {

namespace {

using L = DirectPrintLifecycle;

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

const char* direct_print_lifecycle_name(DirectPrintLifecycle lifecycle) {
  static const char* const kNames[] = {
      "DISCONNECTED", "TCP_CONNECTED", "STARTING",   "READY",        "JOB_STARTING",     "WAIT_BOARD_START",
      "PRINTING",     "PAUSING",       "PAUSED",     "RESUMING",     "CANCELLING",       "CANCEL_DRAIN",
      "TX_COMPLETE",  "JOB_COMPLETE",  "CANCELLED",  "PROTECTIVE_ALARM", "UNKNOWN_REMOTE_STATE",
      "RECOVERY_BLOCKED"};
  const auto value = static_cast<std::int32_t>(lifecycle);
  if (value >= 0 && value < static_cast<std::int32_t>(std::size(kNames))) return kNames[value];
  return "FAULT";
}

const char* pending_frame_kind_name(PendingFrameKind kind) {
  static const char* const kNames[] = {"startup", "prestart",  "job_start",      "raster",         "pass_info",
                                       "pass_end", "pause",    "resume",         "cancel",         "control_recipe",
                                       "maintenance", "jog",   "jog_release",    "live_calibration", "disconnect"};
  const auto value = static_cast<std::int32_t>(kind);
  if (value >= 0 && value < static_cast<std::int32_t>(std::size(kNames))) return kNames[value];
  return "unknown";
}

DirectPrintSession::DirectPrintSession(const DirectPrintProfile& profile) : profile_(&profile) {
  job_start_boundary_ = flow().start_boundary;
}

bool DirectPrintSession::select_effective_profile(const DirectPrintProfile& profile, std::string* error) {
  const bool allowed = lifecycle_ == L::tcp_connected || lifecycle_ == L::starting ||
                       (lifecycle_ == L::protective_alarm && !fingerprinted_);
  if (!allowed) {
    set_error(error, "A Direct Print wire profile can be selected only during startup.");
    return false;
  }
  profile_ = &profile;
  return true;
}

// What a new connection and a lost one both forget. The caller decides the
// counters, the marks and the terminal reason.
void DirectPrintSession::clear_connection_state() {
  reset_confirmed_pause();
  physical_success_ = false;
  fingerprinted_ = false;
  cancel_status_superseded_ = false;
  result_observed_ = false;
  completion_armed_ = false;
  postamble_pending_ = false;
  cancel_requested_ = false;
  pending_frames_.clear();
  last_full_status_.reset();
  protective_alarm_.reset();
  retained_terminal_status_.reset();
  job_start_boundary_ = flow().start_boundary;
}

std::uint64_t DirectPrintSession::connect_new_generation(const DirectPrintProfile* profile) {
  if (profile != nullptr) profile_ = profile;
  clear_connection_state();
  terminal_reply_received_ = false;
  full_status_revision_ = 0;
  protective_alarm_generation_ = 0;
  completion_status_mark_ = 0;
  start_status_mark_ = 0;
  terminal_reason_.clear();
  connection_generation_ = next_generation(connection_generation_);
  lifecycle_ = L::tcp_connected;
  return connection_generation_;
}

void DirectPrintSession::begin_startup() {
  if (lifecycle_ == L::tcp_connected) lifecycle_ = L::starting;
}

bool DirectPrintSession::mark_startup_ready(bool fingerprint_matches, const DirectPrintStatusValues& full_status,
                                            std::string* error, const std::vector<std::string>& allowed_predicates) {
  if (lifecycle_ != L::starting && lifecycle_ != L::protective_alarm) {
    set_error(error, "Direct Print startup readiness arrived in the wrong state.");
    return false;
  }
  const auto block = [&](std::string reason) {
    terminal_reason_ = std::move(reason);
    lifecycle_ = L::recovery_blocked;
    set_error(error, terminal_reason_);
    return false;
  };
  if (!fingerprint_matches) return block("Live printer fingerprint did not match the selected profile.");
  for (const std::uint16_t vid : profile_->protocol.full_status_vids) {
    if (!full_status.contains(vid)) return block("Direct Print startup did not receive a full status snapshot.");
  }
  const std::optional<std::string> alarm = active_protective_alarm(full_status);
  if (alarm) enter_protective_alarm(*alarm);
  const bool allowed = std::any_of(allowed_predicates.begin(), allowed_predicates.end(),
                                   [&](const std::string& name) { return predicate(name, full_status); });
  if (!alarm && !allowed) {
    std::string listed;
    for (const auto& [vid, value] : full_status) {
      if (!listed.empty()) listed += ", ";
      listed += "VID" + std::to_string(vid) + "=" + std::to_string(value);
    }
    return block("Printer state after startup is not allowed for this Direct Print operation. Last full status: " +
                 listed);
  }
  if (!pending_frames_.empty()) {
    return block("Direct Print startup still has " + std::to_string(pending_frames_.size()) +
                 " unaccepted outer frame(s); readiness cannot be claimed.");
  }
  fingerprinted_ = true;
  last_full_status_ = full_status;
  ++full_status_revision_;
  lifecycle_ = alarm ? L::protective_alarm : L::ready;
  return true;
}

std::optional<std::string> DirectPrintSession::active_protective_alarm(const DirectPrintStatusValues& status) const {
  for (const auto& [name, alarm] : profile_->protocol.protective_alarms) {
    for (const std::string& predicate_name : alarm.active_statuses) {
      if (predicate(predicate_name, status)) return name;
    }
  }
  return std::nullopt;
}

void DirectPrintSession::enter_protective_alarm(const std::string& name) {
  end_confirmed_pause();
  if (protective_alarm_ != name) {
    protective_alarm_ = name;
    protective_alarm_generation_ = next_generation(protective_alarm_generation_);
  }
  lifecycle_ = L::protective_alarm;
}

bool DirectPrintSession::confirm_protective_alarm_released(const std::string& name,
                                                           const DirectPrintStatusValues& status, std::string* error) {
  if (lifecycle_ != L::protective_alarm || protective_alarm_ != name || !fingerprinted_ || !pending_frames_.empty()) {
    set_error(error,
              "Direct Print protective alarm cannot be released outside its retained fingerprinted alarm state.");
    return false;
  }
  const auto alarm = profile_->protocol.protective_alarms.find(name);
  if (alarm == profile_->protocol.protective_alarms.end() || !predicate(alarm->second.released_status, status)) {
    set_error(error, "The printer did not confirm the profile-declared released status.");
    return false;
  }
  last_full_status_ = status;
  cancel_requested_ = false;
  protective_alarm_.reset();
  retained_terminal_status_.reset();
  lifecycle_ = L::ready;
  return true;
}

void DirectPrintSession::unexpected_disconnect(const std::string& reason) {
  clear_connection_state();
  terminal_reason_ = reason.empty() ? "Printer connection ended with unknown remote job state." : reason;
  lifecycle_ = L::unknown_remote_state;
}

void DirectPrintSession::clean_disconnect() {
  clear_connection_state();
  lifecycle_ = L::disconnected;
}

bool DirectPrintSession::begin_job(std::uint32_t job_correlation, std::uint32_t passes_total, std::string* error,
                                   bool postamble_pending, std::optional<DirectPrintJobStartBoundary> boundary) {
  if (lifecycle_ != L::ready || passes_total == 0 || !fingerprinted_) {
    set_error(error, "Direct Print can start a job only from fingerprinted READY state.");
    return false;
  }
  if (flow().grouped_current_configuration) {
    if (!last_full_status_ || !predicate("idle", *last_full_status_)) {
      set_error(error, "The grouped printer must report idle before an ordinary JobStart.");
      return false;
    }
  } else if (!flow().job_result_algorithm.empty()) {
    for (const std::uint16_t vid : {8, 9, 10}) {
      if (!last_full_status_ || !last_full_status_->contains(vid)) {
        set_error(error, "Direct Print cannot start without current job-result status " + std::to_string(vid) + ".");
        return false;
      }
    }
  }
  reset_confirmed_pause();
  job_generation_ = next_generation(job_generation_);
  job_correlation_ = job_correlation;
  passes_accepted_ = 0;
  passes_total_ = passes_total;
  terminal_reply_received_ = false;
  cancel_status_superseded_ = false;
  result_observed_ = false;
  completion_armed_ = false;
  pass_end_accepted_ = false;
  physical_success_ = false;
  cancel_requested_ = false;
  postamble_pending_ = postamble_pending;
  job_start_boundary_ = boundary.value_or(flow().start_boundary);
  completion_status_mark_ = 0;
  start_status_mark_ = full_status_revision_;
  resume_lifecycle_ = L::printing;
  lifecycle_ = L::job_starting;
  return true;
}

bool DirectPrintSession::predicate(const std::string& name, const DirectPrintStatusValues& status) const {
  const auto it = profile_->protocol.status_predicates.find(name);
  return it != profile_->protocol.status_predicates.end() && status_matches(status, it->second);
}

bool DirectPrintSession::pause_allowed() const {
  return (lifecycle_ == L::printing || lifecycle_ == L::tx_complete || lifecycle_ == L::job_complete) &&
         !cancel_requested_ && !physical_success_;
}

bool DirectPrintSession::request_pause(std::string* error) {
  if (!pause_allowed()) {
    set_error(error, "Pause is available only at a proven active outer-frame boundary.");
    return false;
  }
  resume_lifecycle_ = lifecycle_;
  lifecycle_ = L::pausing;
  return true;
}

bool DirectPrintSession::observe_remote_pause(std::string* error) {
  if (lifecycle_ == L::pausing || lifecycle_ == L::paused) return true;
  if (!pause_allowed()) {
    set_error(error, "A physical-panel pause was reported without an active print.");
    return false;
  }
  resume_lifecycle_ = lifecycle_;
  lifecycle_ = L::pausing;
  return true;
}

bool DirectPrintSession::request_resume(std::string* error) {
  if (lifecycle_ != L::paused) {
    set_error(error, "Resume is available only from PAUSED state.");
    return false;
  }
  lifecycle_ = L::resuming;
  return true;
}

bool DirectPrintSession::observe_remote_resume(std::string* error) {
  if (lifecycle_ == L::resuming) return true;
  if (lifecycle_ != L::pausing && lifecycle_ != L::paused) {
    set_error(error, "A physical-panel resume was reported without a panel pause.");
    return false;
  }
  lifecycle_ = L::resuming;
  return true;
}

bool DirectPrintSession::cancel_state_allowed() const {
  const auto value = static_cast<std::int32_t>(lifecycle_);
  return (value >= static_cast<std::int32_t>(L::job_starting) && value <= static_cast<std::int32_t>(L::resuming)) ||
         lifecycle_ == L::tx_complete || lifecycle_ == L::job_complete;
}

void DirectPrintSession::start_cancel() {
  end_confirmed_pause();
  for (auto it = pending_frames_.begin(); it != pending_frames_.end();) {
    const PendingFrame& frame = it->second;
    const bool drop = frame.job_frame && frame.connection_generation == connection_generation_ &&
                      frame.job_generation == job_generation_;
    it = drop ? pending_frames_.erase(it) : std::next(it);
  }
  completion_armed_ = false;
  postamble_pending_ = false;
  terminal_reply_received_ = false;
  cancel_status_superseded_ = false;
  cancel_requested_ = true;
  completion_status_mark_ = full_status_revision_;
  lifecycle_ = L::cancelling;
}

bool DirectPrintSession::begin_cancel(std::string* error) {
  if (physical_success_ || cancel_requested_) {
    set_error(error, "Cancel requires a current print without confirmed cancellation or physical success.");
    return false;
  }
  if (!cancel_state_allowed()) {
    set_error(error, "Cancel requires an active Direct Print job.");
    return false;
  }
  start_cancel();
  return true;
}

bool DirectPrintSession::observe_remote_cancel(std::string* error) {
  if (lifecycle_ == L::cancelling || lifecycle_ == L::cancel_drain || lifecycle_ == L::cancelled ||
      (lifecycle_ == L::job_complete && cancel_requested_)) {
    return true;
  }
  if (physical_success_) {
    set_error(error, "A physical-panel cancel was reported after confirmed physical print success.");
    return false;
  }
  if (!cancel_state_allowed()) {
    set_error(error, "A physical-panel cancel was reported without an active print.");
    return false;
  }
  start_cancel();
  return true;
}

bool DirectPrintSession::awaiting_physical_print_completion() const {
  return (lifecycle_ == L::printing || lifecycle_ == L::tx_complete || lifecycle_ == L::job_complete) &&
         !cancel_requested_ && !physical_success_;
}

void DirectPrintSession::end_confirmed_pause() {
  if (!confirmed_pause_started_) return;
  const Clock::duration open = Clock::now() - *confirmed_pause_started_;
  if (open > Clock::duration::zero()) confirmed_pause_total_ += open;
  confirmed_pause_started_.reset();
}

void DirectPrintSession::reset_confirmed_pause() {
  confirmed_pause_started_.reset();
  confirmed_pause_total_ = Clock::duration::zero();
}

DirectPrintSession::Clock::duration DirectPrintSession::confirmed_pause_duration(Clock::time_point now) const {
  Clock::duration total = confirmed_pause_total_;
  if (confirmed_pause_started_ && now > *confirmed_pause_started_) total += now - *confirmed_pause_started_;
  return std::max(total, Clock::duration::zero());
}

DirectPrintSession::Clock::time_point DirectPrintSession::completion_deadline(Clock::time_point deadline,
                                                                              Clock::duration already_credited,
                                                                              Clock::time_point now) const {
  const Clock::duration extra = confirmed_pause_duration(now) - already_credited;
  return extra > Clock::duration::zero() ? deadline + extra : deadline;
}

bool DirectPrintSession::arm_cancel_completion(std::string* error, bool mark_revision) {
  if (!cancel_requested_ ||
      (lifecycle_ != L::cancelling && lifecycle_ != L::cancel_drain && lifecycle_ != L::job_complete)) {
    set_error(error, "Direct Print cancel completion can be armed only during cancellation.");
    return false;
  }
  completion_armed_ = true;
  if (mark_revision) completion_status_mark_ = full_status_revision_;
  lifecycle_ = L::job_complete;
  try_finish_job();
  return true;
}

bool DirectPrintSession::arm_postamble_completion(std::string* error) {
  if (lifecycle_ != L::tx_complete || !postamble_pending_ || cancel_requested_) {
    set_error(error,
              "Direct Print postamble completion can be armed only after the selected operation's accepted PassEnd.");
    return false;
  }
  postamble_pending_ = false;
  completion_armed_ = true;
  completion_status_mark_ = full_status_revision_;
  lifecycle_ = L::job_complete;
  try_finish_job();
  return true;
}

bool DirectPrintSession::resume_ready_after_cancel(std::string* error) {
  const bool proven = lifecycle_ == L::cancelled && fingerprinted_ && last_full_status_ &&
                      predicate(terminal_predicate(), *last_full_status_) && pending_frames_.empty();
  if (!proven) {
    set_error(error, "Direct Print cancelled session has not reached proven idle READY.");
    return false;
  }
  cancel_requested_ = false;
  completion_armed_ = false;
  lifecycle_ = L::ready;
  return true;
}

bool DirectPrintSession::arm_retained_terminal_status(const std::string& predicate_name, std::uint64_t revision,
                                                      std::string* error) {
  if (lifecycle_ != L::ready || !fingerprinted_ || !last_full_status_) {
    set_error(error, "A retained terminal status can be armed only from a fingerprinted Ready connection.");
    return false;
  }
  if (!profile_->protocol.status_predicates.contains(predicate_name)) {
    set_error(error, "The Direct Print profile does not define retained terminal status predicate '" + predicate_name +
                         "'.");
    return false;
  }
  if (revision != full_status_revision_) {
    set_error(error, "The retained terminal status boundary does not match the current full-status revision.");
    return false;
  }
  if (retained_terminal_status_) {
    set_error(error, "A retained terminal status is already pending for this connection.");
    return false;
  }
  retained_terminal_status_ = RetainedTerminalStatusRequirement{connection_generation_, revision, predicate_name};
  return true;
}

bool DirectPrintSession::register_pending(PendingFrame frame, std::string* error) {
  if (frame.connection_generation != connection_generation_) {
    set_error(error, "Cannot register a frame from an old connection generation.");
    return false;
  }
  if (frame.bytes.empty()) {
    set_error(error, "Cannot register an empty immutable Hoson frame.");
    return false;
  }
  if (pending_frames_.contains(frame.sequence)) {
    set_error(error, "Hoson outer sequence is already pending.");
    return false;
  }
  if (frame.kind == PendingFrameKind::pass_end && frame.job_generation == job_generation_ && !cancel_requested_) {
    completion_status_mark_ = full_status_revision_;
  }
  const std::uint32_t sequence = frame.sequence;
  pending_frames_.emplace(sequence, std::move(frame));
  return true;
}

std::uint64_t DirectPrintSession::current_job_pending_count() const {
  return static_cast<std::uint64_t>(std::count_if(pending_frames_.begin(), pending_frames_.end(), [&](const auto& entry) {
    return entry.second.connection_generation == connection_generation_ &&
           entry.second.job_generation == job_generation_;
  }));
}

void DirectPrintSession::retire_current_cancel_frames() {
  std::erase_if(pending_frames_, [&](const auto& entry) {
    const PendingFrame& frame = entry.second;
    return frame.kind == PendingFrameKind::cancel && frame.connection_generation == connection_generation_ &&
           frame.job_generation == job_generation_;
  });
}

bool DirectPrintSession::should_repeat_cancel() const {
  return cancel_requested_ &&
         (lifecycle_ == L::cancelling || lifecycle_ == L::cancel_drain || lifecycle_ == L::job_complete);
}

DirectPrintSessionSnapshot DirectPrintSession::snapshot() const {
  DirectPrintSessionSnapshot s;
  s.lifecycle = lifecycle_;
  s.connection_generation = connection_generation_;
  s.job_generation = job_generation_;
  s.passes_accepted = passes_accepted_;
  s.passes_total = passes_total_;
  s.fingerprinted = fingerprinted_;
  s.terminal_reply_received = terminal_reply_received_;
  s.cancel_status_superseded = cancel_status_superseded_;
  s.physical_success = physical_success_;
  s.cancel_requested = cancel_requested_;
  s.pending_frames = pending_frames_.size();
  s.full_status_revision = full_status_revision_;
  s.last_full_status = last_full_status_;
  s.protective_alarm_generation = protective_alarm_generation_;
  s.protective_alarm = protective_alarm_;
  s.retained_terminal_status = retained_terminal_status_;
  s.terminal_reason = terminal_reason_;
  return s;
}

}  // namespace dtf::direct_print

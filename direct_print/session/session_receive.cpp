// What the board's frames do to the session: acknowledgements, replay
// requests, semantic messages and status, and the decision of how a job
// ended. The job-result status of result-status dialects is carried by
// three VIDs: 8 the job result, 9 the completed-copy counter, 10 the print
// state.

#include <algorithm>

#include "direct_print/session/direct_print_session.h"
#include "direct_print/wire/status_decode.h"

namespace dtf::direct_print {

namespace {

using L = DirectPrintLifecycle;

constexpr std::uint16_t kJobResultVid = 8;
constexpr std::uint16_t kCopyCounterVid = 9;
constexpr std::uint16_t kPrintStateVid = 10;
constexpr std::int64_t kResultInProgress = 1;
constexpr std::int64_t kResultCancelledAtPrinter = 2;
constexpr std::int64_t kResultFinished = 4;

std::optional<std::int64_t> value_of(const DirectPrintStatusValues& status, std::uint16_t vid) {
  const auto it = status.find(vid);
  if (it == status.end()) return std::nullopt;
  return it->second;
}

bool printing_state(std::optional<std::int64_t> state) { return state && *state >= 2 && *state <= 6; }

}  // namespace

bool DirectPrintSession::uses_job_result_status() const {
  return flow().job_result_algorithm == "printexp-v2-result-status-v1";
}

// The predicate that ends the current job: "idle" for result-status
// dialects, the dialect's completion predicate otherwise; during a cancel
// the dialect's cancel predicate when it names one.
std::string DirectPrintSession::terminal_predicate() const {
  const std::string completion = flow().job_result_algorithm.empty() ? flow().completion_status_predicate : "idle";
  if (cancel_requested_ && !flow().cancel_completion_status_predicate.empty()) {
    return flow().cancel_completion_status_predicate;
  }
  return completion;
}

void DirectPrintSession::fail_job(std::string reason) {
  terminal_reason_ = std::move(reason);
  end_confirmed_pause();
  lifecycle_ = L::fault;
}

SessionFrameOutcome DirectPrintSession::receive(const OuterFrame& frame) {
  SessionFrameOutcome outcome;
  if (lifecycle_ == L::disconnected || lifecycle_ == L::unknown_remote_state) {
    outcome.unrecognized = true;
    return outcome;
  }
  const ProtocolSpec& protocol = profile_->protocol;
  switch (frame.frame_type) {
    case kOuterFrameSemantic: {
      std::string error;
      const std::optional<InnerEnvelope> envelope = parse_inner_envelope(protocol, frame.payload, &error);
      if (!envelope) {
        outcome.unrecognized = true;
        outcome.diagnostic =
            "Printer sent an unrecognized Hoson semantic payload; frame retained in the wire log: " + error;
        break;
      }
      // The configuration reply can be large; its consumer reads it from
      // the frame itself.
      const auto read_config = protocol.commands.find("read_config");
      if (read_config != protocol.commands.end() && read_config->second.reply_tuple &&
          envelope->tuple == *read_config->second.reply_tuple) {
        outcome.message = InnerMessage{envelope->correlation, envelope->tuple, {}};
        break;
      }
      const bool status_tuple = envelope->tuple == protocol.status_triplet;
      // A grouped board at rest sends partial statuses between full ones:
      // only a full status received from now on may count.
      if (flow().grouped_current_configuration && lifecycle_ == L::ready && status_tuple) last_full_status_.reset();
      InnerParseResult parsed = parse_inner_message(protocol, frame.payload);
      if (!parsed.message) {
        outcome.unrecognized = true;
        outcome.diagnostic =
            "Printer sent an unrecognized Hoson inner record layout; frame retained in the wire log: " + parsed.error;
        break;
      }
      outcome.message = std::move(parsed.message);
      if (status_tuple) {
        bool complete = false;
        const auto status = decode_integer_status(*outcome.message, protocol, &complete, &error);
        if (!status) {
          outcome.unrecognized = true;
          outcome.diagnostic =
              "Printer sent an unrecognized status-record layout; frame retained in the wire log: " + error;
        } else if (complete) {
          apply_full_status(*status);
          outcome.status_applied = true;
        }
      }
      apply_terminal_reply(*outcome.message);
      break;
    }
    case kOuterFrameAcknowledge: {
      const auto it = pending_frames_.find(frame.sequence);
      if (it == pending_frames_.end() || it->second.connection_generation != connection_generation_) {
        outcome.unrecognized = true;
        break;
      }
      outcome.accepted = true;
      outcome.accepted_frame = std::move(it->second);
      pending_frames_.erase(it);
      if (outcome.accepted_frame->job_generation == job_generation_) apply_acknowledged(*outcome.accepted_frame);
      try_finish_job();
      break;
    }
    case kOuterFrameReplayRequest: {
      const auto it = pending_frames_.find(frame.sequence);
      if (it == pending_frames_.end() || it->second.connection_generation != connection_generation_) {
        outcome.unrecognized = true;
        break;
      }
      outcome.replay_bytes = it->second.bytes;
      break;
    }
    case kOuterFrameIgnored:
      break;
    default:
      outcome.unrecognized = true;
      outcome.diagnostic = "Printer sent an unrecognized Hoson outer message type " +
                           std::to_string(frame.frame_type) + "; frame retained in the wire log.";
      break;
  }
  if (lifecycle_ == L::fault) outcome.terminal_reason = terminal_reason_;
  return outcome;
}

void DirectPrintSession::apply_terminal_reply(const InnerMessage& message) {
  if (message.correlation != job_correlation_ || !(message.tuple == profile_->protocol.job_terminal_reply_tuple) ||
      !flow().terminal_reply_required || job_generation_ == 0 || lifecycle_ == L::tcp_connected ||
      lifecycle_ == L::starting || lifecycle_ == L::ready) {
    return;
  }
  if (cancel_requested_ && flow().cancel_terminal_reply_supersedes_outer_acceptance) retire_current_cancel_frames();
  terminal_reply_received_ = true;
  completion_armed_ = true;
  completion_status_mark_ = full_status_revision_;
  if (lifecycle_ == L::cancelling || lifecycle_ == L::cancel_drain || lifecycle_ == L::tx_complete) {
    lifecycle_ = L::job_complete;
  }
  try_finish_job();
}

void DirectPrintSession::apply_acknowledged(const PendingFrame& frame) {
  switch (frame.kind) {
    case PendingFrameKind::job_start:
      if (lifecycle_ != L::job_starting) break;
      lifecycle_ = L::wait_board_start;
      if (flow().grouped_current_configuration) start_status_mark_ = full_status_revision_;
      if (job_start_boundary_ == DirectPrintJobStartBoundary::outer_acceptance) {
        lifecycle_ = L::printing;
      } else if (!flow().start_requires_fresh_status && last_full_status_ &&
                 predicate(flow().start_status_predicate, *last_full_status_)) {
        lifecycle_ = L::printing;
      }
      break;
    case PendingFrameKind::pass_info:
      if (!cancel_requested_) {
        // Saturates: a pass index of 2^32-1 cannot wrap the count to 0.
        const std::uint64_t accepted = std::uint64_t{frame.pass_index} + 1;
        passes_accepted_ = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(passes_accepted_, std::min<std::uint64_t>(accepted, UINT32_MAX)));
      }
      break;
    case PendingFrameKind::pass_end:
      if (cancel_requested_) break;
      pass_end_accepted_ = true;
      if (flow().terminal_reply_required || postamble_pending_) {
        lifecycle_ = L::tx_complete;
      } else {
        completion_armed_ = true;
        completion_status_mark_ = full_status_revision_;
        lifecycle_ = L::job_complete;
      }
      break;
    case PendingFrameKind::cancel:
      if (!cancel_requested_) break;
      lifecycle_ = L::cancel_drain;
      if (!flow().terminal_reply_required && flow().cancel_steps.empty() &&
          !flow().cancel_completion_status_predicate.empty()) {
        if (!completion_armed_) completion_status_mark_ = full_status_revision_;
        completion_armed_ = true;
        lifecycle_ = L::job_complete;
      }
      break;
    default:
      break;
  }
}

void DirectPrintSession::observe_job_result(const DirectPrintStatusValues& status, bool& cancel_observed_now) {
  static constexpr L kActive[] = {L::wait_board_start, L::printing,    L::pausing,     L::paused,
                                  L::resuming,         L::tx_complete, L::job_complete};
  if (!uses_job_result_status() || cancel_requested_ || physical_success_ ||
      std::find(std::begin(kActive), std::end(kActive), lifecycle_) == std::end(kActive)) {
    return;
  }
  const auto result = value_of(status, kJobResultVid);
  const auto state = value_of(status, kPrintStateVid);
  if (result && full_status_revision_ > start_status_mark_ && state &&
      ((*result == kResultFinished && *state == 1) || (*result == kResultInProgress && printing_state(state)))) {
    result_observed_ = true;
  }
  if (result_observed_ && flow().cancel_terminal_reply_supersedes_outer_acceptance && result &&
      *result == kResultCancelledAtPrinter) {
    // Cancelled at the printer's panel.
    cancel_observed_now = observe_remote_cancel(nullptr);
  }
}

void DirectPrintSession::apply_full_status(const DirectPrintStatusValues& status) {
  last_full_status_ = status;
  ++full_status_revision_;
  if (const auto alarm = active_protective_alarm(status)) {
    enter_protective_alarm(*alarm);
    return;
  }
  if (retained_terminal_status_ && retained_terminal_status_->connection_generation == connection_generation_ &&
      retained_terminal_status_->full_status_revision < full_status_revision_ &&
      predicate(retained_terminal_status_->predicate, status)) {
    retained_terminal_status_.reset();
  }
  if (lifecycle_ == L::protective_alarm) return;

  bool cancel_observed_now = false;
  observe_job_result(status, cancel_observed_now);
  const auto result = value_of(status, kJobResultVid);

  switch (lifecycle_) {
    case L::wait_board_start: {
      const bool blocked = job_start_boundary_ == DirectPrintJobStartBoundary::outer_acceptance ||
                           (uses_job_result_status() && result == kResultCancelledAtPrinter) ||
                           (flow().start_requires_fresh_status && full_status_revision_ <= start_status_mark_);
      if (!blocked && predicate(flow().start_status_predicate, status)) lifecycle_ = L::printing;
      break;
    }
    case L::pausing:
      if (predicate("paused", status)) {
        if (!confirmed_pause_started_) confirmed_pause_started_ = Clock::now();
        lifecycle_ = L::paused;
      }
      break;
    case L::resuming: {
      const bool confirmed = uses_job_result_status()
                                 ? (result == kResultInProgress && value_of(status, kPrintStateVid) == 2)
                                 : predicate("resumed", status);
      if (confirmed) {
        end_confirmed_pause();
        lifecycle_ = resume_lifecycle_;
      }
      break;
    }
    default:
      break;
  }

  if (uses_job_result_status() && cancel_requested_ && result_observed_ && !cancel_status_superseded_ &&
      !terminal_reply_received_ && flow().cancel_terminal_reply_supersedes_outer_acceptance &&
      result == kResultCancelledAtPrinter &&
      (cancel_observed_now || full_status_revision_ > completion_status_mark_) &&
      (lifecycle_ == L::cancelling || lifecycle_ == L::cancel_drain)) {
    retire_current_cancel_frames();
    cancel_status_superseded_ = true;
    completion_armed_ = true;
    completion_status_mark_ = full_status_revision_;
    lifecycle_ = L::job_complete;
  }
  try_finish_job();
}

void DirectPrintSession::try_finish_job() {
  if (lifecycle_ == L::cancelled || lifecycle_ == L::protective_alarm || lifecycle_ == L::fault ||
      !completion_armed_ || !last_full_status_ || full_status_revision_ <= completion_status_mark_ ||
      current_job_pending_count() > 0) {
    return;
  }
  const DirectPrintStatusValues& status = *last_full_status_;
  if (uses_job_result_status() && !cancel_requested_ && !physical_success_) {
    if (!pass_end_accepted_ || passes_accepted_ != passes_total_) return;
    const bool copies_required = !flow().grouped_current_configuration || flow().job_copy_counter_required;
    const auto result = value_of(status, kJobResultVid);
    const auto copies = value_of(status, kCopyCounterVid);
    const auto state = value_of(status, kPrintStateVid);
    if (!result || !state || (copies_required && !copies)) {
      fail_job(copies_required ? "Direct Print received an incomplete ordinary job result (status 8/9/10)."
                               : "Direct Print received an incomplete grouped job result (status 8/10).");
      return;
    }
    if (*result == kResultInProgress && printing_state(state)) return;
    if (*result == kResultFinished) {
      if (flow().job_copy_counter_required && copies != 1) {
        fail_job("Direct Print received a finished result without exactly one completed copy (status 9=" +
                 std::to_string(*copies) + ").");
        return;
      }
      end_confirmed_pause();
      physical_success_ = true;
    } else if (*result == kResultCancelledAtPrinter) {
      end_confirmed_pause();
      cancel_requested_ = true;
    } else {
      fail_job("Direct Print failed: printer result " + std::to_string(*result) + ", print state " +
               std::to_string(*state) + ".");
      return;
    }
  }
  if (predicate(terminal_predicate(), status)) {
    end_confirmed_pause();
    lifecycle_ = cancel_requested_ ? L::cancelled : L::ready;
  }
}

}  // namespace dtf::direct_print

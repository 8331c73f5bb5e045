#pragma once

// The one channel between the operator's buttons on the GUI thread and a
// direct-print operation running on a worker: the GUI posts requests, the
// protocol runner takes them one at a time between protocol steps, and
// reads the forced-disconnect flag and the cancel revision at any moment
// without the lock. Shared by both sides for the duration of a run.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "direct_print/session/direct_print_session.h"

namespace dtf::direct_print {

enum class DirectPrintControlRequest : std::int32_t {
  Pause = 0,
  Resume = 1,
  Cancel = 2,
  // Close the retained connection without claiming Ready.
  ForceDisconnect = 3,
  // End a held jog or feed motion.
  MotionRelease = 4,
  StepDecrease = 5,
  StepIncrease = 6,
  BidirDecrease = 7,
  BidirIncrease = 8,
};

class DirectPrintRunControl {
 public:
  DirectPrintRunControl();
  ~DirectPrintRunControl();
  DirectPrintRunControl(DirectPrintRunControl&&) noexcept;
  DirectPrintRunControl& operator=(DirectPrintRunControl&&) noexcept;

  // Posts a request. Once a forced disconnect was requested nothing more is
  // taken. A cancel supersedes every waiting request and counts one more
  // cancel revision; a forced disconnect supersedes everything, a waiting
  // cancel included. Adjustments accumulate; pause, resume and motion
  // release wait at most once each.
  void request(DirectPrintControlRequest code);
  // The oldest waiting request; never blocks.
  std::optional<DirectPrintControlRequest> take();

  bool force_disconnect_requested() const;
  std::uint64_t cancel_request_revision() const;

  // The drop-capability warning the operator accepted for this run.
  void accept_drop_capability_warning(const std::string& warning);
  std::string accepted_drop_capability_warning() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::deque<DirectPrintControlRequest> queue;
    std::atomic<bool> force_disconnect{false};
    std::atomic<std::uint64_t> cancel_revision{0};
    std::string accepted_warning;
  };
  std::unique_ptr<State> state_;
};

// True when a cancel would have nothing left to do: the session rests
// (READY, CANCELLED) or its job already finished, physically or by a proven
// cancel.
bool direct_print_cancel_request_is_terminal_noop(const DirectPrintSessionSnapshot& snapshot);

}  // namespace dtf::direct_print

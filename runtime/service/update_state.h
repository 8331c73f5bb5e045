#pragma once

// The service's update members: the update session, the start-up update
// check, and the flags of closing (close preparation belongs with updates:
// an update launch closes the program through it). The start-up check is
// declared after the session so that it is destroyed first: its destructor
// waits for a running check, which uses the session.

#include <atomic>
#include <cstdint>

#include "runtime/service/update_sessions.h"

namespace dtf::gui::runtime {

struct UpdateState {
  ProductGuiUpdateSession session{{}, {}};
  ProductGuiStartupUpdateCheckSession startup_check;
  // The active-use tick has reacted to an expired mandatory grace.
  bool update_grace_expiry_seen = false;
  // A periodic update check is due (cleared when a check result is applied).
  bool update_check_due = false;
  // Set once the program began closing for the updater.
  std::atomic<bool> update_launch_in_progress{false};

  // Close preparation (prepare_close): a second request while one runs is
  // refused; while `closing` is set other parts refuse or divert new work
  // (imports refused, finished RIP jobs no longer queued, cancelled source
  // deletions counted, optional choices interrupted).
  bool close_in_progress = false;
  bool closing = false;
  bool source_finalization_poll_suppressed = false;
  std::uint64_t cancelled_source_requests_during_close = 0;
  bool zip_cleanup_cancelled_during_close = false;
  bool import_cancel_requested = false;
};

}  // namespace dtf::gui::runtime

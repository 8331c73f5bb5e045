#include "direct_print/session/run_control.h"

#include <algorithm>

namespace dtf::direct_print {

using R = DirectPrintControlRequest;

DirectPrintRunControl::DirectPrintRunControl() : state_(std::make_unique<State>()) {}
DirectPrintRunControl::~DirectPrintRunControl() = default;
DirectPrintRunControl::DirectPrintRunControl(DirectPrintRunControl&&) noexcept = default;
DirectPrintRunControl& DirectPrintRunControl::operator=(DirectPrintRunControl&&) noexcept = default;

void DirectPrintRunControl::request(DirectPrintControlRequest code) {
  std::lock_guard lock(state_->mutex);
  auto& queue = state_->queue;
  if (state_->force_disconnect.load(std::memory_order_acquire)) return;
  switch (code) {
    case R::Cancel:
      state_->cancel_revision.fetch_add(1, std::memory_order_release);
      queue.clear();
      queue.push_back(code);
      break;
    case R::ForceDisconnect:
      state_->force_disconnect.store(true, std::memory_order_release);
      queue.clear();
      queue.push_back(code);
      break;
    case R::StepDecrease:
    case R::StepIncrease:
    case R::BidirDecrease:
    case R::BidirIncrease:
      queue.push_back(code);
      break;
    default:
      if (std::find(queue.begin(), queue.end(), code) == queue.end()) queue.push_back(code);
      break;
  }
}

std::optional<DirectPrintControlRequest> DirectPrintRunControl::take() {
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  const DirectPrintControlRequest code = state_->queue.front();
  state_->queue.pop_front();
  return code;
}

bool DirectPrintRunControl::force_disconnect_requested() const {
  return state_->force_disconnect.load(std::memory_order_acquire);
}

std::uint64_t DirectPrintRunControl::cancel_request_revision() const {
  return state_->cancel_revision.load(std::memory_order_acquire);
}

void DirectPrintRunControl::accept_drop_capability_warning(const std::string& warning) {
  std::lock_guard lock(state_->mutex);
  state_->accepted_warning = warning;
}

std::string DirectPrintRunControl::accepted_drop_capability_warning() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted_warning;
}

bool direct_print_cancel_request_is_terminal_noop(const DirectPrintSessionSnapshot& snapshot) {
  using L = DirectPrintLifecycle;
  switch (snapshot.lifecycle) {
    case L::ready:
    case L::cancelled:
      return true;
    case L::printing:
    case L::pausing:
    case L::paused:
    case L::resuming:
    case L::tx_complete:
    case L::job_complete:
      if (!snapshot.cancel_requested) return snapshot.physical_success;
      return snapshot.terminal_reply_received || snapshot.physical_success || snapshot.cancel_status_superseded;
    default:
      return false;
  }
}

}  // namespace dtf::direct_print

#include "services/diagnostics/heartbeat.h"

#include <atomic>
#include <chrono>

namespace dtf {
namespace {

std::atomic<std::int64_t> last_beat_ms{0};
std::atomic<std::uint64_t> beats{0};

}  // namespace

void diagnostics_heartbeat() noexcept {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  // A steady clock that starts at 0 would read as "never beaten".
  last_beat_ms.store(now > 0 ? now : 1, std::memory_order_release);
  beats.fetch_add(1, std::memory_order_acq_rel);
}

std::int64_t diagnostics_last_heartbeat_steady_ms() noexcept {
  return last_beat_ms.load(std::memory_order_acquire);
}

std::uint64_t diagnostics_heartbeat_count() noexcept { return beats.load(std::memory_order_acquire); }

}  // namespace dtf

#pragma once

// The GUI event loop's sign of life: the window's one-second timer calls
// `diagnostics_heartbeat` while its loop turns, and a hang watchdog reads
// when that last happened. A blocked GUI thread stops the beats. Any thread
// may read; beating never throws.

#include <cstdint>

namespace dtf {

void diagnostics_heartbeat() noexcept;

// Monotonic milliseconds of the last beat (steady clock), 0 before the first.
std::int64_t diagnostics_last_heartbeat_steady_ms() noexcept;
// Beats since the process started.
std::uint64_t diagnostics_heartbeat_count() noexcept;

}  // namespace dtf

#pragma once

// Splitting the rows of one pass over threads that live only for the pass.

#include <algorithm>
#include <cstdint>

#include "core/concurrency/fork_join.h"
#include "settings/document/performance_settings.h"

namespace dtf {

namespace detail {

// Threads for `rows` rows of `width` pixels under the RIP driver's policy
// (hardware profile, resource environment, performance settings); >= 1.
unsigned row_parallel_thread_count(std::uint32_t rows, std::uint32_t width, const RipPerformanceSettings& performance);

// Runs body(first, end) over min(threads, rows) contiguous chunks, chunk c
// covering [c x rows / n, (c + 1) x rows / n), through fork_join (the calling
// thread takes chunks too, each runs inside a background priority scope, and
// the exception of the lowest failing chunk leaves after all chunks ended).
// With fewer than two chunks the body runs once, inline, without a scope.
template <typename Body>
void run_row_chunks(std::uint32_t rows, unsigned threads, Body&& body) {
  const std::uint64_t chunks = std::min<std::uint64_t>(threads, rows);
  if (chunks < 2) {
    body(std::uint32_t{0}, rows);
    return;
  }
  fork_join(chunks, chunks, [&](std::size_t c) {
    body(static_cast<std::uint32_t>(c * rows / chunks), static_cast<std::uint32_t>((c + 1) * rows / chunks));
  });
}

}  // namespace detail
}  // namespace dtf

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

// Rows differ widely in cost (empty film against dense artwork), so a pass
// is cut into several chunks per thread, which the threads take in turn: a
// thread that drew light rows takes the next chunk instead of waiting for
// the one that drew the dense rows. Chunks stay tall enough that what a
// chunk computes again at its edges (the rows its rings reach) stays small.
inline constexpr std::uint64_t kRowChunksPerThread = 4;
inline constexpr std::uint64_t kMinRowChunkRows = 64;

// Runs body(first, end) over contiguous chunks covering [0, rows), chunk c
// of n covering [c x rows / n, (c + 1) x rows / n), on min(threads, rows)
// threads through fork_join (the calling thread takes chunks too, each runs
// inside a background priority scope, and the exception of the lowest
// failing chunk leaves after all chunks ended). With fewer than two threads
// the body runs once, inline, without a scope. Bodies make their rows'
// results depend on the rows alone, so any cut gives the same output.
template <typename Body>
void run_row_chunks(std::uint32_t rows, unsigned threads, Body&& body) {
  const std::uint64_t workers = std::min<std::uint64_t>(threads, rows);
  if (workers < 2) {
    body(std::uint32_t{0}, rows);
    return;
  }
  const std::uint64_t chunks =
      std::max(workers, std::min(workers * kRowChunksPerThread, std::uint64_t{rows} / kMinRowChunkRows));
  fork_join(chunks, workers, [&](std::size_t c) {
    body(static_cast<std::uint32_t>(c * rows / chunks), static_cast<std::uint32_t>((c + 1) * rows / chunks));
  });
}

}  // namespace detail
}  // namespace dtf

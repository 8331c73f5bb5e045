#pragma once

// Splitting the rows of one pass over threads that live only for the pass.

#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "core/concurrency/thread_priority.h"
#include "settings/document/performance_settings.h"

namespace dtf {

// Joins every joinable thread when the pass unwinds, so no worker outlives
// the call that started it, also when starting a later worker failed.
class ThreadJoinGuard {
 public:
  explicit ThreadJoinGuard(std::vector<std::thread>& threads) : threads_(threads) {}
  ~ThreadJoinGuard() {
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  ThreadJoinGuard(const ThreadJoinGuard&) = delete;
  ThreadJoinGuard& operator=(const ThreadJoinGuard&) = delete;

 private:
  std::vector<std::thread>& threads_;
};

namespace detail {

// Threads for `rows` rows of `width` pixels under the RIP driver's policy
// (hardware profile, resource environment, performance settings); >= 1.
unsigned row_parallel_thread_count(std::uint32_t rows, std::uint32_t width, const RipPerformanceSettings& performance);

// Runs body(first, end) over min(threads, rows) contiguous chunks, chunk c
// covering [c x rows / n, (c + 1) x rows / n). Chunk 0 runs on the calling
// thread; every chunk runs inside a background priority scope. After all
// chunks end, the exception of the lowest failing chunk is rethrown. With
// fewer than two chunks the body runs once, inline, without a scope.
template <typename Body>
void run_row_chunks(std::uint32_t rows, unsigned threads, Body&& body) {
  const std::uint64_t chunks = std::min<std::uint64_t>(threads, rows);
  if (chunks < 2) {
    body(std::uint32_t{0}, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(chunks);
  auto run = [&](std::uint64_t c) {
    ScopedBackgroundThreadPriority background;
    try {
      body(static_cast<std::uint32_t>(c * rows / chunks), static_cast<std::uint32_t>((c + 1) * rows / chunks));
    } catch (...) {
      errors[c] = std::current_exception();
    }
  };
  {
    std::vector<std::thread> workers;
    workers.reserve(chunks - 1);
    ThreadJoinGuard guard(workers);
    for (std::uint64_t c = 1; c < chunks; ++c) workers.emplace_back(run, c);
    run(0);
  }
  for (const auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace detail
}  // namespace dtf

#pragma once

// Running the indices [0, n) of one piece of work on a few threads that live
// only for the call, the calling thread among them.

#include <cstddef>
#include <functional>
#include <thread>

namespace dtf {

// Starts a thread that runs `body` and hands it over; throws when the system
// refuses a thread (std::thread throws std::system_error). The default, an
// empty starter, is a plain std::thread; tests inject refusals here.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

struct ForkJoinOptions {
  ThreadStarter start_thread;
};

// Runs f(i) once for every i in [0, n) on min(n, k) threads, the calling
// thread being one of them (k = 0 counts as 1). The threads take the next
// index that nobody has taken yet, so which thread runs an index is left to
// chance: f must make its result depend on i alone (its slice of rows, its
// output slot), which is also what keeps outputs identical whatever the
// thread count.
//
// While the work is spread over two or more threads, each of them runs its
// indices inside a background-priority scope; a call that runs on the caller
// alone opens none.
//
// A failure of f(i) does not stop the other indices: every index runs, then
// the exception of the lowest failing index is rethrown. Nothing started by
// the call outlives it.
//
// A thread that cannot be started is not a failure of the work: no further
// thread is asked for, the indices it would have taken go to the threads that
// did start (the caller at least), and a warning is logged. The results are
// those of a run on k threads; only the time differs.
void fork_join(std::size_t n, std::size_t k, const std::function<void(std::size_t index)>& f,
               const ForkJoinOptions& options = {});

}  // namespace dtf

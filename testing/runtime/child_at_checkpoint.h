#pragma once

// Crash tests: run a piece of work in a child process that ends abruptly
// (as a crash or a power cut would, without unwinding or flushing) when the
// work passes a named checkpoint, then check in the parent what the files
// look like. The work receives the checkpoint callable to call at each of
// its named points.

#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dtf::testing {

using Checkpoint = std::function<void(const char* name)>;

// Exit status of a child that reached the checkpoint.
inline constexpr int kChildCrashedAtCheckpoint = 86;

// True when the child reached `step` (and ended there); false when the work
// finished or failed without passing it.
inline bool child_crashes_at(const std::string& step, const std::function<void(const Checkpoint&)>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    try {
      work([&step](const char* name) {
        if (step == name) ::_exit(kChildCrashedAtCheckpoint);
      });
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kChildCrashedAtCheckpoint;
}

// The names the work passes, in order, from a run in this process.
inline std::vector<std::string> checkpoints_of(const std::function<void(const Checkpoint&)>& work) {
  std::vector<std::string> names;
  work([&names](const char* name) { names.emplace_back(name); });
  return names;
}

}  // namespace dtf::testing

#pragma once

// Runs a piece of work in a forked child and reports how far the child's
// resident memory rose while it ran (the kernel's peak resident size,
// VmHWM, against the resident size at the start) and what it threw. A
// separate process keeps one test's allocations out of another's peak, and
// a child that the kernel ends for its memory ends only itself.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace dtf::testing {

struct ChildRun {
  bool finished = false;  // the child reported back (it was not killed)
  bool threw = false;
  std::string message;  // what() of the exception, when it threw
  std::uint64_t peak_rise_bytes = 0;
  int raw_status = 0;
};

// "VmHWM" or "VmRSS" of this process in bytes; 0 when it cannot be read.
inline std::uint64_t proc_status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      return std::stoull(line.substr(n + 1)) * 1024;
    }
  }
  return 0;
}

inline void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

inline ChildRun run_measured_in_child(const std::function<void()>& work) {
  int fds[2];
  ChildRun run;
  if (::pipe(fds) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Writing 5 resets the peak to the present resident size; where the
    // kernel refuses, the peak a fork starts with is that size already.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const std::uint64_t start = proc_status_bytes("VmRSS");
    std::string outcome = "ok\n";
    try {
      work();
    } catch (const std::exception& e) {
      outcome = std::string("threw\n") + e.what() + "\n";
    } catch (...) {
      outcome = "threw\n(not a standard exception)\n";
    }
    const std::uint64_t peak = proc_status_bytes("VmHWM");
    write_all(fds[1], std::to_string(peak > start ? peak - start : 0) + "\n" + outcome);
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, &run.raw_status, 0);
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  if (second == std::string::npos) return run;
  run.finished = true;
  run.peak_rise_bytes = std::stoull(text.substr(0, first));
  run.threw = text.compare(first + 1, second - first - 1, "threw") == 0;
  if (run.threw) {
    run.message = text.substr(second + 1);
    if (!run.message.empty() && run.message.back() == '\n') run.message.pop_back();
  }
  return run;
}

}  // namespace dtf::testing

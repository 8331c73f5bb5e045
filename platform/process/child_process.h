#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dtf {

struct ProcessRunRequest {
  std::string executable;  // started directly: no PATH search, no shell
  std::vector<std::string> arguments;
  std::string working_directory;  // empty keeps the parent's
  std::uint32_t timeout_seconds = 0;  // 0: no limit
  bool capture_output = false;        // standard output and error, merged
  std::uint64_t max_output_bytes = 0;  // 0 drains and discards the output
  std::function<bool()> cancel_requested;  // polled before the start and every 50 ms
};

struct ProcessRunResult {
  bool ok = false;
  bool timed_out = false;
  bool cancelled = false;
  std::int32_t exit_code = 0;  // exit status, 128 + signal, or 0 when not waited for to the end
  std::int64_t duration_ms = 0;
  std::string command_line;
  std::string error;
  std::string output;
  bool output_truncated = false;
};

// Runs the child to its end on the calling thread. Never throws for a failure
// of the child or of the system; everything is in the result.
ProcessRunResult process_run_blocking(const ProcessRunRequest& request);

// The request as a quoted command line, for display only.
std::string process_run_command_line_for_log(const ProcessRunRequest& request);

}  // namespace dtf

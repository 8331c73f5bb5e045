#include "platform/process/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dtf {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr int kGraceAttempts = 40;  // 40 polls of 50 ms: about 2 s between SIGTERM and SIGKILL

// The quoting of CommandLineToArgvW: backslashes are literal except before a
// double quote, where each pair stands for one backslash.
std::string quote_arg_utf8(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
      out.push_back('"');
      backslashes = 0;
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
      backslashes = 0;
    }
  }
  out.append(2 * backslashes, '\\');
  out.push_back('"');
  return out;
}

std::string errno_message(const char* operation, int error) {
  std::string message = std::string(operation) + " failed";
  if (error != 0) message += ": " + std::generic_category().message(error);
  return message + ".";
}

void drain_fd_available(int fd, ProcessRunResult& result, std::uint64_t cap) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // end of file, nothing more for now, or an error
    if (cap == 0) continue;
    const std::uint64_t room = cap > result.output.size() ? cap - result.output.size() : 0;
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(n)));
    result.output.append(chunk, take);
    // Keep reading past the cap so the child never blocks on a full pipe.
    if (take < static_cast<std::size_t>(n)) result.output_truncated = true;
  }
}

void terminate_child(pid_t pid) {
  if (pid <= 0) return;
  if (::kill(pid, SIGTERM) != 0 && errno == ESRCH) return;
  int status = 0;
  for (int attempt = 0; attempt < kGraceAttempts; ++attempt) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return;
    if (r < 0 && errno == ECHILD) return;
    if (r < 0 && errno == EINTR) continue;
    std::this_thread::sleep_for(kPollInterval);
  }
  if (::kill(pid, SIGKILL) != 0 && errno == ESRCH) return;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::int32_t exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Closes a descriptor once, whichever path leaves the run.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Releases the spawn actions on every path once they were set up.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool initialised = false;
  ~SpawnActions() {
    if (initialised) posix_spawn_file_actions_destroy(&actions);
  }
};

std::int64_t elapsed_ms(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Starts the child; returns its id, or -1 with `result.error` filled.
pid_t spawn_child(const ProcessRunRequest& request, Fd& read_end, Fd& write_end, ProcessRunResult& result) {
  if (request.capture_output) {
    int fds[2];
    // Close-on-exec so that children started meanwhile by other threads do
    // not inherit the pipe; dup2 in our own child clears the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      result.error = errno_message("pipe", errno);
      return -1;
    }
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    const int flags = ::fcntl(read_end.fd, F_GETFL);
    if (flags < 0) {
      result.error = errno_message("fcntl(F_GETFL)", errno);
      return -1;
    }
    if (::fcntl(read_end.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      result.error = errno_message("fcntl(F_SETFL)", errno);
      return -1;
    }
  }

  SpawnActions spawn;
  int rc = posix_spawn_file_actions_init(&spawn.actions);
  if (rc != 0) {
    result.error = errno_message("posix_spawn_file_actions_init", rc);
    return -1;
  }
  spawn.initialised = true;
  posix_spawn_file_actions_t* actions = &spawn.actions;
  if (!request.working_directory.empty() &&
      (rc = posix_spawn_file_actions_addchdir_np(actions, request.working_directory.c_str())) != 0) {
    result.error = errno_message("posix_spawn_file_actions_addchdir_np", rc);
    return -1;
  }
  const auto added = [&](int code, const char* operation) {
    if (code == 0) return true;
    result.error = errno_message(operation, code);
    return false;
  };
  if (request.capture_output &&
      !(added(posix_spawn_file_actions_adddup2(actions, write_end.fd, STDOUT_FILENO),
              "posix_spawn_file_actions_adddup2 stdout") &&
        added(posix_spawn_file_actions_adddup2(actions, write_end.fd, STDERR_FILENO),
              "posix_spawn_file_actions_adddup2 stderr") &&
        added(posix_spawn_file_actions_addclose(actions, read_end.fd), "posix_spawn_file_actions_addclose read") &&
        added(posix_spawn_file_actions_addclose(actions, write_end.fd), "posix_spawn_file_actions_addclose write"))) {
    return -1;
  }

  std::vector<char*> argv;
  argv.reserve(request.arguments.size() + 2);
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const std::string& arg : request.arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, request.executable.c_str(), actions, nullptr, argv.data(), environ);
  write_end.reset();
  if (rc != 0) {
    read_end.reset();
    result.error = errno_message("posix_spawn", rc);
    return -1;
  }
  return pid;
}

}  // namespace

std::string process_run_command_line_for_log(const ProcessRunRequest& request) {
  std::string line = quote_arg_utf8(request.executable);
  for (const std::string& arg : request.arguments) {
    line += ' ';
    line += quote_arg_utf8(arg);
  }
  return line;
}

ProcessRunResult process_run_blocking(const ProcessRunRequest& request) {
  ProcessRunResult result;
  result.command_line = process_run_command_line_for_log(request);
  if (request.executable.empty()) {
    result.error = "Process executable path is empty.";
    return result;
  }
  const auto cancelled = [&] { return request.cancel_requested && request.cancel_requested(); };
  if (cancelled()) {
    result.cancelled = true;
    result.error = "Process cancelled.";
    return result;
  }

  const Clock::time_point start = Clock::now();
  Fd read_end, write_end;
  const pid_t pid = spawn_child(request, read_end, write_end, result);
  if (pid < 0) {
    result.duration_ms = elapsed_ms(start);
    return result;
  }

  const bool has_deadline = request.timeout_seconds > 0;
  const Clock::time_point deadline = start + std::chrono::seconds(request.timeout_seconds);
  bool ended = false;
  int status = 0;
  for (;;) {
    if (read_end.fd >= 0) drain_fd_available(read_end.fd, result, request.max_output_bytes);
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) {
      result.error = errno_message("waitpid", errno);
      break;
    }
    if (cancelled()) {
      result.cancelled = true;
      result.error = "Process cancelled.";
      terminate_child(pid);
      break;
    }
    if (has_deadline && Clock::now() >= deadline) {
      result.timed_out = true;
      result.error = "Process timed out.";
      terminate_child(pid);
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (read_end.fd >= 0) {
    drain_fd_available(read_end.fd, result, request.max_output_bytes);
    read_end.reset();
  }
  if (ended) result.exit_code = exit_code_from_status(status);
  result.duration_ms = elapsed_ms(start);
  result.ok = !result.timed_out && !result.cancelled && result.error.empty() && result.exit_code == 0;
  return result;
}

}  // namespace dtf

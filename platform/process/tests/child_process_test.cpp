#include "platform/process/child_process.h"

#include <atomic>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

ProcessRunRequest shell(const std::string& script) {
  ProcessRunRequest request;
  request.executable = "/bin/sh";
  request.arguments = {"-c", script};
  return request;
}

TEST(ChildProcess, CapturesMergedOutputAndExitStatus) {
  ProcessRunRequest request = shell("echo out; echo err >&2; exit 3");
  request.capture_output = true;
  request.max_output_bytes = 1024;
  const ProcessRunResult result = process_run_blocking(request);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.error, "");  // a failing child is not a failure of the run
  EXPECT_EQ(result.output, "out\nerr\n");
  EXPECT_FALSE(result.output_truncated);
  EXPECT_EQ(result.command_line, "/bin/sh -c \"echo out; echo err >&2; exit 3\"");

  // Without capture the child writes to the test's own output.
  const ProcessRunResult uncaptured = process_run_blocking(shell("echo child output"));
  EXPECT_TRUE(uncaptured.ok);
  EXPECT_EQ(uncaptured.output, "");
}

TEST(ChildProcess, OutputBeyondTheCapIsCutAndFlagged) {
  // seq 1 20000 writes 108,894 bytes.
  ProcessRunRequest request = shell("seq 1 20000");
  request.capture_output = true;
  request.max_output_bytes = 65536;
  const ProcessRunResult result = process_run_blocking(request);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.output_truncated);
  ASSERT_EQ(result.output.size(), 65536u);
  EXPECT_EQ(result.output.substr(0, 8), "1\n2\n3\n4\n");

  ProcessRunRequest full = shell("seq 1 20000");
  full.capture_output = true;
  full.max_output_bytes = 1 << 20;
  EXPECT_EQ(process_run_blocking(full).output.substr(0, 65536), result.output);

  // A cap of 0 drains and discards, so a talkative child still finishes.
  request.max_output_bytes = 0;
  const ProcessRunResult discarded = process_run_blocking(request);
  EXPECT_TRUE(discarded.ok);
  EXPECT_EQ(discarded.output, "");
  EXPECT_FALSE(discarded.output_truncated);
}

TEST(ChildProcess, WorkingDirectoryAndArgumentsReachTheChildUnquoted) {
  testing::TempDir dir;
  ProcessRunRequest request = shell("pwd; printf '%s|' \"$@\"");
  request.arguments.insert(request.arguments.end(), {"sh", "a \"b\"", "", "c\\"});
  request.working_directory = dir.path().string();
  request.capture_output = true;
  request.max_output_bytes = 4096;
  const ProcessRunResult result = process_run_blocking(request);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, dir.path().string() + "\na \"b\"||c\\|");
}

TEST(ChildProcess, SystemFailuresUseTheOperationSentence) {
  ProcessRunRequest missing;
  missing.executable = "/nonexistent/zuvra-tool";
  const ProcessRunResult result = process_run_blocking(missing);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.error,
            "posix_spawn failed: " + std::make_error_code(std::errc::no_such_file_or_directory).message() + ".");

  // No PATH search: a bare name is not found either.
  ProcessRunRequest bare;
  bare.executable = "sh";
  bare.working_directory = "/";
  EXPECT_EQ(process_run_blocking(bare).error.rfind("posix_spawn failed: ", 0), 0u);

  ProcessRunRequest bad_dir = shell("exit 0");
  bad_dir.working_directory = "/nonexistent/folder";
  bad_dir.capture_output = true;
  EXPECT_EQ(process_run_blocking(bad_dir).error.rfind("posix_spawn failed: ", 0), 0u);

  const ProcessRunResult empty = process_run_blocking(ProcessRunRequest{});
  EXPECT_EQ(empty.error, "Process executable path is empty.");
  EXPECT_FALSE(empty.ok);
}

TEST(ChildProcess, TimeoutKillsAChildThatIgnoresSigterm) {
  // The child ignores SIGTERM, so only SIGKILL after the grace period ends it.
  ProcessRunRequest request = shell("trap '' TERM; exec sleep 10");
  request.timeout_seconds = 1;
  const ProcessRunResult result = process_run_blocking(request);
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Process timed out.");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_GE(result.duration_ms, 2500);
  EXPECT_LT(result.duration_ms, 8000);
}

TEST(ChildProcess, CancellationBeforeAndDuringTheRun) {
  ProcessRunRequest early = shell("exit 0");
  int calls = 0;
  early.cancel_requested = [&] { return ++calls > 0; };
  const ProcessRunResult never = process_run_blocking(early);
  EXPECT_TRUE(never.cancelled);
  EXPECT_EQ(never.error, "Process cancelled.");
  EXPECT_EQ(never.duration_ms, 0);
  EXPECT_EQ(calls, 1);

  ProcessRunRequest request = shell("exec sleep 10");
  std::atomic<int> polls{0};
  request.cancel_requested = [&] { return ++polls > 3; };
  const ProcessRunResult stopped = process_run_blocking(request);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.timed_out);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.error, "Process cancelled.");
  EXPECT_LT(stopped.duration_ms, 5000);
}

TEST(ChildProcess, SignalDeathGives128PlusSignal) {
  const ProcessRunResult killed = process_run_blocking(shell("kill -9 $$"));
  EXPECT_EQ(killed.exit_code, 137);
  EXPECT_FALSE(killed.ok);
  EXPECT_EQ(killed.error, "");
  EXPECT_EQ(process_run_blocking(shell("kill -TERM $$")).exit_code, 143);
}

TEST(ChildProcess, CommandLineQuotingForLogs) {
  const struct {
    std::string arg;
    std::string quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a\"b", "\"a\\\"b\""},
      {"dir\\ x\\\\", "\"dir\\ x\\\\\\\\\""},
      {"tab\there", "\"tab\there\""},
      {"back\\slash", "back\\slash"},
      {"q\\\"", "\"q\\\\\\\"\""},
  };
  for (const auto& c : cases) {
    ProcessRunRequest request;
    request.executable = "/opt/Real ESRGAN/realesrgan";
    request.arguments = {c.arg};
    EXPECT_EQ(process_run_command_line_for_log(request), "\"/opt/Real ESRGAN/realesrgan\" " + c.quoted) << c.arg;
  }
}

}  // namespace
}  // namespace dtf

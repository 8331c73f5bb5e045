// The mask generator's command line: help and mistakes never write masks.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/platform_paths.h"
#include "platform/process/child_process.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

TEST(BnmaskGenerateCommandLine, HelpAndBadArgumentsWriteNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* said;  // part of the merged output
  } cases[] = {
      {{"--help"}, 0, "usage: zuvra_bnmask_generate [--] <output folder>"},
      {{"-h"}, 0, "-h, --help"},
      {{"masks", "--help"}, 0, "usage:"},
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"-x", "masks"}, 2, "unknown option '-x'"},
      {{"masks", "--threads=4"}, 2, "unknown option '--threads=4'"},
      {{}, 2, "expected exactly one output folder"},
      {{"--"}, 2, "expected exactly one output folder"},
      {{"a", "b"}, 2, "expected exactly one output folder"},
      {{""}, 2, "expected exactly one output folder"},
  };
  const fs::path tool = fs::path(platform_current_executable_dir().path) / "zuvra_bnmask_generate";
  for (const Case& c : cases) {
    testing::TempDir work;
    ProcessRunRequest request;
    request.executable = tool.string();
    request.arguments = c.arguments;
    request.working_directory = work.path().string();
    request.timeout_seconds = 60;
    request.capture_output = true;
    request.max_output_bytes = 65536;
    const ProcessRunResult run = process_run_blocking(request);
    const std::string what = run.command_line;
    ASSERT_EQ(run.error, "") << what;
    EXPECT_EQ(run.exit_code, c.exit_code) << what << ": " << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << what << ": " << run.output;
    EXPECT_TRUE(fs::is_empty(work.path())) << what;
  }
}

}  // namespace
}  // namespace dtf

// Until the program is built, starting it must fail loudly rather than
// look like a run that did something.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/process/child_process.h"

namespace dtf {
namespace {

std::string program_path() {
  const char* bin = std::getenv("ZUVRA_TEST_BIN_DIR");
  return bin ? std::string(bin) + "/zuvra" : std::string("zuvra");
}

TEST(ZuvraProgram, SaysItIsNotBuiltAndFails) {
  for (const char* argument : {"--version", "--help", "--qt-main-shell"}) {
    ProcessRunRequest request;
    request.executable = program_path();
    request.arguments = {argument};
    request.timeout_seconds = 60;
    request.capture_output = true;
    request.max_output_bytes = 4096;
    const ProcessRunResult result = process_run_blocking(request);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.exit_code, 1) << argument;
    EXPECT_NE(result.output.find("not built yet"), std::string::npos) << argument << ": " << result.output;
  }
}

}  // namespace
}  // namespace dtf

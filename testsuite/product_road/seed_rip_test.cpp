// The desktop program's own road, headless: started on Qt's offscreen
// platform with the seed switches, it imports the artwork, lays it into a
// nest, sends the nest to the RIP and writes a print file into the output
// folder; the file is read back here with the print-file inspector.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/platform_paths.h"
#include "platform/process/child_process.h"
#include "rip/board_file/print_file_inspector.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> print_files(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".prt") found.push_back(entry.path());
  }
  return found;
}

TEST(ProductRoad, TheSeedStartUpRipsTheArtworkToACheckedPrintFile) {
  testing::TempDir work;
  // The program's own configuration and caches, none of the user's.
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", (work / "config").c_str());
  testing::ScopedEnv cache("ZUVRA_CACHE_HOME", (work / "cache").c_str());
  testing::ScopedEnv logs("ZUVRA_LOG_HOME", (work / "logs").c_str());
  testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  fs::create_directories(work / "art");
  fs::create_directories(work / "out");
  const std::string artwork = (work / "art" / "logo.png").string();
  testing::write_logo_png(artwork, 300, 300, 300.0f);

  ProcessRunRequest request;
  request.executable = (fs::path(platform_current_executable_dir().path) / "zuvra").string();
  request.arguments = {"--qt-main-shell",       "--seed-raster",          artwork,
                       "--create-seed-nest-on-start", "--seed-nest-mode", "box",
                       "--run-seed-rip-on-start", "--output-dir",       (work / "out").string()};
  request.timeout_seconds = 300;
  request.capture_output = true;
  request.max_output_bytes = 4 << 20;
  // The window stays open after the RIP; the run ends once the print file
  // is published (it appears under its name only when complete).
  request.cancel_requested = [&] { return !print_files(work / "out").empty(); };
  const ProcessRunResult run = process_run_blocking(request);
  ASSERT_EQ(run.error.find("not found"), std::string::npos) << run.command_line;
  ASSERT_FALSE(run.timed_out) << run.output;

  const std::vector<fs::path> files = print_files(work / "out");
  ASSERT_EQ(files.size(), 1u) << run.output;
  EXPECT_EQ(files[0].filename(), "Installed update proof.prt");
  const PrintFileInspection file = inspect_print_file(files[0].string());
  EXPECT_TRUE(file.header_valid) << file.error;
  EXPECT_TRUE(file.body_matches) << file.error;
  EXPECT_GT(file.width, 0u);
  EXPECT_GT(file.height, 0u);
}

}  // namespace
}  // namespace dtf

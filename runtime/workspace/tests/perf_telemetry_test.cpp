#include "runtime/workspace/perf_telemetry.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PerfTelemetry, OneWholeLinePerCallFromAnyThread) {
  testing::TempUserHomes homes;
  const fs::path path = runtime_perf_telemetry_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.filename(), "runtime_perf_telemetry.log");
  EXPECT_EQ(path.string().rfind(homes.config_home().string(), 0), 0u);

  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) append_runtime_perf_telemetry_line("event=test thread=" + std::to_string(t) + " i=" + std::to_string(i));
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::vector<std::string> lines = lines_of(path);
  ASSERT_EQ(lines.size(), 300u);
  const std::regex shape("ts_ms=[0-9]+ source=runtime event=test thread=[0-5] i=[0-9]+");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(PerfTelemetry, TheFileIsMovedAsideAtItsCap) {
  testing::TempUserHomes homes;
  const fs::path path = runtime_perf_telemetry_path();
  const std::string filler(4096, 'x');
  for (std::uint64_t written = 0; written <= kRuntimePerfTelemetryMaxBytes + 8192; written += filler.size() + 40) {
    append_runtime_perf_telemetry_line(filler);
  }
  EXPECT_LE(fs::file_size(path), kRuntimePerfTelemetryMaxBytes);
  fs::path aside = path;
  aside += ".1";
  EXPECT_TRUE(fs::exists(aside));
  EXPECT_LE(fs::file_size(aside), kRuntimePerfTelemetryMaxBytes);
}

TEST(PerfTelemetry, FileNamesOnly) {
  EXPECT_EQ(runtime_perf_name_for_path("/in/dir/logo.png"), "logo.png");
  EXPECT_EQ(runtime_perf_name_for_path("/in/dir/"), "");
}

}  // namespace
}  // namespace dtf::gui::runtime

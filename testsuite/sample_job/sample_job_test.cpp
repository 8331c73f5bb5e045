// The sample job end to end: the program draws its artwork, nests it, rips
// the sheet with the default settings and writes the board print file. The
// file is then read back here with the print-file inspector, not with
// anything the program reports about itself.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/platform_paths.h"
#include "platform/process/child_process.h"
#include "rip/board_file/print_file_format.h"
#include "rip/board_file/print_file_inspector.h"
#include "rip/board_file/writer_profile.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"
#include "settings/job/output_channels.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

// The print files (".prt") the job left in `folder`.
std::vector<fs::path> print_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".prt") found.push_back(entry.path());
  }
  return found;
}

ProcessRunResult run_sample_job(std::vector<std::string> arguments) {
  ProcessRunRequest request;
  request.executable = (fs::path(platform_current_executable_dir().path) / "zuvra_sample_job").string();
  request.arguments = std::move(arguments);
  request.timeout_seconds = 600;
  request.capture_output = true;
  request.max_output_bytes = 1 << 20;
  return process_run_blocking(request);
}

TEST(SampleJob, ArtworkOnlyDrawsTheArtworkAndNamesTheLogo) {
  testing::TempDir work;
  const ProcessRunResult run = run_sample_job({"--artwork-only", (work / "art").string()});
  ASSERT_EQ(run.error, "") << run.command_line;
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const fs::path logo = work / "art" / "logo.png";
  EXPECT_EQ(run.output, logo.string() + "\n");
  const std::string bytes = testing::read_file(logo);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(fs::exists(work / "art" / "badge.png"));
  EXPECT_TRUE(fs::exists(work / "art" / "photo.tif"));
  EXPECT_TRUE(print_files(work / "art").empty());
}

TEST(SampleJob, WritesOneWholePrintFileWithInkInEverySlot) {
  testing::TempDir work;
  const ProcessRunResult run = run_sample_job({(work / "job").string()});
  ASSERT_EQ(run.error, "") << run.command_line;
  ASSERT_EQ(run.exit_code, 0) << run.output;

  const std::vector<fs::path> files = print_files(work / "job");
  ASSERT_EQ(files.size(), 1u) << run.output;

  // What the default settings ask of the file.
  const JobSettings job = make_job_settings(RipSettings{}, IccSettings{});
  const std::vector<OutputChannelAssignment> map = normalize_output_channel_map(job.device, job.output_channel_map);
  const std::uint64_t slots = writer_requested_slot_count(job.device, job.output_channel_map);
  ASSERT_LE(slots, map.size());

  const PrintFileBodyInspection body = inspect_print_file_body(files[0].string(), 0);
  const PrintFileInspection& file = body.inspection;
  ASSERT_TRUE(file.header_valid) << file.error;
  EXPECT_EQ(file.magic, kStandardPrintFileMagic);
  EXPECT_EQ(file.header_size, kStandardPrintFileHeaderSize);
  EXPECT_EQ(file.x_dpi, job.print_mode.x_dpi);
  EXPECT_EQ(file.y_dpi, job.print_mode.y_dpi);
  EXPECT_EQ(file.width, static_cast<std::uint32_t>(std::lround(job.sheet_width_in * job.print_mode.x_dpi)));
  EXPECT_GT(file.height, 0u);
  EXPECT_LE(file.height, static_cast<std::uint32_t>(std::lround(job.max_length_in * job.print_mode.y_dpi)));
  EXPECT_EQ(file.channels, slots);
  // The size alone says whether a board file is whole.
  EXPECT_TRUE(file.body_matches) << file.error;
  EXPECT_EQ(file.file_size, file.header_size + file.actual_body_size);
  ASSERT_TRUE(body.stats_valid) << body.body_error;

  // Slot s prints the ink of entry s of the map. Every ink prints something,
  // no two slots carry the same bytes, and the white underbase reaches at
  // least as far as any colour.
  ASSERT_EQ(body.slots.size(), slots);
  std::size_t white = slots;
  for (std::size_t s = 0; s < slots; ++s) {
    ASSERT_NE(map[s], OutputChannelAssignment::Off);
    EXPECT_GT(body.slots[s].ratio, 0.01) << output_channel_assignment_to_string(map[s]);
    if (map[s] == OutputChannelAssignment::W) white = s;
  }
  EXPECT_TRUE(find_duplicate_slot_pairs(body, 1.0, 0.0).empty());
  ASSERT_LT(white, slots);
  for (std::size_t s = 0; s < slots; ++s) {
    EXPECT_GE(body.slots[white].ratio, body.slots[s].ratio) << output_channel_assignment_to_string(map[s]);
  }
}

}  // namespace
}  // namespace dtf

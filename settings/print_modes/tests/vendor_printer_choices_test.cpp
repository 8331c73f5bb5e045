#include "settings/print_modes/vendor_printer_choices.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "settings/job/job_settings.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using A = OutputChannelAssignment;

using dtf::testing::thrown_text;

std::string sha(char c) { return std::string(64, c); }

// A board job with a colour-managed output and extra profile channels.
JobSettings board_job() {
  JobSettings job = resolve_job_settings(make_job_settings(RipSettings{}, IccSettings{}));
  job.icc.enabled = true;
  job.icc.output_profile = "/profiles/board.icc";
  job.icc.output_profile_extra_channel_map = {"Orange", "Green"};
  return job;
}

tavik::Settings media(std::int32_t mode_index, const std::string& mdx_id) {
  tavik::Settings s;
  s.print_mode_index = mode_index;
  s.mdx_id = mdx_id;
  return s;
}

// Puts a bound, confirmed output on the job's current print mode and media.
void confirm_profile(JobSettings& job, const std::string& path) {
  job.icc.enabled = true;
  job.icc.output_profile = path;
  job.tavik_profile = tavik::ProfileBinding{tavik_model(job.device), job.tavik.print_mode_index, job.tavik.mdx_id,
                                            path, sha('a')};
  confirm_tavik_output_choice(job);
}

TEST(VendorPrinterChoices, FirstSwitchUsesDefaultsAndBoardOutputComesBack) {
  JobSettings job = board_job();
  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);
  EXPECT_EQ(job.device.backend, PrinterBackend::TavikR600);
  EXPECT_EQ(job.print_mode.id, "tavik_600x600");
  EXPECT_TRUE(job.tavik == tavik::Settings{});
  EXPECT_FALSE(job.icc.enabled);
  EXPECT_TRUE(job.icc.output_profile.empty());
  EXPECT_TRUE(job.icc.output_profile_extra_channel_map.empty());
  EXPECT_TRUE(job.tavik_profile == tavik::ProfileBinding{});
  EXPECT_EQ(job.output_channel_map, (std::vector<A>{A::C, A::M, A::Y, A::K, A::W}));
  EXPECT_FALSE(job.extra_output_channels_enabled);
  ASSERT_TRUE(job.board_output.has_value());

  job.device.backend = PrinterBackend::Board;
  restore_board_output_after_tavik(job, PrinterBackend::TavikR600);
  EXPECT_TRUE(job.icc.enabled);
  EXPECT_EQ(job.icc.output_profile, "/profiles/board.icc");
  EXPECT_EQ(job.icc.output_profile_extra_channel_map, (std::vector<std::string>{"Orange", "Green"}));
  EXPECT_TRUE(job.board_output.has_value());  // kept

  // Only after leaving a vendor printer for the board.
  job.icc.enabled = false;
  restore_board_output_after_tavik(job, PrinterBackend::Board);
  EXPECT_FALSE(job.icc.enabled);
  JobSettings no_saved = board_job();
  restore_board_output_after_tavik(no_saved, PrinterBackend::TavikR900);
  EXPECT_FALSE(no_saved.icc.enabled);
  EXPECT_TRUE(no_saved.icc.output_profile.empty());
  EXPECT_TRUE(no_saved.icc.output_profile_extra_channel_map.empty());
}

TEST(VendorPrinterChoices, SwitchingBetweenPrintersRestoresEach) {
  JobSettings job = board_job();
  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);
  select_tavik_media_settings(job, media(7, "R600-MEDIA"));
  job.print_mode = *find_print_mode_by_id(job.device, "tavik_1200x600");
  confirm_profile(job, "/cache/r600.icc");

  restore_tavik_printer_settings(job, PrinterBackend::TavikR900);
  EXPECT_EQ(job.tavik.print_mode_index, -1);
  EXPECT_EQ(job.print_mode.id, "tavik_600x600");
  EXPECT_FALSE(job.icc.enabled);
  select_tavik_media_settings(job, media(2, "R900-MEDIA"));

  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);
  EXPECT_EQ(job.tavik.print_mode_index, 7);
  EXPECT_EQ(job.tavik.mdx_id, "R600-MEDIA");
  EXPECT_EQ(job.print_mode.id, "tavik_1200x600");
  EXPECT_TRUE(job.icc.enabled);
  EXPECT_EQ(job.icc.output_profile, "/cache/r600.icc");
  EXPECT_TRUE(has_tavik_output_choice(job));
  ASSERT_TRUE(job.board_output.has_value());
  EXPECT_EQ(job.board_output->path, "/profiles/board.icc");  // from before the first switch
  EXPECT_EQ(job.tavik_printers.at(PrinterBackend::TavikR900).settings.mdx_id, "R900-MEDIA");

  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);  // already there: nothing
  EXPECT_EQ(job.tavik.print_mode_index, 7);
}

TEST(VendorPrinterChoices, UnavailableRememberedResolution) {
  JobSettings job = board_job();
  job.tavik_printers[PrinterBackend::TavikR900].print_mode_id = "tavik_300x600";  // an R600-only mode
  const JobSettings before = job;
  EXPECT_EQ(thrown_text([&] { restore_tavik_printer_settings(job, PrinterBackend::TavikR900); }),
            "The saved Tavik resolution is unavailable for this model.");
  EXPECT_EQ(job.device, before.device);
  EXPECT_EQ(job.print_mode, before.print_mode);
  EXPECT_EQ(job.output_channel_map, before.output_channel_map);
  EXPECT_TRUE(job.board_output.has_value());  // saved before the refusal

  EXPECT_EQ(thrown_text([&] { restore_tavik_printer_settings(job, PrinterBackend::Board); }),
            "Select a Tavik model first.");
}

TEST(VendorPrinterChoices, MediaSelectionFollowsRecordedOutputs) {
  JobSettings job = board_job();
  restore_tavik_printer_settings(job, PrinterBackend::TavikR900);
  select_tavik_media_settings(job, media(4, "A"));
  confirm_profile(job, "/cache/a.icc");

  // Same mode and media: the output stays even though it is not recorded.
  tavik::Settings wider = media(4, "A");
  wider.roll_width_mm = 610.0;
  job.icc.output_profile = "/hand/picked.icc";
  job.tavik_profile = tavik::ProfileBinding{};
  select_tavik_media_settings(job, wider);
  EXPECT_EQ(job.icc.output_profile, "/hand/picked.icc");
  EXPECT_DOUBLE_EQ(job.tavik.roll_width_mm, 610.0);

  select_tavik_media_settings(job, media(4, "B"));  // unrecorded media: cleared
  EXPECT_FALSE(job.icc.enabled);
  EXPECT_TRUE(job.icc.output_profile.empty());
  select_tavik_media_settings(job, media(4, "A"));  // recorded media: restored
  EXPECT_TRUE(job.icc.enabled);
  EXPECT_EQ(job.icc.output_profile, "/cache/a.icc");
  EXPECT_EQ(job.tavik_profile.path, "/cache/a.icc");

  tavik::Settings invalid = media(4, "A");
  invalid.input_dpi = 450;
  EXPECT_EQ(thrown_text([&] { select_tavik_media_settings(job, invalid); }),
            "Tavik settings: input resolution must be 300 or 600 dpi.");
  JobSettings board = board_job();
  EXPECT_EQ(thrown_text([&] { select_tavik_media_settings(board, media(1, "A")); }), "Select a Tavik model first.");
}

TEST(VendorPrinterChoices, InkModeFollowsThePrintModeIndex) {
  JobSettings job = board_job();
  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);
  select_tavik_media_settings(job, media(4, "A"));
  remember_tavik_printer_settings(job);
  auto& entry = job.tavik_printers.at(PrinterBackend::TavikR600);
  entry.ink_mode = 1;
  select_tavik_media_settings(job, media(4, "B"));  // same index: kept
  EXPECT_TRUE(job.tavik_printers.at(PrinterBackend::TavikR600).ink_mode.has_value());
  select_tavik_media_settings(job, media(5, "B"));  // another index: dropped
  EXPECT_FALSE(job.tavik_printers.at(PrinterBackend::TavikR600).ink_mode.has_value());

  job.tavik_printers.at(PrinterBackend::TavikR600).ink_mode = 2;
  remember_tavik_printer_settings(job);  // stored settings still index 4, job now 5
  EXPECT_FALSE(job.tavik_printers.at(PrinterBackend::TavikR600).ink_mode.has_value());
  EXPECT_EQ(job.tavik_printers.at(PrinterBackend::TavikR600).settings.print_mode_index, 5);
}

TEST(VendorPrinterChoices, ConfirmingOutputChoices) {
  JobSettings board = board_job();
  EXPECT_EQ(thrown_text([&] { confirm_tavik_output_choice(board); }),
            "The selected printer is not a Tavik R-series device.");

  JobSettings job = board_job();
  restore_tavik_printer_settings(job, PrinterBackend::TavikR900);
  EXPECT_EQ(thrown_text([&] { confirm_tavik_output_choice(job); }),
            "Select the Tavik print mode before choosing its output profile.");
  select_tavik_media_settings(job, media(3, "M"));

  job.icc.enabled = true;
  job.icc.output_profile.clear();
  EXPECT_EQ(thrown_text([&] { confirm_tavik_output_choice(job); }),
            "Invalid Tavik output choice for the selected printer, print mode or media.");
  job.icc.enabled = false;  // ICC off with no profile is a valid choice
  EXPECT_NO_THROW(confirm_tavik_output_choice(job));
  EXPECT_TRUE(has_tavik_output_choice(job));

  confirm_profile(job, "/cache/one.icc");
  confirm_profile(job, "/cache/two.icc");
  const auto& outputs = job.tavik_printers.at(PrinterBackend::TavikR900).outputs;
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs.begin()->second.path, "/cache/two.icc");
  job.icc.output_profile = "/cache/one.icc";
  EXPECT_FALSE(has_tavik_output_choice(job));

  job.tavik_profile = tavik::ProfileBinding{tavik::Model::r900, 3, "M", "/cache/x.icc", "ABC"};
  job.icc.output_profile = "/cache/x.icc";
  EXPECT_EQ(thrown_text([&] { confirm_tavik_output_choice(job); }), "Invalid Tavik ICC model/mode/media/hash binding.");
}

TEST(VendorPrinterChoices, OutputChoiceMustMatchItsBinding) {
  const TavikOutputChoice good{true, "/p.icc", {tavik::Model::r600, 3, "M", "/p.icc", sha('b')}};
  EXPECT_NO_THROW(validate_tavik_output_choice(tavik::Model::r600, 3, "M", good));
  EXPECT_NO_THROW(validate_tavik_output_choice(tavik::Model::r900, 8, "N", TavikOutputChoice{true, "/p.icc", {}}));

  const std::string refused = "Invalid Tavik output choice for the selected printer, print mode or media.";
  const struct {
    tavik::Model model;
    std::int32_t index;
    std::string mdx_id;
    TavikOutputChoice choice;
  } cases[] = {
      {tavik::Model::r900, 3, "M", good},
      {tavik::Model::r600, 4, "M", good},
      {tavik::Model::r600, 3, "N", good},
      {tavik::Model::r600, 3, "M", {true, "/q.icc", good.binding}},
      {tavik::Model::r600, -1, "M", {false, "", {}}},
      {tavik::Model::r600, 3, std::string("M\0", 2), {false, "", {}}},
      {tavik::Model::r600, 3, "M", {false, std::string(tavik::kMaxTextBytes + 1, 'p'), {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrown_text([&] { validate_tavik_output_choice(c.model, c.index, c.mdx_id, c.choice); }), refused)
        << c.choice.path.substr(0, 16);
  }
}

}  // namespace
}  // namespace dtf

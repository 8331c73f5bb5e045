#include "settings/job/calibration_job_settings.h"

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::thrown_message;
using json = nlohmann::json;

JobSettings import(const char* subset, const JobSettings& current = JobSettings{}) {
  return job_from_json(json::parse(subset), current);
}

TEST(CalibrationJobSettings, WriterListsTheSubsetOfTheResolvedJob) {
  JobSettings job;
  job.device = DeviceSpec{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
  job.print_mode.id.clear();
  job.white_choke_algorithm = WhiteChokeAlgorithm::Baseline;  // resolved to production
  job.color_resampling_mode = ResamplingMode::Hard;
  job.icc.output_profile = "/profiles/out.icc";
  job.icc.preserved_extension_fields = R"({"vendor_note":"x"})";
  job.sheet_width_in = 0.2f;
  const json subset = job_to_json(job);

  std::vector<std::string> keys;
  for (const auto& [key, value] : subset.items()) keys.push_back(key);
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_EQ(subset["device_board"], "BYHX");
  EXPECT_EQ(subset["print_head"], "q3900");
  EXPECT_EQ(subset["print_mode_id"], resolve_job_settings(job).print_mode.id);
  EXPECT_FALSE(subset["print_mode_id"].get<std::string>().empty());
  EXPECT_EQ(subset["white_choke_algorithm"], "production");
  EXPECT_EQ(subset["color_resampling"], "hard");
  EXPECT_EQ(subset["color_resampling_mode"], "hard");
  EXPECT_EQ(subset["sheet_width_in"], 0.20000000298023224);
  EXPECT_TRUE(subset["output_channel_map"].is_array());
  EXPECT_EQ(subset["icc"]["vendor_note"], "x");
  EXPECT_EQ(subset["icc"]["output_profile"], "/profiles/out.icc");
  EXPECT_EQ(subset["icc"].size(), 8u);
}

TEST(CalibrationJobSettings, WriterRefusesInvalidIccSettings) {
  JobSettings job;
  job.icc.intent = 5;
  EXPECT_EQ(thrown_message([&] { job_to_json(job); }), "Invalid ICC settings: intent is outside the supported range.");
}

TEST(CalibrationJobSettings, RoundTripKeepsTheCalibrationSettings) {
  JobSettings job;
  job.device = DeviceSpec{DeviceBoard::Hoson, PrintHead::Q1900, PrinterBackend::Board};
  job.sheet_margin_left_in = 0.25f;
  job.white_generation_mode = WhiteGenerationMode::Alpha;
  job.white_choke_algorithm = WhiteChokeAlgorithm::Adaptive;
  job.white_choke_adaptive_min_width_dots = 5;
  job.white_choke_adaptive_lightness_threshold = 70.0f;
  job.white_resampling_mode = ResamplingMode::Hard;
  job.total_ink_budget_pct = 80.0f;
  job.max_white_pct = 90.0f;
  job.min_white_pct = 30.0f;
  job.icc.enabled = true;
  job.icc.intent = 3;
  job.icc.input_rgb_profile = "/p/rgb.icc";
  const JobSettings resolved = resolve_job_settings(job);

  const JobSettings back = job_from_json(job_to_json(job), JobSettings{});
  EXPECT_EQ(back.device, resolved.device);
  EXPECT_EQ(back.print_mode, resolved.print_mode);
  EXPECT_EQ(back.output_channel_map, resolved.output_channel_map);
  EXPECT_EQ(back.sheet_margin_left_in, 0.25f);
  EXPECT_EQ(back.white_generation_mode, WhiteGenerationMode::Alpha);
  EXPECT_EQ(back.white_choke_algorithm, WhiteChokeAlgorithm::Adaptive);
  EXPECT_EQ(back.white_choke_adaptive_min_width_dots, 5);
  EXPECT_EQ(back.white_choke_adaptive_lightness_threshold, 70.0f);
  EXPECT_EQ(back.white_resampling_mode, ResamplingMode::Hard);
  EXPECT_EQ(back.total_ink_budget_pct, 80.0f);
  EXPECT_EQ(back.min_white_pct, 30.0f);
  EXPECT_TRUE(icc_equals(back.icc, resolved.icc));
}

TEST(CalibrationJobSettings, BoardFixesTheHead) {
  const JobSettings byhx = import(R"({"device_board": "BYHX", "print_head": "qx300"})");
  EXPECT_EQ(byhx.device.board, DeviceBoard::BYHX);
  EXPECT_EQ(byhx.device.head, PrintHead::Q3900);
  const JobSettings senyang = import(R"({"device_board": "Senyang"})");
  EXPECT_EQ(senyang.device.head, PrintHead::QX300);
  const JobSettings hoson = import(R"({"device_board": "Hoson", "print_head": "q1900"})");
  EXPECT_EQ(hoson.device.head, PrintHead::Q1900);
}

TEST(CalibrationJobSettings, PrintModeComesFromTheCatalogue) {
  const JobSettings job = import(R"({"print_mode_id": "no_such_mode", "print_mode_display": "Forged"})");
  EXPECT_EQ(job.print_mode, default_print_mode(job.device));
  const std::string other_id = supported_print_modes(job.device).back().id;
  const JobSettings known =
      import(("{\"print_mode_id\": \"" + other_id + "\", \"print_mode_display\": \"Forged\"}").c_str());
  EXPECT_EQ(known.print_mode, *find_print_mode_by_id(known.device, other_id));
}

TEST(CalibrationJobSettings, NumbersAreClampedAndInkPercentagesSettled) {
  struct Case {
    const char* subset;
    float total, max_white, min_white;
  };
  const Case cases[] = {
      {R"({"total_ink_budget_pct": 120, "max_white_pct": 10, "min_white_pct": 5})", 50.0f, 100.0f, 60.0f},
      {R"({"max_white_pct": 40, "min_white_pct": 70})", 50.0f, 40.0f, 40.0f},
      {R"({"total_ink_budget_pct": -3})", 0.0f, 100.0f, 60.0f},
  };
  for (const Case& c : cases) {
    const JobSettings job = import(c.subset);
    EXPECT_EQ(job.total_ink_budget_pct, c.total) << c.subset;
    EXPECT_EQ(job.max_white_pct, c.max_white) << c.subset;
    EXPECT_EQ(job.min_white_pct, c.min_white) << c.subset;
  }
  const JobSettings job = import(R"({"sheet_width_in": 0, "nesting_gap_in": -1, "max_length_in": 1e39,
                                     "sheet_margin_top_in": "2", "white_choke_amount_px_at_300dpi": -4})");
  EXPECT_EQ(job.sheet_width_in, 0.01f);
  EXPECT_EQ(job.nesting_gap_in, 0.0f);
  EXPECT_EQ(job.max_length_in, JobSettings{}.max_length_in);  // beyond single precision: skipped
  EXPECT_EQ(job.sheet_margin_top_in, 0.0f);                   // wrong type: skipped
  EXPECT_EQ(job.white_choke_amount_px_at_300dpi, 0.0f);
}

TEST(CalibrationJobSettings, ChokeAndResamplingTokensWithLegacyKeys) {
  EXPECT_EQ(import(R"({"white_choke_algorithm": "baseline"})").white_choke_algorithm, WhiteChokeAlgorithm::Production);
  EXPECT_EQ(import(R"({"white_choke_algorithm": "hybrid"})").white_choke_algorithm, WhiteChokeAlgorithm::Hybrid);

  const JobSettings legacy = import(R"({"white_choke_strategy": "adaptive", "adaptive_white_choke_min_width_dots": 4,
                                        "adaptive_white_choke_protect_light_enabled": false,
                                        "adaptive_white_choke_lightness_threshold": 150})");
  EXPECT_EQ(legacy.white_choke_algorithm, WhiteChokeAlgorithm::Adaptive);
  EXPECT_EQ(legacy.white_choke_adaptive_min_width_dots, 4);
  EXPECT_FALSE(legacy.white_choke_adaptive_protect_light_enabled);
  EXPECT_EQ(legacy.white_choke_adaptive_lightness_threshold, 100.0f);

  const JobSettings newer = import(R"({"white_choke_adaptive_min_width_dots": 40.6,
                                       "adaptive_white_choke_min_width_dots": 3,
                                       "white_choke_algorithm": 7, "white_choke_strategy": "hybrid"})");
  EXPECT_EQ(newer.white_choke_adaptive_min_width_dots, 16);
  EXPECT_EQ(newer.white_choke_algorithm, WhiteChokeAlgorithm::Hybrid);  // the newer key has the wrong type
  EXPECT_EQ(import(R"({"white_choke_adaptive_min_width_dots": 0})").white_choke_adaptive_min_width_dots, 1);
  EXPECT_EQ(import(R"({"white_choke_adaptive_min_width_dots": -1e300})").white_choke_adaptive_min_width_dots, 1);

  const JobSettings hard = import(R"({"color_resampling_mode": "hard", "color_resampling_linear_light": true})");
  EXPECT_EQ(hard.color_resampling_mode, ResamplingMode::Hard);
  EXPECT_FALSE(hard.color_resampling_linear_light);
  const JobSettings old = import(R"({"color_resampling": "hard", "white_resampling": "hard"})");
  EXPECT_EQ(old.color_resampling_mode, ResamplingMode::Hard);
  EXPECT_EQ(old.white_resampling_mode, ResamplingMode::Hard);
  JobSettings current;
  current.white_generation_mode = WhiteGenerationMode::SpotOnly;
  EXPECT_EQ(import(R"({"white_generation_mode": "Bogus"})", current).white_generation_mode,
            WhiteGenerationMode::SpotOnly);
  EXPECT_EQ(import(R"({"sheet_placement_mode": "Bogus"})").sheet_placement_mode, SheetPlacementMode::AlignCenter);
}

TEST(CalibrationJobSettings, IccIntentKeepsTheCurrentValueWithAWarning) {
  JobSettings current;
  current.icc.intent = 2;
  {
    LogCapture log;
    EXPECT_EQ(import(R"({"icc": {"intent": 7}})", current).icc.intent, 2u);
    EXPECT_EQ(log.single_message(),
              "ColorConfigPackage: unsupported ICC intent value 7 in imported package; keeping fallback intent.");
  }
  {
    LogCapture log;
    EXPECT_EQ(import(R"({"icc": {"intent": 1.0}})", current).icc.intent, 2u);
    EXPECT_EQ(log.single_message(), "ColorConfigPackage: ignoring invalid ICC intent type in imported package.");
  }
  EXPECT_EQ(import(R"({"icc": {"intent": 0}})", current).icc.intent, 0u);
  EXPECT_EQ(import(R"({"icc": {"intent": -1}})", current).icc.intent, 2u);
}

TEST(CalibrationJobSettings, IccExtensionMembersTravelAndInvalidIccRefuses) {
  const JobSettings extended = import(R"({"icc": {"enabled": true, "vendor_curve": [1, 2]}})");
  EXPECT_TRUE(extended.icc.enabled);
  EXPECT_EQ(extended.icc.preserved_extension_fields, R"({"vendor_curve":[1,2]})");
  EXPECT_EQ(job_to_json(extended)["icc"]["vendor_curve"], json::parse("[1, 2]"));
  EXPECT_EQ(import(R"({"icc": {"use_bpc": false}})", extended).icc.preserved_extension_fields, "");
  EXPECT_EQ(import(R"({"icc": "none"})", extended).icc.preserved_extension_fields, R"({"vendor_curve":[1,2]})");

  EXPECT_EQ(
      thrown_message([] { import(R"({"icc": {"output_profile_extra_channel_map": ["a", "b", "c", "d", "e"]}})"); }),
      "Invalid imported ICC settings: output_profile_extra_channel_map must contain at most 4 entries.");
  EXPECT_EQ(
      thrown_message([] { import(R"({"icc": {"output_profil": "x"}})"); }).rfind("Invalid imported ICC settings: ", 0),
      0u);
}

TEST(CalibrationJobSettings, NonObjectSubsetChangesNothing) {
  JobSettings current;
  current.sheet_width_in = 7.0f;
  current.white_choke_algorithm = WhiteChokeAlgorithm::Baseline;  // not normalised either
  for (const char* text : {"[]", "null", "\"x\"", "3"}) {
    const JobSettings job = import(text, current);
    EXPECT_EQ(job.sheet_width_in, 7.0f) << text;
    EXPECT_EQ(job.white_choke_algorithm, WhiteChokeAlgorithm::Baseline) << text;
  }
}

TEST(CalibrationJobSettings, JsonNumbersBeyondFloatRangeBecomeInfinite) {
  float out = 0.0f;
  EXPECT_TRUE(json_number_to_float(json(1e39), out));
  EXPECT_TRUE(std::isinf(out) && out > 0);
  EXPECT_TRUE(json_number_to_float(json(-1e300), out));
  EXPECT_TRUE(std::isinf(out) && out < 0);
  EXPECT_TRUE(json_number_to_float(json(80u), out));
  EXPECT_EQ(out, 80.0f);
  EXPECT_FALSE(json_number_to_float(json("80"), out));
}

}  // namespace
}  // namespace dtf

#include "rip/driver/rip_job_config.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rip/compositor/output_env_override.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

TEST(RipJobConfig, DefaultsComeFromTheJob) {
  JobSettings job;
  job.print_mode = PrintMode{"x", "X", 1200, 600, 4, 2};
  job.icc.enabled = true;
  job.icc.output_profile = "/profiles/printer.icc";
  struct Case {
    WhiteChokeAlgorithm algorithm;
    RipWhiteChokeAlgorithm engine;
    std::int32_t min_width;
    std::int32_t clamped_width;
    float lightness;
    float clamped_lightness;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c : {Case{WhiteChokeAlgorithm::Adaptive, RipWhiteChokeAlgorithm::adaptive, 0, 1, 120.0f, 100.0f},
                       Case{WhiteChokeAlgorithm::Hybrid, RipWhiteChokeAlgorithm::hybrid, 40, 16, nan, 85.0f},
                       Case{WhiteChokeAlgorithm::Production, RipWhiteChokeAlgorithm::production, 3, 3, -5.0f, 0.0f},
                       Case{WhiteChokeAlgorithm::Baseline, RipWhiteChokeAlgorithm::production, 3, 3, 50.0f, 50.0f}}) {
    job.white_choke_algorithm = c.algorithm;
    job.white_choke_adaptive_min_width_dots = c.min_width;
    job.white_choke_adaptive_lightness_threshold = c.lightness;
    job.white_choke_adaptive_protect_light_enabled = false;
    const StreamRipConfig config = make_default_stream_rip_config(job);
    EXPECT_EQ(config.rip_white_choke_algorithm, c.engine);
    EXPECT_EQ(config.adaptive_white_choke_min_width_dots, c.clamped_width);
    EXPECT_FLOAT_EQ(config.adaptive_white_choke_lightness_threshold, c.clamped_lightness);
    EXPECT_FALSE(config.adaptive_white_choke_protect_light_enabled);
    EXPECT_EQ(config.x_dpi, 1200u);
    EXPECT_EQ(config.y_dpi, 600u);
    EXPECT_EQ(config.passes, 4u);
    EXPECT_EQ(config.src_dpi, 300u);
    EXPECT_EQ(config.strip_h_px, 1024u);
    EXPECT_EQ(config.sheet_width_in, 0.0f);
    EXPECT_EQ(config.icc.output_profile, "/profiles/printer.icc");
    EXPECT_EQ(config.raster_export_format, RasterFileExportFormat::none);
  }
  RipSettings settings;
  settings.rip_performance.row_threads = 9;
  const StreamRipConfig from_settings = make_default_stream_rip_config(settings, IccSettings{});
  EXPECT_EQ(from_settings.performance.row_threads, 9u);
  EXPECT_EQ(from_settings.x_dpi, make_job_settings(settings, IccSettings{}).print_mode.x_dpi);
}

TEST(RipJobConfig, RasterExportFormat) {
  struct Case {
    const char* target;
    const char* mode;
    RasterFileExportFormat format;
  };
  for (const Case c : {Case{"FILE", "tif", RasterFileExportFormat::bigtiff}, Case{"file", "PNG", RasterFileExportFormat::png},
                       Case{"tcp", "png", RasterFileExportFormat::none}, Case{"file", "prt", RasterFileExportFormat::none},
                       Case{"file", "nonsense", RasterFileExportFormat::none}, Case{"file", "", RasterFileExportFormat::none}}) {
    RipSettings s;
    s.output_target = c.target;
    s.output_file_extension_mode = c.mode;
    EXPECT_EQ(raster_file_export_format(s), c.format) << c.target << " " << c.mode;
  }
}

TEST(RipJobConfig, OutputProfileRejection) {
  RipSettings settings;
  IccSettings icc;
  EXPECT_EQ(printer_output_profile_rejection(settings, icc), "");
  icc.enabled = true;
  icc.output_profile = "   ";
  EXPECT_EQ(printer_output_profile_rejection(settings, icc),
            "RIP was not started because ICC is enabled but no printer output ICC profile is selected. Select a CMYK "
            "printer profile or a CMYK profile with explicitly identified additional color channels.");
  settings.output_file_extension_mode = "png";
  EXPECT_EQ(printer_output_profile_rejection(settings, icc), "");
  settings.output_file_extension_mode = "auto";
  icc.output_profile = "/nonexistent/printer.icc";
  EXPECT_EQ(printer_output_profile_rejection(settings, icc),
            "RIP was not started because the selected printer output ICC profile is invalid. Cannot open output "
            "profile: /nonexistent/printer.icc: file does not exist or is not a regular file");
}

TEST(RipJobConfig, DefaultPrintOutputPath) {
  const DeviceSpec hoson;
  DeviceSpec q1900;
  q1900.head = PrintHead::Q1900;
  EXPECT_EQ(default_print_output_path("/out/sheet.png", hoson), "/out/sheet.prt");
  EXPECT_EQ(default_print_output_path("/out/sheet.v2.tif", q1900), "/out/sheet.v2.prn");
  EXPECT_EQ(default_print_output_path("/out.d/sheet", hoson), "/out.d/sheet.prt");
}

TEST(OutputEnvOverride, TruthyValues) {
  for (const char* v : {"1", "yes", "TRUE", "On", " 0", "anything"}) EXPECT_TRUE(output_env_override_truthy_value(v)) << v;
  for (const char* v : {"", "0", "No", "OFF", "False"}) EXPECT_FALSE(output_env_override_truthy_value(v)) << v;
  EXPECT_FALSE(output_env_override_truthy_value(nullptr));
}

TEST(OutputEnvOverride, WarnsOncePerName) {
  dtf::testing::LogCapture log;
  for (int i = 0; i < 3; ++i) log_output_env_override_ignored_once("ZUVRA_TEST_OVERRIDE_A");
  log_output_env_override_ignored_once(nullptr);
  log_output_env_override_ignored_once("");
  EXPECT_EQ(log.count("RIP output env override ignored in production/release: ZUVRA_TEST_OVERRIDE_A (enable "
                      "DTF_ENABLE_RIP_DEBUG_ENV_OVERRIDES or KELMORIN_ALLOW_OUTPUT_ENV_OVERRIDES for dev builds)"),
            1u);
  EXPECT_EQ(log.count("production/release: <unknown> ("), 1u);
  EXPECT_EQ(log.count("[WARN ]"), 2u);
}

}  // namespace
}  // namespace dtf

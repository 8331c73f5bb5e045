#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "imaging/effects/ai_upscale_cache.h"
#include "imaging/effects/ai_upscale_policy.h"
#include "imaging/effects/ai_upscale_runner.h"
#include "imaging/formats/png/png_io.h"
#include "platform/files/working_folder.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;

TEST(AiUpscaleEstimate, TooLargeMessageNamesSizeAndLimits) {
  const AiUpscaleOutputEstimate e = ai_upscale_estimate_output(20000, 15000, 4, 0, 0);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.output_pixels, 4800000000ull);
  EXPECT_EQ(e.message,
            "AI upscale output would be too large: 80000x60000 (4800.0 MP) exceeds the safe limit of 65535 px per "
            "side and 1024.0 MP.");
  EXPECT_TRUE(ai_upscale_estimate_output(8000, 8000, 4, 0, 0).ok);  // exactly the pixel limit
  EXPECT_FALSE(ai_upscale_estimate_output(8000, 8001, 4, 0, 0).ok);
  EXPECT_EQ(ai_upscale_estimate_output(10, 10, 0, 0, 0).output_width, 10u);  // scale 0 counts as 1
  EXPECT_EQ(ai_upscale_estimate_output(0, 10, 4, 0, 0).message, "AI upscale source dimensions are missing.");
  EXPECT_EQ(ai_upscale_estimate_output(2000000000u, 1, 4, 0, 0).message,
            "AI upscale output dimensions overflow the supported range.");
}

TEST(AiUpscaleScaleSelection, StepsDownToAFittingScale) {
  const AiUpscaleScalePlan plan = ai_upscale_select_scale_for_output(20000, 15000, 4, 1, 0, 0);
  ASSERT_TRUE(plan.ok);
  EXPECT_EQ(plan.scale, 1);
  EXPECT_TRUE(plan.scale_reduced);
  EXPECT_TRUE(plan.message.empty());

  const AiUpscaleScalePlan full = ai_upscale_select_scale_for_output(20000, 15000, 9, 7, 0, 0);
  EXPECT_FALSE(full.ok);  // 9 counts as 4, the minimum is lowered to 4: one try
  EXPECT_NE(full.message.find("80000x60000"), std::string::npos);
}

TEST(AiUpscaleDecision, EffectiveDpiAgainstThreshold) {
  AiUpscalePolicyInput in;
  in.settings.ai_upscale_enabled = true;
  in.source_width_px = 1000;
  in.source_height_px = 800;
  in.print_width_in = 10;
  in.print_height_in = 8;
  AiUpscalePolicyDecision d = ai_upscale_should_run(in);
  EXPECT_TRUE(d.run);
  EXPECT_DOUBLE_EQ(d.effective_dpi, 100.0);
  EXPECT_EQ(d.reason, "Effective DPI is below threshold.");

  in.print_width_in = 5;  // 200 and 100 dpi: the smaller decides
  EXPECT_DOUBLE_EQ(ai_upscale_should_run(in).effective_dpi, 100.0);

  in.settings.ai_upscale_below_dpi = 100;
  EXPECT_EQ(ai_upscale_should_run(in).reason, "Effective DPI is at or above threshold.");

  in.settings.ai_upscale_enabled = false;
  EXPECT_EQ(ai_upscale_should_run(in).reason, "AI upscale disabled.");
  in.forced = true;
  EXPECT_EQ(ai_upscale_should_run(in).reason, "Forced AI upscale.");

  in.print_width_in = 0;
  d = ai_upscale_should_run(in);
  EXPECT_EQ(d.reason, "Missing source pixels or print size.");
  EXPECT_EQ(d.effective_dpi, 0.0);
  in.print_width_in = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ai_upscale_should_run(in).reason, "Invalid effective DPI.");
}

TEST(AiUpscaleCache, KeyHashesThePathAsGivenAndEveryResultInput) {
  AiUpscaleCacheRequest r;
  r.source_path = "/art/Logo.png";
  r.source_file_size = 10;
  r.source_modified_time = 20;
  r.source_width_px = 100;
  r.source_height_px = 50;
  r.print_width_in = 1.5;
  r.print_height_in = std::numeric_limits<double>::quiet_NaN();
  r.scale = 0;
  EXPECT_EQ(ai_upscale_cache_key_text(r),
            "/art/Logo.png|10|20|100|50|1.500000|nan|0|120.000000|auto|-1|1|80.000000|"
            "realesrgan-ncnn-vulkan-x4plus-anime-x4-explicit-auto-gpu-v6-alpha-guard|realesrgan-x4plus-anime|1|");

  AiUpscaleCacheRequest other = r;
  other.settings.ai_upscale_gpu_id = 2;  // the id counts even while the device is automatic
  EXPECT_NE(ai_upscale_cache_key_text(other), ai_upscale_cache_key_text(r));

  // Spellings of one path share the source folder, not the file.
  TempDir config;
  testing::ScopedEnv home("ZUVRA_CONFIG_HOME", config.path().c_str());
  EXPECT_EQ(ai_upscale_source_cache_directory("/art/./x/../LOGO.png"), ai_upscale_source_cache_directory("/art/logo.png"));
}

TEST(AiUpscaleOutputCheck, RefusesMissingEmptyAndTransparentFiles) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(ai_upscale_validate_output_png((dir / "none.png").string(), 0, 0, &error));
  EXPECT_EQ(error, "RealESRGAN did not create a non-empty output file.");
  testing::write_file(dir / "empty.png", "");
  EXPECT_FALSE(ai_upscale_cached_output_ready((dir / "empty.png").string(), &error));
  EXPECT_EQ(error, "missing or empty cache file");

  const std::string png = (dir / "one.png").string();
  ASSERT_TRUE(write_png_wic(png, 1, 1, 72.0f, {9, 9, 9, 1}));
  EXPECT_TRUE(ai_upscale_cached_output_ready(png, &error));
  ASSERT_TRUE(write_png_wic(png, 1, 1, 72.0f, {9, 9, 9, 0}));
  EXPECT_FALSE(ai_upscale_cached_output_ready(png, &error));
  EXPECT_EQ(error, "RealESRGAN output PNG is fully transparent; Vulkan upscale failed.");
  ASSERT_TRUE(write_png_wic(png, 70000, 1, 72.0f, std::vector<std::uint8_t>(70000 * 4, 255)));
  EXPECT_FALSE(ai_upscale_validate_output_png(png, 0, 0, &error));
  EXPECT_EQ(error.rfind("RealESRGAN output PNG exceeds the safe size limit: ", 0), 0u);
}

TEST(AiUpscaleRunner, CommandLineAndExitCodes) {
  AiUpscaleRunRequest r;
  r.input_path = "/w/a.png";
  r.output_path = "/w/b.png";
  r.runtime = AiUpscaleRuntime{true, "/app/upscaler/realesrgan-ncnn-vulkan", "/app/upscaler/models", {}};
  EXPECT_EQ(ai_upscale_build_command_line_for_log(r),
            "/app/upscaler/realesrgan-ncnn-vulkan -i /w/a.png -o /w/b.png -n realesrgan-x4plus-anime -s 4 -f png -m "
            "/app/upscaler/models");
  r.scale = 0;
  r.gpu_id = 0;
  r.model.clear();
  r.runtime.models_dir.clear();
  EXPECT_EQ(ai_upscale_build_command_line_for_log(r),
            "/app/upscaler/realesrgan-ncnn-vulkan -i /w/a.png -o /w/b.png -n realesrgan-x4plus-anime -s 1 -f png -g 0");
  EXPECT_EQ(ai_upscale_exit_code_description(1), "0x00000001 / decimal 1");
  EXPECT_EQ(ai_upscale_exit_code_description(137), "0x00000089 / decimal 137");
}

TEST(AiUpscaleRunner, DiscoveryNeedsARegularFileWithModels) {
  TempDir dir;
  testing::ScopedEnv exe("KELMORIN_REALESRGAN_EXE", dir.path().c_str());  // a folder: skipped
  AiUpscaleRuntime rt = ai_upscale_discover_runtime();
  EXPECT_FALSE(rt.found);
  EXPECT_EQ(rt.error,
            "RealESRGAN runtime not found. Set KELMORIN_REALESRGAN_EXE or place realesrgan-ncnn-vulkan next to ZUVRA.");

  testing::write_file(dir / "runner", "#!/bin/sh\n");
  testing::ScopedEnv file("KELMORIN_REALESRGAN_EXE", (dir / "runner").c_str());
  EXPECT_FALSE(ai_upscale_discover_runtime().found);  // no models folder yet
  std::filesystem::create_directory(dir / "models");
  rt = ai_upscale_discover_runtime();
  EXPECT_TRUE(rt.found);
  EXPECT_EQ(rt.models_dir, (dir / "models").string());
}

}  // namespace
}  // namespace dtf

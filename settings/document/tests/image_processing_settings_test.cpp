#include "settings/document/image_processing_settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dtf {
namespace {

using json = nlohmann::json;

std::string read(const json& member, ImageProcessingSettings& settings) {
  std::string error;
  return image_processing_from_json_checked(member, settings, error) ? "" : error;
}

TEST(ImageProcessingSettings, ForcedSwitchesAfterEveryLoadAndSave) {
  ImageProcessingSettings settings;
  ASSERT_EQ(read(json{{"ai_upscale_preview_enabled", false},
                      {"ai_upscale_pre_rip_enabled", false},
                      {"color_knockout_enabled", true}},
                 settings),
            "");
  EXPECT_TRUE(settings.ai_upscale_preview_enabled);
  EXPECT_TRUE(settings.ai_upscale_pre_rip_enabled);
  EXPECT_FALSE(settings.color_knockout_enabled);
  settings.ai_upscale_preview_enabled = false;
  settings.color_knockout_enabled = true;
  const json written = image_processing_to_json(settings);
  EXPECT_EQ(written.size(), 29u);
  EXPECT_EQ(written["ai_upscale_preview_enabled"], true);
  EXPECT_EQ(written["ai_upscale_pre_rip_enabled"], true);
  EXPECT_EQ(written["color_knockout_enabled"], false);
}

TEST(ImageProcessingSettings, ReaderCases) {
  struct Case {
    json member;
    const char* error;
  };
  const Case cases[] = {
      {{{"ai_upscale_device", "GPU"}}, "image_processing.ai_upscale_device must be auto, gpu, or cpu."},
      {{{"ai_upscale_gpu_id", 33}}, "image_processing.ai_upscale_gpu_id must be in range -1..32."},
      {{{"ai_upscale_gpu_id", -2}}, "image_processing.ai_upscale_gpu_id must be in range -1..32."},
      {{{"ai_upscale_gpu_id", 1.0}}, "image_processing.ai_upscale_gpu_id must be an integer."},
      {{{"ai_upscale_timeout_seconds", 3601}}, "image_processing.ai_upscale_timeout_seconds exceeds maximum 3600."},
      {{{"halftone_pattern", "Grid"}}, "image_processing.halftone_pattern is invalid."},
      {{{"halftone_cell_px", 1}}, "image_processing.halftone_cell_px must be finite and in range 2..128."},
      {{{"halftone_wave_length_px", 2001}},
       "image_processing.halftone_wave_length_px must be finite and in range 200..2000."},
      {{{"preview_background_mode", "Solid"}},
       "image_processing.preview_background_mode must be checkerboard or solid."},
      {{{"knockout_color_rgb", "#12"}}, "image_processing.knockout_color_rgb must be an RGB color like #112233."},
      {{{"alpha_zero_threshold_pct", 90}, {"alpha_max_threshold_pct", 85}},
       "image_processing.alpha_zero_threshold_pct must not exceed alpha_max_threshold_pct."},
      {{{"alpha_zero_threshold_pct", 70}, {"alpha_max_threshold_pct", 60}},
       "image_processing.alpha_max_threshold_pct must not be below alpha_zero_threshold_pct."},
      {{{"alpha_optimization_enabled", true},
        {"halftone_enabled", true},
        {"alpha_zero_threshold_pct", 90},
        {"alpha_max_threshold_pct", 10}},
       "image_processing.alpha_optimization_enabled must be disabled when halftone_enabled is true."},
      {{{"alpha_zero_threshold_pct", 85}, {"alpha_max_threshold_pct", 90}}, ""},
      {{{"unknown", 1}}, "image_processing.unknown is not a recognized setting."},
  };
  for (const auto& c : cases) {
    ImageProcessingSettings settings;
    settings.halftone_cell_px = 9.0f;
    EXPECT_EQ(read(c.member, settings), c.error) << c.member.dump();
    if (*c.error != '\0') {
      EXPECT_EQ(settings.halftone_cell_px, 9.0f) << "a failed read changes nothing";
    }
  }
  ImageProcessingSettings settings;
  EXPECT_EQ(read(json::array(), settings), "image_processing must be an object.");
}

TEST(ImageProcessingSettings, StoredValuesAreNormalised) {
  ImageProcessingSettings settings;
  ASSERT_EQ(read(json{{"ai_upscale_device", "cpu"},
                      {"ai_upscale_timeout_seconds", 0},
                      {"halftone_pattern", "bayer8"},
                      {"halftone_wave_phase_degrees", 90},
                      {"preview_background_color_rgb", "#FF0000"},
                      {"knockout_color_rgb", 16711680}},
                 settings),
            "");
  EXPECT_EQ(settings.ai_upscale_device, AiUpscaleDevice::auto_);
  EXPECT_EQ(settings.ai_upscale_timeout_seconds, 1u);
  EXPECT_EQ(settings.halftone_pattern, HalftonePattern::grid_dots);
  EXPECT_EQ(settings.halftone_wave_phase_degrees, 0.0f);
  EXPECT_EQ(settings.preview_background_color_rgb, 0xFF0000u);
  const json written = image_processing_to_json(settings);
  EXPECT_EQ(written["ai_upscale_device"], "auto");
  EXPECT_EQ(written["halftone_pattern"], "grid_dots");
  EXPECT_EQ(written["knockout_color_rgb"], "#ff0000");
  EXPECT_EQ(written["halftone_wave_phase_degrees"], 0.0);

  ASSERT_EQ(read(json{{"ai_upscale_device", "gpu"}, {"ai_upscale_gpu_id", -1}}, settings), "");
  EXPECT_EQ(settings.ai_upscale_device, AiUpscaleDevice::auto_);
  ASSERT_EQ(read(json{{"ai_upscale_device", "gpu"}, {"ai_upscale_gpu_id", 0}}, settings), "");
  EXPECT_EQ(settings.ai_upscale_device, AiUpscaleDevice::gpu);
  EXPECT_EQ(settings.ai_upscale_gpu_id, 0);
  // Reading a file without a device keeps the gpu choice.
  ASSERT_EQ(read(json::object(), settings), "");
  EXPECT_EQ(settings.ai_upscale_device, AiUpscaleDevice::gpu);
}

TEST(ImageProcessingSettings, NormaliserBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ImageProcessingSettings s;
  s.transparency_threshold_pct = nan;
  s.ai_upscale_below_dpi = 5000;
  s.ai_upscale_timeout_seconds = 99999;
  s.ai_upscale_gpu_id = -7;
  s.ai_upscale_device = AiUpscaleDevice::gpu;
  s.preview_background_color_rgb = 0xAB123456;
  s.post_upscale_alpha_cutoff_pct = -4;
  s.halftone_cell_px = std::numeric_limits<float>::infinity();
  s.halftone_pattern = HalftonePattern::legacy_line0;
  s.halftone_angle_degrees = nan;
  s.halftone_wave_amplitude_px = 500;
  s.halftone_wave_length_px = 10;
  s.knockout_tolerance_pct = nan;
  s.knockout_softness_pct = nan;
  const ImageProcessingSettings n = normalize_image_processing_settings(s);
  EXPECT_EQ(n.transparency_threshold_pct, 11.0f);
  EXPECT_EQ(n.ai_upscale_below_dpi, 1200.0f);
  EXPECT_EQ(n.ai_upscale_timeout_seconds, 3600u);
  EXPECT_EQ(n.ai_upscale_gpu_id, -1);
  EXPECT_EQ(n.ai_upscale_device, AiUpscaleDevice::auto_);
  EXPECT_EQ(n.preview_background_color_rgb, 0x123456u);
  EXPECT_EQ(n.post_upscale_alpha_cutoff_pct, 0.0f);
  EXPECT_EQ(n.halftone_cell_px, 8.0f);
  EXPECT_EQ(n.halftone_pattern, HalftonePattern::lines);
  EXPECT_EQ(n.halftone_angle_degrees, 45.0f);
  EXPECT_EQ(n.halftone_wave_amplitude_px, 128.0f);
  EXPECT_EQ(n.halftone_wave_length_px, kHalftoneWaveLengthMinPx);
  EXPECT_EQ(n.knockout_tolerance_pct, 8.0f);
  EXPECT_EQ(n.knockout_softness_pct, 18.0f);
}

TEST(ImageProcessingSettings, PatternTokensAndAlphaCheck) {
  EXPECT_EQ(halftone_pattern_from_string("floyd_steinberg"), HalftonePattern::noise);
  EXPECT_EQ(halftone_pattern_from_string("line45"), HalftonePattern::lines);
  EXPECT_EQ(halftone_pattern_from_string("dot_mesh_wave"), HalftonePattern::dot_mesh_wave);
  EXPECT_EQ(halftone_pattern_from_string("Noise"), HalftonePattern::grid);
  EXPECT_STREQ(halftone_pattern_to_string(HalftonePattern::legacy_stochastic), "noise");
  EXPECT_STREQ(halftone_pattern_to_string(static_cast<HalftonePattern>(14)), "grid");
  EXPECT_EQ(preview_background_mode_from_string("solid"), PreviewBackgroundMode::solid);
  EXPECT_EQ(preview_background_mode_from_string("SOLID"), PreviewBackgroundMode::checkerboard);

  ImageProcessingSettings s;
  EXPECT_TRUE(valid_alpha_optimization_settings(s));
  s.alpha_shift_pct = -0.0f;
  EXPECT_TRUE(valid_alpha_optimization_settings(s));
  s.alpha_shift_pct = 100.5f;
  EXPECT_FALSE(valid_alpha_optimization_settings(s));
  s.alpha_shift_pct = std::nanf("");
  EXPECT_FALSE(valid_alpha_optimization_settings(s));
}

TEST(ImageProcessingSettings, NormaliserDevicesTimeoutsWavesAndIdempotence) {
  ImageProcessingSettings s;
  s.ai_upscale_timeout_seconds = 0;
  s.ai_upscale_device = AiUpscaleDevice::cpu;
  s.ai_upscale_gpu_id = 3;
  s.halftone_wave_length_px = std::numeric_limits<float>::infinity();
  s.halftone_wave_phase_degrees = 90.0f;
  s.knockout_color_rgb = 0xFF00FF00u;
  ImageProcessingSettings n = normalize_image_processing_settings(s);
  EXPECT_EQ(n.ai_upscale_timeout_seconds, 1u);
  EXPECT_EQ(n.ai_upscale_device, AiUpscaleDevice::auto_);
  EXPECT_EQ(n.ai_upscale_gpu_id, 3);
  EXPECT_EQ(n.halftone_wave_length_px, 200.0f);
  EXPECT_EQ(n.halftone_wave_phase_degrees, 0.0f);
  EXPECT_EQ(n.knockout_color_rgb, 0x00FF00u);

  s = ImageProcessingSettings{};
  s.ai_upscale_device = AiUpscaleDevice::gpu;
  s.ai_upscale_gpu_id = 2;
  s.halftone_wave_length_px = 5000.0f;
  s.halftone_pattern = HalftonePattern::mesh_wave;
  n = normalize_image_processing_settings(s);
  EXPECT_EQ(n.ai_upscale_device, AiUpscaleDevice::gpu);
  EXPECT_EQ(n.ai_upscale_gpu_id, 2);
  EXPECT_EQ(n.halftone_wave_length_px, 2000.0f);
  EXPECT_EQ(n.halftone_pattern, HalftonePattern::mesh_wave);
  const ImageProcessingSettings again = normalize_image_processing_settings(n);
  EXPECT_EQ(image_processing_to_json(again), image_processing_to_json(n));
}

}  // namespace
}  // namespace dtf

#pragma once

// The outside Real-ESRGAN runner ("realesrgan-ncnn-vulkan"): finding it,
// running it as a child process for one upscale, checking the PNG it wrote
// and publishing that PNG atomically over the requested output, so a reader
// never sees a half-written file and a failed run keeps the old result.

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/effects/ai_upscale_policy.h"
#include "settings/document/image_processing_settings.h"

namespace dtf {

inline constexpr const char* kAiUpscaleVulkanDriverAdvice =
    "AI upscaling requires Vulkan. Update your graphics driver. If your graphics card does not support Vulkan, use a "
    "compatible one.";

struct AiUpscaleRuntime {
  bool found = false;
  std::string executable;
  std::string models_dir;
  std::string error;  // why nothing was found
};

struct AiUpscaleRunRequest {
  std::string input_path;
  std::string output_path;
  AiUpscaleRuntime runtime;
  ImageProcessingSettings settings;
  std::string model = kAiUpscaleDefaultModel;
  int scale = 4;    // below 2 counts as 1
  int gpu_id = -1;  // >= 0 pins the runner to that device
  bool allow_default_model_fallback = true;
  bool explicit_auto_gpu = true;
  std::uint32_t known_source_width = 0;  // 0: read the input's header
  std::uint32_t known_source_height = 0;
  std::uint64_t max_output_pixels = 0;     // 0: the default limit
  std::uint32_t max_output_dimension = 0;  // 0: the default limit
  std::function<bool()> cancel_requested;
};

struct AiUpscaleRunResult {
  bool ok = false;
  bool timed_out = false;
  bool cancelled = false;
  int exit_code = 0;
  std::int64_t elapsed_ms = 0;
  std::string command_line;
  std::string model;
  int gpu_id = -1;
  bool gpu_pinned = false;
  std::string message;  // empty on success
};

// KELMORIN_REALESRGAN_EXE, then the runner beside the executable; a runner
// counts only with its "models" folder.
AiUpscaleRuntime ai_upscale_discover_runtime();

std::string ai_upscale_build_command_line_for_log(const AiUpscaleRunRequest& request);
// "0x" + 8 upper-case hex digits + " / decimal " + the code.
std::string ai_upscale_exit_code_description(std::uint32_t exit_code);
// Exists, is a PNG within the limits and is not fully transparent.
bool ai_upscale_validate_output_png(const std::string& path, std::uint64_t max_output_pixels,
                                    std::uint32_t max_output_dimension, std::string* error = nullptr);

// Blocks until the runner has finished, failed, timed out or was cancelled;
// never throws. The output path changes only on success.
AiUpscaleRunResult ai_upscale_run(const AiUpscaleRunRequest& request);

}  // namespace dtf

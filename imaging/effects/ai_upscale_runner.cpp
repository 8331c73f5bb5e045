#include "imaging/effects/ai_upscale_runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/logger.h"
#include "imaging/formats/png/png_io.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/file_ops.h"
#include "platform/paths/platform_paths.h"
#include "platform/process/child_process.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxReserveTries = 128;
constexpr std::size_t kMaxNamedAttempts = 4;

struct GpuCandidate {
  int id = -1;
  bool pinned = false;
  std::string name;

  std::string label() const {
    if (!pinned) return "auto";
    std::string text = "gpu" + std::to_string(id);
    if (!name.empty()) text += " (" + name + ")";
    return text;
  }
};

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);  // follows a link to a regular file
}

bool directory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string model_or_default(const std::string& model) { return model.empty() ? kAiUpscaleDefaultModel : model; }

ProcessRunRequest build_process_run_request(const AiUpscaleRunRequest& request) {
  ProcessRunRequest p;
  p.executable = request.runtime.executable;
  p.arguments = {"-i", request.input_path, "-o", request.output_path, "-n", model_or_default(request.model),
                 "-s", std::to_string(request.scale < 2 ? 1 : request.scale), "-f", "png"};
  if (!request.runtime.models_dir.empty()) {
    p.arguments.push_back("-m");
    p.arguments.push_back(request.runtime.models_dir);
  }
  if (request.gpu_id >= 0) {
    p.arguments.push_back("-g");
    p.arguments.push_back(std::to_string(request.gpu_id));
  }
  p.working_directory = fs::path(request.runtime.executable).parent_path().string();
  p.timeout_seconds = normalize_image_processing_settings(request.settings).ai_upscale_timeout_seconds;
  p.cancel_requested = request.cancel_requested;
  return p;
}

void remove_output_file_if_present(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

bool cancel_now(const AiUpscaleRunRequest& request) {
  return request.cancel_requested && request.cancel_requested();
}

std::vector<std::string> model_candidates(const AiUpscaleRunRequest& request) {
  std::vector<std::string> models{model_or_default(request.model)};
  if (request.allow_default_model_fallback && models.front() != kAiUpscaleDefaultModel) {
    models.push_back(kAiUpscaleDefaultModel);
  }
  return models;
}

// This build asks no Vulkan device list of the runner: candidates come from
// the request, the settings and ZUVRA_AI_UPSCALE_GPU_ID, else the runner
// chooses its own device.
std::vector<GpuCandidate> gpu_candidates(const AiUpscaleRunRequest& request, const ImageProcessingSettings& s) {
  if (request.gpu_id >= 0) return {GpuCandidate{request.gpu_id, true, {}}};
  std::vector<GpuCandidate> list;
  const auto add = [&list](int id) {
    for (const auto& c : list) {
      if (c.id == id) return;
    }
    list.push_back(GpuCandidate{id, true, {}});
  };
  const bool chosen_gpu = s.ai_upscale_device == AiUpscaleDevice::gpu;
  if (request.explicit_auto_gpu || chosen_gpu) {
    if (chosen_gpu && s.ai_upscale_gpu_id >= 0) add(s.ai_upscale_gpu_id);
    std::stringstream ids(platform_getenv_utf8("ZUVRA_AI_UPSCALE_GPU_ID"));
    std::string piece;
    while (std::getline(ids, piece, ',')) {
      char* end = nullptr;
      const long id = std::strtol(piece.c_str(), &end, 10);
      if (end != piece.c_str() && id >= 0 && id <= 1000000) add(static_cast<int>(id));
    }
  }
  if (!chosen_gpu && list.empty()) {
    Logger::instance().log(LogLevel::WARN,
                           "AI upscale Auto could not detect Vulkan GPUs; falling back to RealESRGAN unpinned auto "
                           "device.");
    list.push_back(GpuCandidate{});
  }
  return list;
}

AiUpscaleRunResult run_unpublished(const AiUpscaleRunRequest& request) {
  AiUpscaleRunResult result;
  result.command_line = ai_upscale_build_command_line_for_log(request);
  result.model = model_or_default(request.model);
  result.gpu_id = request.gpu_id;
  result.gpu_pinned = request.gpu_id >= 0;
  if (cancel_now(request)) {
    result.cancelled = true;
    result.message = "AI upscale cancelled.";
    return result;
  }
  const ImageProcessingSettings settings = normalize_image_processing_settings(request.settings);
  if (!request.runtime.found) {
    result.message = request.runtime.error.empty() ? "RealESRGAN runtime is not available." : request.runtime.error;
    return result;
  }
  if (request.input_path.empty() || request.output_path.empty()) {
    result.message = "AI upscale input or output path is empty.";
    return result;
  }
  std::uint32_t width = request.known_source_width;
  std::uint32_t height = request.known_source_height;
  if (width == 0 || height == 0) {
    try {
      const PngImageMeta meta = probe_png_wic_meta(request.input_path);
      width = meta.width;
      height = meta.height;
    } catch (const std::exception& e) {
      result.message = std::string("AI upscale cannot read source dimensions: ") + e.what();
      return result;
    }
    if (width == 0 || height == 0) {
      result.message = "AI upscale cannot read source dimensions.";
      return result;
    }
  }
  const AiUpscaleOutputEstimate estimate =
      ai_upscale_estimate_output(width, height, request.scale, request.max_output_pixels, request.max_output_dimension);
  if (!estimate.ok) {
    result.message = estimate.message;
    return result;
  }

  std::vector<std::string> attempts;
  AiUpscaleRunResult last = result;
  for (const std::string& model : model_candidates(request)) {
    for (const GpuCandidate& gpu : gpu_candidates(request, settings)) {
      if (cancel_now(request)) {
        last.ok = false;
        last.cancelled = true;
        last.message = "AI upscale cancelled.";
        return last;
      }
      AiUpscaleRunRequest attempt = request;
      attempt.model = model;
      attempt.gpu_id = gpu.pinned ? gpu.id : -1;
      remove_output_file_if_present(attempt.output_path);
      Logger::instance().log(LogLevel::DEBUG, "AI upscale attempt: model=", model, ", scale=", request.scale,
                             ", device=", gpu.label(), ", output_px=", estimate.output_width, "x",
                             estimate.output_height, ".");
      const ProcessRunResult run = process_run_blocking(build_process_run_request(attempt));
      AiUpscaleRunResult r;
      r.timed_out = run.timed_out;
      r.cancelled = run.cancelled;
      r.exit_code = run.exit_code;
      r.elapsed_ms = run.duration_ms;
      r.command_line = run.command_line;
      r.model = model;
      r.gpu_id = attempt.gpu_id;
      r.gpu_pinned = gpu.pinned;
      std::string error;
      if (run.cancelled) {
        r.message = "AI upscale cancelled.";
        remove_output_file_if_present(attempt.output_path);
        return r;
      }
      if (run.timed_out) {
        error = "AI upscale timed out after " + std::to_string(settings.ai_upscale_timeout_seconds) + " seconds.";
      } else if (!run.error.empty()) {
        error = "RealESRGAN process failed: " + run.error;
      } else if (run.exit_code != 0) {
        error = "RealESRGAN exited with code " +
                ai_upscale_exit_code_description(static_cast<std::uint32_t>(run.exit_code)) + ".";
      } else {
        ai_upscale_validate_output_png(attempt.output_path, request.max_output_pixels, request.max_output_dimension,
                                       &error);
      }
      if (error.empty()) {
        r.ok = true;
        Logger::instance().log(LogLevel::INFO, "AI processing finished; result awaits publication: ", r.elapsed_ms,
                               "ms: model=", model, ", device=", gpu.label(), ", ", log_line_text(request.input_path),
                               " -> ", log_line_text(attempt.output_path));
        return r;
      }
      attempts.push_back(gpu.label() + ": " + error);
      Logger::instance().log(LogLevel::WARN, "AI upscale attempt failed: model=", model, ", scale=", request.scale,
                             ", device=", gpu.label(), ", error=", log_line_text(error));
      remove_output_file_if_present(attempt.output_path);
      r.message = error;
      last = r;
    }
  }
  std::string message = last.message.empty() ? "AI upscale failed." : last.message;
  message = "AI upscale failed on all attempted Vulkan devices. Last error: " + message + " Attempts:";
  for (std::size_t i = 0; i < attempts.size() && i < kMaxNamedAttempts; ++i) message += " [" + attempts[i] + "]";
  last.ok = false;
  last.message = message;
  return last;
}

}  // namespace

AiUpscaleRuntime ai_upscale_discover_runtime() {
  std::vector<fs::path> candidates;
  const std::string env = platform_getenv_utf8("KELMORIN_REALESRGAN_EXE");
  if (!env.empty()) candidates.emplace_back(env);
  const PlatformPathResult exe_dir = platform_current_executable_dir();
  if (exe_dir.ok && !exe_dir.path.empty()) {
    const fs::path dir(exe_dir.path);
    for (const char* name : {"realesrgan-ncnn-vulkan", "realesrgan-ncnn-vulkan.exe"}) {
      candidates.push_back(dir / name);
      candidates.push_back(dir / "upscaler" / name);
    }
  }
  for (const fs::path& exe : candidates) {
    if (!regular_file(exe)) continue;
    const fs::path folder = exe.parent_path();
    std::vector<fs::path> model_dirs;
    if (folder.filename() == "upscaler" && folder.parent_path().filename() == "MacOS" &&
        folder.parent_path().has_parent_path()) {
      model_dirs.push_back(folder.parent_path().parent_path() / "Resources" / "upscaler" / "models");
    }
    model_dirs.push_back(folder / "models");
    for (const fs::path& models : model_dirs) {
      if (directory(models)) return AiUpscaleRuntime{true, exe.string(), models.string(), {}};
    }
  }
  AiUpscaleRuntime none;
  none.error = "RealESRGAN runtime not found. Set KELMORIN_REALESRGAN_EXE or place realesrgan-ncnn-vulkan next to ZUVRA.";
  return none;
}

std::string ai_upscale_build_command_line_for_log(const AiUpscaleRunRequest& request) {
  return process_run_command_line_for_log(build_process_run_request(request));
}

std::string ai_upscale_exit_code_description(std::uint32_t exit_code) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08X / decimal %u", exit_code, exit_code);
  return text;
}

bool ai_upscale_validate_output_png(const std::string& path, std::uint64_t max_output_pixels,
                                    std::uint32_t max_output_dimension, std::string* error) {
  const auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  std::error_code ec;
  if (!fs::exists(path, ec) || fs::file_size(path, ec) == 0 || ec) {
    return fail("RealESRGAN did not create a non-empty output file.");
  }
  PngImageMeta meta;
  try {
    meta = probe_png_wic_meta(path);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return fail(what.empty() ? "RealESRGAN output is not a readable PNG." : "RealESRGAN output is not a readable PNG: " + what);
  } catch (...) {
    return fail("RealESRGAN output is not a readable PNG.");
  }
  if (meta.width == 0 || meta.height == 0) return fail("RealESRGAN output PNG has empty dimensions.");
  const AiUpscaleOutputEstimate e =
      ai_upscale_estimate_output(meta.width, meta.height, 1, max_output_pixels, max_output_dimension);
  if (!e.ok) return fail("RealESRGAN output PNG exceeds the safe size limit: " + e.message);
  try {
    const RgbaRaster preview = read_png_wic_scaled(path, 512, nullptr, WicScaledPreviewMode::small);
    for (std::size_t i = 3; i < preview.pixels.size(); i += 4) {
      if (preview.pixels[i] != 0) return true;
    }
  } catch (const std::exception& ex) {
    return fail(std::string("RealESRGAN output is not a readable PNG: ") + ex.what());
  }
  return fail("RealESRGAN output PNG is fully transparent; Vulkan upscale failed.");
}

AiUpscaleRunResult ai_upscale_run(const AiUpscaleRunRequest& request) {
  if (cancel_now(request)) {
    AiUpscaleRunResult r;
    r.cancelled = true;
    r.message = "AI upscale cancelled.";
    return r;
  }
  if (request.output_path.empty() || !request.runtime.found) return run_unpublished(request);

  static std::atomic<std::uint64_t> sequence{0};
  std::unique_ptr<ExclusiveFile> temp;
  AiUpscaleRunResult result;
  try {
    const fs::path output = fs::absolute(request.output_path);
    fs::create_directories(output.parent_path());
    std::string error;
    for (int attempt = 0; attempt < kMaxReserveTries && !temp; ++attempt) {
      const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
      const fs::path name = output.parent_path() / (".zuvra-ai-" + std::to_string(tick) + "-" +
                                                    std::to_string(sequence.fetch_add(1)) + ".png");
      auto file = std::make_unique<ExclusiveFile>(name.string());
      const ExclusiveCreateResult created = file->create(error);
      if (created == ExclusiveCreateResult::already_exists) continue;
      if (created == ExclusiveCreateResult::failed) throw std::runtime_error("Could not prepare AI output: " + error);
      if (!file->close(error)) throw std::runtime_error("Could not prepare AI output: " + error);
      temp = std::move(file);
    }
    if (!temp) throw std::runtime_error("Could not reserve an AI output file.");

    AiUpscaleRunRequest staged = request;
    staged.output_path = temp->path_utf8();
    result = run_unpublished(staged);
    if (!result.ok) return result;
    if (cancel_now(request)) {
      result.ok = false;
      result.cancelled = true;
      result.message = "AI upscale cancelled.";
      return result;
    }
    FileOpsOptions options;
    options.flush_parent_directory = true;
    const FileOpsResult replaced = fileops_replace_file_atomic_utf8(temp->path_utf8(), output.string(), options);
    if (!replaced.ok) {
      result.ok = false;
      result.message = "AI result could not be saved. The previous cached result was preserved. Details: " +
                       replaced.message;
      return result;
    }
    temp->release_path();
    Logger::instance().log(LogLevel::INFO, "AI upscale result saved: ", log_line_text(request.input_path),
                           " -> ", log_line_text(request.output_path));
  } catch (const std::exception& e) {
    result.ok = false;
    result.message = e.what();
  }
  return result;
}

}  // namespace dtf

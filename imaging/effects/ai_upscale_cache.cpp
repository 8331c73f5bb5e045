#include "imaging/effects/ai_upscale_cache.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/foundation/fnv1a.h"
#include "imaging/effects/ai_upscale_policy.h"
#include "imaging/effects/ai_upscale_runner.h"
#include "platform/files/working_folder.h"
#include "settings/document/rip_settings.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

// Bumped whenever the runner contract or the post-processing changes, so a
// result made under the old rules is never reused.
constexpr const char* kVersionToken = "realesrgan-ncnn-vulkan-x4plus-anime-x4-explicit-auto-gpu-v6-alpha-guard";

std::string format_double_key(double value) {
  if (!std::isfinite(value)) return "nan";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(6);
  out << value;
  return out.str();
}

}  // namespace

std::string ai_upscale_cache_root() {
  const std::string folder = session_working_folder();
  if (!folder.empty()) return prepare_working_folder_area(folder, WorkingFolderArea::AiUpscaleCache, nullptr);
  try {
    const fs::path root = fs::path(RipSettings::settings_path()).parent_path() / "ai_upscale_cache";
    std::error_code ec;
    fs::create_directories(root, ec);
    return root.string();
  } catch (...) {
    return "ai_upscale_cache";
  }
}

std::string ai_upscale_source_cache_directory(const std::string& source_path) {
  fs::path p(source_path);
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  std::string key = p.lexically_normal().generic_string();
  for (char& c : key) {
    if (c == '\\') c = '/';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string root = ai_upscale_cache_root();
  if (root.empty()) return {};
  const fs::path dir = fs::path(root) / ("source_" + hex64(fnv1a64(key)));
  if (!session_working_folder().empty() &&
      !working_folder_contains_directory(root, WorkingFolderArea::AiUpscaleCache, dir, true)) {
    return {};
  }
  return dir.string();
}

std::string ai_upscale_cache_key_text(const AiUpscaleCacheRequest& request) {
  const ImageProcessingSettings s = normalize_image_processing_settings(request.settings);
  std::string key;
  const auto add = [&key](const std::string& part) { key += part + "|"; };
  add(request.source_path);
  add(std::to_string(request.source_file_size));
  add(std::to_string(request.source_modified_time));
  add(std::to_string(request.source_width_px));
  add(std::to_string(request.source_height_px));
  add(format_double_key(request.print_width_in));
  add(format_double_key(request.print_height_in));
  add(s.ai_upscale_enabled ? "1" : "0");
  add(format_double_key(s.ai_upscale_below_dpi));
  add(s.ai_upscale_device == AiUpscaleDevice::gpu ? "gpu" : "auto");
  add(std::to_string(s.ai_upscale_gpu_id));
  add(s.post_upscale_alpha_cleanup_enabled ? "1" : "0");
  add(format_double_key(s.post_upscale_alpha_cutoff_pct));
  add(kVersionToken);
  add(request.model.empty() ? std::string(kAiUpscaleDefaultModel) : request.model);
  add(std::to_string(request.scale < 2 ? 1 : request.scale));
  return key;
}

std::string ai_upscale_cache_path(const AiUpscaleCacheRequest& request) {
  const std::uint64_t key = fnv1a64(ai_upscale_cache_key_text(request));
  const std::string dir = ai_upscale_source_cache_directory(request.source_path);
  if (dir.empty()) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  const bool in_working_folder = !session_working_folder().empty();
  if (in_working_folder) {
    if (ec) return {};
    const fs::path root = fs::path(dir).parent_path();
    if (!working_folder_contains_directory(root, WorkingFolderArea::AiUpscaleCache, dir, false)) return {};
  }
  const fs::path file = fs::path(dir) / ("upscale_" + hex64(key) + ".png");
  if (in_working_folder && !working_folder_allows_file(file, true)) return {};
  return file.string();
}

bool ai_upscale_cached_output_ready(const std::string& path, std::string* reason) {
  const auto fail = [reason](std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return false;
  };
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec) || fs::file_size(path, ec) == 0 || ec) {
    return fail("missing or empty cache file");
  }
  try {
    std::string error;
    if (!ai_upscale_validate_output_png(path, 0, 0, &error)) return fail(error);
  } catch (const std::exception& e) {
    return fail(std::string("cannot read cache PNG: ") + e.what());
  } catch (...) {
    return fail("cannot read cache PNG");
  }
  if (reason != nullptr) reason->clear();
  return true;
}

}  // namespace dtf

#include "runtime/preview/processed_preview_png.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/features/platform_features.h"
#include "platform/files/file_ops.h"
#include "runtime/preview/preview_pixels.h"

namespace dtf::gui::runtime {
namespace fs = std::filesystem;

std::string runtime_cache_path_key(const fs::path& path) {
  if (path.empty()) return {};
  fs::path absolute = path;
  try {
    std::error_code ec;
    fs::path made = fs::absolute(path, ec);
    if (!ec) absolute = made;
  } catch (...) {
  }
  std::string key = absolute.lexically_normal().generic_string();
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool runtime_cache_path_is_under_root(const fs::path& path, const fs::path& root) {
  const std::string file = runtime_cache_path_key(path);
  std::string prefix = runtime_cache_path_key(root);
  if (file.empty() || prefix.empty() || file == prefix) return false;
  if (prefix.back() != '/') prefix.push_back('/');
  return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
}

dtf::qtui::PreviewImage preview_image_from_rgba(std::vector<std::uint8_t> rgba, std::int32_t width,
                                                std::int32_t height, const dtf::qtui::PreviewImage& source) {
  std::vector<std::uint32_t> words = rgba_to_bgra_premultiplied(rgba, width, height);
  dtf::qtui::PreviewImage image;
  if (words.empty()) return image;
  image.width = width;
  image.height = height;
  image.stride = 4 * std::max(width, 0);
  image.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(std::move(words));
  image.source_path = source.source_path;
  image.page_index = source.page_index;
  image.page_count = source.page_count;
  return image;
}

dtf::qtui::PreviewImage read_preview_image_png(const fs::path& path) {
  try {
    const dtf::PngDeclaration declared = dtf::probe_png_declaration(path.string());
    const std::uint64_t pixels = static_cast<std::uint64_t>(declared.meta.width) * declared.meta.height;
    if (pixels == 0 || pixels > kRuntimeCachedPreviewMaxPixels) return {};
    dtf::RgbaRaster raster = dtf::read_png_wic(path.string());
    if (raster.pixels.empty() || raster.width == 0 || raster.height == 0) return {};
    if (raster.pixels.size() < static_cast<std::uint64_t>(raster.width) * raster.height * 4) return {};
    dtf::qtui::PreviewImage source;
    source.source_path = path.string();
    dtf::qtui::PreviewImage image =
        preview_image_from_rgba(std::move(raster.pixels), static_cast<std::int32_t>(raster.width),
                                static_cast<std::int32_t>(raster.height), source);
    image.dpi_x = image.dpi_y = raster.dpi;
    image.source_path = path.string();
    return image;
  } catch (...) {
    return {};
  }
}

bool write_preview_image_png(const dtf::qtui::PreviewImage& image, const fs::path& path, std::string* error,
                             dtf::PngWriteCompression compression) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  reason.clear();
  if (!image.valid()) {
    reason = "preview image is empty";
    return false;
  }
  const std::vector<std::uint8_t> rgba = preview_image_to_rgba_unpremultiplied(image);
  if (rgba.empty()) {
    reason = "preview image pixels are empty";
    return false;
  }
  const float dpi = image.dpi_x > 0.0 ? static_cast<float>(image.dpi_x) : 96.0f;
  static std::atomic<std::uint64_t> counter{0};
  const fs::path temporary = path.parent_path() / (".zuvra-" + path.filename().string() + "." +
                                                   std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp");
  bool written = false;
  try {
    written = dtf::write_png_libpng(temporary.string(), static_cast<std::uint32_t>(image.width),
                                    static_cast<std::uint32_t>(image.height), dpi, dpi, rgba, &reason, compression);
    if (written) {
      const dtf::FileOpsResult placed = dtf::fileops_replace_file_atomic_utf8(temporary.string(), path.string(), {});
      if (!placed.ok) {
        reason = placed.message.empty() ? "the cache file could not be put in place" : placed.message;
        written = false;
      }
    }
  } catch (const std::exception& e) {
    reason = e.what();
    written = false;
  }
  if (!written) {
    std::error_code ec;
    fs::remove(temporary, ec);
    if (reason.empty()) reason = "the cache file could not be written";
  }
  return written;
}

dtf::BackgroundRemovalOptions sanitize_runtime_background_removal_ai_options(dtf::BackgroundRemovalOptions options) {
  const bool may_use_ai = options.method == static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::auto_detect) ||
                          options.method == static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::ai_ben2_base);
  if (may_use_ai && !dtf::current_platform_feature_is_supported(dtf::PlatformFeature::AiBackgroundRemoval)) {
    options.method = static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::flat_background);
    options.ai_model_path.clear();
    options.preferred_device = "cpu";
  }
  return options;
}

}  // namespace dtf::gui::runtime

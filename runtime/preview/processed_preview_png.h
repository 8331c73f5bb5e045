#pragma once

// Processed images on disk: the path rules of the cache folders, and the
// conversions between cached PNG files (straight RGBA) and preview images.
// Cached files are outside bytes when read back: anything that does not
// decode, or claims more pixels than any processed image may have, reads
// as the empty image. Files are written under a temporary name and renamed
// into place, so a crash or a full disk never leaves a partial cache file
// under its final name. Stateless; any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/effects/background_removal_options.h"
#include "imaging/formats/png/png_io.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

// The largest processed image the cache holds (the authoritative source's
// own pixel cap); a file claiming more is not read.
inline constexpr std::uint64_t kRuntimeCachedPreviewMaxPixels = 128000000;

// Absolute, lexically normal, forward slashes; empty for an empty path.
std::string runtime_cache_path_key(const std::filesystem::path& path);
// Strictly inside the root (the root itself and look-alike siblings are not).
bool runtime_cache_path_is_under_root(const std::filesystem::path& path, const std::filesystem::path& root);

// The template gives only the source path, page index and page count.
dtf::qtui::PreviewImage preview_image_from_rgba(std::vector<std::uint8_t> rgba, std::int32_t width,
                                                std::int32_t height, const dtf::qtui::PreviewImage& source);
dtf::qtui::PreviewImage read_preview_image_png(const std::filesystem::path& path);
// DPI 0 is written as 96. False with the reason in `error`; the final path
// is then untouched.
bool write_preview_image_png(const dtf::qtui::PreviewImage& image, const std::filesystem::path& path,
                             std::string* error, dtf::PngWriteCompression compression);
// Where the platform has no AI background removal, methods that may use AI
// fall back to the flat-background method on the CPU.
dtf::BackgroundRemovalOptions sanitize_runtime_background_removal_ai_options(dtf::BackgroundRemovalOptions options);

}  // namespace dtf::gui::runtime

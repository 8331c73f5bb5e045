#include "runtime/preview/streaming_alpha_source.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/foundation/logger.h"
#include "imaging/effects/transparency_postprocess.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/formats/png/png_processed_colour.h"
#include "imaging/sources/raster_sources.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/preview/preview_sample_rgba.h"
#include "runtime/preview/scaled_preview_decoding.h"
#include "runtime/workspace/disk_cache_ownership.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// Sources without a row decoder are decoded whole; beyond this they would
// have to be reduced, which the alpha path never does.
constexpr std::uint64_t kWholeDecodeMaxPixels = 128000000;
constexpr double kDpiTolerance = 0.026;

struct Bounds {
  std::uint32_t min_x, min_y, max_x = 0, max_y = 0;
  std::uint32_t width;
  Bounds(std::uint32_t w, std::uint32_t h) : min_x(w), min_y(h), width(w) {}
  void track(std::uint32_t y, const std::uint8_t* rgba) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (rgba[x * 4 + 3] == 0) continue;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  bool seen() const { return min_x != width; }
};

bool has_role(const dtf::RasterSourceMeta& meta, dtf::ChannelRole role) {
  for (const dtf::ChannelInfo& c : meta.channels) {
    if (c.channel_role() == role) return true;
  }
  return false;
}

// Checks an existing cache file against the source and scans its rows.
// Empty text: sound; else why it cannot be used.
std::string scan_cache_file_unguarded(const std::string& cache_path, const dtf::RasterSourceMeta& source,
                                      Bounds& bounds) {
  const dtf::PngImageMeta probed = dtf::probe_png_libpng_meta(cache_path);
  if (probed.width != source.width || probed.height != source.height ||
      std::fabs(probed.dpi_x - source.dpi_x) > kDpiTolerance || std::fabs(probed.dpi_y - source.dpi_y) > kDpiTolerance) {
    return "Alpha cache dimensions or resolution do not match the source.";
  }
  std::shared_ptr<dtf::RasterSource> cached = dtf::open_raster_source(cache_path, 0);
  if (!cached || !cached->supports_native_row_reads() || cached->meta().bytes_per_pixel != 4) {
    return "Alpha cache does not provide exact streaming RGBA rows.";
  }
  std::vector<std::uint8_t> row;
  for (std::uint32_t y = 0; y < source.height; ++y) {
    std::string error;
    if (!cached->read_rows(y, 1, row, &error)) return error.empty() ? "raster row read failed" : error;
    if (row.size() != static_cast<std::size_t>(source.width) * 4) return "Alpha cache row is truncated.";
    bounds.track(y, row.data());
  }
  return {};
}

// The file is outside bytes: a reader that throws on it has found it unfit.
std::string scan_cache_file(const std::string& cache_path, const dtf::RasterSourceMeta& source, Bounds& bounds) {
  try {
    return scan_cache_file_unguarded(cache_path, source, bounds);
  } catch (const std::exception& e) {
    return std::string("Alpha cache could not be read: ") + e.what();
  }
}

std::shared_ptr<dtf::RasterSource> open_source(const std::string& path, std::uint32_t page) {
  try {
    return dtf::open_raster_source(path, page);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

RuntimeProcessedCropAnalysisResult run_runtime_streaming_alpha_source_worker(const std::string& source_path,
                                                                             std::uint32_t page_index,
                                                                             const ImageProcessingSettings& raw,
                                                                             const std::string& cache_path,
                                                                             bool preserve_colour) {
  const ImageProcessingSettings settings = normalize_image_processing_settings(raw);
  RuntimeProcessedCropAnalysisResult result;
  std::shared_ptr<dtf::RasterSource> source = open_source(source_path, page_index);
  if (!source) {
    result.error = "Alpha source could not be opened.";
    return result;
  }
  const dtf::RasterSourceMeta meta = source->meta();
  if (meta.width == 0 || meta.height == 0 || meta.bytes_per_pixel == 0 || meta.is_cmyk ||
      !(meta.is_rgb || meta.is_grayscale) || has_role(meta, dtf::ChannelRole::white) ||
      has_role(meta, dtf::ChannelRole::spot)) {
    result.error = "Alpha source requires an RGB or grayscale raster without spot channels.";
    return result;
  }
  if (!settings.alpha_optimization_enabled || !valid_alpha_optimization_settings(settings)) {
    result.error = "Alpha optimization settings are invalid.";
    return result;
  }
  if (!source->supports_native_row_reads() &&
      static_cast<std::uint64_t>(meta.width) * meta.height > kWholeDecodeMaxPixels) {
    result.error = "This large Alpha source has no streaming decoder. Its resolution was not reduced.";
    return result;
  }
  std::error_code ec;
  const bool exists = fs::exists(cache_path, ec);
  if (ec) {
    result.error = "Alpha cache could not be inspected: " + ec.message();
    return result;
  }

  Bounds bounds(meta.width, meta.height);
  bool reused = false;
  if (exists) {
    if (preserve_colour) result.colour = dtf::restore_processed_png_colour(source_path, cache_path);
    const std::string problem = scan_cache_file(cache_path, meta, bounds);
    if (problem.empty()) {
      reused = true;
    } else {
      // A file that fails the check is no version of this row's pixels:
      // it goes, so the row is rebuilt instead of failing until someone
      // removes it by hand. Only files inside the cache areas are touched.
      std::string removal_error;
      if (!remove_runtime_disk_cache_file(cache_path, removal_error) || fs::exists(cache_path, ec)) {
        result.error = problem;
        return result;
      }
      Logger::instance().log(LogLevel::WARN, "Alpha cache replaced: ", cache_path, ": ", problem);
      bounds = Bounds(meta.width, meta.height);
      result.colour.reset();
    }
  }
  if (!reused) {
    fs::create_directories(fs::path(cache_path).parent_path(), ec);
    if (ec) {
      result.error = "Alpha cache folder could not be created: " + ec.message();
      return result;
    }
    const dtf::ChannelInfo* alpha = nullptr;
    for (const dtf::ChannelInfo& c : meta.channels) {
      if (c.channel_role() == dtf::ChannelRole::alpha && alpha == nullptr) alpha = &c;
    }
    const bool direct = meta.is_rgb && meta.bytes_per_pixel == 4 && alpha != nullptr && alpha->index == 3;
    const auto finish_row = [&](std::uint32_t y, std::vector<std::uint8_t>& rgba, std::string& error) {
      if (!dtf::optimize_image_alpha(rgba, 4, 3, settings, &error)) {
        if (error.empty()) error = "Alpha optimization failed.";
        return false;
      }
      bounds.track(y, rgba.data());
      if (y + 1 == meta.height && !bounds.seen()) {
        error = "Alpha optimization produced a fully transparent image.";
        return false;
      }
      return true;
    };
    bool written = false;
    std::string error;
    // Both writers create the file exclusively and never leave it half
    // written, so an aborted run (a read failure, the all-transparent last
    // row, a full disk) leaves no file to be mistaken for a result.
    if (preserve_colour) {
      dtf::PngEffectAlpha effect_alpha{settings.alpha_zero_threshold_pct, false};
      written = dtf::write_png_source_colour_with_alpha(source_path, cache_path, meta.width, meta.height, meta.dpi_x,
                                                        meta.dpi_y, finish_row, result.colour, &error,
                                                        dtf::PngWriteCompression::fast, effect_alpha);
    } else {
      std::vector<std::uint8_t> scratch;
      const std::size_t source_row_bytes = static_cast<std::size_t>(meta.width) * meta.bytes_per_pixel;
      const dtf::PngRowSource rows = [&](std::uint32_t y, std::vector<std::uint8_t>& row, std::string& row_error) {
        std::vector<std::uint8_t>& target = direct ? row : scratch;
        std::string read_error;
        if (!source->read_rows(y, 1, target, &read_error)) {
          row_error = read_error.empty() ? "raster row read failed" : read_error;
          return false;
        }
        if (target.size() != source_row_bytes) {
          row_error = "Alpha source row is truncated.";
          return false;
        }
        if (!direct) {
          row.resize(static_cast<std::size_t>(meta.width) * 4);
          for (std::uint32_t x = 0; x < meta.width; ++x) {
            const std::uint8_t* sample = scratch.data() + static_cast<std::size_t>(x) * meta.bytes_per_pixel;
            std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * 4;
            if (meta.is_grayscale) {
              out[0] = out[1] = out[2] = sample[0];
              out[3] = (alpha != nullptr && alpha->index < meta.bytes_per_pixel) ? sample[alpha->index] : 255;
            } else {
              runtime_write_sample_rgba(meta, sample, out);
            }
          }
        }
        return finish_row(y, row, row_error);
      };
      written = dtf::write_png_libpng_rows(cache_path, meta.width, meta.height, meta.dpi_x, meta.dpi_y, rows, &error,
                                           dtf::PngWriteCompression::fast);
    }
    if (!written) {
      result.error = error.empty() ? "Alpha cache could not be written." : error;
      return result;
    }
    const dtf::RasterSourceStats stats = source->stats();
    Logger::instance().log(LogLevel::INFO, "Alpha source preserved: source=", meta.width, "x", meta.height,
                           " dpi=", meta.dpi_x, "x", meta.dpi_y, " row_reads=", stats.row_reads,
                           " full_decodes=", stats.full_decodes);
  }
  result.from_cache = reused;
  if (!bounds.seen()) {
    result.error = "Alpha source has no visible pixels.";
    return result;
  }
  result.crop = {bounds.min_x, bounds.min_y, bounds.max_x - bounds.min_x + 1, bounds.max_y - bounds.min_y + 1};
  result.processed_width = meta.width;
  result.processed_height = meta.height;
  RuntimeThumbnailPreview thumbnail = load_runtime_scaled_preview(
      cache_path, 0, 512, kRuntimeThumbnailMaxPixels, runtime_thumbnail_long_side_cap_for_request(512), "Alpha thumbnail");
  if (thumbnail.valid && thumbnail.image.valid()) {
    result.thumbnail = std::move(thumbnail.image);
    result.cache_path = cache_path;
    result.ok = true;
  } else {
    result.error = thumbnail.error.empty() ? "Alpha thumbnail could not be read." : thumbnail.error;
  }
  return result;
}

}  // namespace dtf::gui::runtime

#include "runtime/preview/scaled_preview_decoding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <sstream>
#include <vector>

#include "core/foundation/logger.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/sources/raster_sources.h"
#include "runtime/preview/preview_sample_rgba.h"
#include "runtime/workspace/perf_telemetry.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// A band holds at most this many bytes of raw rows, unless one row alone is
// larger; this is what bounds the memory of a decode of any source size.
constexpr std::uint64_t kBandBytes = 16u << 20;

enum class Sampling { nearest, bilinear, png_thumbnail };

const char* sampling_name(Sampling sampling) {
  switch (sampling) {
    case Sampling::bilinear: return "alpha_bilinear";
    case Sampling::png_thumbnail: return "hdr_nearest_samples";
    case Sampling::nearest: break;
  }
  return "nearest";
}

std::int64_t whole_ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 1000000;
}

struct RowNeed {
  std::uint32_t lower = 0;
  std::uint32_t upper = 0;
  std::uint32_t weight = 0;
};

std::uint32_t nearest_index(std::uint32_t i, std::uint32_t target, std::uint32_t source) {
  const double p = std::floor((static_cast<double>(i) + 0.5) * static_cast<double>(source) / static_cast<double>(target));
  return static_cast<std::uint32_t>(std::min<double>(source - 1, p));
}

class ScaledDecode {
 public:
  ScaledDecode(std::string path, std::uint32_t page, int max_short_side, std::uint64_t max_pixels,
               int max_long_side, std::string label)
      : path_(std::move(path)),
        page_(page),
        max_short_side_(max_short_side),
        max_pixels_(max_pixels),
        max_long_side_(max_long_side),
        label_(std::move(label)) {}

  void run(RuntimeThumbnailPreview& result) {
    const Clock::time_point start = Clock::now();
    source_ = dtf::open_raster_source(path_, page_);
    open_time_ = Clock::now() - start;
    if (!source_) {
      result.error = "cannot open raster source";
      return;
    }
    const dtf::RasterSourceMeta& meta = source_->meta();
    if (meta.width == 0 || meta.height == 0 || meta.bytes_per_pixel == 0) {
      result.error = "invalid raster source metadata";
      return;
    }
    const bool detail = max_short_side_ == kRuntimeDetailPreviewMaxShortSide &&
                        max_pixels_ == kRuntimeDetailPreviewMaxPixels &&
                        max_long_side_ == kRuntimeDetailPreviewMaxLongSide;
    const bool thumbnail = !detail && max_pixels_ == kRuntimeThumbnailMaxPixels &&
                           max_long_side_ == runtime_thumbnail_long_side_cap_for_request(max_short_side_);
    RuntimePreviewSize target;
    if (detail) {
      target = runtime_compute_detail_preview_target_size(meta.width, meta.height);
      sampling_ = Sampling::bilinear;
    } else if (thumbnail) {
      target = runtime_compute_thumbnail_target_size(meta.width, meta.height, max_short_side_);
    } else {
      target = runtime_compute_scaled_preview_target_size(meta.width, meta.height, max_short_side_, max_pixels_,
                                                          max_long_side_);
    }
    tw_ = target.first;
    th_ = target.second;
    if (tw_ < 1 || th_ < 1) {
      result.error = "invalid " + label_ + " target dimensions";
      return;
    }

    const Clock::time_point sample_start = Clock::now();
    bool sampled = false;
    if (thumbnail && dtf::is_png_extension(path_) &&
        dtf::try_read_png_hdr_thumbnail(path_, meta.width, meta.height, tw_, th_, rgba_)) {
      sampling_ = Sampling::png_thumbnail;
      sampled = true;
    }
    if (!sampled && !read_bands(meta, result.error)) {
      read_sample_time_ = Clock::now() - sample_start;
      return;
    }
    read_sample_time_ = Clock::now() - sample_start;

    const Clock::time_point convert_start = Clock::now();
    finish(meta, result);
    convert_time_ = Clock::now() - convert_start;
    report(meta, Clock::now() - start);
  }

 private:
  RowNeed row_need(std::uint32_t y, std::uint32_t source_height) const {
    if (sampling_ == Sampling::bilinear) {
      const RuntimePreviewLinearSample s = runtime_compute_preview_linear_sample(
          static_cast<std::int32_t>(y), static_cast<std::int32_t>(th_), source_height);
      return {s.index0, s.index1, s.weight};
    }
    const std::uint32_t row = nearest_index(y, th_, source_height);
    return {row, row, 0};
  }

  bool read_bands(const dtf::RasterSourceMeta& meta, std::string& error) {
    const std::uint64_t bpp = meta.bytes_per_pixel;
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(meta.width) * bpp;
    const std::uint32_t band_rows = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(1, kBandBytes / row_bytes), meta.height));
    rgba_.assign(static_cast<std::size_t>(tw_) * th_ * 4, 0);

    std::vector<RuntimePreviewLinearSample> columns(tw_);
    for (std::uint32_t x = 0; x < tw_; ++x) {
      if (sampling_ == Sampling::bilinear) {
        columns[x] = runtime_compute_preview_linear_sample(static_cast<std::int32_t>(x),
                                                           static_cast<std::int32_t>(tw_), meta.width);
      } else {
        const std::uint32_t column = nearest_index(x, tw_, meta.width);
        columns[x] = {column, column, 0};
      }
    }

    std::vector<std::uint8_t> band;
    std::uint8_t quad[4][4];
    std::uint32_t y = 0;
    while (y < th_) {
      const RowNeed first_need = row_need(y, meta.height);
      const std::uint32_t first_row = first_need.lower;
      std::uint32_t limit = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(first_row) + band_rows - 1, meta.height - 1));
      limit = std::max(limit, first_need.upper);
      std::uint32_t end = y;
      std::uint32_t last_row = first_row;
      while (end < th_) {
        const RowNeed need = row_need(end, meta.height);
        if (need.upper > limit) break;
        last_row = std::max(last_row, need.upper);
        ++end;
      }
      const std::uint32_t rows = last_row - first_row + 1;
      std::string read_error;
      if (!source_->read_rows(first_row, rows, band, &read_error)) {
        error = read_error.empty() ? "raster row read failed" : read_error;
        return false;
      }
      if (band.size() < row_bytes * rows) {
        error = "raster row payload is truncated";
        return false;
      }
      ++bands_;
      for (; y < end; ++y) {
        const RowNeed need = row_need(y, meta.height);
        const std::uint8_t* upper = band.data() + (need.lower - first_row) * row_bytes;
        const std::uint8_t* lower = band.data() + (need.upper - first_row) * row_bytes;
        std::uint8_t* out = rgba_.data() + static_cast<std::size_t>(y) * tw_ * 4;
        for (std::uint32_t x = 0; x < tw_; ++x, out += 4) {
          const RuntimePreviewLinearSample& c = columns[x];
          if (sampling_ != Sampling::bilinear) {
            runtime_write_sample_rgba(meta, upper + c.index0 * bpp, out);
            continue;
          }
          runtime_write_sample_rgba(meta, upper + c.index0 * bpp, quad[0]);
          runtime_write_sample_rgba(meta, upper + c.index1 * bpp, quad[1]);
          runtime_write_sample_rgba(meta, lower + c.index0 * bpp, quad[2]);
          runtime_write_sample_rgba(meta, lower + c.index1 * bpp, quad[3]);
          runtime_blend_preview_rgba_bilinear(quad[0], quad[1], quad[2], quad[3], c.weight, need.weight, out);
        }
      }
    }
    return true;
  }

  void finish(const dtf::RasterSourceMeta& meta, RuntimeThumbnailPreview& result) {
    const RuntimeAlphaDiagnostics d =
        runtime_analyze_alpha_diagnostics(rgba_, static_cast<std::int32_t>(tw_), static_cast<std::int32_t>(th_));
    bool alpha_channel = meta.has_alpha;
    for (const dtf::ChannelInfo& channel : meta.channels) {
      if (channel.channel_role() == dtf::ChannelRole::alpha) alpha_channel = true;
    }
    result.has_alpha = alpha_channel || d.has_transparency;
    // A rendered PDF page's edges are the renderer's, not the artwork's:
    // no soft-alpha facts or content bounds are claimed for it.
    if (meta.kind != static_cast<std::uint8_t>(dtf::SourceKind::pdf)) {
      result.has_soft_alpha = d.has_soft_alpha;
      result.soft_alpha_percent = d.soft_alpha_percent;
      const SourceCropRect bounds{static_cast<std::uint32_t>(d.content_x), static_cast<std::uint32_t>(d.content_y),
                                  static_cast<std::uint32_t>(d.content_width),
                                  static_cast<std::uint32_t>(d.content_height)};
      result.content_bounds = runtime_scale_crop_to_source(bounds, meta.width, meta.height,
                                                           static_cast<std::int32_t>(tw_),
                                                           static_cast<std::int32_t>(th_));
    }
    std::vector<std::uint32_t> words =
        rgba_to_bgra_premultiplied(rgba_, static_cast<std::int32_t>(tw_), static_cast<std::int32_t>(th_));
    rgba_ = {};
    if (words.empty()) {
      result.error = "cannot create BGRA " + label_ + " surface";
      return;
    }
    dtf::qtui::PreviewImage& image = result.image;
    image.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(std::move(words));
    image.width = static_cast<std::int32_t>(tw_);
    image.height = static_cast<std::int32_t>(th_);
    image.stride = static_cast<std::int32_t>(tw_ * 4);
    image.source_path = meta.path;
    image.page_index = static_cast<std::int32_t>(meta.page_index);
    image.page_count = static_cast<std::int32_t>(std::max<std::uint32_t>(1, meta.page_count));
    result.target_width = tw_;
    result.target_height = th_;
    result.valid = image.valid();
    if (!result.valid) result.error = label_ + " image surface is invalid";
  }

  void report(const dtf::RasterSourceMeta& meta, Clock::duration total) const {
    const std::int64_t total_ms = whole_ms(total);
    const std::int64_t read_ms = whole_ms(read_sample_time_);
    if (total_ms < 150 && read_ms < 75 && bands_ <= 16) return;
    const dtf::RasterSourceStats stats = source_->stats();
    std::ostringstream line;
    line << "event=preview_decode_breakdown label=" << label_ << " total_ms=" << total_ms
         << " open_ms=" << whole_ms(open_time_) << " read_sample_ms=" << read_ms
         << " convert_ms=" << whole_ms(convert_time_) << " bands=" << bands_ << " row_reads=" << stats.row_reads
         << " full_decodes=" << stats.full_decodes << " native_rows=" << (source_->supports_native_row_reads() ? 1 : 0)
         << " source=" << meta.width << "x" << meta.height << " target=" << tw_ << "x" << th_
         << " sampling=" << sampling_name(sampling_) << " file=" << runtime_perf_name_for_path(path_);
    append_runtime_perf_telemetry_line(line.str());
  }

  std::string path_;
  std::uint32_t page_ = 0;
  int max_short_side_ = 0;
  std::uint64_t max_pixels_ = 0;
  int max_long_side_ = 0;
  std::string label_;

  std::shared_ptr<dtf::RasterSource> source_;
  Sampling sampling_ = Sampling::nearest;
  std::uint32_t tw_ = 0;
  std::uint32_t th_ = 0;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t bands_ = 0;
  Clock::duration open_time_{};
  Clock::duration read_sample_time_{};
  Clock::duration convert_time_{};
};

}  // namespace

RuntimeThumbnailPreview load_runtime_scaled_preview(const std::string& path, std::uint32_t page, int max_short_side,
                                                    std::uint64_t max_pixels, int max_long_side, const char* label) {
  const std::string name = (label != nullptr && *label != '\0') ? label : "preview";
  RuntimeThumbnailPreview result;
  try {
    ScaledDecode decode(path, page, max_short_side, max_pixels, max_long_side, name);
    decode.run(result);
  } catch (const std::exception& e) {
    result.valid = false;
    result.error = e.what();
    Logger::instance().log(LogLevel::WARN, "ProductGuiRuntimeMain: ", name, " decode failed for ", path, ": ",
                           result.error);
  } catch (...) {
    result.valid = false;
    result.error = "unknown error";
    Logger::instance().log(LogLevel::WARN, "ProductGuiRuntimeMain: ", name, " decode failed for ", path,
                           ": unknown error");
  }
  if (!result.error.empty()) result.valid = false;
  return result;
}

}  // namespace dtf::gui::runtime

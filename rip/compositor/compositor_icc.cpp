// Colour management of the compositor: the sheet's ICC settings, converters
// built lazily per worker context (or shared under the ICC mutex), failing
// closed so a managed job never prints unmanaged colour; extra output
// channels; PDF white refusal; and the cached two-level test of a source's
// white or opacity coverage.

#include <chrono>
#include <optional>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "imaging/colour/icc_converter.h"
#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/formats/png/png_device_colour.h"
#include "imaging/formats/png/png_io.h"
#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {
namespace {

bool colour_managed(const IccSettings& icc) { return icc.enabled && !icc.output_profile.empty(); }

// Coverage values this close to 0 or 255 count as fully off or on: they are
// what anti-aliased edges of hard masks leave after resampling.
bool soft_value(std::uint8_t v) { return v > 4 && v < 251; }

}  // namespace

IccSettings StripCompositor::icc_settings() const {
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return icc_;
}

float StripCompositor::profile_color_density_max() const {
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return profile_color_density_max_;
}

void StripCompositor::set_icc(const IccSettings& settings) {
  std::scoped_lock lock(icc_mutex_, lane_icc_mutex_, task_icc_mutex_);
  icc_ = settings;
  profile_color_density_max_ = 0.0f;
  if (colour_managed(icc_)) {
    double value = 0.0;
    std::string error;
    if (IccConverter::detect_output_profile_total_area_coverage(icc_.output_profile, value, &error)) {
      profile_color_density_max_ = static_cast<float>(value);
    } else {
      Logger::instance().log(LogLevel::WARN, "ICC profile color-density max unavailable: ", error);
    }
  }
  clear_icc_cache_locked();
}

void StripCompositor::clear_icc_cache_locked() {
  shared_icc_.rgb_converter.reset();
  shared_icc_.cmyk_converter.reset();
  shared_icc_.rgb_error.clear();
  shared_icc_.cmyk_error.clear();
  shared_icc_.rgb_attempted = false;
  shared_icc_.cmyk_attempted = false;
  lane_icc_contexts_.clear();
  task_icc_contexts_.clear();
}

bool StripCompositor::ensure_converter(BlitIccContext* ctx, bool rgb, std::string* error) const {
  if (!rgb && cmyk_icc_failure_forced()) return true;
  std::unique_lock<std::mutex> lock(icc_mutex_, std::defer_lock);
  if (ctx == nullptr) {
    // The whole build runs under the lock: the shared converters are built
    // once, whichever thread asks first.
    lock.lock();
    ctx = &shared_icc_;
  }
  const IccSettings settings = ctx == &shared_icc_ ? icc_ : icc_settings();
  if (!colour_managed(settings) || (!rgb && settings.input_cmyk_profile.empty())) {
    if (error != nullptr) {
      *error = rgb ? "ICC disabled or output profile is empty" : "ICC disabled or CMYK/output profile is empty";
    }
    return false;
  }
  bool& attempted = rgb ? ctx->rgb_attempted : ctx->cmyk_attempted;
  std::unique_ptr<IccConverter>& converter = rgb ? ctx->rgb_converter : ctx->cmyk_converter;
  std::string& stored_error = rgb ? ctx->rgb_error : ctx->cmyk_error;
  if (!attempted) {
    // Tried once per context until the next clear: a broken profile costs
    // one parse per worker, not one per strip.
    attempted = true;
    auto built = std::make_unique<IccConverter>();
    std::string reason;
    const bool ok = rgb ? built->init_rgb_to_cmyk(settings, &reason) : built->init_cmyk_to_cmyk(settings, &reason);
    if (ok) {
      converter = std::move(built);
      stored_error.clear();
    } else {
      stored_error = !reason.empty() ? reason : (rgb ? "RGB->CMYK ICC init failed" : "CMYK->CMYK ICC init failed");
    }
  }
  if (converter) return true;
  if (error != nullptr) *error = stored_error;
  return false;
}

bool StripCompositor::ensure_rgb_icc_converter(BlitIccContext* ctx, std::string* error) const {
  return ensure_converter(ctx, true, error);
}

bool StripCompositor::ensure_cmyk_icc_converter(BlitIccContext* ctx, std::string* error) const {
  return ensure_converter(ctx, false, error);
}

std::uint32_t StripCompositor::rgb_icc_output_channels(BlitIccContext* ctx) const {
  if (ctx != nullptr && ctx->rgb_converter)
    return std::max<std::uint32_t>(4, ctx->rgb_converter->output_channel_count());
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return shared_icc_.rgb_converter ? std::max<std::uint32_t>(4, shared_icc_.rgb_converter->output_channel_count()) : 4;
}

std::uint32_t StripCompositor::cmyk_icc_output_channels(BlitIccContext* ctx) const {
  if (ctx != nullptr && ctx->cmyk_converter)
    return std::max<std::uint32_t>(4, ctx->cmyk_converter->output_channel_count());
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return shared_icc_.cmyk_converter ? std::max<std::uint32_t>(4, shared_icc_.cmyk_converter->output_channel_count())
                                    : 4;
}

bool StripCompositor::convert_rgb_to_cmyk_icc(BlitIccContext* ctx, const std::uint8_t* rgb, std::uint8_t* out,
                                              std::uint32_t count, const std::uint16_t* rgb16,
                                              const std::shared_ptr<const PngDeviceColour>& png) const {
  auto convert = [&](const IccConverter& c) {
    if (png) return c.convert_png_to_output(png, rgb, rgb16, out, count);
    if (rgb16 != nullptr) return c.convert_rgb16_to_output(rgb16, out, count);
    return c.convert_rgb_to_output(rgb, out, count);
  };
  if (ctx != nullptr) return ctx->rgb_converter ? convert(*ctx->rgb_converter) : false;
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return shared_icc_.rgb_converter ? convert(*shared_icc_.rgb_converter) : false;
}

bool StripCompositor::convert_cmyk_to_cmyk_icc(BlitIccContext* ctx, const std::uint8_t* cmyk, std::uint8_t* out,
                                               std::uint32_t count) const {
  if (cmyk_icc_failure_forced()) return false;
  if (ctx != nullptr)
    return ctx->cmyk_converter ? ctx->cmyk_converter->convert_cmyk_to_output(cmyk, out, count) : false;
  std::lock_guard<std::mutex> lock(icc_mutex_);
  return shared_icc_.cmyk_converter ? shared_icc_.cmyk_converter->convert_cmyk_to_output(cmyk, out, count) : false;
}

void StripCompositor::convert_cmyk_to_cmyk_icc_or_throw(BlitIccContext* ctx, const std::uint8_t* cmyk,
                                                        std::uint8_t* out, std::uint32_t count) const {
  if (!convert_cmyk_to_cmyk_icc(ctx, cmyk, out, count)) {
    throw_icc_fail_closed("CMYK->CMYK ICC conversion failed at runtime");
  }
}

void StripCompositor::throw_icc_fail_closed(const std::string& message) {
  const std::string text = message.empty() ? std::string("unknown ICC/profile error") : message;
  Logger::instance().log(LogLevel::ERROR, "StripCompositor: ICC/profile fail-closed: ", text);
  throw std::runtime_error("ICC/profile conversion failed: " + text);
}

std::shared_ptr<const PngDeviceColour> declared_png_colour(const IccSettings& settings, const std::string& path) {
  if (!colour_managed(settings) || !is_png_extension(path) || !settings.input_rgb_profile.empty()) return nullptr;
  return read_png_device_colour(path);
}

void require_supported_pdf_white(const CompositorConfig& config, std::uint32_t pdf_spot_white_status,
                                 const std::string& detail) {
  const WhiteGenerationMode mode = config.white_generation_mode;
  if (mode != WhiteGenerationMode::Auto && mode != WhiteGenerationMode::SpotOnly) return;
  const std::vector<OutputChannelAssignment> planes = compositor_plane_assignments(config);
  const std::size_t n = std::min<std::size_t>(planes.size(), config.channels);
  if (std::find(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(n), OutputChannelAssignment::W) ==
      planes.begin() + static_cast<std::ptrdiff_t>(n)) {
    return;
  }
  const std::string error =
      pdf_spot_white_requirement_error(static_cast<PdfSpotWhiteStatus>(pdf_spot_white_status), detail);
  if (error.empty()) return;
  Logger::instance().log(LogLevel::ERROR, "StripCompositor: ", error);
  throw std::runtime_error(error);
}

IccExtraOutputPlan build_icc_extra_output_plan(const IccSettings& settings,
                                               const std::vector<OutputChannelAssignment>& planes,
                                               std::uint32_t converter_channels) {
  IccExtraOutputPlan plan;
  plan.output_channels = std::max<std::uint32_t>(converter_channels, 4);
  plan.plane_for_channel.assign(plan.output_channels, -1);
  const std::size_t extras = std::min<std::size_t>(
      {static_cast<std::size_t>(plan.output_channels - 4), 4, settings.output_profile_extra_channel_map.size()});
  for (std::size_t i = 0; i < extras; ++i) {
    const std::string& name = settings.output_profile_extra_channel_map[i];
    if (name.empty()) continue;
    const OutputChannelAssignment a = output_channel_assignment_from_string(name);
    if (!output_channel_assignment_is_spot(a)) continue;
    const auto it = std::find(planes.begin(), planes.end(), a);
    if (it != planes.end()) plan.plane_for_channel[4 + i] = static_cast<std::int32_t>(it - planes.begin());
  }
  return plan;
}

bool StripCompositor::get_or_classify_white_kind_for_source(const SourceCacheKey& key, const LoadedImage* image,
                                                            RasterSource* source, WhiteGenerationMode mode,
                                                            bool allow_alpha_optimization) const {
  const std::string cache_key = key.text + "|wg=" + white_generation_mode_to_string(mode);
  if (key.cacheable) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    if (auto it = white_kind_cache_.find(cache_key); it != white_kind_cache_.end()) {
      add_profile_count(&StripCompositorProfileStats::white_classify_hits, 1);
      return it->second;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const bool auto_or_spot = mode == WhiteGenerationMode::Auto || mode == WhiteGenerationMode::SpotOnly;

  auto classify = [&]() -> std::optional<bool> {  // nullopt: answer false, do not cache
    const bool use_source =
        source != nullptr && (source->supports_native_row_reads() || source->has_materialized_full_image());
    const std::vector<ChannelInfo>& channels = use_source ? source->meta().channels : image->channels;
    const int white = channel_index_of(channels, ChannelRole::white);
    const int alpha_channel = channel_index_of(channels, ChannelRole::alpha);
    const int opacity_channel = channel_index_of(channels, ChannelRole::opacity);
    if (use_source) {
      const RasterSourceMeta& meta = source->meta();
      const std::uint32_t w = meta.width, h = meta.height, bpp = meta.bytes_per_pixel;
      if (w == 0 || h == 0 || bpp == 0) return false;
      const bool alpha = meta.has_alpha && alpha_channel >= 0 && static_cast<std::uint32_t>(alpha_channel) < bpp;
      const int tested_opacity = opacity_channel >= 0 ? opacity_channel : alpha_channel;
      // The test is symmetric, so the white channel's raw byte (0 = full
      // ink) serves as well as its coverage.
      int tested = -1;
      if (white >= 0) {
        if (auto_or_spot) {
          tested = white;
        } else if (mode == WhiteGenerationMode::Alpha && alpha) {
          tested = tested_opacity;
        }
      } else if ((mode == WhiteGenerationMode::Auto || mode == WhiteGenerationMode::Alpha) && alpha) {
        tested = tested_opacity;
      }
      if (tested < 0 || static_cast<std::uint32_t>(tested) >= bpp) return true;
      const bool optimize = alpha && allow_alpha_optimization && config_.image_processing.alpha_optimization_enabled;
      std::vector<std::uint8_t> rows;
      for (std::uint32_t first = 0; first < h; first += 256) {
        const std::uint32_t count = std::min<std::uint32_t>(256, h - first);
        std::string error;
        if (!source->read_rows(first, count, rows, &error)) {
          Logger::instance().log(LogLevel::WARN, "StripCompositor: white coverage classification row read failed for '",
                                 meta.path, "': ", error);
          return false;
        }
        if (rows.size() < static_cast<std::uint64_t>(w) * bpp * count) {
          Logger::instance().log(LogLevel::WARN, "StripCompositor: white coverage classification short row read for '",
                                 meta.path, "'");
          return false;
        }
        if (optimize) {
          std::string error_text;
          if (!optimize_rip_source_alpha(rows, bpp, alpha_channel, opacity_channel, config_.image_processing,
                                         error_text, meta.alpha_association)) {
            throw std::runtime_error(error_text);
          }
        }
        const std::size_t n = static_cast<std::size_t>(w) * count;
        for (std::size_t p = 0; p < n; ++p) {
          if (soft_value(rows[p * bpp + static_cast<std::size_t>(tested)])) return false;
        }
      }
      return true;
    }
    if (image == nullptr || image->width == 0 || image->height == 0) return std::nullopt;
    const std::uint32_t bpp = image->bytes_per_pixel;
    const bool alpha = image->has_alpha && alpha_channel >= 0 && static_cast<std::uint32_t>(alpha_channel) < bpp;
    const int tested_opacity = opacity_channel >= 0 ? opacity_channel : alpha_channel;
    const std::size_t n = static_cast<std::size_t>(image->width) * image->height;
    auto all_hard_white = [&] {
      if (image->white_coverage.size() < n) return true;
      for (std::size_t p = 0; p < n; ++p) {
        if (soft_value(image->white_coverage[p])) return false;
      }
      return true;
    };
    auto all_hard_opacity = [&] {
      if (tested_opacity < 0 || static_cast<std::uint32_t>(tested_opacity) >= bpp || image->pixels.size() < n * bpp) {
        return true;
      }
      for (std::size_t p = 0; p < n; ++p) {
        if (soft_value(image->pixels[p * bpp + static_cast<std::size_t>(tested_opacity)])) return false;
      }
      return true;
    };
    if (alpha) {
      if (white >= 0) {
        if (auto_or_spot) return all_hard_white();
        if (mode == WhiteGenerationMode::Alpha) return all_hard_opacity();
        return true;
      }
      if (mode == WhiteGenerationMode::Auto || mode == WhiteGenerationMode::Alpha) return all_hard_opacity();
      return true;
    }
    if (white >= 0 && auto_or_spot) return all_hard_white();
    return true;
  };

  const std::optional<bool> answer = classify();
  if (!answer) return false;
  if (key.cacheable) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    white_kind_cache_[cache_key] = *answer;
    prune_white_kind_cache_after_insert_locked(cache_key);
  }
  add_profile_count(&StripCompositorProfileStats::white_classify_misses, 1);
  add_profile_ns(&StripCompositorProfileStats::white_classify_ns, elapsed_ns(start));
  return *answer;
}

}  // namespace dtf

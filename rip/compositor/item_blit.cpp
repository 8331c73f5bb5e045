// Drawing one placement into one strip: which path obtains its pixels (rows
// streamed from a large source, or the whole decoded image through a
// prepared raster or the full-load kernel), and how its rows are split over
// row workers.

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "core/concurrency/fork_join.h"
#include "core/foundation/logger.h"
#include "imaging/sources/image_meta_probe.h"
#include "imaging/sources/raster_sources.h"
#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/item_kernel.h"
#include "rip/compositor/output_env_override.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {
namespace {

// A source this large (2048 x 2048) streams its rows instead of being
// decoded whole, unless it is a platform-decoded raster that fits 256 MiB.
constexpr std::uint64_t kLargeSourcePixels = 4194304;
constexpr std::uint64_t kLargeRasterBytes = 268435456;

const char* source_kind_name(std::uint8_t kind) {
  switch (kind) {
    case 1:
      return "TIFF";
    case 2:
      return "WIC";
    case 3:
      return "PDF";
    case 4:
      return "Photoshop";
    default:
      return "Unknown";
  }
}

// Output-changing overrides are read and reported, never honoured.
void report_ignored_source_path_overrides() {
  for (const char* name : {"KELMORIN_FORCE_FULL_LOAD_IMAGES", "KELMORIN_FORCE_LOW_MEMORY_IMAGES"}) {
    if (output_env_override_truthy_value(std::getenv(name))) log_output_env_override_ignored_once(name);
  }
}

struct BlitRows {
  std::uint32_t start = 0;  // item rows to draw
  std::uint32_t end = 0;
};

// Splits an item's rows over row workers. A blit with an ICC context (a
// strip lane of a parallel strip) never splits: its converters are its own.
template <typename Kernel>
ComposeRowChunkStats run_item_row_chunks(const StripCompositor& compositor, const BlitRows& rows, std::uint32_t dst_w,
                                         StripCompositor::BlitIccContext* icc, Kernel&& kernel) {
  if (icc != nullptr) return kernel(rows.start, rows.end, nullptr);
  const std::uint32_t count = rows.end - rows.start;
  const unsigned threads = compose_parallel_row_thread_count(count, dst_w);
  if (threads <= 1) return kernel(rows.start, rows.end, nullptr);
  // One item of this compositor splits its rows at a time: the task
  // contexts are not shared.
  std::unique_lock<std::mutex> lock = compositor.lock_task_icc_contexts();
  std::vector<StripCompositor::BlitIccContext*> contexts(threads);
  for (unsigned i = 0; i < threads; ++i) contexts[i] = compositor.task_icc_context_locked(i);
  std::vector<ComposeRowChunkStats> stats(threads);
  fork_join(threads, threads, [&](std::size_t i) {
    const std::uint32_t base = count / threads;
    const std::uint32_t extra = count % threads;
    const auto chunk = static_cast<std::uint32_t>(i);
    const std::uint32_t first = rows.start + chunk * base + std::min(chunk, extra);
    const std::uint32_t size = base + (chunk < extra ? 1 : 0);
    stats[i] = kernel(first, first + size, contexts[i]);
  });
  ComposeRowChunkStats total;
  for (const auto& s : stats) total += s;
  return total;
}

}  // namespace

double effective_rotation_degrees(bool rotated, double rotation_degrees) {
  double a = std::isfinite(rotation_degrees) ? std::fmod(rotation_degrees, 360.0) : 0.0;
  if (a < 0.0) a += 360.0;
  if (std::fabs(a - 360.0) <= 1e-9) a = 0.0;
  if (rotated && std::fabs(a) <= 1e-6) {
    a = 90.0;
  } else if (std::fabs(a) <= 1e-6) {
    a = 0.0;
  }
  for (double snap : {90.0, 180.0, 270.0}) {
    if (std::fabs(a - snap) <= 1e-6) a = snap;
  }
  return a;
}

RotationSampleFrame make_rotation_sample_frame(bool rotated, std::uint32_t crop_width, std::uint32_t crop_height,
                                               double rotation_degrees) {
  RotationSampleFrame f;
  f.angle = effective_rotation_degrees(rotated, rotation_degrees);
  if (f.angle == 0.0) {
    f.width = crop_width;
    f.height = crop_height;
    return f;
  }
  f.rotated = true;
  const double radians = f.angle * 3.141592653589793 / 180.0;
  f.cos = std::cos(radians);
  f.sin = std::sin(radians);
  const double xs[4] = {0.0, static_cast<double>(crop_width), 0.0, static_cast<double>(crop_width)};
  const double ys[4] = {0.0, 0.0, static_cast<double>(crop_height), static_cast<double>(crop_height)};
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    const double rx = xs[i] * f.cos - ys[i] * f.sin;
    const double ry = xs[i] * f.sin + ys[i] * f.cos;
    if (i == 0 || rx < min_x) min_x = rx;
    if (i == 0 || rx > max_x) max_x = rx;
    if (i == 0 || ry < min_y) min_y = ry;
    if (i == 0 || ry > max_y) max_y = ry;
  }
  f.min_x = min_x;
  f.min_y = min_y;
  auto extent_px = [](double extent) {
    if (!(extent > 0.0)) return 1u;
    const double c = std::ceil(extent - 1e-9);
    return c > 1.0 ? static_cast<std::uint32_t>(c) : 1u;
  };
  f.width = extent_px(max_x - min_x);
  f.height = extent_px(max_y - min_y);
  return f;
}

std::vector<int> source_channel_indices_for_output_planes(const std::vector<ChannelInfo>& channels,
                                                          const std::vector<OutputChannelAssignment>& planes) {
  std::vector<int> spots;
  for (const ChannelInfo& c : channels) {
    if (c.channel_role() == ChannelRole::spot) spots.push_back(c.index);
  }
  std::size_t next_spot = 0;
  std::vector<int> out;
  out.reserve(planes.size());
  for (OutputChannelAssignment a : planes) {
    if (output_channel_assignment_is_spot(a)) {
      out.push_back(next_spot < spots.size() ? spots[next_spot++] : -1);
      continue;
    }
    const auto v = static_cast<std::int32_t>(a);
    out.push_back(v >= 0 && v <= 4 ? channel_index_of(channels, static_cast<ChannelRole>(v)) : -1);
  }
  return out;
}

void StripCompositor::blit_item_impl(const PlacedItem& placement, StripBuffer& strip, BlitIccContext* icc,
                                     WorkerRasterSourceCache* worker, std::int64_t origin_x, std::int64_t origin_y,
                                     RipAllocationContext& allocation) const {
  const std::uint32_t dpi = config_.source_dpi;
  const std::int64_t x_off = std::llround(static_cast<double>(placement.x_in) * dpi) - origin_x;
  const std::int64_t y_off = std::llround(static_cast<double>(placement.y_in) * dpi) - origin_y;
  const auto dst_w = static_cast<std::uint32_t>(item_pixel_extent(placement.width_in, dpi));
  const auto dst_h = static_cast<std::uint32_t>(item_pixel_extent(placement.height_in, dpi));
  const std::int64_t first = strip.y;
  const std::int64_t end = first + strip.height;
  if (!(y_off + dst_h > first && y_off < end)) return;
  BlitRows rows;
  rows.start = y_off < first ? static_cast<std::uint32_t>(std::min<std::int64_t>(first - y_off, dst_h)) : 0;
  rows.end = static_cast<std::uint32_t>(std::min<std::int64_t>(end - y_off, dst_h));
  if (rows.start >= rows.end) return;

  const bool profiling = profile_enabled();
  add_profile_count(&StripCompositorProfileStats::items_blitted, 1);
  const ImageSourceRef ref{placement.source_path, source_page(placement)};
  const std::string& path = placement.source_path;
  const bool allow_alpha = !placement.preserve_source_alpha;
  const SourceCacheKey key = make_source_cache_key(ref, allow_alpha);
  const bool rotated = effective_rotation_degrees(placement.rotated, placement.rotation_degrees) >= 1e-6;

  auto add_chunk_stats = [&](const ComposeRowChunkStats& s) {
    add_profile_count(&StripCompositorProfileStats::pixels_written, s.pixels_written);
    add_profile_ns(&StripCompositorProfileStats::color_convert_ns, s.color_convert_ns);
    add_profile_ns(&StripCompositorProfileStats::icc_init_ns, s.icc_init_ns);
  };
  auto white_kind_of = [&](const LoadedImage* image, RasterSource* src) -> WhiteKindQuery {
    return [this, &key, image, src, allow_alpha](WhiteGenerationMode mode) {
      return get_or_classify_white_kind_for_source(key, image, src, mode, allow_alpha);
    };
  };

  // --- source access --------------------------------------------------------
  std::shared_ptr<RasterSource> source;
  std::shared_ptr<std::mutex> use_mutex;
  std::unique_lock<std::mutex> use_lock;
  {
    const auto start = std::chrono::steady_clock::now();
    try {
      source = get_or_open_raster_source(ref, key, worker);
      if (source && key.cacheable && source->is_shareable_across_threads()) {
        // A shared source serves one blit at a time, from its description
        // to the rows checked after the read.
        use_mutex = get_raster_source_use_mutex(key);
        use_lock = std::unique_lock<std::mutex>(*use_mutex);
      }
    } catch (const std::exception& e) {
      Logger::instance().log(LogLevel::WARN, "StripCompositor: cannot open raster source: ", path, ": ", e.what());
      source.reset();
    }
    if (profiling) add_profile_ns(&StripCompositorProfileStats::source_open_ns, elapsed_ns(start));
  }
  auto release_use = [&] {
    if (use_lock.owns_lock()) use_lock.unlock();
  };

  bool low_memory_drawn = false;
  if (source) {
    const RasterSourceMeta& meta = source->meta();
    require_supported_pdf_white(config_, meta.pdf_spot_white_status, meta.pdf_spot_white_detail);
    report_ignored_source_path_overrides();
    const std::uint64_t pixels = static_cast<std::uint64_t>(meta.width) * meta.height;
    const bool large =
        meta.kind == 3 ||
        (pixels >= kLargeSourcePixels &&
         (meta.kind != 2 || pixels * std::max<std::uint64_t>(meta.bytes_per_pixel, 1) > kLargeRasterBytes));
    const bool native = source->supports_native_row_reads();
    const char* kind = source_kind_name(meta.kind);
    if (native && large && !rotated) {
      low_memory_drawn = [&]() -> bool {
        allocation.source_width_px = meta.width;
        allocation.source_height_px = meta.height;
        if (meta.width == 0 || meta.height == 0 || meta.bytes_per_pixel == 0) return false;
        const ItemSourceFacts facts = item_source_facts(meta);
        const ItemCrop crop = clamp_item_crop(placement.crop, meta.width, meta.height);
        const RotationSampleFrame frame = make_rotation_sample_frame(false, crop.width, crop.height, 0.0);
        std::uint64_t icc_ns = 0;
        // The white kind needs the read rows' source; it is asked after the
        // read, so the plan is built with a placeholder and patched below.
        bool asked_white_kind = false;
        ItemPlan plan = make_item_plan(
            *this, facts, crop, frame, dst_w, dst_h, x_off, y_off, icc,
            [&](WhiteGenerationMode) {
              asked_white_kind = true;
              return false;
            },
            profiling, &icc_ns);
        add_profile_ns(&StripCompositorProfileStats::icc_init_ns, icc_ns);
        std::uint32_t need_first = UINT32_MAX, need_last = 0;
        for (std::uint32_t r = rows.start; r < rows.end; ++r) {
          const AxisSample ys = axis_sample(r, dst_h, crop.height);
          need_first = std::min({need_first, ys.x0, ys.x1});
          need_last = std::max({need_last, ys.x0, ys.x1});
          if (plan.downscaled) {
            const AxisBoxRange box = axis_box_range(r, dst_h, crop.height);
            if (box.hi > box.lo) {
              need_first = std::min(need_first, box.lo);
              need_last = std::max(need_last, box.hi - 1);
            }
          }
        }
        if (need_last < need_first || need_first >= crop.height) return false;
        const std::uint32_t read_first = crop.y + need_first;
        const std::uint32_t read_last = crop.y + std::min(crop.height - 1, need_last);
        Logger::instance().log(LogLevel::DEBUG, "StripCompositor: ", kind, " low-memory row path active for '", path,
                               "' y=", read_first, "..", read_last);
        std::vector<std::uint8_t> buffer;
        std::string error;
        const auto read_start = std::chrono::steady_clock::now();
        const bool read_ok = source->read_rows(read_first, read_last - read_first + 1, buffer, &error);
        if (profiling) add_profile_ns(&StripCompositorProfileStats::source_read_ns, elapsed_ns(read_start));
        if (!read_ok) {
          release_use();
          Logger::instance().log(LogLevel::WARN, "StripCompositor: ", kind, " low-memory row read fallback for '", path,
                                 "': ", error.empty() ? std::string("unknown row-read error") : error, " [",
                                 source->row_read_mode(), "]");
          return false;
        }
        if (allow_alpha && plan.alpha_usable && config_.image_processing.alpha_optimization_enabled) {
          std::string alpha_error;
          if (!optimize_rip_source_alpha(buffer, meta.bytes_per_pixel, plan.alpha, plan.coverage,
                                         config_.image_processing, alpha_error, meta.alpha_association)) {
            throw std::runtime_error(alpha_error);
          }
        }
        add_profile_count(&StripCompositorProfileStats::lowmem_items, 1);
        if (asked_white_kind) {
          const WhiteKindQuery query = white_kind_of(nullptr, source.get());
          plan.white_nearest = query(plan.mode);
          const WhiteGenerationMode coverage_mode =
              plan.coverage_from_white && !plan.spot_white ? WhiteGenerationMode::SpotOnly : plan.mode;
          plan.coverage_nearest = coverage_mode == plan.mode ? plan.white_nearest : query(coverage_mode);
        }
        if (source->has_materialized_full_image()) evict_raster_source(key, source.get(), worker, true);
        release_use();
        const LowMemoryRows read{buffer.data(), read_first, read_last};
        add_chunk_stats(run_item_row_chunks(
            *this, rows, dst_w, icc, [&](std::uint32_t r0, std::uint32_t r1, BlitIccContext* chunk) {
              return draw_low_memory_rows(*this, plan, read, strip, r0, r1, chunk, icc, profiling);
            }));
        return true;
      }();
      if (low_memory_drawn) return;
    } else if (native && large && rotated) {
      Logger::instance().log(LogLevel::DEBUG, "StripCompositor: ", kind, " low-memory fallback for rotated item '",
                             path, "': rotated mapping currently uses full-load path");
    } else if (!native) {
      Logger::instance().log(LogLevel::DEBUG, "StripCompositor: ", kind, " low-memory unavailable for '", path,
                             "': ", source->row_read_mode());
    } else {
      Logger::instance().log(LogLevel::DEBUG, "StripCompositor: ", kind, " source ", meta.width, "x", meta.height,
                             " below large-source threshold; using full-load path for '", path, "'");
    }
    // Small or non-streaming sources are remembered so later strips go
    // straight to the decoded image without reopening the file.
    evict_raster_source(key, source.get(), worker, !(native && large));
    release_use();
    source.reset();
  }

  // --- full-load path ---------------------------------------------------------
  release_use();
  std::shared_ptr<const LoadedImage> image;
  {
    const auto start = std::chrono::steady_clock::now();
    try {
      image = get_or_load_image(ref, key, allow_alpha);
    } catch (const std::exception& e) {
      const std::string text = "StripCompositor: cannot render source '" + path + "': " + e.what();
      Logger::instance().log(LogLevel::ERROR, text);
      throw std::runtime_error(text);
    }
    if (profiling) add_profile_ns(&StripCompositorProfileStats::image_load_ns, elapsed_ns(start));
  }
  if (!image || image->width == 0 || image->height == 0 || image->bytes_per_pixel == 0 || image->pixels.empty()) {
    const std::string text = "StripCompositor: source decoded to an empty image: '" + path + "'";
    Logger::instance().log(LogLevel::ERROR, text);
    throw std::runtime_error(text);
  }
  add_profile_count(&StripCompositorProfileStats::full_load_items, 1);
  require_supported_pdf_white(config_, image->pdf_spot_white_status, image->pdf_spot_white_detail);

  if (auto prepared = get_or_prepare_item_raster(placement, key, dst_w, dst_h, icc)) {
    std::uint64_t drawn = 0;
    if (blit_prepared_item(*prepared, placement, strip, strip.y, strip.y + strip.height, rows.start, rows.end,
                           profiling ? &drawn : nullptr, origin_x, origin_y)) {
      add_profile_count(&StripCompositorProfileStats::pixels_written, drawn);
      return;
    }
  }

  allocation.source_width_px = image->width;
  allocation.source_height_px = image->height;
  const ItemCrop crop = clamp_item_crop(placement.crop, image->width, image->height);
  const RotationSampleFrame frame =
      make_rotation_sample_frame(placement.rotated, crop.width, crop.height, placement.rotation_degrees);
  std::uint64_t icc_ns = 0;
  const ItemPlan plan = make_item_plan(*this, item_source_facts(*image, path), crop, frame, dst_w, dst_h, x_off, y_off,
                                       icc, white_kind_of(image.get(), nullptr), profiling, &icc_ns);
  add_profile_ns(&StripCompositorProfileStats::icc_init_ns, icc_ns);
  add_chunk_stats(
      run_item_row_chunks(*this, rows, dst_w, icc, [&](std::uint32_t r0, std::uint32_t r1, BlitIccContext* chunk) {
        return draw_full_load_rows(*this, plan, *image, strip, r0, r1, chunk, icc, profiling);
      }));
}

void StripCompositor::preload_thread_affine_source(const std::vector<const PlacedItem*>& items) const {
  if (items.empty()) return;
  const PlacedItem& first = *items.front();
  const ImageSourceRef ref{first.source_path, source_page(first)};
  if (!raster_source_uses_thread_affine_decoder(ref)) return;
  for (const PlacedItem* item : items) {
    if (item->source_path != first.source_path || source_page(*item) != ref.page) return;
  }
  report_ignored_source_path_overrides();
  const ProbedImageMeta probed = ImageMetaProbe::probe(ref.path, ref.page);
  if (probed.kind != 2 || probed.width == 0 || probed.height == 0 ||
      static_cast<std::uint64_t>(probed.width) * probed.height * 4 > kLargeRasterBytes) {
    return;
  }
  const SourceCacheKey key = make_source_cache_key(ref, !first.preserve_source_alpha);
  if (!key.cacheable) return;
  const auto start = std::chrono::steady_clock::now();
  get_or_load_image(ref, key, !first.preserve_source_alpha);
  add_profile_ns(&StripCompositorProfileStats::image_load_ns, elapsed_ns(start));
}

}  // namespace dtf

// Prepared item rasters: a placement drawn from its decoded image once, at
// its final pixel size, cropped, rotated, colour-converted and with its
// white; every strip crossing it, and every copy of the same artwork at the
// same size, then only copies row spans.

#include <chrono>
#include <cstring>

#include "core/concurrency/fork_join.h"
#include "core/foundation/logger.h"
#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/item_kernel.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {
namespace {

// Larger rasters are drawn straight into the strips instead.
constexpr std::uint64_t kMaxPreparedPixels = 50331648;

std::string prepared_key(const StripCompositor& compositor, const StripCompositor::SourceCacheKey& source_key,
                         const PlacedItem& placement, std::uint32_t width, std::uint32_t height) {
  const CompositorConfig& config = compositor.config();
  const IccSettings icc = compositor.icc_settings();
  std::string key = source_key.text;
  key += "|w=" + std::to_string(width) + "|h=" + std::to_string(height);
  key +=
      "|rotdeg=" +
      std::to_string(std::llround(effective_rotation_degrees(placement.rotated, placement.rotation_degrees) * 1000.0));
  key += "|planes=";
  const auto planes = compositor_plane_assignments(config);
  for (std::size_t i = 0; i < planes.size(); ++i) {
    if (i > 0) key += ',';
    key += output_channel_assignment_to_string(planes[i]);
  }
  key += "|icc=" + std::string(icc.enabled ? "1" : "0");
  key += "|rgb=" + icc.input_rgb_profile + "|cmyk=" + icc.input_cmyk_profile + "|out=" + icc.output_profile;
  key += "|out_extra=";
  for (std::size_t i = 0; i < icc.output_profile_extra_channel_map.size(); ++i) {
    if (i > 0) key += ',';
    key += icc.output_profile_extra_channel_map[i];
  }
  key += "|intent=" + std::to_string(icc.intent) + "|bpc=" + (icc.use_bpc ? "1" : "0");
  key += "|force_cmyk_icc_fail=" + std::string(compositor.cmyk_icc_failure_forced() ? "1" : "0");
  key += std::string("|cr=") + resampling_mode_to_string(config.color_resampling);
  key += std::string("|crll=") + (config.color_linear_light ? "1" : "0");
  key += std::string("|wr=") + resampling_mode_to_string(config.white_resampling);
  key += std::string("|wg=") + white_generation_mode_to_string(config.white_generation_mode);
  key += std::string("|alpha=") + (config.emit_alpha ? "1" : "0");
  key += "|crop_req=" + std::to_string(placement.crop.x) + "," + std::to_string(placement.crop.y) + "," +
         std::to_string(placement.crop.width) + "," + std::to_string(placement.crop.height);
  return key;
}

}  // namespace

std::shared_ptr<const StripCompositor::PreparedItemRaster> StripCompositor::get_or_prepare_item_raster(
    const PlacedItem& placement, const SourceCacheKey& source_key, std::uint32_t width, std::uint32_t height,
    BlitIccContext* icc) const {
  if (width == 0 || height == 0 || config_.emit_srgb || !source_key.cacheable ||
      static_cast<std::uint64_t>(width) * height > kMaxPreparedPixels) {
    return nullptr;
  }
  const std::string key = prepared_key(*this, source_key, placement, width, height);
  {
    std::unique_lock<std::mutex> lock(cache_mutex_);
    for (;;) {
      if (auto it = prepared_cache_.find(key); it != prepared_cache_.end()) {
        add_profile_count(&StripCompositorProfileStats::prepared_raster_hits, 1);
        return it->second.value;
      }
      if (prepared_builds_.claim_or_wait(lock, key)) break;
    }
  }
  const BuildOnce::Claim claim(prepared_builds_, cache_mutex_, key);
  const bool profiling = profile_enabled();
  const ImageSourceRef ref{placement.source_path, source_page(placement)};
  const bool allow_alpha = !placement.preserve_source_alpha;
  std::shared_ptr<const LoadedImage> image;
  {
    const auto start = std::chrono::steady_clock::now();
    try {
      image = get_or_load_image(ref, source_key, allow_alpha);
    } catch (const std::exception& e) {
      Logger::instance().log(LogLevel::WARN, "StripCompositor: cannot open: ", placement.source_path, ": ", e.what());
      return nullptr;
    }
    if (profiling) add_profile_ns(&StripCompositorProfileStats::image_load_ns, elapsed_ns(start));
  }
  if (!image || image->width == 0 || image->height == 0) return nullptr;
  require_supported_pdf_white(config_, image->pdf_spot_white_status, image->pdf_spot_white_detail);

  const ItemCrop crop = clamp_item_crop(placement.crop, image->width, image->height);
  const RotationSampleFrame frame =
      make_rotation_sample_frame(placement.rotated, crop.width, crop.height, placement.rotation_degrees);
  std::uint64_t icc_ns = 0;
  const ItemPlan plan = make_item_plan(
      *this, item_source_facts(*image, placement.source_path), crop, frame, width, height, 0, 0, icc,
      [&](WhiteGenerationMode mode) {
        return get_or_classify_white_kind_for_source(source_key, image.get(), nullptr, mode, true);
      },
      profiling, &icc_ns);
  add_profile_ns(&StripCompositorProfileStats::icc_init_ns, icc_ns);

  // The raster is drawn like a strip of its own size, without the strip's
  // explicit-white plane (one flag covers the whole raster).
  StripBuffer canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.assignments = plan.assignments;
  canvas.plane_count = static_cast<std::uint32_t>(plan.assignments.size());
  canvas.has_alpha = config_.emit_alpha;
  canvas.allocate();
  canvas.explicit_white.clear();
  canvas.explicit_white.shrink_to_fit();

  auto raster = std::make_shared<PreparedItemRaster>();
  raster->width = width;
  raster->height = height;
  raster->explicit_white = plan.spot_white ? 1 : 0;
  raster->copy_mode = static_cast<std::uint8_t>(plan.plane_order);
  const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
  raster->coverage.assign(n, 0);
  raster->row_begin.assign(height, width);
  raster->row_end.assign(height, 0);
  raster->row_full.assign(height, 0);
  PreparedRowSink sink{raster->coverage.data(), raster->row_begin.data(), raster->row_end.data(),
                       raster->row_full.data()};

  const unsigned workers = icc != nullptr ? 1u : compose_parallel_row_thread_count(height, width);
  add_profile_count(&StripCompositorProfileStats::prepared_raster_row_workers, workers);
  ComposeRowChunkStats stats;
  if (workers > 1) {
    std::unique_lock<std::mutex> lock = lock_task_icc_contexts();
    std::vector<BlitIccContext*> contexts(workers);
    for (unsigned i = 0; i < workers; ++i) contexts[i] = task_icc_context_locked(i);
    std::vector<ComposeRowChunkStats> chunk_stats(workers);
    fork_join(workers, workers, [&](std::size_t i) {
      const auto r0 = static_cast<std::uint32_t>(i * height / workers);
      const auto r1 = static_cast<std::uint32_t>((i + 1) * height / workers);
      chunk_stats[i] = draw_full_load_rows(*this, plan, *image, canvas, r0, r1, contexts[i], icc, profiling, &sink);
    });
    for (const auto& s : chunk_stats) stats += s;
  } else {
    stats = draw_full_load_rows(*this, plan, *image, canvas, 0, height, nullptr, icc, profiling, &sink);
  }
  add_profile_ns(&StripCompositorProfileStats::color_convert_ns, stats.color_convert_ns);
  add_profile_ns(&StripCompositorProfileStats::icc_init_ns, stats.icc_init_ns);
  raster->planes = std::move(canvas.planes);
  raster->alpha = std::move(canvas.alpha);

  std::shared_ptr<const PreparedItemRaster> result = raster;
  std::lock_guard<std::mutex> lock(cache_mutex_);
  auto [it, inserted] =
      prepared_cache_.try_emplace(key, CacheEntry<std::shared_ptr<const PreparedItemRaster>>{result, 0});
  if (!inserted) return it->second.value;  // another thread prepared it first
  it->second.bytes = result->memory_bytes();
  prepared_cache_bytes_ += it->second.bytes;
  add_profile_count(&StripCompositorProfileStats::prepared_raster_builds, 1);
  add_profile_count(&StripCompositorProfileStats::prepared_raster_pixels, n);
  prune_prepared_item_cache_after_insert_locked(key);
  return result;
}

bool StripCompositor::blit_prepared_item(const PreparedItemRaster& raster, const PlacedItem& placement,
                                         StripBuffer& strip, std::uint32_t strip_row_begin, std::uint32_t strip_row_end,
                                         std::uint32_t item_row_begin, std::uint32_t item_row_end,
                                         std::uint64_t* pixels, std::int64_t origin_x, std::int64_t origin_y) const {
  const std::uint64_t n = static_cast<std::uint64_t>(raster.width) * raster.height;
  if (raster.width == 0 || raster.height == 0 || raster.coverage.size() < n ||
      raster.row_begin.size() < raster.height || raster.row_end.size() < raster.height ||
      raster.row_full.size() < raster.height || raster.planes.empty()) {
    return false;
  }
  for (const auto& plane : raster.planes) {
    if (plane.size() != raster.coverage.size()) return false;
  }
  if (!raster.alpha.empty() && raster.alpha.size() != raster.coverage.size()) return false;

  const std::uint32_t dpi = config_.source_dpi;
  const std::int64_t top = std::llround(static_cast<double>(placement.y_in) * dpi) - origin_y;
  const std::int64_t row0 = std::max<std::int64_t>(item_row_begin, static_cast<std::int64_t>(strip_row_begin) - top);
  const std::int64_t row1 = std::min<std::int64_t>(static_cast<std::int64_t>(strip_row_end) - top, item_row_end);
  if (row0 >= row1) return true;
  const std::int64_t left = std::llround(static_cast<double>(placement.x_in) * dpi);
  const std::int64_t col0 = std::max<std::int64_t>(0, origin_x - left);
  const std::int64_t col1 = std::min<std::int64_t>(origin_x - left + strip.width, raster.width);
  if (col0 >= col1) return true;
  const std::int64_t shift = left - origin_x;  // raster column c lands on strip column c + shift
  const std::uint8_t white_value = raster.explicit_white ? 255 : 0;
  const bool ordered = (raster.copy_mode == 1 || raster.copy_mode == 2) && raster.planes.size() > 4;
  std::uint64_t count = 0;

  for (std::int64_t r = row0; r < row1; ++r) {
    const std::int64_t strip_row = r + top - static_cast<std::int64_t>(strip.y);
    if (strip_row < 0 || strip_row >= strip.height) continue;
    const StripRowPointers rows = strip_row_write_pointers(strip, static_cast<std::uint32_t>(strip_row));
    const std::size_t base = static_cast<std::size_t>(r) * raster.width;
    const std::uint8_t* coverage = raster.coverage.data() + base;
    std::int64_t c0 = col0, c1 = col1;
    if (ordered) {
      c0 = std::max<std::int64_t>(c0, raster.row_begin[static_cast<std::size_t>(r)]);
      c1 = std::min<std::int64_t>(c1, raster.row_end[static_cast<std::size_t>(r)]);
      if (c0 >= c1) continue;
      const std::size_t planes = std::min<std::size_t>(5, rows.planes.size());
      if (raster.row_full[static_cast<std::size_t>(r)] && rows.planes.size() > 4) {
        // The whole span draws: one block copy per plane.
        const auto len = static_cast<std::size_t>(c1 - c0);
        const auto dst = static_cast<std::size_t>(c0 + shift);
        for (std::size_t l = 0; l < planes; ++l) {
          if (rows.planes[l] != nullptr) std::memcpy(rows.planes[l] + dst, raster.planes[l].data() + base + c0, len);
        }
        if (rows.explicit_white != nullptr) std::memset(rows.explicit_white + dst, white_value, len);
        if (rows.alpha != nullptr && !raster.alpha.empty()) {
          std::memcpy(rows.alpha + dst, raster.alpha.data() + base + c0, len);
        }
        count += len;
        continue;
      }
      for (std::int64_t c = c0; c < c1; ++c) {
        if (!coverage[c]) continue;
        const auto dst = static_cast<std::size_t>(c + shift);
        if (rows.planes.size() > 4) {
          for (std::size_t l = 0; l < planes; ++l) {
            if (rows.planes[l] != nullptr) rows.planes[l][dst] = raster.planes[l][base + static_cast<std::size_t>(c)];
          }
        }
        if (rows.explicit_white != nullptr) rows.explicit_white[dst] = white_value;
        if (rows.alpha != nullptr && !raster.alpha.empty())
          rows.alpha[dst] = raster.alpha[base + static_cast<std::size_t>(c)];
        ++count;
      }
      continue;
    }
    const std::size_t planes = std::min(raster.planes.size(), rows.planes.size());
    for (std::int64_t c = c0; c < c1; ++c) {
      if (!coverage[c]) continue;
      const auto dst = static_cast<std::size_t>(c + shift);
      for (std::size_t l = 0; l < planes; ++l) {
        if (rows.planes[l] != nullptr) rows.planes[l][dst] = raster.planes[l][base + static_cast<std::size_t>(c)];
      }
      if (rows.explicit_white != nullptr) rows.explicit_white[dst] = white_value;
      if (rows.alpha != nullptr) {
        rows.alpha[dst] = raster.alpha.empty() ? 255 : raster.alpha[base + static_cast<std::size_t>(c)];
      }
      ++count;
    }
  }
  if (pixels != nullptr) *pixels += count;
  return true;
}

}  // namespace dtf

// White channels with hard white resampling: every device pixel takes the
// density of the one source pixel nearest to it, so the underbase keeps the
// hard edges of the composed white coverage and grows no grey fringe. Then
// the white pre-threshold choke (adaptive: cut to the kept-white mask;
// hybrid: the hybrid intersection, then the same cut) and the masks.

#include "rip/driver/rip_hardware_profile.h"
#include "rip/engine/choke_samplers.h"
#include "rip/engine/hybrid_white_intersection.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/row_chunks.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {
namespace {

using Context = RipEngine::DeviceDomainChokeContext;

// Whether the white pre-threshold choke applies to a plane of w x h.
bool white_special_choke_applies(const RipConfig& c, bool white, const Context* ctx, std::uint32_t w, std::uint32_t h) {
  if (!white || !c.choke_enabled || !(c.choke_amount_px_300 > 0.0f) || ctx == nullptr) return false;
  if (c.white_choke_algorithm != RipWhiteChokeAlgorithm::adaptive &&
      c.white_choke_algorithm != RipWhiteChokeAlgorithm::hybrid) {
    return false;
  }
  if (!ctx->adaptive_white && !ctx->hybrid_white) return false;
  return ctx->white_keep.size() == std::size_t{ctx->width} * ctx->height && ctx->width == w && ctx->height == h;
}

void observe(RipEngine::ChokeDebugInfo* debug, std::uint32_t w, std::uint32_t h, bool applies, const Context* ctx) {
  if (debug == nullptr) return;
  detail::initialize_choke_observation(debug, w, h, false, false, ctx);
  debug->device_domain_pre_threshold = applies;
  if (applies) {
    debug->pre_threshold_mode = ctx->hybrid_white ? "rip_pre_threshold_device_domain_hybrid_white"
                                                  : "rip_pre_threshold_device_domain_adaptive_white";
  }
}

unsigned row_thread_cap(std::uint32_t rows, std::uint32_t width, const RipPerformanceSettings& performance) {
  return rip_row_thread_cap(rows, width, detect_rip_hardware_profile(), read_rip_resource_env(), performance);
}

}  // namespace

DropMap RipEngine::process_white_special(const std::uint8_t* plane, std::uint32_t src_width, std::uint32_t src_height,
                                         std::int32_t channel, ChokeDebugInfo* debug,
                                         const DeviceDomainChokeContext* ctx) const {
  const detail::StripGeometry g = detail::strip_geometry(config_, src_width, src_height, 0, src_height);
  const std::uint32_t w = g.width;
  const std::uint32_t h = g.image_height;
  DropMap out;
  out.width = w;
  out.height = h;
  out.allocate();

  const bool applies = white_special_choke_applies(config_, is_white_channel_index(channel), ctx, w, h);
  observe(debug, w, h, applies, ctx);
  const std::vector<std::uint32_t> x_map = build_nearest_x_map(src_width, w);
  const float* curve = lut(channel);
  auto density_at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t src_row) {
    (void)y;
    return std::clamp(curve[plane[std::size_t{src_row} * src_width + x_map[x]]], 0.0f, 255.0f);
  };

  std::vector<float> hybrid;
  if (applies && ctx->hybrid_white) {
    hybrid.resize(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint32_t r = detail::nearest_source_index(y, h, src_height);
      for (std::uint32_t x = 0; x < w; ++x) hybrid[std::size_t{y} * w + x] = density_at(x, y, r);
    }
    detail::apply_device_domain_hybrid_white_intersection_impl(hybrid, *ctx, row_thread_cap(h, w, config_.performance));
  }

  const detail::MaskAddressing<false> mask(masks_, channel, MaskPhase{});
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t r = detail::nearest_source_index(y, h, src_height);
    const std::uint8_t* mask_row = mask.row(y);
    std::uint8_t* levels = out.row(y);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      float d = hybrid.empty() ? density_at(x, y, r) : hybrid[p];
      if (applies && ctx->white_keep[p] == 0) d = 0.0f;
      if (debug != nullptr) {
        debug->pre_threshold_density[p] = static_cast<std::uint8_t>(std::trunc(std::clamp(d, 0.0f, 255.0f) + 0.5f));
      }
      levels[x] = detail::drop_level_float(d, mask_row != nullptr ? mask_row[mask.column(x)] : 0);
    }
  }
  return out;
}

template <bool kWithPhase>
DropMap RipEngine::process_white_special_strip_impl(const std::uint8_t* src, std::uint32_t src_width,
                                                    std::uint32_t strip_rows, std::uint32_t strip_y0,
                                                    std::uint32_t image_rows, const MaskPhase& phase,
                                                    std::int32_t channel, ChokeDebugInfo* debug,
                                                    const DeviceDomainChokeContext* ctx) const {
  const detail::StripGeometry g = detail::strip_geometry(config_, src_width, strip_rows, strip_y0, image_rows);
  const std::uint32_t w = g.width;
  const std::uint32_t n = g.rows();
  DropMap out;
  out.width = w;
  if (n == 0) return out;
  out.height = n;
  out.allocate();

  const bool applies = white_special_choke_applies(config_, is_white_channel_index(channel), ctx, w, n);
  observe(debug, w, n, applies, ctx);
  const std::vector<std::uint32_t> x_map = build_nearest_x_map(src_width, w);
  const WhiteDensityPalette& palette = palettes_[static_cast<std::size_t>(channel)];
  // drop_tables[k][m] is monotone in m, so each density is a (base, below)
  // pair and a row thresholds sixteen pixels at a time.
  std::vector<detail::ThresholdPair> pairs(palette.drop_tables.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto& table = palette.drop_tables[k];
    unsigned below = 0;
    while (below < 256 && table[below] > table[255]) ++below;
    pairs[k] = below == 256 ? detail::ThresholdPair{static_cast<std::uint8_t>(table[255] + 1), 0}
                            : detail::ThresholdPair{table[255], static_cast<std::uint8_t>(below)};
  }
  auto strip_row = [&](std::uint32_t i) {
    const std::uint32_t s = detail::nearest_source_index(std::uint64_t{g.d0} + i, g.image_height, image_rows);
    return std::min(std::max(s, strip_y0), strip_y0 + strip_rows - 1) - strip_y0;
  };
  const std::uint16_t* density_index = palette.density_index.data();
  auto index_at = [&](std::uint32_t r, std::uint32_t x) {
    return density_index[src[std::size_t{r} * src_width + x_map[x]]];
  };

  const unsigned cap = row_thread_cap(n, w, config_.performance);
  const unsigned chunks = std::min<unsigned>(n, cap);
  std::vector<std::uint16_t> hybrid;
  if (applies && ctx->hybrid_white) {
    hybrid.resize(std::size_t{w} * n);
    detail::run_row_chunks(n, chunks, [&](std::uint32_t first, std::uint32_t end) {
      for (std::uint32_t i = first; i < end; ++i) {
        const std::uint32_t r = strip_row(i);
        for (std::uint32_t x = 0; x < w; ++x) hybrid[std::size_t{i} * w + x] = index_at(r, x);
      }
    });
    detail::apply_device_domain_hybrid_white_intersection_impl(hybrid, *ctx, cap);
  }

  const detail::MaskAddressing<kWithPhase> mask(masks_, channel, phase);
  std::uint8_t* observed = debug != nullptr ? debug->pre_threshold_density.data() : nullptr;
  detail::run_row_chunks(n, chunks, [&](std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint16_t> k(w);
    std::vector<std::uint8_t> base(w);
    std::vector<std::uint8_t> below(w);
    std::vector<std::uint8_t> scratch_mask(w);
    std::int64_t last_row = -1;
    for (std::uint32_t i = first; i < end; ++i) {
      // Without choke, rows sampling the same source row are identical.
      const std::uint32_t r = strip_row(i);
      if (applies || static_cast<std::int64_t>(r) != last_row) {
        last_row = r;
        const std::uint8_t* srow = src + std::size_t{r} * src_width;
        const std::uint32_t* columns = x_map.data();
        std::uint16_t* kr = k.data();
        if (hybrid.empty() && !applies) {
          for (std::uint32_t x = 0; x < w; ++x) kr[x] = density_index[srow[columns[x]]];
        } else {
          const std::size_t row = std::size_t{i} * w;
          for (std::uint32_t x = 0; x < w; ++x) {
            std::uint16_t ki = hybrid.empty() ? density_index[srow[columns[x]]] : hybrid[row + x];
            if (applies && ctx->white_keep[row + x] == 0) ki = 0;
            kr[x] = ki;
          }
        }
        const detail::ThresholdPair* pp = pairs.data();
        std::uint8_t* b = base.data();
        std::uint8_t* t = below.data();
        for (std::uint32_t x = 0; x < w; ++x) {
          b[x] = pp[kr[x]].base;
          t[x] = pp[kr[x]].below;
        }
      }
      if (observed != nullptr) {
        for (std::uint32_t x = 0; x < w; ++x) {
          observed[std::size_t{i} * w + x] = static_cast<std::uint8_t>(std::trunc(palette.densities[k[x]] + 0.5f));
        }
      }
      detail::threshold_row_against_mask(mask, std::uint64_t{g.d0} + i, base.data(), below.data(), scratch_mask.data(),
                                         out.row(i), w);
    }
  });
  return out;
}

template DropMap RipEngine::process_white_special_strip_impl<false>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                                                    std::uint32_t, std::uint32_t, const MaskPhase&,
                                                                    std::int32_t, ChokeDebugInfo*,
                                                                    const DeviceDomainChokeContext*) const;
template DropMap RipEngine::process_white_special_strip_impl<true>(const std::uint8_t*, std::uint32_t, std::uint32_t,
                                                                   std::uint32_t, std::uint32_t, const MaskPhase&,
                                                                   std::int32_t, ChokeDebugInfo*,
                                                                   const DeviceDomainChokeContext*) const;

}  // namespace dtf

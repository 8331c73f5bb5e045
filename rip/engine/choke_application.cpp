// When the device-domain choke applies to a channel, and how it changes a
// whole plane of float densities: colour spreads outward (production) or
// is copied from its nearest boundary pixel (adaptive); white loses what
// the choke removes.

#include "rip/driver/rip_hardware_profile.h"
#include "rip/engine/choke_internal.h"
#include "rip/engine/hybrid_white_intersection.h"
#include "rip/engine/rip_engine.h"

namespace dtf {

bool RipEngine::should_apply_device_domain_white_choke(std::int32_t channel, const DeviceDomainChokeContext* ctx) const {
  if (channel < 0 || channel >= config_.n_channels || !is_white_channel_index(channel)) return false;
  if (!choke_active() || ctx == nullptr) return false;
  const auto a = config_.white_choke_algorithm;
  if (a != RipWhiteChokeAlgorithm::adaptive && a != RipWhiteChokeAlgorithm::hybrid) return false;
  if (!ctx->adaptive_white && !ctx->hybrid_white) return false;
  return ctx->white_keep.size() == std::size_t{ctx->width} * ctx->height;
}

bool RipEngine::should_apply_device_domain_color_choke(std::int32_t channel, const std::uint8_t* occupancy) const {
  if (channel < 0 || channel >= config_.n_channels || is_white_channel_index(channel)) return false;
  if (!choke_active() || occupancy == nullptr) return false;
  const auto a = config_.white_choke_algorithm;
  // A hybrid white algorithm never chokes colour in the device domain.
  return a == RipWhiteChokeAlgorithm::adaptive ||
         (a == RipWhiteChokeAlgorithm::production && config_.color_choke_strategy == ColorChokeStrategy::production);
}

void RipEngine::apply_device_domain_choke_to_density(std::vector<float>& density,
                                                     const DeviceDomainChokeContext& ctx) const {
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  const std::size_t cells = std::size_t{w} * h;
  if (density.size() != cells) return;

  if (ctx.adaptive_white) {
    for (std::size_t p = 0; p < cells; ++p) {
      if (ctx.adaptive_color_area[p] == 0) {
        density[p] = 0.0f;
      } else if (ctx.color_occupancy[p] == 0) {
        // j is a colour pixel, which this loop never changes.
        const std::int32_t j = ctx.nearest_color_index[p];
        density[p] = j >= 0 && static_cast<std::size_t>(j) < cells ? density[static_cast<std::size_t>(j)] : 0.0f;
      }
    }
    return;
  }

  const auto generated = ctx.source_offsets.empty() ? detail::diagonal_source_offsets(ctx.radius_px_x, ctx.radius_px_y, w)
                                                    : decltype(ctx.source_offsets){};
  const auto& offsets = ctx.source_offsets.empty() ? generated : ctx.source_offsets;
  if (offsets.empty()) return;
  // Reads come from a copy so the spread does not feed on itself.
  const std::vector<float> before(density);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      if (p < ctx.explicit_white.size() && ctx.explicit_white[p] != 0) continue;
      std::uint32_t c = 0;
      if (p < ctx.coverage.size()) {
        c = ctx.coverage[p];
      } else if (p < ctx.color_occupancy.size() && ctx.color_occupancy[p] != 0) {
        continue;
      }
      if (c == 255) continue;
      float e = 0.0f;
      for (const auto& o : offsets) {
        const std::int64_t nx = std::int64_t{x} + o.dx;
        const std::int64_t ny = std::int64_t{y} + o.dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        e = std::max(e, before[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)]);
      }
      if (!(e > 0.0f)) continue;
      if (c != 0) e = e * static_cast<float>(255 - c) / 255.0f;
      if (e > 0.0f) density[p] = std::min(255.0f, std::max(0.0f, std::min(255.0f, std::max(0.0f, density[p])) + e));
    }
  }
}

void RipEngine::apply_device_domain_white_choke_to_density(std::vector<float>& density,
                                                           const DeviceDomainChokeContext& ctx) const {
  const std::size_t cells = std::size_t{ctx.width} * ctx.height;
  if (density.size() != cells || ctx.white_keep.size() != cells) return;
  if (ctx.hybrid_white) {
    const unsigned threads = rip_row_thread_cap(ctx.height, ctx.width, detect_rip_hardware_profile(),
                                                read_rip_resource_env(), config_.performance);
    detail::apply_device_domain_hybrid_white_intersection_impl(density, ctx, threads);
    return;
  }
  for (std::size_t p = 0; p < cells; ++p) {
    if (ctx.white_keep[p] == 0) density[p] = 0.0f;
  }
}

}  // namespace dtf

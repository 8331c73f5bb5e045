#pragma once

// Device-domain colour choke applied to one pixel at the moment it is
// thresholded. When ink is moved or spread into a pixel from another, the
// mask value is taken where the ink came from, so moved ink keeps the dot
// pattern of its origin.

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "rip/engine/rip_engine.h"
#include "rip/engine/screening_kernels.h"

namespace dtf::detail {

using ChokeContext = RipEngine::DeviceDomainChokeContext;

struct ChokeThresholdFloatSample {
  float density = 0.0f;
  std::uint8_t mask_value = 0;
};

struct ChokeThresholdQ8Sample {
  std::uint32_t density = 0;  // q8, at most 65280
  std::uint8_t mask_value = 0;
};

inline bool set_at(const ChokeContext::Plane& plane, std::size_t i) { return i < plane.size() && plane[i] != 0; }
inline bool clear_at(const ChokeContext::Plane& plane, std::size_t i) { return i < plane.size() && plane[i] == 0; }

// Coverage of pixel i: the coverage plane, else full where colour is.
inline std::uint32_t coverage_at(const ChokeContext& ctx, std::size_t i) {
  if (i < ctx.coverage.size()) return ctx.coverage[i];
  return set_at(ctx.color_occupancy, i) ? 255 : 0;
}

// The largest density along the rays from pixel p = (x, y) and the element
// index it came from (-1 when none is above 0); the first ray wins a tie.
// Offsets that leave the plane are skipped.
template <typename Density>
std::pair<Density, std::int64_t> strongest_ray(const std::vector<Density>& density, const ChokeContext& ctx,
                                               std::size_t p, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                               std::uint32_t height) {
  Density best{};
  std::int64_t winner = -1;
  for (const auto& o : ctx.source_offsets) {
    const std::int64_t nx = std::int64_t{x} + o.dx;
    const std::int64_t ny = std::int64_t{y} + o.dy;
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
    const std::int64_t q = static_cast<std::int64_t>(p) + o.linear_offset;
    if (q < 0 || static_cast<std::size_t>(q) >= density.size()) continue;
    if (density[static_cast<std::size_t>(q)] > best) {
      best = density[static_cast<std::size_t>(q)];
      winner = q;
    }
  }
  return {best, winner};
}

// The density a pixel of the adaptive extension copies: index j of its
// nearest colour boundary pixel, read unsigned so "none" (-1) is out of range.
template <typename Density, typename Sample, bool kWithPhase>
Sample sample_adaptive(const std::vector<Density>& density, const MaskAddressing<kWithPhase>& mask, std::uint32_t width,
                       std::uint32_t row_offset, std::size_t p, Density v, std::uint8_t own, const ChokeContext& ctx) {
  if (!set_at(ctx.adaptive_color_area, p)) return {Density{}, own};
  if (set_at(ctx.color_occupancy, p)) return {v, own};
  if (p >= ctx.nearest_color_index.size()) return {Density{}, own};
  const auto j = static_cast<std::uint32_t>(ctx.nearest_color_index[p]);
  if (j >= density.size()) return {Density{}, own};
  return {density[j], mask.value(j % width, std::uint64_t{row_offset} + j / width)};
}

template <bool kWithPhase>
ChokeThresholdFloatSample sample_device_choke_shifted_float(const std::vector<float>& density,
                                                            const MaskAddressing<kWithPhase>& mask,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::uint32_t row_offset, std::uint32_t x, std::uint32_t y,
                                                            const ChokeContext& ctx) {
  const std::size_t p = std::size_t{y} * width + x;
  const float v = p < density.size() ? density[p] : 0.0f;
  const std::uint8_t own = mask.value(x, std::uint64_t{row_offset} + y);
  if (ctx.adaptive_white) {
    return sample_adaptive<float, ChokeThresholdFloatSample>(density, mask, width, row_offset, p, v, own, ctx);
  }
  const ChokeThresholdFloatSample unchanged{v, v > 0.0f ? own : std::uint8_t{0}};
  if (v <= 0.0f && clear_at(ctx.color_reach, p)) return {0.0f, 0};
  if (set_at(ctx.explicit_white, p)) return unchanged;
  const std::uint32_t a = coverage_at(ctx, p);
  if (a == 255) return unchanged;
  if (v >= 255.0f) return {v, own};
  auto [b, winner] = strongest_ray(density, ctx, p, x, y, width, height);
  if (b > 0.0f && a > 0) b = b * static_cast<float>(255 - a) / 255.0f;
  if (b > 0.0f) {
    const float s = std::min(255.0f, std::max(v, 0.0f) + b);
    if (v > 0.0f) return {s, own};
    const auto q = static_cast<std::uint64_t>(winner);
    return {s, mask.value(q % width, std::uint64_t{row_offset} + q / width)};
  }
  return unchanged;
}

template <bool kWithPhase>
ChokeThresholdQ8Sample sample_device_choke_shifted_q8(const std::vector<std::uint32_t>& density,
                                                      const MaskAddressing<kWithPhase>& mask,
                                                      const std::uint8_t* own_mask_row, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t row_offset, std::uint32_t x,
                                                      std::uint32_t y, const ChokeContext& ctx) {
  const std::size_t p = std::size_t{y} * width + x;
  const std::uint32_t v = p < density.size() ? density[p] : 0;
  const std::uint8_t own = own_mask_row != nullptr && mask.masks.tile_w != 0 ? own_mask_row[mask.column(x)] : 0;
  if (ctx.adaptive_white) {
    return sample_adaptive<std::uint32_t, ChokeThresholdQ8Sample>(density, mask, width, row_offset, p, v, own, ctx);
  }
  const ChokeThresholdQ8Sample unchanged{v, v > 0 ? own : std::uint8_t{0}};
  if (clear_at(ctx.color_reach, p) || set_at(ctx.explicit_white, p)) return unchanged;
  const std::uint32_t a = coverage_at(ctx, p);
  if (a == 255) return unchanged;
  if (v > 65279) return {v, own};
  std::uint32_t b = 0;
  std::int64_t winner = -1;
  const bool interior = x >= ctx.interior_x_begin && x < ctx.interior_x_end && y >= ctx.interior_y_begin &&
                        y < ctx.interior_y_end;
  if (interior) {
    // Every offset lands inside the strip here: no bounds tests.
    for (const auto& o : ctx.source_offsets) {
      const std::int64_t q = static_cast<std::int64_t>(p) + o.linear_offset;
      if (density[static_cast<std::size_t>(q)] > b) {
        b = density[static_cast<std::size_t>(q)];
        winner = q;
      }
    }
  } else {
    std::tie(b, winner) = strongest_ray(density, ctx, p, x, y, width, height);
  }
  const std::uint32_t c = b * (255 - a);
  if (c < 128) return unchanged;
  b = (c + 127) / 255;
  const std::uint32_t s = std::min<std::uint32_t>(v + b, 65280);
  if (v == 0) {
    const auto bx = static_cast<std::uint64_t>(winner) % width;
    const auto by = static_cast<std::uint64_t>(winner) / width;
    const std::uint8_t* row = mask.row(std::uint64_t{row_offset} + by);
    return {s, row != nullptr && mask.masks.tile_w != 0 ? row[mask.column(bx)] : std::uint8_t{0}};
  }
  return {s, own};
}

// A pixel whose spread density came from a neighbour into a pixel without
// density of its own: it is thresholded with the neighbour's mask value.
struct MovedInk {
  std::uint32_t x;
  std::uint8_t mask_value;
};

// The spread form of sample_device_choke_shifted_q8 for columns [begin, end)
// of row y at once, for a context that is not adaptive, over a density
// plane of exactly width x height values whose rows row_of(r) returns (only
// rows the rays reach from y inside the plane are asked for). Every
// pixel's density goes into out[x]; a pixel thresholded with any mask value
// but its own is listed in `moved` (pixels of density 0 threshold to 0
// whatever the mask value, so they need no entry). The per-pixel sampler's
// tests are hoisted per row: how far each context plane reaches into the
// row, whether the row lies in the interior rectangle, and the ray rows.
template <bool kWithPhase, typename RowOf>
void spread_colour_row_q8(RowOf&& row_of, const MaskAddressing<kWithPhase>& mask, std::uint32_t width,
                          std::uint32_t height, std::uint32_t row_offset, std::uint32_t y, std::uint32_t begin,
                          std::uint32_t end, const ChokeContext& ctx, std::uint32_t* out,
                          std::vector<MovedInk>& moved) {
  moved.clear();
  const std::size_t row = std::size_t{y} * width;
  // Entries of a context plane exist for columns below its reach.
  const auto reach_of = [&](const auto& plane) {
    return plane.size() > row ? static_cast<std::uint32_t>(std::min<std::size_t>(width, plane.size() - row)) : 0u;
  };
  const std::uint32_t reach_end = reach_of(ctx.color_reach);
  const std::uint32_t explicit_end = reach_of(ctx.explicit_white);
  const std::uint32_t coverage_end = reach_of(ctx.coverage);
  const std::uint32_t colour_end = reach_of(ctx.color_occupancy);
  const std::uint8_t* reach = ctx.color_reach.data() + (reach_end > 0 ? row : 0);
  const std::uint8_t* explicit_white = ctx.explicit_white.data() + (explicit_end > 0 ? row : 0);
  const std::uint8_t* coverage = ctx.coverage.data() + (coverage_end > 0 ? row : 0);
  const std::uint8_t* colour = ctx.color_occupancy.data() + (colour_end > 0 ? row : 0);
  const std::uint32_t* v_row = row_of(y);
  const bool interior_row = y >= ctx.interior_y_begin && y < ctx.interior_y_end;
  // Inside the interior rectangle every ray lands inside the plane: the
  // ray's row, shifted by its column offset.
  const std::size_t rays = ctx.source_offsets.size();
  const std::uint32_t* ray_rows[64];
  const bool table = interior_row && rays <= 64;
  if (table) {
    for (std::size_t k = 0; k < rays; ++k) {
      const auto& o = ctx.source_offsets[k];
      ray_rows[k] = row_of(static_cast<std::uint32_t>(std::int64_t{y} + o.dy)) + o.dx;
    }
  }
  // The spread of pixel x with coverage a, whose reach and explicit white
  // allow it. The first ray in list order wins a tie.
  auto spread = [&](std::uint32_t x, std::uint32_t a) {
    const std::uint32_t v = v_row[x];
    if (a == 255 || v > 65279) return;
    std::uint32_t b = 0;
    std::size_t winner = rays;
    if (table && x >= ctx.interior_x_begin && x < ctx.interior_x_end) {
      for (std::size_t k = 0; k < rays; ++k) {
        const std::uint32_t n = ray_rows[k][x];
        if (n > b) {
          b = n;
          winner = k;
        }
      }
    } else {
      for (std::size_t k = 0; k < rays; ++k) {
        const auto& o = ctx.source_offsets[k];
        const std::int64_t nx = std::int64_t{x} + o.dx;
        const std::int64_t ny = std::int64_t{y} + o.dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const std::uint32_t n = row_of(static_cast<std::uint32_t>(ny))[nx];
        if (n > b) {
          b = n;
          winner = k;
        }
      }
    }
    const std::uint32_t c = b * (255 - a);
    if (c < 128) return;
    out[x] = std::min<std::uint32_t>(v + (c + 127) / 255, 65280);
    if (v == 0) {
      const auto bx = static_cast<std::uint64_t>(std::int64_t{x} + ctx.source_offsets[winner].dx);
      const auto by = static_cast<std::uint64_t>(std::int64_t{y} + ctx.source_offsets[winner].dy);
      const std::uint8_t* mask_row = mask.row(std::uint64_t{row_offset} + by);
      moved.push_back({x, mask_row != nullptr && mask.masks.tile_w != 0 ? mask_row[mask.column(bx)] : std::uint8_t{0}});
    }
  };
  if (end <= begin) return;
  std::copy(v_row + begin, v_row + end, out + begin);
  // Where all three planes have entries, the candidates (reach set,
  // explicit white clear, coverage below 255) are found sixteen at a time.
  const std::uint32_t full = std::max(begin, std::min({end, reach_end, explicit_end, coverage_end}));
  std::uint32_t x = begin;
  const __m128i zero = _mm_setzero_si128();
  const __m128i full_cover = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; x + 16 <= full; x += 16) {
    const auto load = [&](const std::uint8_t* plane) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + x));
    };
    const int blocked = _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(load(reach), zero), _mm_xor_si128(_mm_cmpeq_epi8(load(explicit_white), zero), full_cover)),
        _mm_cmpeq_epi8(load(coverage), full_cover)));
    for (auto bits = static_cast<unsigned>(~blocked & 0xFFFF); bits != 0; bits &= bits - 1) {
      const std::uint32_t at = x + static_cast<std::uint32_t>(__builtin_ctz(bits));
      spread(at, coverage[at]);
    }
  }
  for (; x < end; ++x) {
    if ((x < reach_end && reach[x] == 0) || (x < explicit_end && explicit_white[x] != 0)) continue;
    spread(x, x < coverage_end ? coverage[x] : (x < colour_end && colour[x] != 0 ? 255 : 0));
  }
}

// Resets nothing: the screening call has already reset the record. Fills
// the device size, which pre-threshold treatment applies and a copy of the
// context's parameters and planes.
inline void initialize_choke_observation(RipEngine::ChokeDebugInfo* debug, std::uint32_t width, std::uint32_t height,
                                         bool color_requested, bool white_requested, const ChokeContext* ctx) {
  if (debug == nullptr) return;
  debug->width = width;
  debug->height = height;
  debug->device_domain_pre_threshold = false;
  debug->pre_threshold_mode = "rip_pre_threshold_standard";
  if ((color_requested || white_requested) && ctx != nullptr && ctx->width == width) {
    debug->device_domain_pre_threshold = ctx->height == height;
    if (debug->device_domain_pre_threshold) {
      debug->pre_threshold_mode = "rip_pre_threshold_device_domain";
      if (white_requested) {
        debug->pre_threshold_mode = ctx->hybrid_white ? "rip_pre_threshold_device_domain_hybrid_white"
                                                      : "rip_pre_threshold_device_domain_adaptive_white";
      }
    }
  }
  if (ctx != nullptr) {
    debug->radius_in = ctx->radius_in;
    debug->radius_px_x = ctx->radius_px_x;
    debug->radius_px_y = ctx->radius_px_y;
    debug->adaptive_white = ctx->adaptive_white;
    debug->hybrid_white = ctx->hybrid_white;
    debug->min_width_dots = ctx->min_width_dots;
    debug->protect_light = ctx->protect_light;
    debug->lightness_threshold = ctx->lightness_threshold;
    debug->color_occupancy.assign(ctx->color_occupancy.begin(), ctx->color_occupancy.end());
    debug->explicit_white.assign(ctx->explicit_white.begin(), ctx->explicit_white.end());
    debug->coverage.assign(ctx->coverage.begin(), ctx->coverage.end());
    debug->adaptive_color_area.assign(ctx->adaptive_color_area.begin(), ctx->adaptive_color_area.end());
    debug->white_presence.assign(ctx->white_presence.begin(), ctx->white_presence.end());
    debug->white_keep.assign(ctx->white_keep.begin(), ctx->white_keep.end());
    debug->light_protect.assign(ctx->light_protect.begin(), ctx->light_protect.end());
  }
  debug->pre_threshold_density.assign(std::size_t{width} * height, 0);
}

inline std::uint8_t pre_threshold_byte(float d) {
  if (!(d > 0.0f)) return 0;
  return static_cast<std::uint8_t>(std::trunc(std::min(d, 255.0f) + 0.5f));
}

inline std::uint8_t pre_threshold_byte_q8(std::uint32_t v) {
  return static_cast<std::uint8_t>(std::trunc(std::min(static_cast<double>(v) / 256.0, 255.0) + 0.5));
}

}  // namespace dtf::detail

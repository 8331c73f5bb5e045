// The device-domain choke context of one strip: colour occupancy, explicit
// white, white presence and light protection sampled to device pixels once,
// and from them the colour reach (production colour choke), or the kept
// white of the hybrid or adaptive white choke.

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "rip/driver/rip_hardware_profile.h"
#include "rip/engine/choke_internal.h"
#include "rip/engine/binary_morphology.h"
#include "rip/engine/mask_rows.h"
#include "rip/engine/row_chunks.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {
namespace detail {

std::vector<RipEngine::DeviceDomainChokeContext::DiagonalSourceOffset> diagonal_source_offsets(float radius_px_x,
                                                                                               float radius_px_y,
                                                                                               std::uint32_t width) {
  std::vector<RipEngine::DeviceDomainChokeContext::DiagonalSourceOffset> offsets;
  if (!(radius_px_x >= 1.0f) || !(radius_px_y >= 1.0f)) return offsets;
  const auto kx = static_cast<std::int64_t>(std::floor(radius_px_x + 0.000001f));
  const auto ky = static_cast<std::int64_t>(std::floor(radius_px_y + 0.000001f));
  const std::int64_t n = std::max<std::int64_t>({1, kx, ky});
  for (std::int64_t i = 1; i <= n; ++i) {
    const auto dx = static_cast<std::int32_t>(std::max<double>(
        1.0, std::round(static_cast<double>(std::max<std::int64_t>(1, kx)) * static_cast<double>(i) / static_cast<double>(n))));
    const auto dy = static_cast<std::int32_t>(std::max<double>(
        1.0, std::round(static_cast<double>(std::max<std::int64_t>(1, ky)) * static_cast<double>(i) / static_cast<double>(n))));
    const std::int32_t candidates[4][2] = {{-dx, -dy}, {dx, -dy}, {-dx, dy}, {dx, dy}};
    for (const auto& c : candidates) {
      bool present = false;
      for (const auto& o : offsets) present = present || (o.dx == c[0] && o.dy == c[1]);
      if (!present) offsets.push_back({c[0], c[1], std::int64_t{c[1]} * width + c[0]});
    }
  }
  return offsets;
}

void compute_u8_mask_row_ranges(const RipEngine::DeviceDomainChokeContext::Plane& plane, std::uint32_t width,
                                std::uint32_t height, std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& end) {
  begin.assign(height, width);
  end.assign(height, 0);
  if (plane.size() < std::size_t{width} * height) return;
  for (std::uint32_t y = 0; y < height; ++y) {
    const MaskRowSpan span = mask_row_span(plane.data() + std::size_t{y} * width, width);
    if (span.end <= span.begin) continue;
    begin[y] = static_cast<std::uint32_t>(span.begin);
    end[y] = static_cast<std::uint32_t>(span.end);
  }
}

}  // namespace detail

namespace {

using Context = RipEngine::DeviceDomainChokeContext;

unsigned row_threads(std::uint32_t rows, std::uint32_t width, const RipPerformanceSettings& performance) {
  return rip_row_thread_cap(rows, width, detect_rip_hardware_profile(), read_rip_resource_env(), performance);
}

// Bits of the non-zero values of a row of n 32-bit values, sixteen at a
// time.
void pack_nonzero(const std::uint32_t* values, std::size_t n, std::uint64_t* bits) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const auto* v = reinterpret_cast<const __m128i*>(values + x);
    // Lanes equal to zero become all ones; narrowing keeps that per lane.
    const __m128i z01 = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(v), zero),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(v + 1), zero));
    const __m128i z23 = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(v + 2), zero),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(v + 3), zero));
    const auto set = static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(z01, z23)) & 0xFFFF);
    bits[x / 64] |= set << (x % 64);
  }
  for (; x < n; ++x) {
    if (values[x] != 0) bits[x / 64] |= std::uint64_t{1} << (x % 64);
  }
}

// The potential colour occupancy P of the production colour choke, one
// device row at a time, as bits: set where the area-resampled colour
// occupancy (q24 spans, q8 values t(v) = v x 256) rounds to at least 1.
// Source rows are mapped in x as the device rows reach them and kept in a
// small ring, so a row chunk never holds the strip mapped as a whole; a
// device row that samples one source row alone copies that row's bits.
class PotentialOccupancyRows {
 public:
  PotentialOccupancyRows(const detail::XMapQ8& x_map, const std::uint8_t* occupancy, const RipConfig& c,
                         std::uint32_t strip_rows, std::uint32_t strip_y0, std::uint32_t d0)
      : x_map_(x_map), occupancy_(occupancy), c_(c), strip_rows_(strip_rows), strip_y0_(strip_y0), d0_(d0) {}

  // Writes the bits of device row r into `bits` (words_per_row words, all 0).
  void compute(std::uint32_t r, std::uint64_t* bits, std::size_t words) {
    const std::uint32_t w = x_map_.dev_width();
    const detail::AreaAxisMapEntry e = detail::area_axis_entry(std::uint64_t{d0_} + r, c_.src_dpi, c_.y_dpi,
                                                               std::uint64_t{strip_y0_} * detail::kQ24, strip_rows_);
    if (e.span_q24 == 0) return;
    if (e.first == e.last) {
      if (single_row_ != e.first) {
        single_bits_.assign(words, 0);
        pack_nonzero(mapped(e.first, 1), w, single_bits_.data());
        single_row_ = e.first;
      }
      std::copy(single_bits_.begin(), single_bits_.end(), bits);
      return;
    }
    const std::uint32_t taps = e.last - e.first + 1;
    rows_.resize(taps);
    weights_.resize(taps);
    for (std::uint32_t k = 0; k < taps; ++k) {
      rows_[k] = mapped(e.first + k, taps);
      weights_[k] = detail::overlap_q24(e, e.first + k);
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint64_t sum = e.span_q24 / 2;
      for (std::uint32_t k = 0; k < taps; ++k) sum += weights_[k] * rows_[k][x];
      if (sum >= e.span_q24) bits[x / 64] |= std::uint64_t{1} << (x % 64);
    }
  }

 private:
  // Source row k mapped in x; the ring holds at least `needed` rows, so the
  // rows of one device row never evict each other.
  const std::uint32_t* mapped(std::uint32_t k, std::uint32_t needed) {
    const std::uint32_t w = x_map_.dev_width();
    if (ring_tags_.size() < needed) {
      ring_.assign(std::size_t{needed} * w, 0);
      ring_tags_.assign(needed, -1);
    }
    const std::size_t slot = k % ring_tags_.size();
    std::uint32_t* row = ring_.data() + slot * w;
    if (ring_tags_[slot] != k) {
      x_map_.map_row(occupancy_ + std::size_t{k} * x_map_.src_width(), row);
      ring_tags_[slot] = k;
    }
    return row;
  }

  const detail::XMapQ8& x_map_;
  const std::uint8_t* occupancy_;
  const RipConfig& c_;
  std::uint32_t strip_rows_;
  std::uint32_t strip_y0_;
  std::uint32_t d0_;
  std::vector<std::uint32_t> ring_;
  std::vector<std::int64_t> ring_tags_;
  std::vector<const std::uint32_t*> rows_;
  std::vector<std::uint64_t> weights_;
  std::int64_t single_row_ = -1;
  std::vector<std::uint64_t> single_bits_;
};

// The colour reach of the production colour choke: the binary dilation of
// the potential occupancy P by the choke rays. A pixel is set when P is set
// there or at any ray offset that stays inside the strip (every offset
// reads P, never the growing result): the dilation of P by the rays and
// the pixel itself, on bit-packed rows. The reach is unpacked into its
// zeroed plane word by word, with its row spans.
void build_color_reach(Context& ctx, const RipConfig& c, const std::uint8_t* occupancy, std::uint32_t src_width,
                       std::uint32_t strip_rows, std::uint32_t strip_y0, std::uint32_t d0, unsigned t0) {
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  std::array<std::uint32_t, 256> q8{};
  for (std::uint32_t v = 0; v < 256; ++v) q8[v] = v * 256u;
  const detail::XMapQ8 x_map(src_width, w, c.src_dpi, c.x_dpi, q8);
  detail::BitPlane potential(w, h);
  detail::run_row_chunks(h, t0, [&](std::uint32_t first, std::uint32_t end) {
    PotentialOccupancyRows rows(x_map, occupancy, c, strip_rows, strip_y0, d0);
    for (std::uint32_t r = first; r < end; ++r) rows.compute(r, potential.row(r), potential.words_per_row());
  });
  std::vector<std::pair<std::int32_t, std::int32_t>> element{{0, 0}};
  for (const auto& o : ctx.source_offsets) element.emplace_back(o.dx, o.dy);
  const detail::BitPlane reach =
      detail::binary_morphology(potential, detail::offset_row_ranges(std::move(element)), false, t0);
  detail::zeroed_plane(ctx.color_reach, std::size_t{w} * h);
  detail::unpack_mask_plane(reach, ctx.color_reach.data(), ctx.color_reach_row_begin, ctx.color_reach_row_end, t0);
}

// The kept white of the hybrid choke: the white presence intersected with
// itself shifted by every choke ray, restricted to the presence and
// bypassed on explicit and light-protected white. Presence is 0 or 255, so
// the intersection of bytes is a binary erosion by the rays and the pixel
// itself, done on bit-packed rows, and the keep mask is
// presence & (eroded | explicit | light protected).
void build_hybrid_white_keep(Context& ctx, const detail::SampledRows& sampled, unsigned threads) {
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  std::vector<std::pair<std::int32_t, std::int32_t>> element{{0, 0}};
  for (const auto& o : ctx.source_offsets) element.emplace_back(o.dx, o.dy);
  const detail::BitPlane presence = detail::pack_mask_plane(ctx.white_presence.data(), w, h, threads);
  detail::BitPlane keep = detail::binary_morphology(presence, detail::offset_row_ranges(std::move(element)), true, threads);
  // One pass: the protections of the rows that hold any, the presence
  // mask, and the kept white unpacked with its row spans.
  ctx.white_keep_row_begin.assign(h, w);
  ctx.white_keep_row_end.assign(h, 0);
  detail::run_row_chunks(h, threads, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      std::uint64_t* k = keep.row(y);
      for (const auto& [plane, any] : {std::pair{&ctx.explicit_white, &sampled.explicit_white},
                                       std::pair{&ctx.light_protect, &sampled.light}}) {
        if (!plane->empty() && (*any)[y] != 0) detail::pack_mask_row(plane->data() + std::size_t{y} * w, w, k);
      }
      const std::uint64_t* p = presence.row(y);
      for (std::size_t j = 0; j < keep.words_per_row(); ++j) k[j] &= p[j];
      std::tie(ctx.white_keep_row_begin[y], ctx.white_keep_row_end[y]) =
          detail::unpack_mask_row(k, w, ctx.white_keep.data() + std::size_t{y} * w);
    }
  });
}

// Light protection from the strip's C, M, Y and K: 255 where the colour's
// CIE lightness L* reaches the threshold, so white under light colour is
// not choked away.
std::vector<std::uint8_t> light_mask_from_cmyk(const RipConfig& c, std::uint32_t width, std::uint32_t rows,
                                               const std::uint8_t* const* planes, const std::uint8_t* white_plane) {
  const float threshold = std::clamp(c.adaptive_lightness_threshold, 0.0f, 100.0f);
  const bool hybrid = c.white_choke_algorithm == RipWhiteChokeAlgorithm::hybrid && white_plane != nullptr;
  constexpr float kInv255 = 0.003921569f;
  std::vector<std::uint8_t> mask(std::size_t{width} * rows, 0);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    std::uint32_t ink[4] = {planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
    float lightness = 0.0f;
    bool black = false;
    if (hybrid) {
      // Ink laid over partial white counts as the ink per unit of white.
      const std::uint32_t w = white_plane[i];
      if (w == 0) black = true;
      else
        for (auto& v : ink) v = std::min<std::uint32_t>(255, (w / 2 + v * 255) / w);
    }
    if (!black) {
      const float k = 1.0f - static_cast<float>(ink[3]) * kInv255;
      const float r = (1.0f - static_cast<float>(ink[0]) * kInv255) * k;
      const float g = (1.0f - static_cast<float>(ink[1]) * kInv255) * k;
      const float b = (1.0f - static_cast<float>(ink[2]) * kInv255) * k;
      const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      const float f = y > 0.008856f ? std::cbrt(y) : 7.787f * y + 0.13793103f;
      lightness = std::clamp(116.0f * f - 16.0f, 0.0f, 100.0f);
    }
    mask[i] = threshold <= lightness ? 255 : 0;
  }
  return mask;
}

}  // namespace

RipEngine::DeviceDomainChokeContext RipEngine::build_device_domain_choke_context(
    const std::uint8_t* occupancy_plane, std::uint32_t src_width, std::uint32_t strip_rows, std::uint32_t strip_y0,
    std::uint32_t total_rows, const std::uint8_t* explicit_white_mask, const std::uint8_t* white_plane,
    const std::uint8_t* light_mask) const {
  Context ctx;
  if (occupancy_plane == nullptr || src_width == 0 || strip_rows == 0 || total_rows == 0) return ctx;
  const detail::StripGeometry g = detail::strip_geometry(config_, src_width, strip_rows, strip_y0, total_rows);
  ctx.width = g.width;
  ctx.height = g.rows();
  if (ctx.height == 0) return ctx;
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  const std::size_t cells = std::size_t{w} * h;

  ctx.radius_in = config_.choke_amount_px_300 > 0.0f ? config_.choke_amount_px_300 / 300.0f : 0.0f;
  ctx.radius_px_x = ctx.radius_in * static_cast<float>(config_.x_dpi);
  ctx.radius_px_y = ctx.radius_in * static_cast<float>(config_.y_dpi);
  ctx.source_offsets = detail::diagonal_source_offsets(ctx.radius_px_x, ctx.radius_px_y, w);
  for (std::size_t i = 0; i < ctx.source_offsets.size(); ++i) {
    const auto& o = ctx.source_offsets[i];
    ctx.offset_min_dx = i == 0 ? o.dx : std::min(ctx.offset_min_dx, o.dx);
    ctx.offset_max_dx = i == 0 ? o.dx : std::max(ctx.offset_max_dx, o.dx);
    ctx.offset_min_dy = i == 0 ? o.dy : std::min(ctx.offset_min_dy, o.dy);
    ctx.offset_max_dy = i == 0 ? o.dy : std::max(ctx.offset_max_dy, o.dy);
  }
  auto interior = [](std::int64_t size, std::int64_t min_off, std::int64_t max_off, std::uint32_t& b, std::uint32_t& e) {
    const std::int64_t begin = std::min(size, std::max<std::int64_t>(0, -min_off));
    b = static_cast<std::uint32_t>(begin);
    e = static_cast<std::uint32_t>(std::max(begin, size - std::max<std::int64_t>(0, max_off)));
  };
  interior(w, ctx.offset_min_dx, ctx.offset_max_dx, ctx.interior_x_begin, ctx.interior_x_end);
  interior(h, ctx.offset_min_dy, ctx.offset_max_dy, ctx.interior_y_begin, ctx.interior_y_end);

  const bool adaptive = config_.white_choke_algorithm == RipWhiteChokeAlgorithm::adaptive;
  const bool hybrid = config_.white_choke_algorithm == RipWhiteChokeAlgorithm::hybrid;
  ctx.adaptive_white = adaptive && white_plane != nullptr;
  ctx.hybrid_white = hybrid && white_plane != nullptr;
  ctx.min_width_dots = ctx.adaptive_white ? std::max<std::uint32_t>(1, config_.white_choke_min_width_dots) : 0;
  const bool device_white = white_plane != nullptr && (adaptive || hybrid);
  ctx.protect_light = device_white && config_.adaptive_lightness_enabled;
  ctx.lightness_threshold = ctx.protect_light ? std::clamp(config_.adaptive_lightness_threshold, 0.0f, 100.0f) : 0.0f;

  detail::zeroed_plane(ctx.color_occupancy, cells);
  detail::zeroed_plane(ctx.explicit_white, cells);
  detail::zeroed_plane(ctx.coverage, cells);
  detail::zeroed_plane(ctx.adaptive_color_area, cells);
  if (device_white) {
    detail::zeroed_plane(ctx.white_presence, cells);
    detail::zeroed_plane(ctx.white_keep, cells);
  }
  if (ctx.protect_light) detail::zeroed_plane(ctx.light_protect, cells);
  if (ctx.adaptive_white) {
    decltype(ctx.nearest_color_index) labels;
    labels.resize(cells);
    ctx.nearest_color_index.swap(labels);
  }

  std::vector<std::uint32_t> column_map(w);
  for (std::uint32_t x = 0; x < w; ++x) column_map[x] = detail::nearest_source_index(x, w, src_width);
  std::vector<std::uint32_t> row_map(h);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint32_t s = detail::nearest_source_index(std::uint64_t{g.d0} + r, g.image_height, total_rows);
    row_map[r] = std::min(std::max(s, strip_y0), strip_y0 + strip_rows - 1) - strip_y0;
  }

  // Sampling pass. Rows that map to the source row of the row above copy
  // it; a plane row that came out all 0 needs no copy, as the plane starts
  // zeroed, so planes that stay sparse are touched only where they are set.
  const unsigned t0 = row_threads(h, w, config_.performance);
  // One colour-count slot per chunk, found by the chunk's first row.
  std::vector<std::uint64_t> color_counts(h, 0);
  detail::SampledRows sampled(h);
  detail::run_row_chunks(h, t0, [&](std::uint32_t first, std::uint32_t end) {
    std::uint64_t count = 0;
    std::uint64_t previous_count = 0;
    if (!ctx.nearest_color_index.empty()) {
      std::fill(ctx.nearest_color_index.begin() + static_cast<std::ptrdiff_t>(std::size_t{first} * w),
                ctx.nearest_color_index.begin() + static_cast<std::ptrdiff_t>(std::size_t{end} * w), -1);
    }
    for (std::uint32_t r = first; r < end; ++r) {
      const std::size_t row = std::size_t{r} * w;
      if (r != first && row_map[r] == row_map[r - 1]) {
        auto copy = [&](Context::Plane& plane, std::vector<std::uint8_t>& any) {
          if (plane.empty() || any[r - 1] == 0) return;
          std::memcpy(plane.data() + row, plane.data() + row - w, w);
          any[r] = 1;
        };
        copy(ctx.color_occupancy, sampled.colour);
        copy(ctx.explicit_white, sampled.explicit_white);
        copy(ctx.coverage, sampled.coverage);
        copy(ctx.white_presence, sampled.presence);
        copy(ctx.light_protect, sampled.light);
        if (ctx.adaptive_white) copy(ctx.adaptive_color_area, sampled.colour);
        count += previous_count;
        continue;
      }
      previous_count = 0;
      bool any_colour = false;
      bool any_explicit = false;
      bool any_coverage = false;
      bool any_presence = false;
      bool any_light = false;
      const std::size_t src_row = std::size_t{row_map[r]} * src_width;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t p = src_row + column_map[x];
        const std::size_t q = row + x;
        const std::uint8_t c = occupancy_plane[p];
        const bool e = explicit_white_mask != nullptr && explicit_white_mask[p] != 0;
        const std::uint8_t wv = white_plane != nullptr ? white_plane[p] : 0;
        const std::uint8_t coverage = e ? 255 : std::max(c, wv);
        if (coverage != 0) {
          ctx.coverage[q] = coverage;
          any_coverage = true;
        }
        if (device_white && (e || wv != 0)) {
          ctx.white_presence[q] = 255;
          any_presence = true;
        }
        if (ctx.protect_light) {
          const bool light = light_mask != nullptr ? light_mask[p] != 0 : (wv != 0 && c <= 2);
          if (light) {
            ctx.light_protect[q] = 255;
            any_light = true;
          }
        }
        if (c >= 3) {
          ctx.color_occupancy[q] = 255;
          any_colour = true;
          if (ctx.adaptive_white) ctx.adaptive_color_area[q] = 255;
        }
        if (e) {
          ctx.explicit_white[q] = 255;
          any_explicit = true;
        } else if (c >= 3 && ctx.adaptive_white) {
          ++previous_count;
        }
      }
      sampled.colour[r] = any_colour;
      sampled.explicit_white[r] = any_explicit;
      sampled.coverage[r] = any_coverage;
      sampled.presence[r] = any_presence;
      sampled.light[r] = any_light;
      count += previous_count;
    }
    color_counts[first] = count;
  });
  std::uint64_t colour_pixels = 0;
  for (const std::uint64_t n : color_counts) colour_pixels += n;

  if (!(ctx.radius_in > 0.0f)) {
    if (device_white) {
      ctx.white_keep = ctx.white_presence;
      detail::compute_u8_mask_row_ranges(ctx.white_keep, w, h, ctx.white_keep_row_begin, ctx.white_keep_row_end);
    }
    return ctx;
  }
  if (!device_white) {
    if (!ctx.source_offsets.empty()) {
      build_color_reach(ctx, config_, occupancy_plane, src_width, strip_rows, strip_y0, g.d0, t0);
    }
    return ctx;
  }
  if (ctx.hybrid_white) {
    build_hybrid_white_keep(ctx, sampled, std::max(1u, t0));
    return ctx;
  }
  build_adaptive_white_choke(ctx, sampled, colour_pixels, t0);
  return ctx;
}

RipEngine::DeviceDomainChokeContext RipEngine::build_device_domain_choke_context(
    const std::uint8_t* occupancy_plane, std::uint32_t src_width, std::uint32_t strip_rows, std::uint32_t strip_y0,
    std::uint32_t total_rows, const std::uint8_t* explicit_white_mask, const std::uint8_t* white_plane,
    const std::array<const std::uint8_t*, 4>& cmyk_planes) const {
  return build_device_domain_choke_context(occupancy_plane, src_width, strip_rows, strip_y0, total_rows,
                                           explicit_white_mask, white_plane, cmyk_planes.data());
}

RipEngine::DeviceDomainChokeContext RipEngine::build_device_domain_choke_context(
    const std::uint8_t* occupancy_plane, std::uint32_t src_width, std::uint32_t strip_rows, std::uint32_t strip_y0,
    std::uint32_t total_rows, const std::uint8_t* explicit_white_mask, const std::uint8_t* white_plane,
    const std::uint8_t* const* cmyk_planes) const {
  std::vector<std::uint8_t> light;
  if (cmyk_planes != nullptr && src_width != 0 && strip_rows != 0 && config_.adaptive_lightness_enabled &&
      cmyk_planes[0] != nullptr && cmyk_planes[1] != nullptr && cmyk_planes[2] != nullptr && cmyk_planes[3] != nullptr) {
    light = light_mask_from_cmyk(config_, src_width, strip_rows, cmyk_planes, white_plane);
  }
  return build_device_domain_choke_context(occupancy_plane, src_width, strip_rows, strip_y0, total_rows,
                                           explicit_white_mask, white_plane, light.empty() ? nullptr : light.data());
}

}  // namespace dtf

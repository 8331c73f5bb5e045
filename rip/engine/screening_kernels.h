#pragma once

// Rules and kernels every screening path shares: device geometry, the
// drop-level rule, blue-noise mask addressing and the fixed-point area
// resampling.

#include <cmath>
#include <cstdint>
#include <vector>

#include "rip/engine/rip_engine.h"

namespace dtf::detail {

// Rounds to nearest with halves away from zero, for non-negative values.
inline std::uint64_t round_half_away(float v) { return static_cast<std::uint64_t>(std::round(v)); }
inline std::uint64_t round_half_away(double v) { return static_cast<std::uint64_t>(std::round(v)); }

// Device rows D0 .. D1 of source rows y0 .. y0 + rows of an image of
// total_rows rows, and the device width; single precision throughout, as
// consecutive strips must tile the device rows without gap or overlap.
struct StripGeometry {
  std::uint32_t width = 1;        // W
  std::uint32_t image_height = 1; // H
  std::uint32_t d0 = 0;
  std::uint32_t d1 = 0;
  std::uint32_t rows() const { return d1 - d0; }
};

inline StripGeometry strip_geometry(const RipConfig& c, std::uint32_t src_width, std::uint32_t rows, std::uint32_t y0,
                                    std::uint32_t total_rows) {
  const float x_scale = static_cast<float>(c.src_dpi) / static_cast<float>(c.x_dpi);
  const float y_scale = static_cast<float>(c.src_dpi) / static_cast<float>(c.y_dpi);
  StripGeometry g;
  g.width = static_cast<std::uint32_t>(round_half_away(static_cast<float>(src_width) / x_scale));
  if (g.width == 0) g.width = 1;
  g.image_height = static_cast<std::uint32_t>(round_half_away(static_cast<float>(total_rows) / y_scale));
  if (g.image_height == 0) g.image_height = 1;
  const auto d0 = round_half_away(static_cast<float>(y0) / y_scale);
  g.d0 = static_cast<std::uint32_t>(std::min<std::uint64_t>(d0, g.image_height));
  const auto d1 = round_half_away(static_cast<float>(std::uint64_t{y0} + rows) / y_scale);
  g.d1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(d1, g.d0), g.image_height));
  return g;
}

// Nearest source index of a destination index (pixel centres aligned):
// (d + 0.5) x (source / destination) - 0.5, clamped, halves away from zero.
inline std::uint32_t nearest_source_index(std::uint64_t d, std::uint64_t dest_len, std::uint32_t src_len) {
  if (dest_len == 0 || src_len < 2) return 0;
  const double s = (static_cast<double>(d) + 0.5) * (static_cast<double>(src_len) / static_cast<double>(dest_len)) - 0.5;
  return static_cast<std::uint32_t>(round_half_away(std::clamp(s, 0.0, static_cast<double>(src_len - 1))));
}

// ---------------------------------------------------------------------------
// The drop-level rule: density d (0..255) and mask value m give
// min(3, trunc(d / 85) + (frac(d / 85) > m / 255)). For a fixed density the
// raise is monotone in m, so every density is also a pair (base, below)
// with level = base + (m < below); the fast row kernels use that form.

inline std::uint8_t drop_level_float(float d, std::uint8_t m) {
  const float q = d / 85.0f;
  const float j = std::trunc(q);
  const float f = q - j;
  int level = static_cast<int>(j) + (f > static_cast<float>(m) / 255.0f ? 1 : 0);
  if (level > 3) level = 3;
  if (level < 0) level = 0;
  return static_cast<std::uint8_t>(level);
}

inline std::uint8_t drop_level_q8(std::uint32_t v, std::uint8_t m) {
  if (v > 65280) return 3;
  const std::uint8_t b = kFractionalThresholdQ8Lut[v];
  const std::uint16_t limit = kFractionalThresholdQ8Limit[v];
  return static_cast<std::uint8_t>(b + (b <= 2 && limit < 256 && m <= limit ? 1 : 0));
}

struct ThresholdPair {
  std::uint8_t base = 0;
  std::uint8_t below = 0;  // mask values below this raise the level by one
};

// Both q8 tables folded into one lookup: base | below << 8.
extern const std::array<std::uint16_t, 65281> kThresholdPairQ8;

inline ThresholdPair threshold_pair_q8(std::uint32_t v) {
  if (v > 65280) return {3, 0};
  const std::uint16_t pair = kThresholdPairQ8[v];
  return {static_cast<std::uint8_t>(pair & 0xFF), static_cast<std::uint8_t>(pair >> 8)};
}

inline ThresholdPair threshold_pair_float(float d) {
  const std::uint8_t base = drop_level_float(d, 255);
  // The first mask value that does not raise the level.
  unsigned lo = 0;
  unsigned hi = 256;
  while (lo < hi) {
    const unsigned mid = (lo + hi) / 2;
    if (mid < 256 && drop_level_float(d, static_cast<std::uint8_t>(mid)) > base) lo = mid + 1;
    else hi = mid;
  }
  // A density whose every mask value raises is simply the next level.
  if (lo == 256) return {static_cast<std::uint8_t>(base + 1), 0};
  return {base, static_cast<std::uint8_t>(lo)};
}

// out[i] = base[i] + (mask[i] < below[i]) over n pixels.
void threshold_span(const std::uint8_t* base, const std::uint8_t* below, const std::uint8_t* mask, std::uint8_t* out,
                    std::size_t n);

// ---------------------------------------------------------------------------
// Blue-noise mask addressing. Device row Y of the whole image and device
// column x (plus the phase) are wrapped into the tile; plane = channel
// modulo the mask count. An unusable mask set reads 0 everywhere.

template <bool kWithPhase>
struct MaskAddressing {
  const MaskCache& masks;
  std::int64_t plane = 0;
  bool usable = false;
  std::int64_t x_offset = 0;
  std::int64_t y_offset = 0;

  MaskAddressing(const MaskCache& m, std::int32_t channel, const RipEngine::MaskPhase& phase) : masks(m) {
    usable = m.usable();
    if (usable) {
      plane = channel % static_cast<std::int64_t>(m.n_masks);
      if (plane < 0) plane += m.n_masks;
    }
    if constexpr (kWithPhase) {
      x_offset = phase.x_offset;
      y_offset = phase.y_offset;
    }
  }

  static std::uint64_t wrap(std::int64_t v, std::uint32_t size, bool pow2, std::uint32_t mask) {
    if (pow2) return static_cast<std::uint64_t>(v) & mask;
    const std::int64_t r = v % static_cast<std::int64_t>(size);
    return static_cast<std::uint64_t>(r < 0 ? r + size : r);
  }

  // The tile row for device row y (phase_mask_row), or null.
  const std::uint8_t* row(std::uint64_t y) const {
    if (!usable) return nullptr;
    const std::uint64_t r = kWithPhase ? wrap(y_offset + static_cast<std::int64_t>(y), masks.tile_h, masks.y_pow2, masks.y_wrap_mask)
                                       : (masks.y_pow2 ? (y & masks.y_wrap_mask) : y % masks.tile_h);
    const std::uint64_t at = static_cast<std::uint64_t>(plane) * masks.plane_size + r * masks.tile_w;
    if (at + masks.tile_w > masks.data.size()) return nullptr;
    return masks.data.data() + at;
  }

  // The tile column of device column x.
  std::uint32_t column(std::uint64_t x) const {
    if constexpr (kWithPhase) {
      return static_cast<std::uint32_t>(wrap(x_offset + static_cast<std::int64_t>(x), masks.tile_w, masks.x_pow2, masks.x_wrap_mask));
    } else {
      return static_cast<std::uint32_t>(masks.x_pow2 ? (x & masks.x_wrap_mask) : x % masks.tile_w);
    }
  }

  // phase_mask_value: one pixel.
  std::uint8_t value(std::uint64_t x, std::uint64_t y) const {
    const std::uint8_t* r = row(y);
    return r == nullptr ? 0 : r[column(x)];
  }

  // Copies the mask values of device columns 0 .. n - 1 of device row y
  // into out (zeros when unusable).
  void fill_row(std::uint64_t y, std::uint8_t* out, std::uint32_t n) const;
};

// Thresholds one device row y of pairs against the mask row, in runs of
// contiguous tile columns.
template <bool kWithPhase>
void threshold_row_against_mask(const MaskAddressing<kWithPhase>& mask, std::uint64_t y, const std::uint8_t* base,
                                const std::uint8_t* below, std::uint8_t* scratch_mask, std::uint8_t* out,
                                std::uint32_t width) {
  const std::uint8_t* r = mask.row(y);
  if (r == nullptr) {
    std::fill(scratch_mask, scratch_mask + width, std::uint8_t{0});
    threshold_span(base, below, scratch_mask, out, width);
    return;
  }
  std::uint32_t col = mask.column(0);
  for (std::uint32_t x = 0; x < width;) {
    const std::uint32_t run = std::min(mask.masks.tile_w - col, width - x);
    threshold_span(base + x, below + x, r + col, out + x, run);
    x += run;
    col = 0;
  }
}

// The same for device columns [begin, end) of row y: pairs and output are
// indexed by device column.
template <bool kWithPhase>
void threshold_columns_against_mask(const MaskAddressing<kWithPhase>& mask, std::uint64_t y, std::uint32_t begin,
                                    std::uint32_t end, const std::uint8_t* base, const std::uint8_t* below,
                                    std::uint8_t* out) {
  if (end <= begin) return;
  const std::uint8_t* r = mask.row(y);
  if (r == nullptr) {
    for (std::uint32_t x = begin; x < end; ++x) out[x] = static_cast<std::uint8_t>(base[x] + (below[x] > 0 ? 1 : 0));
    return;
  }
  std::uint32_t col = mask.column(begin);
  for (std::uint32_t x = begin; x < end;) {
    const std::uint32_t run = std::min(mask.masks.tile_w - col, end - x);
    threshold_span(base + x, below + x, r + col, out + x, run);
    x += run;
    col = 0;
  }
}

// ---------------------------------------------------------------------------
// Fixed-point area resampling. Positions are in 1/2^24 source pixels.

inline constexpr std::uint64_t kQ24 = 16777216;

struct AreaAxisMapEntry {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint64_t start_q24 = 0;
  std::uint64_t end_q24 = 0;
  std::uint64_t span_q24 = 0;  // 0: covers nothing
};

// Entry of output index i of an axis whose source has `src_len` pixels:
// [src_dpi x i / dst_dpi, src_dpi x (i + 1) / dst_dpi), rounded to the
// nearest 1/2^24, shifted by `origin_q24` and cut to the source.
inline AreaAxisMapEntry area_axis_entry(std::uint64_t i, std::uint32_t src_dpi, std::uint32_t dst_dpi,
                                        std::uint64_t origin_q24, std::uint32_t src_len) {
  AreaAxisMapEntry e;
  const std::uint64_t cap = std::uint64_t{src_len} * kQ24;
  const std::uint64_t raw_start = (dst_dpi / 2 + i * src_dpi * kQ24) / dst_dpi;
  const std::uint64_t raw_end = (dst_dpi / 2 + (i + 1) * src_dpi * kQ24) / dst_dpi;
  const std::uint64_t start = std::min(raw_start >= origin_q24 ? raw_start - origin_q24 : 0, cap);
  const std::uint64_t end = std::min(raw_end >= origin_q24 ? raw_end - origin_q24 : 0, cap);
  if (start < end) {
    e.first = static_cast<std::uint32_t>(start / kQ24);
    e.last = static_cast<std::uint32_t>(std::min<std::uint64_t>((end + kQ24 - 1) / kQ24 - 1, src_len - 1));
    e.start_q24 = start;
    e.end_q24 = end;
    e.span_q24 = end - start;
  }
  return e;
}

inline std::uint64_t overlap_q24(const AreaAxisMapEntry& e, std::uint64_t k) {
  const std::uint64_t lo = std::max(e.start_q24, k * kQ24);
  const std::uint64_t hi = std::min(e.end_q24, (k + 1) * kQ24);
  return hi > lo ? hi - lo : 0;
}

// The 256-entry q8 curve of a channel: trunc(min(v, 255) x 256 + 0.5),
// non-finite and negative values 0.
std::array<std::uint32_t, 256> q8_curve(const std::vector<float>& lut);

// Division by a constant without a divide instruction: the estimate from
// the reciprocal is exact or one short (dividends stay far below 2^64), and
// one multiply-compare settles which.
struct ExactDivisor {
  std::uint64_t d = 1;
  std::uint64_t m = ~0ull;
  explicit ExactDivisor(std::uint64_t divisor = 1) : d(divisor), m(~0ull / divisor) {}
  std::uint64_t divide(std::uint64_t a) const {
    std::uint64_t q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * m) >> 64);
    if ((q + 1) * d <= a) ++q;
    return q;
  }
};

// The fixed-point x map of one (source width, device width) pair through a
// q8 curve, with every column's overlaps computed once for all rows.
// Column i is empty (0), one source column (its curve value), or
// (sum of overlap x value + span / 2) / span.
class XMapQ8 {
 public:
  XMapQ8(std::uint32_t src_width, std::uint32_t dev_width, std::uint32_t src_dpi, std::uint32_t x_dpi,
         const std::array<std::uint32_t, 256>& curve);
  std::uint32_t src_width() const { return src_width_; }
  std::uint32_t dev_width() const { return static_cast<std::uint32_t>(columns_.size()); }
  // One source row into dev_width values.
  void map_row(const std::uint8_t* src_row, std::uint32_t* out) const;
  // One source row straight into threshold pairs, for device rows that
  // sample that row alone: a column of one source pixel takes its byte's
  // pair, the others the pair of their mapped value.
  void map_row_pairs(const std::uint8_t* src_row, const std::array<ThresholdPair, 256>& byte_pairs,
                     std::uint8_t* base, std::uint8_t* below) const;
  // The same for device columns [begin, end) alone.
  void map_row_pairs(const std::uint8_t* src_row, const std::array<ThresholdPair, 256>& byte_pairs,
                     std::uint8_t* base, std::uint8_t* below, std::uint32_t begin, std::uint32_t end) const;
  // The device columns [begin, end) that read any of source columns
  // [first, last]; false when some of them are read by none.
  bool device_columns_reading(std::uint32_t first, std::uint32_t last, std::uint32_t& begin,
                              std::uint32_t& end) const;

 private:
  struct Column {
    std::uint32_t first = 0;
    std::uint32_t count = 0;  // 0 empty, 1 a single source column, else taps from first
    std::uint64_t w0 = 0;     // the two overlaps of the two-tap case
    std::uint64_t w1 = 0;
    std::uint64_t half = 0;
    ExactDivisor span;
    AreaAxisMapEntry entry;
  };
  std::uint32_t src_width_;
  const std::array<std::uint32_t, 256>& curve_;
  std::vector<Column> columns_;
  // Per source column the first and last device column reading it;
  // first > last for a column nobody reads.
  std::vector<std::uint32_t> first_reader_;
  std::vector<std::uint32_t> last_reader_;
};

// Area average in y of rows of `width` q8 values over one entry; source row
// k is row(k).
template <typename RowOf>
void area_sample_rows_y_q8(RowOf&& row, std::uint32_t width, const AreaAxisMapEntry& entry, std::uint32_t* out,
                           std::vector<std::uint64_t>& accumulator) {
  if (entry.span_q24 == 0) {
    std::fill(out, out + width, 0u);
    return;
  }
  if (entry.first == entry.last) {
    const std::uint32_t* r = row(entry.first);
    std::copy(r, r + width, out);
    return;
  }
  accumulator.assign(width, entry.span_q24 / 2);
  for (std::uint32_t k = entry.first; k <= entry.last; ++k) {
    const std::uint64_t w = overlap_q24(entry, k);
    const std::uint32_t* r = row(k);
    for (std::uint32_t x = 0; x < width; ++x) accumulator[x] += w * r[x];
  }
  const ExactDivisor span(entry.span_q24);
  for (std::uint32_t x = 0; x < width; ++x) out[x] = static_cast<std::uint32_t>(span.divide(accumulator[x]));
}

// The same over rows stored one after another.
void area_sample_row_y_mapped_q8(const std::uint32_t* rows, std::uint32_t width, const AreaAxisMapEntry& entry,
                                 std::uint32_t* out, std::vector<std::uint64_t>& accumulator);

}  // namespace dtf::detail

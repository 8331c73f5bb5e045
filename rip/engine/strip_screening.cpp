// Screening of one channel plane of one strip. The mask is addressed by a
// pixel's device position in the whole image (plus an optional phase),
// never by its position in the strip, so strips screened independently,
// in any order and on any thread, continue one pattern.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "rip/engine/choke_samplers.h"
#include "rip/engine/hybrid_white_intersection.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/row_chunks.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {
namespace {

using detail::AreaAxisMapEntry;
using detail::MaskAddressing;
using detail::ThresholdPair;

// Consecutive device columns sharing one nearest source column.
struct SourceSpan {
  std::int32_t column;
  std::uint32_t begin;
  std::uint32_t end;
};

// Device columns whose density is replaced by the nearest source pixel's
// (a coverage edge).
struct EdgeSpan {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t density;
};

std::vector<SourceSpan> source_spans(std::uint32_t src_width, std::uint32_t dev_width) {
  std::vector<SourceSpan> spans;
  for (std::uint32_t k = 0; k < dev_width; ++k) {
    const auto c = static_cast<std::int32_t>(detail::nearest_source_index(k, dev_width, src_width));
    if (!spans.empty() && spans.back().column == c) {
      spans.back().end = k + 1;
    } else {
      spans.push_back({c, k, k + 1});
    }
  }
  return spans;
}

// Everything of one call that the row workers share.
struct StripJob {
  const std::uint8_t* src;
  std::uint32_t width;  // source
  std::uint32_t rows;   // source rows of the strip
  std::uint32_t y0;
  std::uint32_t total_height;
  detail::StripGeometry g;
  bool q8;
  const std::uint8_t* edge_plane;  // q8 path: hard-edge coverage, may be null
  std::array<std::uint32_t, 256> curve{};
  std::vector<SourceSpan> spans;
  std::vector<std::int32_t> span_of_column;  // per source column its span in `spans`, -1 for none
  std::vector<AreaAxisMapEntry> y_entries;
  // Each row chunk maps the source rows it needs in x as it reaches them,
  // so a mapped row is still in cache for the device rows that use it and
  // the strip is never held mapped as a whole.
  const detail::XMapQ8* x_map_q8 = nullptr;
  std::uint32_t ring_rows = 1;  // the most source rows one device row spans
  std::array<ThresholdPair, 256> q8_byte_pairs{};  // fused mode: pair of curve[byte]
  std::vector<std::uint32_t> x_map;  // float path
  const float* lut = nullptr;
  std::array<ThresholdPair, 256> byte_pairs{};  // float path: composed byte -> threshold pair
  // Fused mode: a source row of zeros gives pairs of {0, 0} in every column,
  // and so do the edge spans of a blank edge row (their density is the
  // curve at 0): such device rows put no drop whatever the mask and stay as
  // the zeroed map has them.
  bool blank_rows_stay_blank = false;

  // The strip-relative edge row of device row Y: the nearest image row,
  // held inside the strip.
  std::int64_t edge_row(std::uint64_t y) const {
    const std::uint32_t s = detail::nearest_source_index(y, g.image_height, total_height);
    if (s < y0) return 0;
    return std::min(s, y0 + rows - 1) - y0;
  }
  std::uint32_t float_row(std::uint64_t y) const {
    const std::uint32_t s = g.image_height == 0 ? 0 : detail::nearest_source_index(y, g.image_height, total_height);
    return std::min(std::max(s, y0), y0 + rows - 1) - y0;
  }
};

// Per-chunk state of the q8 row computation.
struct RowWorker {
  std::vector<std::uint32_t> row;
  std::vector<std::uint64_t> accumulator;
  std::int64_t edge_row = -1;
  std::vector<EdgeSpan> edge_spans;
  std::int64_t sampled_first = -1;  // row reuse of the fused mode
  std::int64_t sampled_edge = -1;
  std::vector<std::uint8_t> base;
  std::vector<std::uint8_t> below;
  std::vector<std::uint8_t> mask;
  // Device columns of the cached pairs that may hold a drop; the pairs
  // outside are {0, 0}.
  std::uint32_t pairs_begin = 0;
  std::uint32_t pairs_end = 0;

  // Widens [lo, hi] to the non-zero bytes of source row k; false when the
  // row has none (or is outside the strip).
  bool widen_to_ink(const StripJob& job, std::int64_t k, std::uint32_t& lo, std::uint32_t& hi) const {
    if (k < 0 || k >= std::int64_t{job.rows}) return false;
    const std::uint8_t* row = job.src + static_cast<std::size_t>(k) * job.width;
    std::uint32_t a = 0;
    while (a < job.width && row[a] == 0) ++a;
    if (a == job.width) return false;
    std::uint32_t b = job.width - 1;
    while (row[b] == 0) --b;
    lo = std::min(lo, a);
    hi = std::max(hi, b);
    return true;
  }

  // The two source rows last checked for zeros, and the answers.
  std::array<std::int64_t, 2> blank_checked{-1, -1};
  std::array<bool, 2> blank{};

  bool source_row_blank(const StripJob& job, std::int64_t k) {
    if (k < 0 || k >= std::int64_t{job.rows}) return true;  // no row: no density
    const std::size_t slot = static_cast<std::size_t>(k) & 1;
    if (blank_checked[slot] != k) {
      blank_checked[slot] = k;
      const std::uint8_t* row = job.src + static_cast<std::size_t>(k) * job.width;
      std::uint32_t x = 0;
      std::uint64_t any = 0;
      for (; x + 8 <= job.width && any == 0; x += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, row + x, 8);
        any |= eight;
      }
      for (; x < job.width && any == 0; ++x) any |= row[x];
      blank[slot] = any == 0;
    }
    return blank[slot];
  }

  // Per source column of the edge row: whether the three rows around it
  // hold a covered (>= 3) and an uncovered pixel in that column, then
  // whether the column is an edge.
  std::vector<std::uint8_t> column_high;
  std::vector<std::uint8_t> column_low;
  std::vector<std::uint8_t> column_edge;

  // A span is an edge where the 3 x 3 source pixels around its column hold
  // both a covered and an uncovered pixel. The rows are folded into column
  // flags and the flags into edge columns in passes over the row; edges are
  // few, so the spans are then looked up only where a column is one.
  void rebuild_edges(const StripJob& job, std::int64_t g) {
    edge_row = g;
    edge_spans.clear();
    if (g >= job.rows) return;
    const std::uint32_t w = job.width;
    const std::uint8_t* plane = job.edge_plane;
    const std::uint8_t* above = plane + static_cast<std::size_t>(std::max<std::int64_t>(g - 1, 0)) * w;
    const std::uint8_t* centre = plane + static_cast<std::size_t>(g) * w;
    const std::uint8_t* below_row =
        plane + static_cast<std::size_t>(std::min<std::int64_t>(g + 1, std::int64_t{job.rows} - 1)) * w;
    column_high.resize(w);
    column_low.resize(w);
    std::uint8_t any_high = 0;
    std::uint8_t any_low = 0;
    std::uint32_t c = 0;
    {
      // Sixteen columns at a time; a lane of a comparison is 0 or all ones.
      using Lanes = std::uint8_t __attribute__((vector_size(16)));
      Lanes high_seen{};
      Lanes low_seen{};
      for (; c + 16 <= w; c += 16) {
        Lanes a;
        Lanes b;
        Lanes d;
        std::memcpy(&a, above + c, 16);
        std::memcpy(&b, centre + c, 16);
        std::memcpy(&d, below_row + c, 16);
        const Lanes h = reinterpret_cast<Lanes>((a > 2) | (b > 2) | (d > 2)) & 1;
        const Lanes l = reinterpret_cast<Lanes>((a < 3) | (b < 3) | (d < 3)) & 1;
        std::memcpy(column_high.data() + c, &h, 16);
        std::memcpy(column_low.data() + c, &l, 16);
        high_seen |= h;
        low_seen |= l;
      }
      for (int k = 0; k < 16; ++k) {
        any_high |= high_seen[k];
        any_low |= low_seen[k];
      }
    }
    for (; c < w; ++c) {
      const std::uint8_t h = static_cast<std::uint8_t>((above[c] >= 3) | (centre[c] >= 3) | (below_row[c] >= 3));
      const std::uint8_t l = static_cast<std::uint8_t>((above[c] < 3) | (centre[c] < 3) | (below_row[c] < 3));
      column_high[c] = h;
      column_low[c] = l;
      any_high |= h;
      any_low |= l;
    }
    if (any_high == 0 || any_low == 0) return;
    // Neighbours held inside the row, as the 3 x 3 window is.
    column_edge.assign(w, 0);
    const auto edge_at = [&](std::uint32_t c0, std::uint32_t c, std::uint32_t c1) {
      return static_cast<std::uint8_t>((column_high[c0] | column_high[c] | column_high[c1]) &
                                       (column_low[c0] | column_low[c] | column_low[c1]));
    };
    column_edge[0] = edge_at(0, 0, std::min(1u, w - 1));
    c = 1;
    {
      using Lanes = std::uint8_t __attribute__((vector_size(16)));
      const auto lanes_at = [](const std::vector<std::uint8_t>& v, std::uint32_t at) {
        Lanes x;
        std::memcpy(&x, v.data() + at, 16);
        return x;
      };
      for (; c + 17 <= w; c += 16) {
        const Lanes e = (lanes_at(column_high, c - 1) | lanes_at(column_high, c) | lanes_at(column_high, c + 1)) &
                        (lanes_at(column_low, c - 1) | lanes_at(column_low, c) | lanes_at(column_low, c + 1));
        std::memcpy(column_edge.data() + c, &e, 16);
      }
    }
    for (; c + 1 < w; ++c) column_edge[c] = edge_at(c - 1, c, c + 1);
    if (w > 1) column_edge[w - 1] = edge_at(w - 2, w - 1, w - 1);
    const std::uint8_t* edge = column_edge.data();
    for (std::uint32_t c = 0; c < w; ++c) {
      if (c + 8 <= w) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, edge + c, 8);
        if (eight == 0) {
          c += 7;
          continue;
        }
      }
      if (edge[c] == 0 || job.span_of_column[c] < 0) continue;
      const SourceSpan& s = job.spans[static_cast<std::size_t>(job.span_of_column[c])];
      edge_spans.push_back({s.begin, s.end, job.curve[job.src[static_cast<std::size_t>(g) * w + c]]});
    }
  }

  // Fused mode's x-mapped source rows: a ring of job.ring_rows rows.
  std::vector<std::uint32_t> ring;
  std::vector<std::int64_t> ring_row;

  const std::uint32_t* source_row_q8(const StripJob& job, std::uint32_t k) {
    const std::uint32_t w = job.g.width;
    if (ring.empty()) {
      ring.resize(std::size_t{job.ring_rows} * w);
      ring_row.assign(job.ring_rows, -1);
    }
    const std::uint32_t slot = k % job.ring_rows;
    std::uint32_t* r = ring.data() + std::size_t{slot} * w;
    if (ring_row[slot] != k) {
      job.x_map_q8->map_row(job.src + std::size_t{k} * job.width, r);
      ring_row[slot] = k;
    }
    return r;
  }

  // Area average in y plus the hard edge, into `out`.
  void compute_q8(const StripJob& job, std::uint32_t i, std::uint32_t* out) {
    const AreaAxisMapEntry& e = job.y_entries[i];
    detail::area_sample_rows_y_q8([&](std::uint32_t k) { return source_row_q8(job, k); }, job.g.width, e, out,
                                  accumulator);
    apply_edges(job, i, out);
  }

  // The same, but a row that is one x-mapped source row without edge
  // spans is read where it lies instead of being copied.
  const std::uint32_t* row_q8(const StripJob& job, std::uint32_t i) {
    const AreaAxisMapEntry& e = job.y_entries[i];
    if (e.span_q24 != 0 && e.first == e.last) {
      if (job.edge_plane != nullptr) {
        const std::int64_t g = job.edge_row(std::uint64_t{job.g.d0} + i);
        if (g != edge_row) rebuild_edges(job, g);
      }
      if (job.edge_plane == nullptr || edge_spans.empty()) return source_row_q8(job, e.first);
    }
    if (row.size() < job.g.width) row.resize(job.g.width);
    compute_q8(job, i, row.data());
    return row.data();
  }

  void apply_edges(const StripJob& job, std::uint32_t i, std::uint32_t* out) {
    if (job.edge_plane == nullptr) return;
    const std::int64_t g = job.edge_row(std::uint64_t{job.g.d0} + i);
    if (g != edge_row) rebuild_edges(job, g);
    for (const EdgeSpan& s : edge_spans) std::fill(out + s.begin, out + s.end, s.density);
  }
};

// The q8 density rows of one row chunk, computed into a ring as the
// chunk's rows reach them. The ring spans rows y + low .. y + high of the
// output row y; rows near a chunk's ends are computed by both neighbouring
// chunks, with the same values.
class DensityRowRing {
 public:
  DensityRowRing(const StripJob& job, std::int64_t low, std::int64_t high)
      : job_(job), low_(low), high_(high), rows_(static_cast<std::size_t>(high - low + 1)),
        ring_(rows_ * job.g.width), tags_(rows_, -1) {}

  // Makes rows y + low .. y + high inside the strip available, taken in
  // increasing order so that none evicts another.
  void load_window(std::uint32_t y) {
    for (std::int64_t r = std::max<std::int64_t>(0, std::int64_t{y} + low_);
         r <= std::min<std::int64_t>(std::int64_t{job_.g.rows()} - 1, std::int64_t{y} + high_); ++r) {
      row(static_cast<std::uint32_t>(r));
    }
  }

  const std::uint32_t* row(std::uint32_t r) {
    const std::size_t slot = r % rows_;
    std::uint32_t* out = ring_.data() + slot * job_.g.width;
    if (tags_[slot] != r) {
      worker_.compute_q8(job_, r, out);
      tags_[slot] = r;
    }
    return out;
  }

 private:
  const StripJob& job_;
  std::int64_t low_;
  std::int64_t high_;
  std::size_t rows_;
  RowWorker worker_;
  std::vector<std::uint32_t> ring_;
  std::vector<std::int64_t> tags_;
};

// The rows y + low .. y + high (low <= 0 <= high) that a context's rays
// reach from row y.
std::pair<std::int64_t, std::int64_t> ray_rows(const RipEngine::DeviceDomainChokeContext& ctx) {
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (const auto& o : ctx.source_offsets) {
    low = std::min<std::int64_t>(low, o.dy);
    high = std::max<std::int64_t>(high, o.dy);
  }
  return {low, high};
}

// The white choke of a q8 strip, row by row: each row chunk intersects
// (hybrid) or cuts (adaptive) its rows to the kept white from a ring of
// density rows, and thresholds them.
template <bool kWithPhase>
void screen_white_choke_rows(const StripJob& job, const MaskAddressing<kWithPhase>& mask,
                             const RipEngine::DeviceDomainChokeContext& ctx, unsigned threads, std::uint8_t* observed,
                             DropMap& out) {
  const std::uint32_t w = job.g.width;
  const auto [low, high] = ctx.hybrid_white ? ray_rows(ctx) : std::pair<std::int64_t, std::int64_t>{0, 0};
  const detail::ElementwiseMin<std::uint32_t> min_into = detail::elementwise_min_for_this_cpu<std::uint32_t>();
  detail::run_row_chunks(job.g.rows(), threads, [&](std::uint32_t first, std::uint32_t end) {
    DensityRowRing ring(job, low, high);
    auto row_of = [&](std::uint32_t r) { return ring.row(r); };
    std::vector<std::uint32_t> choked(ctx.hybrid_white ? w : 0);
    std::vector<std::uint8_t> pair_base(w);
    std::vector<std::uint8_t> pair_below(w);
    for (std::uint32_t i = first; i < end; ++i) {
      std::uint32_t begin = 0;
      std::uint32_t stop = w;
      if (i < ctx.white_keep_row_begin.size() && i < ctx.white_keep_row_end.size()) {
        begin = std::min(ctx.white_keep_row_begin[i], w);
        stop = std::min(ctx.white_keep_row_end[i], w);
      }
      // No white kept in the row: it stays as the zeroed map has it, and the
      // ring computes its rows when a later row needs them.
      if (begin >= stop && observed == nullptr) continue;
      ring.load_window(i);
      const std::uint8_t* keep = ctx.white_keep.data() + std::size_t{i} * w;
      const std::uint32_t* row = ring.row(i);
      if (ctx.hybrid_white) {
        detail::intersect_hybrid_white_row<std::uint32_t>(i, row_of, keep, choked.data(), ctx, min_into);
        row = choked.data();
      }
      std::uint8_t* obs = observed != nullptr ? observed + std::size_t{i} * w : nullptr;
      for (std::uint32_t x = begin; x < stop; ++x) {
        const std::uint32_t v = keep[x] == 0 ? 0 : row[x];
        if (obs != nullptr) obs[x] = detail::pre_threshold_byte_q8(v);
        const ThresholdPair t = detail::threshold_pair_q8(v);
        pair_base[x] = t.base;
        pair_below[x] = t.below;
      }
      detail::threshold_columns_against_mask(mask, std::uint64_t{job.g.d0} + i, begin, stop, pair_base.data(),
                                             pair_below.data(), out.row(i));
    }
  });
}

// The production colour choke of one q8 row span: the spread row at once.
// Pixels keeping their own mask value threshold as pairs sixteen at a time,
// ink moved into empty pixels with the mask value of its origin.
template <bool kWithPhase, typename RowOf>
void screen_colour_choke_row(const StripJob& job, const MaskAddressing<kWithPhase>& mask,
                             const RipEngine::DeviceDomainChokeContext& ctx, std::uint32_t i, RowOf&& row_of,
                             std::uint32_t* spread, std::vector<detail::MovedInk>& moved, std::uint8_t* pair_base,
                             std::uint8_t* pair_below, std::uint8_t* obs, std::uint8_t* levels) {
  const std::uint32_t w = job.g.width;
  std::uint32_t begin = 0;
  std::uint32_t stop = w;
  if (i < ctx.color_reach_row_begin.size() && i < ctx.color_reach_row_end.size()) {
    begin = std::min(ctx.color_reach_row_begin[i], w);
    stop = std::min(ctx.color_reach_row_end[i], w);
  }
  detail::spread_colour_row_q8(row_of, mask, w, job.g.rows(), job.g.d0, i, begin, stop, ctx, spread, moved);
  for (std::uint32_t x = begin; x < stop; ++x) {
    if (obs != nullptr) obs[x] = detail::pre_threshold_byte_q8(spread[x]);
    const ThresholdPair t = detail::threshold_pair_q8(spread[x]);
    pair_base[x] = t.base;
    pair_below[x] = t.below;
  }
  detail::threshold_columns_against_mask(mask, std::uint64_t{job.g.d0} + i, begin, stop, pair_base, pair_below,
                                         levels);
  for (const detail::MovedInk& m : moved) levels[m.x] = detail::drop_level_q8(spread[m.x], m.mask_value);
}

// The production colour choke of a q8 strip, row by row from a ring of
// density rows spanning the rays' rows.
template <bool kWithPhase>
void screen_colour_choke_rows(const StripJob& job, const MaskAddressing<kWithPhase>& mask,
                              const RipEngine::DeviceDomainChokeContext& ctx, unsigned threads,
                              std::uint8_t* observed, DropMap& out) {
  const std::uint32_t w = job.g.width;
  const auto [low, high] = ray_rows(ctx);
  detail::run_row_chunks(job.g.rows(), threads, [&](std::uint32_t first, std::uint32_t end) {
    DensityRowRing ring(job, low, high);
    auto row_of = [&](std::uint32_t r) { return ring.row(r); };
    std::vector<std::uint32_t> spread(w);
    std::vector<detail::MovedInk> moved;
    std::vector<std::uint8_t> pair_base(w);
    std::vector<std::uint8_t> pair_below(w);
    for (std::uint32_t i = first; i < end; ++i) {
      ring.load_window(i);
      screen_colour_choke_row(job, mask, ctx, i, row_of, spread.data(), moved, pair_base.data(), pair_below.data(),
                              observed != nullptr ? observed + std::size_t{i} * w : nullptr, out.row(i));
    }
  });
}

}  // namespace

template <bool kWithPhase>
DropMap RipEngine::process_strip_impl(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows,
                                      std::uint32_t y0, std::uint32_t total_height, const MaskPhase& phase,
                                      std::int32_t channel, const std::uint8_t* occupancy, ChokeDebugInfo* debug,
                                      const DeviceDomainChokeContext* ctx, ProcessScratch* scratch) const {
  if (stage_ == Stage::continuous) throw std::logic_error("Continuous preparation cannot produce a screened DropMap.");
  if (src == nullptr || width == 0 || rows == 0 || total_height == 0) {
    throw std::invalid_argument("RipEngine::process_strip: invalid source strip");
  }
  if (channel < 0 || channel >= config_.n_channels) {
    throw std::invalid_argument("RipEngine::process_strip: channel out of range");
  }
  if (y0 >= total_height || rows > total_height - y0) {
    throw std::invalid_argument("RipEngine::process_strip: strip source bounds are invalid");
  }
  if (debug != nullptr) *debug = ChokeDebugInfo{};

  const bool white = is_white_channel_index(channel);
  if (white && config_.white_resampling == ResamplingMode::Hard) {
    Logger::instance().log(LogLevel::DEBUG, "RipEngine strip ch=", channel,
                           " using white-special nearest-like sampling path");
    return process_white_special_strip_impl<kWithPhase>(src, width, rows, y0, total_height, phase, channel, debug, ctx);
  }

  StripJob job;
  job.src = src;
  job.width = width;
  job.rows = rows;
  job.y0 = y0;
  job.total_height = total_height;
  job.q8 = white || config_.color_resampling != ResamplingMode::Hard;
  job.edge_plane = job.q8 ? (white ? src : occupancy) : nullptr;
  job.g = detail::strip_geometry(config_, width, rows, y0, total_height);
  const std::uint32_t w = job.g.width;
  const std::uint32_t n = job.g.rows();
  if (n == 0) {
    DropMap empty;
    empty.width = w;
    return empty;
  }

  const bool color_choke = should_apply_device_domain_color_choke(channel, occupancy);
  const bool white_choke = should_apply_device_domain_white_choke(channel, ctx);
  const bool two_pass = color_choke || white_choke || debug != nullptr;

  std::optional<detail::XMapQ8> x_map_q8;
  if (job.q8) {
    job.curve = detail::q8_curve(config_.linear_lut[static_cast<std::size_t>(channel)]);
    if (job.edge_plane != nullptr) {
      job.spans = source_spans(width, w);
      job.span_of_column.assign(width, -1);
      for (std::size_t k = 0; k < job.spans.size(); ++k) {
        const std::int32_t c = job.spans[k].column;
        if (c >= 0 && static_cast<std::uint32_t>(c) < width) {
          job.span_of_column[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(k);
        }
      }
    }
    job.y_entries.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      job.y_entries[i] = detail::area_axis_entry(std::uint64_t{job.g.d0} + i, config_.src_dpi, config_.y_dpi,
                                                 std::uint64_t{y0} * detail::kQ24, rows);
      const auto& e = job.y_entries[i];
      if (e.span_q24 != 0) job.ring_rows = std::max(job.ring_rows, e.last - e.first + 1);
    }
    x_map_q8.emplace(width, w, config_.src_dpi, config_.x_dpi, job.curve);
    job.x_map_q8 = &*x_map_q8;
    for (int b = 0; b < 256; ++b) job.q8_byte_pairs[b] = detail::threshold_pair_q8(job.curve[b]);
    if (job.q8_byte_pairs[0].base == 0 && job.q8_byte_pairs[0].below == 0) {
      const std::vector<std::uint8_t> zeros(width, 0);
      std::vector<std::uint8_t> base(w);
      std::vector<std::uint8_t> below(w);
      job.x_map_q8->map_row_pairs(zeros.data(), job.q8_byte_pairs, base.data(), below.data());
      job.blank_rows_stay_blank = std::all_of(base.begin(), base.end(), [](std::uint8_t v) { return v == 0; }) &&
                                  std::all_of(below.begin(), below.end(), [](std::uint8_t v) { return v == 0; });
    }
  } else {
    job.x_map = build_nearest_x_map(width, w);
    job.lut = lut(channel);
    for (int b = 0; b < 256; ++b) job.byte_pairs[b] = detail::threshold_pair_float(std::clamp(job.lut[b], 0.0f, 255.0f));
  }

  DropMap out;
  out.width = w;
  out.height = n;
  out.allocate();
  if (scratch != nullptr) {
    scratch->density_row.resize(w);
    scratch->density_row_q8.resize(w);
  }

  const MaskAddressing<kWithPhase> mask(masks_, channel, phase);
  const unsigned threads = detail::row_parallel_thread_count(n, w, config_.performance);

  if (!two_pass) {
    // Fused mode: each row is computed and thresholded at once; no plane.
    detail::run_row_chunks(n, threads, [&](std::uint32_t first, std::uint32_t end) {
      RowWorker rw;
      rw.base.resize(w);
      rw.below.resize(w);
      rw.mask.resize(w);
      for (std::uint32_t i = first; i < end; ++i) {
        const std::uint64_t y = std::uint64_t{job.g.d0} + i;
        if (job.q8) {
          const AreaAxisMapEntry& e = job.y_entries[i];
          const std::int64_t g = job.edge_plane != nullptr ? job.edge_row(y) : -1;
          const bool one_row = e.span_q24 != 0 && e.first == e.last;
          if (one_row && job.blank_rows_stay_blank && rw.source_row_blank(job, e.first) &&
              (job.edge_plane == nullptr || rw.source_row_blank(job, g))) {
            continue;
          }
          // Enlargement in y: consecutive device rows sampling the same
          // single source row keep the chunk's row as it is.
          if (!(one_row && rw.sampled_first == e.first && rw.sampled_edge == g)) {
            rw.sampled_first = one_row ? e.first : -1;
            rw.sampled_edge = g;
            if (one_row) {
              // One source row: its pairs straight from the bytes, then
              // the hard-edge spans over them.
              // Where neither the row nor its edge row holds ink, the pairs
              // are {0, 0} (see blank_rows_stay_blank): only the columns
              // reading inked source columns are mapped and thresholded.
              rw.pairs_begin = 0;
              rw.pairs_end = w;
              if (job.blank_rows_stay_blank) {
                std::uint32_t lo = job.width;
                std::uint32_t hi = 0;
                const bool inked = rw.widen_to_ink(job, e.first, lo, hi);
                const bool edge_inked = job.edge_plane != nullptr && g != e.first && rw.widen_to_ink(job, g, lo, hi);
                std::uint32_t begin = 0;
                std::uint32_t stop = w;
                if ((inked || edge_inked) && job.x_map_q8->device_columns_reading(lo, hi, begin, stop)) {
                  rw.pairs_begin = begin;
                  rw.pairs_end = std::min(stop, w);
                }
              }
              job.x_map_q8->map_row_pairs(src + std::size_t{e.first} * width, job.q8_byte_pairs, rw.base.data(),
                                          rw.below.data(), rw.pairs_begin, rw.pairs_end);
              if (job.edge_plane != nullptr) {
                if (g != rw.edge_row) rw.rebuild_edges(job, g);
                for (const EdgeSpan& span : rw.edge_spans) {
                  const std::uint32_t a = std::max(span.begin, rw.pairs_begin);
                  const std::uint32_t b = std::min(span.end, rw.pairs_end);
                  if (a >= b) continue;
                  const ThresholdPair t = detail::threshold_pair_q8(span.density);
                  std::fill(rw.base.begin() + a, rw.base.begin() + b, t.base);
                  std::fill(rw.below.begin() + a, rw.below.begin() + b, t.below);
                }
              }
            } else {
              const std::uint32_t* densities = rw.row_q8(job, i);
              for (std::uint32_t x = 0; x < w; ++x) {
                const ThresholdPair t = detail::threshold_pair_q8(densities[x]);
                rw.base[x] = t.base;
                rw.below[x] = t.below;
              }
              rw.pairs_begin = 0;
              rw.pairs_end = w;
            }
          }
        } else {
          const std::int64_t r = job.float_row(y);
          if (r != rw.sampled_first) {
            rw.sampled_first = r;
            rw.pairs_begin = 0;
            rw.pairs_end = w;
            const std::uint8_t* s = src + static_cast<std::size_t>(r) * width;
            for (std::uint32_t x = 0; x < w; ++x) {
              const ThresholdPair t = job.byte_pairs[s[job.x_map[x]]];
              rw.base[x] = t.base;
              rw.below[x] = t.below;
            }
          }
        }
        if (rw.pairs_begin == 0 && rw.pairs_end == w) {
          detail::threshold_row_against_mask(mask, y, rw.base.data(), rw.below.data(), rw.mask.data(), out.row(i), w);
        } else {
          detail::threshold_columns_against_mask(mask, y, rw.pairs_begin, rw.pairs_end, rw.base.data(),
                                                 rw.below.data(), out.row(i));
        }
      }
    });
    return out;
  }

  // Two-pass mode: the choke and the observation need neighbouring pixels,
  // so the strip's densities come first (the whole plane, or for the white
  // choke alone a ring of rows per row chunk).
  std::vector<float> local_plane;
  std::vector<std::uint32_t> local_plane_q8;
  std::vector<float>& plane = scratch != nullptr ? scratch->density_plane : local_plane;
  std::vector<std::uint32_t>& plane_q8 = scratch != nullptr ? scratch->density_plane_q8 : local_plane_q8;
  const std::size_t cells = std::size_t{w} * n;
  DeviceDomainChokeContext local_ctx;
  const DeviceDomainChokeContext* color_ctx = nullptr;
  const DeviceDomainChokeContext* observed_ctx = nullptr;
  if (color_choke) {
    const DeviceDomainChokeContext* c = ctx;
    if (c == nullptr) {
      local_ctx = build_device_domain_choke_context(occupancy, width, rows, y0, total_height, nullptr, nullptr,
                                                    static_cast<const std::uint8_t*>(nullptr));
      c = &local_ctx;
    }
    observed_ctx = c;
    if (c->width == w && c->height == n) {
      Logger::instance().log(LogLevel::DEBUG, "RipEngine strip ch=", channel, " device-domain choke pre-threshold",
                             " amount_px@300=", config_.choke_amount_px_300, " radius_px_x=", c->radius_px_x,
                             " radius_px_y=", c->radius_px_y);
      color_ctx = c;
    }
  }
  const DeviceDomainChokeContext* white_ctx = nullptr;
  if (white_choke) {
    observed_ctx = ctx;
    if (ctx->width == w && ctx->height == n) white_ctx = ctx;
  }
  // The production colour choke, or a white choke without colour choke, on
  // q8 densities needs only the rows its rays reach: each row chunk
  // computes them into a ring as it goes instead of the strip's whole plane
  // being computed (and for the hybrid white copied, intersected) and read
  // back. The adaptive colour fill reads labelled pixels anywhere, so it
  // keeps the plane.
  const bool ring_colour =
      job.q8 && color_ctx != nullptr && !color_ctx->adaptive_white && white_ctx == nullptr && mask.masks.tile_w != 0;
  const bool ring_white = job.q8 && color_ctx == nullptr && white_ctx != nullptr;
  const bool float_serial = !job.q8 && debug != nullptr;
  if (!ring_white && !ring_colour) {
    if (job.q8) {
      plane_q8.resize(cells);
      detail::run_row_chunks(n, threads, [&](std::uint32_t first, std::uint32_t end) {
        RowWorker rw;
        for (std::uint32_t i = first; i < end; ++i) rw.compute_q8(job, i, plane_q8.data() + std::size_t{i} * w);
      });
    } else {
      plane.resize(cells);
      detail::run_row_chunks(n, float_serial ? 1u : threads, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t i = first; i < end; ++i) {
          const std::uint8_t* s = src + static_cast<std::size_t>(job.float_row(std::uint64_t{job.g.d0} + i)) * width;
          float* o = plane.data() + std::size_t{i} * w;
          for (std::uint32_t x = 0; x < w; ++x) o[x] = std::clamp(job.lut[s[job.x_map[x]]], 0.0f, 255.0f);
        }
      });
    }
  }
  if (white_ctx != nullptr) {
    if (!job.q8 && ctx->hybrid_white) apply_device_domain_white_choke_to_density(plane, *ctx);
    Logger::instance().log(LogLevel::DEBUG, "RipEngine strip ch=", channel, " ",
                           rip_white_choke_algorithm_name(config_.white_choke_algorithm),
                           " white choke pre-threshold", " amount_px@300=", config_.choke_amount_px_300,
                           " radius_px_x=", ctx->radius_px_x, " radius_px_y=", ctx->radius_px_y,
                           " min_width_dots=", ctx->min_width_dots);
    if (job.q8 && ctx->hybrid_white && !ring_white) {
      detail::apply_device_domain_hybrid_white_intersection_impl(plane_q8, *ctx, threads,
                                                                 scratch != nullptr ? &scratch->x_rows_q8 : nullptr);
    }
  }
  detail::initialize_choke_observation(debug, w, n, color_choke, white_choke, observed_ctx);
  std::uint8_t* observed = debug != nullptr ? debug->pre_threshold_density.data() : nullptr;

  if (ring_white) {
    screen_white_choke_rows(job, mask, *white_ctx, threads, observed, out);
    return out;
  }
  if (ring_colour) {
    screen_colour_choke_rows(job, mask, *color_ctx, threads, observed, out);
    return out;
  }

  detail::run_row_chunks(n, float_serial ? 1u : threads, [&](std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint8_t> pair_base(job.q8 ? w : 0);
    std::vector<std::uint8_t> pair_below(job.q8 ? w : 0);
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint64_t y = std::uint64_t{job.g.d0} + i;
      const std::uint8_t* own_row = mask.row(y);
      std::uint8_t* levels = out.row(i);
      std::uint8_t* obs = observed != nullptr ? observed + std::size_t{i} * w : nullptr;
      auto own_value = [&](std::uint32_t x) { return own_row != nullptr ? own_row[mask.column(x)] : std::uint8_t{0}; };
      if (!job.q8) {
        for (std::uint32_t x = 0; x < w; ++x) {
          float d = plane[std::size_t{i} * w + x];
          std::uint8_t m = 0;
          if (color_ctx != nullptr) {
            const auto s = detail::sample_device_choke_shifted_float(plane, mask, w, n, job.g.d0, x, i, *color_ctx);
            d = s.density;
            m = s.mask_value;
          } else {
            m = own_value(x);
          }
          if (white_ctx != nullptr && white_ctx->white_keep[std::size_t{i} * w + x] == 0) d = 0.0f;
          if (obs != nullptr) obs[x] = detail::pre_threshold_byte(d);
          levels[x] = detail::drop_level_float(d, m);
        }
        continue;
      }
      std::uint32_t begin = 0;
      std::uint32_t stop = w;
      const DeviceDomainChokeContext* span_ctx = color_ctx != nullptr ? color_ctx : white_ctx;
      if (span_ctx != nullptr) {
        const auto& b = color_ctx != nullptr ? span_ctx->color_reach_row_begin : span_ctx->white_keep_row_begin;
        const auto& e = color_ctx != nullptr ? span_ctx->color_reach_row_end : span_ctx->white_keep_row_end;
        if (i < b.size() && i < e.size()) {
          begin = std::min(b[i], w);
          stop = std::min(e[i], w);
        }
      }
      const std::uint32_t* row = plane_q8.data() + std::size_t{i} * w;
      if (color_ctx != nullptr) {
        for (std::uint32_t x = begin; x < stop; ++x) {
          const auto s = detail::sample_device_choke_shifted_q8(plane_q8, mask, own_row, w, n, job.g.d0, x, i, *color_ctx);
          if (obs != nullptr) obs[x] = detail::pre_threshold_byte_q8(s.density);
          levels[x] = detail::drop_level_q8(s.density, s.mask_value);
        }
        continue;
      }
      // No density moves: the span thresholds as pairs, sixteen at a time.
      const std::uint8_t* keep = white_ctx != nullptr ? white_ctx->white_keep.data() + std::size_t{i} * w : nullptr;
      for (std::uint32_t x = begin; x < stop; ++x) {
        const std::uint32_t v = keep != nullptr && keep[x] == 0 ? 0 : row[x];
        if (obs != nullptr) obs[x] = detail::pre_threshold_byte_q8(v);
        const ThresholdPair t = detail::threshold_pair_q8(v);
        pair_base[x] = t.base;
        pair_below[x] = t.below;
      }
      detail::threshold_columns_against_mask(mask, std::uint64_t{job.g.d0} + i, begin, stop, pair_base.data(),
                                             pair_below.data(), levels);
    }
  });
  return out;
}

template DropMap RipEngine::process_strip_impl<false>(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                                      std::uint32_t, const MaskPhase&, std::int32_t,
                                                      const std::uint8_t*, ChokeDebugInfo*,
                                                      const DeviceDomainChokeContext*, ProcessScratch*) const;
template DropMap RipEngine::process_strip_impl<true>(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                                     std::uint32_t, const MaskPhase&, std::int32_t, const std::uint8_t*,
                                                     ChokeDebugInfo*, const DeviceDomainChokeContext*,
                                                     ProcessScratch*) const;

DropMap RipEngine::process_strip(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows, std::uint32_t y0,
                                 std::uint32_t total_height, std::int32_t channel, const std::uint8_t* occupancy,
                                 ChokeDebugInfo* debug, const DeviceDomainChokeContext* ctx,
                                 ProcessScratch* scratch) const {
  return process_strip_impl<false>(src, width, rows, y0, total_height, MaskPhase{}, channel, occupancy, debug, ctx,
                                   scratch);
}

DropMap RipEngine::process_strip_with_mask_phase(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows,
                                                 std::uint32_t y0, std::uint32_t total_height, const MaskPhase& phase,
                                                 std::int32_t channel, const std::uint8_t* occupancy,
                                                 ChokeDebugInfo* debug, const DeviceDomainChokeContext* ctx,
                                                 ProcessScratch* scratch) const {
  return process_strip_impl<true>(src, width, rows, y0, total_height, phase, channel, occupancy, debug, ctx, scratch);
}

DropMap RipEngine::process_region_strip(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows,
                                        std::uint32_t y0, std::uint32_t total_height, const RipRegionGeometry& region,
                                        std::int32_t channel, const std::uint8_t* occupancy,
                                        const DeviceDomainChokeContext* ctx, ProcessScratch* scratch) const {
  if (stage_ == Stage::continuous) throw std::logic_error("Continuous preparation cannot produce a screened DropMap.");
  if (region.dest_width == 0 || region.dest_height == 0) {
    throw std::invalid_argument("RipEngine::process_region_strip: region dimensions must be non-zero");
  }
  if (region.global_mask_origin && (region.mask_origin_x != region.dest_x || region.mask_origin_y != region.dest_y)) {
    throw std::invalid_argument("RipEngine::process_region_strip: global mask origin must match destination");
  }
  std::int64_t end_x = 0;
  std::int64_t end_y = 0;
  if (__builtin_add_overflow(region.dest_x, std::int64_t{region.dest_width}, &end_x)) {
    throw std::invalid_argument("RipEngine::process_region_strip: x region coordinate overflow");
  }
  if (__builtin_add_overflow(region.dest_y, std::int64_t{region.dest_height}, &end_y)) {
    throw std::invalid_argument("RipEngine::process_region_strip: y region coordinate overflow");
  }
  const DropMap strip =
      region.global_mask_origin
          ? process_strip_impl<false>(src, width, rows, y0, total_height, MaskPhase{}, channel, occupancy, nullptr,
                                      ctx, scratch)
          : process_strip_impl<true>(src, width, rows, y0, total_height,
                                     MaskPhase{region.mask_origin_x, region.mask_origin_y}, channel, occupancy, nullptr,
                                     ctx, scratch);
  const detail::StripGeometry g = detail::strip_geometry(config_, width, rows, y0, total_height);
  const std::int64_t x0 = std::max<std::int64_t>(region.dest_x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(end_x, strip.width);
  const std::int64_t r0 = std::max<std::int64_t>(region.dest_y, g.d0);
  const std::int64_t r1 = std::min<std::int64_t>(end_y, std::int64_t{g.d0} + strip.height);
  DropMap result;
  if (x1 <= x0 || r1 <= r0) return result;
  result.width = static_cast<std::uint32_t>(x1 - x0);
  result.height = static_cast<std::uint32_t>(r1 - r0);
  result.allocate();
  for (std::int64_t r = r0; r < r1; ++r) {
    std::memcpy(result.row(static_cast<std::uint32_t>(r - r0)),
                strip.row(static_cast<std::uint32_t>(r - g.d0)) + x0, result.width);
  }
  return result;
}

}  // namespace dtf

// The adaptive white choke: the underbase shrinks inward by the choke
// radius, except where the white is too thin to survive it (lines and dots
// narrower than a minimum width), which is kept whole; the colour next to
// such kept thin white is then extended over it by up to the radius, so
// colour covers the white edge the choke did not pull back.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "rip/engine/binary_morphology.h"
#include "rip/engine/choke_internal.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/row_chunks.h"

namespace dtf {
namespace {

using Context = RipEngine::DeviceDomainChokeContext;
using detail::BitPlane;

struct ChokeOffsetCandidate {
  std::int32_t dx;
  std::int32_t dy;
  float distance;  // inches, eight-neighbour chamfer
};

// The row ranges of a structuring element given as candidates.
std::vector<detail::MaskOffsetRowRange> element_rows(const std::vector<ChokeOffsetCandidate>& element) {
  std::vector<std::pair<std::int32_t, std::int32_t>> offsets;
  offsets.reserve(element.size());
  for (const auto& c : element) offsets.emplace_back(c.dx, c.dy);
  return detail::offset_row_ranges(std::move(offsets));
}

// Buckets of equal distance: packed (label << 32 | pixel) entries, sorted
// only when a bucket is first taken after new entries arrived. Chamfer
// distances take few distinct values, so buckets stay few and large.
struct Bucket {
  std::vector<std::uint64_t> entries;
  bool sorted = true;
};

}  // namespace

void RipEngine::build_adaptive_white_choke(Context& ctx, const detail::SampledRows& sampled, std::uint64_t color_count,
                                           unsigned threads) const {
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  const std::size_t cells = std::size_t{w} * h;
  const unsigned t0 = std::max(1u, threads);
  const float xdpi = static_cast<float>(config_.x_dpi);
  const float ydpi = static_cast<float>(config_.y_dpi);

  // Steps to the eight neighbours, in inches, in raster order.
  const float step_h = 1.0f / xdpi;
  const float step_v = 1.0f / ydpi;
  const float step_d = std::sqrt(1.0f / (xdpi * xdpi) + 1.0f / (ydpi * ydpi));
  struct Neighbour {
    std::int32_t dx;
    std::int32_t dy;
    float step;
  };
  const Neighbour neighbours[8] = {{-1, -1, step_d}, {0, -1, step_v}, {1, -1, step_d}, {-1, 0, step_h},
                                   {1, 0, step_h},   {-1, 1, step_d}, {0, 1, step_v},  {1, 1, step_d}};

  const float search = ctx.radius_in + step_d + 0.000001f;
  const auto hx = static_cast<std::int32_t>(std::ceil(search * xdpi));
  const auto hy = static_cast<std::int32_t>(std::ceil(search * ydpi));
  std::vector<ChokeOffsetCandidate> candidates;
  for (std::int32_t dy = -(hy + 1); dy <= hy + 1; ++dy) {
    for (std::int32_t dx = -(hx + 1); dx <= hx + 1; ++dx) {
      const std::int32_t ax = std::abs(dx);
      const std::int32_t ay = std::abs(dy);
      const std::int32_t m = std::min(ax, ay);
      const float d = static_cast<float>(m) * step_d + static_cast<float>(ax - m) / xdpi + static_cast<float>(ay - m) / ydpi;
      if (d <= search) candidates.push_back({dx, dy, d});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const ChokeOffsetCandidate& a, const ChokeOffsetCandidate& b) {
    if (std::fabs(a.distance - b.distance) > 1e-7f) return a.distance < b.distance;
    if (a.dy != b.dy) return a.dy < b.dy;
    return a.dx < b.dx;
  });
  std::vector<ChokeOffsetCandidate> disk;
  for (const auto& c : candidates) {
    if (c.distance > ctx.radius_in + 0.000001f) break;
    disk.push_back(c);
  }
  if (disk.empty()) disk.push_back({0, 0, 0.0f});
  const auto half = static_cast<std::int32_t>(ctx.min_width_dots / 2);
  std::vector<ChokeOffsetCandidate> square;
  for (std::int32_t dy = -half; dy <= half; ++dy) {
    for (std::int32_t dx = -half; dx <= half; ++dx) square.push_back({dx, dy, 0.0f});
  }

  // W1 survives the choke; W3 is the white that is thick enough to survive
  // both the choke and the minimum width, grown back by the radius.
  const std::vector<detail::MaskOffsetRowRange> disk_rows = element_rows(disk);
  const std::vector<detail::MaskOffsetRowRange> square_rows = element_rows(square);
  const BitPlane presence = detail::pack_mask_plane(ctx.white_presence.data(), w, h, t0);
  const BitPlane w1 = detail::binary_morphology(presence, disk_rows, true, t0);
  const BitPlane w2 =
      ctx.min_width_dots >= 2
          ? detail::binary_morphology(detail::binary_morphology(w1, square_rows, true, t0), square_rows, false, t0)
          : w1;
  const BitPlane w3 = detail::binary_morphology(w2, disk_rows, false, t0);

  const auto min_px = [](std::uint32_t dots, std::uint32_t dpi) {
    return static_cast<std::uint32_t>(std::max(1.0, std::ceil(static_cast<double>(std::max(1u, dots)) *
                                                              static_cast<double>(std::max(1u, dpi)) / 300.0)));
  };
  const std::uint32_t mx = min_px(ctx.min_width_dots, config_.x_dpi);
  const std::uint32_t my = min_px(ctx.min_width_dots, config_.y_dpi);

  // The keep rule, a word of 64 pixels at a time: white stays where it is
  // light-protected, where it is thick (W3) and survives the choke (W1) or
  // is explicit, and where it is thin but explicit or narrow. Only thin
  // white that is neither protected nor explicit-only needs the narrow test:
  // its run of white along the row, or failing that along the column, is at
  // most the minimum width.
  const BitPlane light = ctx.light_protect.size() == cells
                             ? detail::pack_mask_plane(ctx.light_protect.data(), w, h, t0, &sampled.light)
                             : BitPlane(w, h);
  const BitPlane explicit_white = detail::pack_mask_plane(ctx.explicit_white.data(), w, h, t0, &sampled.explicit_white);
  const std::size_t words = presence.words_per_row();
  auto run_along_row = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t run = 1;
    for (std::uint32_t k = x; k > 0 && run <= mx && presence.test(k - 1, y); --k) ++run;
    for (std::uint32_t k = x + 1; k < w && run <= mx && presence.test(k, y); ++k) ++run;
    return run;
  };
  auto run_along_column = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t run = 1;
    for (std::uint32_t k = y; k > 0 && run <= my && presence.test(x, k - 1); --k) ++run;
    for (std::uint32_t k = y + 1; k < h && run <= my && presence.test(x, k); ++k) ++run;
    return run;
  };
  BitPlane keep(w, h);
  BitPlane narrow(w, h);
  std::vector<std::uint8_t> any_narrow(h, 0);
  detail::run_row_chunks(h, t0, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      for (std::size_t j = 0; j < words; ++j) {
        const std::uint64_t p = presence.row(y)[j];
        if (p == 0) continue;
        const std::uint64_t l = light.row(y)[j];
        const std::uint64_t e = explicit_white.row(y)[j];
        const std::uint64_t thick = w3.row(y)[j];
        std::uint64_t k = p & (l | (thick & (e | w1.row(y)[j])) | (~thick & e));
        for (std::uint64_t thin = p & ~l & ~thick; thin != 0; thin &= thin - 1) {
          const auto bit = static_cast<unsigned>(__builtin_ctzll(thin));
          const auto x = static_cast<std::uint32_t>(j * 64 + bit);
          if (run_along_row(x, y) <= mx || run_along_column(x, y) <= my) {
            k |= std::uint64_t{1} << bit;
            if (((e >> bit) & 1u) == 0) {
              narrow.row(y)[j] |= std::uint64_t{1} << bit;
              any_narrow[y] = 1;
            }
          }
        }
        keep.row(y)[j] = k;
      }
    }
  });
  detail::unpack_mask_plane(keep, ctx.white_keep.data(), ctx.white_keep_row_begin, ctx.white_keep_row_end, t0);

  // The narrow halo: the kept narrow pixels grown by the choke disk.
  BitPlane halo;
  if (std::find(any_narrow.begin(), any_narrow.end(), 1) != any_narrow.end()) {
    halo = detail::binary_morphology(narrow, disk_rows, false, t0);
  }

  if (color_count == 0 || color_count >= cells) return;

  // Seeds: colour pixels without explicit white that have a neighbour inside
  // the strip with neither, that is colour pixels the dilation of the free
  // pixels by the 3 x 3 square reaches (a colour pixel is not free itself).
  const BitPlane colour = detail::pack_mask_plane(ctx.color_occupancy.data(), w, h, t0, &sampled.colour);
  BitPlane free_pixels(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::size_t j = 0; j < words; ++j) free_pixels.row(y)[j] = ~(colour.row(y)[j] | explicit_white.row(y)[j]);
    free_pixels.row(y)[words - 1] &= free_pixels.last_word_mask();
  }
  const BitPlane near_free = detail::binary_morphology(
      free_pixels, detail::offset_row_ranges({{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}),
      false, t0);
  std::vector<std::vector<std::uint32_t>> seeds_by_chunk(h);
  detail::run_row_chunks(h, t0, [&](std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint32_t>& list = seeds_by_chunk[first];
    for (std::uint32_t y = first; y < end; ++y) {
      for (std::size_t j = 0; j < words; ++j) {
        std::uint64_t seed = colour.row(y)[j] & ~explicit_white.row(y)[j] & near_free.row(y)[j];
        while (seed != 0) {
          const auto x = static_cast<std::uint32_t>(j * 64 + static_cast<std::size_t>(__builtin_ctzll(seed)));
          const auto i = static_cast<std::uint32_t>(std::size_t{y} * w + x);
          ctx.nearest_color_index[i] = static_cast<std::int32_t>(i);
          list.push_back(i);
          seed &= seed - 1;
        }
      }
    }
  });
  std::vector<std::uint32_t> seeds;
  for (const auto& list : seeds_by_chunk) seeds.insert(seeds.end(), list.begin(), list.end());
  if (seeds.empty()) return;

  auto blocked = [&](std::size_t i) { return ctx.color_occupancy[i] != 0 || ctx.explicit_white[i] != 0; };
  // Multi-source shortest paths (chamfer distances) from the seeds, limited
  // to the search radius, in bands of rows. A band's halo is wide enough to
  // see every seed that can reach its rows, so banding does not change the
  // labels.
  const std::uint32_t halo_rows = 2 * static_cast<std::uint32_t>(hy + 1) + 4;
  const std::uint32_t band_min = 16 * static_cast<std::uint32_t>(hy + 1) + 32;
  const unsigned bands = std::min<unsigned>(std::max(1u, h / band_min), t0);
  const float reach = ctx.radius_in + 0.000001f;
  detail::run_row_chunks(h, bands, [&](std::uint32_t first, std::uint32_t end) {
    const bool alone = bands == 1;
    const std::uint32_t ext_begin = alone ? first : (first > halo_rows ? first - halo_rows : 0);
    const std::uint32_t ext_end = alone ? end : std::min(h, end + halo_rows);
    const std::size_t base = std::size_t{ext_begin} * w;
    const std::size_t count = std::size_t{ext_end - ext_begin} * w;
    std::vector<float> dist(count, std::numeric_limits<float>::infinity());
    std::vector<std::int32_t> private_labels;
    if (!alone) private_labels.assign(count, -1);
    std::int32_t* labels = alone ? ctx.nearest_color_index.data() + base : private_labels.data();
    std::map<float, Bucket> queue;

    auto expand = [&](std::uint32_t pixel, float d, std::uint32_t label) {
      const std::uint32_t x = pixel % w;
      const std::uint32_t y = pixel / w;
      for (const Neighbour& n : neighbours) {
        const std::int64_t nx = std::int64_t{x} + n.dx;
        const std::int64_t ny = std::int64_t{y} + n.dy;
        if (nx < 0 || ny < ext_begin || nx >= w || ny >= ext_end) continue;
        const std::size_t ni = static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx);
        if (blocked(ni)) continue;
        const float e = d + n.step;
        const std::size_t li = ni - base;
        const bool closer = dist[li] > e + 1e-7f;
        const bool tie = std::fabs(dist[li] - e) <= 1e-7f && labels[li] > static_cast<std::int32_t>(label);
        if (!closer && !tie) continue;
        dist[li] = e;
        labels[li] = static_cast<std::int32_t>(label);
        if (e <= search) {
          Bucket& bucket = queue[e];
          bucket.entries.push_back((std::uint64_t{label} << 32) | ni);
          bucket.sorted = false;
        }
      }
    };

    for (const std::uint32_t s : seeds) {
      if (s < base || s >= base + count) continue;
      dist[s - base] = 0.0f;
      labels[s - base] = static_cast<std::int32_t>(s);
      expand(s, 0.0f, s);
    }
    while (!queue.empty()) {
      auto it = queue.begin();
      const float d = it->first;
      Bucket& bucket = it->second;
      if (!bucket.sorted) {
        std::sort(bucket.entries.begin(), bucket.entries.end(), std::greater<>());
        bucket.sorted = true;
      }
      const std::uint64_t entry = bucket.entries.back();
      bucket.entries.pop_back();
      if (bucket.entries.empty()) queue.erase(it);
      const auto pixel = static_cast<std::uint32_t>(entry);
      if (d > dist[pixel - base] + 1e-7f) continue;
      expand(pixel, d, static_cast<std::uint32_t>(entry >> 32));
    }

    if (!alone) {
      std::copy(labels + (std::size_t{first} * w - base), labels + (std::size_t{end} * w - base),
                ctx.nearest_color_index.begin() + static_cast<std::ptrdiff_t>(std::size_t{first} * w));
    }
    if (halo.empty()) return;
    // Only pixels of the narrow halo can join the colour area.
    for (std::uint32_t y = first; y < end; ++y) {
      const std::uint64_t* halo_row = halo.row(y);
      for (std::size_t j = 0; j < halo.words_per_row(); ++j) {
        for (std::uint64_t bits = halo_row[j]; bits != 0; bits &= bits - 1) {
          const auto x = static_cast<std::uint32_t>(j * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
          const std::size_t i = std::size_t{y} * w + x;
          const std::size_t li = i - base;
          if (!blocked(i) && dist[li] <= reach && labels[li] != -1) ctx.adaptive_color_area[i] = 255;
        }
      }
    }
  });
}

}  // namespace dtf

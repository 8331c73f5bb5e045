#include "rip/compositor/color_choke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <tuple>

#include "rip/compositor/strip_buffer.h"
#include "settings/job/output_channels.h"

namespace dtf {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Colour values up to this count as no colour: they are noise of
// resampling and ICC round trips, not ink a choke should spread.
constexpr std::uint8_t kColourThreshold = 2;

constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool is_colour_plane(const StripBuffer& strip, std::size_t plane) {
  if (plane >= strip.assignments.size()) return plane < 4;
  const auto a = strip.assignments[plane];
  const auto v = static_cast<std::int32_t>(a);
  return (v >= 0 && v <= 3) || output_channel_assignment_is_spot(a);
}

struct ChokeFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t n = 0;
  std::vector<std::uint8_t*> colour;   // colour planes in ascending index
  const std::uint8_t* mask = nullptr;  // explicit white; null masks nothing

  bool masked(std::size_t p) const { return mask != nullptr && mask[p] != 0; }
};

// Calls visit(q) for each 8-neighbour q of pixel p inside the strip and
// outside the mask, in the fixed neighbour order that decides ties.
template <typename Visit>
void for_each_open_neighbour(const ChokeFrame& f, std::uint32_t p, Visit&& visit) {
  const auto px = static_cast<std::int64_t>(p % f.width);
  const auto py = static_cast<std::int64_t>(p / f.width);
  for (int k = 0; k < 8; ++k) {
    const std::int64_t nx = px + kNeighbourDx[k];
    const std::int64_t ny = py + kNeighbourDy[k];
    if (nx < 0 || ny < 0 || nx >= f.width || ny >= f.height) continue;
    const auto q = static_cast<std::uint32_t>(ny * f.width + nx);
    if (!f.masked(q)) visit(q, nx, ny);
  }
}

ChokeFrame frame_of(StripBuffer& strip) {
  ChokeFrame f;
  f.width = strip.width;
  f.height = strip.height;
  f.n = static_cast<std::size_t>(strip.width) * strip.height;
  for (std::size_t p = 0; p < strip.planes.size(); ++p) {
    if (is_colour_plane(strip, p) && strip.planes[p].size() >= f.n) f.colour.push_back(strip.planes[p].data());
  }
  if (strip.explicit_white.size() >= f.n) f.mask = strip.explicit_white.data();
  return f;
}

std::vector<std::uint8_t> occupancy_of(const ChokeFrame& f) {
  std::vector<std::uint8_t> occupancy(f.n, 0);
  if (f.colour.empty()) return occupancy;
  for (std::size_t p = 0; p < f.n; ++p) {
    if (f.masked(p)) continue;
    std::uint8_t m = 0;
    for (const std::uint8_t* plane : f.colour) m = std::max(m, plane[p]);
    if (m > kColourThreshold) occupancy[p] = 255;
  }
  return occupancy;
}

// Nearest coloured pixel of every pixel within reach; kNone where none.
using NearestSource = std::vector<std::uint32_t>;

// Breadth-first growth in 8-connected steps (chessboard distance around
// masked pixels); among sources at equal step count the smaller pixel index
// wins.
NearestSource grow_breadth_first(const ChokeFrame& f, const std::vector<std::uint8_t>& occupancy, unsigned radius) {
  std::vector<std::uint32_t> distance(f.n, kNone);
  NearestSource nearest(f.n, kNone);
  std::deque<std::uint32_t> queue;
  for (std::size_t p = 0; p < f.n; ++p) {
    if (occupancy[p] == 0) continue;
    distance[p] = 0;
    nearest[p] = static_cast<std::uint32_t>(p);
    queue.push_back(static_cast<std::uint32_t>(p));
  }
  while (!queue.empty()) {
    const std::uint32_t p = queue.front();
    queue.pop_front();
    const std::uint32_t d = distance[p];
    if (d >= radius) continue;
    for_each_open_neighbour(f, p, [&](std::uint32_t q, std::int64_t, std::int64_t) {
      if (distance[q] > d + 1) {
        distance[q] = d + 1;
        nearest[q] = nearest[p];
        queue.push_back(q);
      } else if (distance[q] == d + 1 && nearest[q] > nearest[p]) {
        nearest[q] = nearest[p];
      }
    });
  }
  for (std::size_t p = 0; p < f.n; ++p) {
    if (distance[p] > radius) nearest[p] = kNone;
  }
  return nearest;
}

// Nearest-source propagation by squared Euclidean distance to the source
// (a Dijkstra-style front over the 8-neighbourhood), limited to the squared
// reach `limit`; ties go to the smaller source index.
NearestSource grow_distance_mask(const ChokeFrame& f, const std::vector<std::uint8_t>& occupancy, double limit) {
  std::vector<std::uint64_t> best(f.n, std::numeric_limits<std::uint64_t>::max());
  NearestSource nearest(f.n, kNone);
  using Entry = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>;  // distance², source, pixel
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  for (std::size_t p = 0; p < f.n; ++p) {
    if (occupancy[p] == 0) continue;
    best[p] = 0;
    nearest[p] = static_cast<std::uint32_t>(p);
    heap.emplace(0, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(p));
  }
  while (!heap.empty()) {
    const auto [d2, source, p] = heap.top();
    heap.pop();
    if (d2 != best[p] || source != nearest[p]) continue;  // superseded entry
    const auto sx = static_cast<std::int64_t>(source % f.width);
    const auto sy = static_cast<std::int64_t>(source / f.width);
    for_each_open_neighbour(f, p, [&](std::uint32_t q, std::int64_t nx, std::int64_t ny) {
      const auto candidate = static_cast<std::uint64_t>((nx - sx) * (nx - sx) + (ny - sy) * (ny - sy));
      if (static_cast<double>(candidate) > limit) return;
      if (candidate < best[q] || (candidate == best[q] && source < nearest[q])) {
        best[q] = candidate;
        nearest[q] = source;
        heap.emplace(candidate, source, q);
      }
    });
  }
  return nearest;
}

void fill_from_sources(ChokeFrame& f, const std::vector<std::vector<std::uint8_t>>& snapshot,
                       const NearestSource& nearest, std::vector<std::uint8_t>& occupancy, float edge_radius) {
  for (std::size_t p = 0; p < f.n; ++p) {
    if (occupancy[p] != 0 || f.masked(p) || nearest[p] >= f.n) continue;
    const std::uint32_t s = nearest[p];
    if (edge_radius >= 0.0f) {
      // A filled pixel must touch the radius with its nearest edge.
      const float ex = std::max(std::fabs(static_cast<float>(static_cast<std::int64_t>(p % f.width) -
                                                             static_cast<std::int64_t>(s % f.width))) -
                                    0.5f,
                                0.0f);
      const float ey = std::max(std::fabs(static_cast<float>(static_cast<std::int64_t>(p / f.width) -
                                                             static_cast<std::int64_t>(s / f.width))) -
                                    0.5f,
                                0.0f);
      if (std::sqrt(ex * ex + ey * ey) > edge_radius + 0.00001f) continue;
    }
    for (std::size_t c = 0; c < f.colour.size(); ++c) f.colour[c][p] = snapshot[c][s];
    occupancy[p] = 255;
  }
}

}  // namespace

float choke_amount_runtime_px(unsigned dpi, float amount_px_at_300dpi) {
  if (dpi == 0 || !(amount_px_at_300dpi > 0.0f)) return 0.0f;
  const float scale = static_cast<float>(dpi) / 300.0f;
  return amount_px_at_300dpi * scale;
}

unsigned quantize_choke_radius_px(float radius) {
  if (!(radius > 0.0f)) return 0;
  const float q = std::ceil(radius - 0.0001f);
  return q < 1.0f ? 1u : static_cast<unsigned>(q);
}

ColorChokeStrategy parse_color_choke_strategy(std::string_view text, ColorChokeStrategy fallback) {
  std::string token;
  for (char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 33 || ch == '-' || ch == '.' || ch == '_') continue;
    token.push_back(static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u));
  }
  if (token.empty()) return fallback;
  static constexpr std::string_view kBaseline[] = {"current", "baseline", "build1009"};
  static constexpr std::string_view kDistanceMask[] = {"distancemask",
                                                       "distancemaskexperimental",
                                                       "experimentaldistancemask",
                                                       "experimental",
                                                       "distmask",
                                                       "samegrid",
                                                       "samegriddistancemask",
                                                       "distancemasksamegrid",
                                                       "distancemaskexperimentalsamegrid"};
  static constexpr std::string_view kProduction[] = {"production",
                                                     "prod",
                                                     "default",
                                                     "devicedomain",
                                                     "devicedomainexperimental",
                                                     "device",
                                                     "deviceexperimental",
                                                     "devicedomainchoke",
                                                     "ripdomain",
                                                     "ripdomainexperimental"};
  auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), token) != std::end(list); };
  if (in(kBaseline)) return ColorChokeStrategy::baseline;
  if (in(kDistanceMask)) return ColorChokeStrategy::legacy_same_grid_distance_mask;
  if (in(kProduction)) return ColorChokeStrategy::production;
  return fallback;
}

ColorChokeStrategy resolve_color_choke_strategy_from_env(ColorChokeStrategy fallback) {
  const char* value = std::getenv("DTF_WHITE_CHOKE_STRATEGY");
  if (value == nullptr || value[0] == '\0') return fallback;
  return parse_color_choke_strategy(value, fallback);
}

ColorChokeStrategy resolve_color_choke_strategy_for_runtime(bool allow_override) {
  if (!allow_override) return ColorChokeStrategy::production;
  return resolve_color_choke_strategy_from_env(ColorChokeStrategy::production);
}

std::uint64_t estimate_color_choke_scratch_bytes(ColorChokeStrategy strategy, unsigned width, unsigned height) {
  const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
  if (n == 0 || strategy == ColorChokeStrategy::production) return 0;
  return n * (strategy == ColorChokeStrategy::legacy_same_grid_distance_mask ? 18u : 17u);
}

void apply_color_choke_outward_with_strategy(StripBuffer& strip, unsigned dpi, float amount_px_at_300dpi,
                                             ColorChokeStrategy strategy, std::vector<std::uint8_t>* occupancy_before,
                                             std::vector<std::uint8_t>* occupancy_after) {
  ChokeFrame f = frame_of(strip);
  if (strategy == ColorChokeStrategy::production) {
    if (occupancy_before == nullptr && occupancy_after == nullptr) return;
    const std::vector<std::uint8_t> occupancy = occupancy_of(f);
    if (occupancy_before != nullptr) *occupancy_before = occupancy;
    if (occupancy_after != nullptr) *occupancy_after = occupancy;
    return;
  }
  if (f.n == 0 || f.colour.empty()) return;
  std::vector<std::uint8_t> occupancy = occupancy_of(f);
  const float r = choke_amount_runtime_px(dpi, amount_px_at_300dpi);
  if (!(r > 0.0f)) {
    if (occupancy_before != nullptr) *occupancy_before = occupancy;
    if (occupancy_after != nullptr) *occupancy_after = occupancy;
    return;
  }
  if (occupancy_before != nullptr) *occupancy_before = occupancy;
  std::vector<std::vector<std::uint8_t>> snapshot;
  snapshot.reserve(f.colour.size());
  for (const std::uint8_t* plane : f.colour) snapshot.emplace_back(plane, plane + f.n);
  if (strategy == ColorChokeStrategy::legacy_same_grid_distance_mask) {
    const float reach = r + 0.75f;
    const double limit = std::ceil(static_cast<double>(reach) * static_cast<double>(reach));
    fill_from_sources(f, snapshot, grow_distance_mask(f, occupancy, limit), occupancy, r);
  } else {
    fill_from_sources(f, snapshot, grow_breadth_first(f, occupancy, quantize_choke_radius_px(r)), occupancy, -1.0f);
  }
  if (occupancy_after != nullptr) *occupancy_after = std::move(occupancy);
}

void apply_color_choke_outward(StripBuffer& strip, unsigned dpi, float amount_px_at_300dpi,
                               std::vector<std::uint8_t>* occupancy_before,
                               std::vector<std::uint8_t>* occupancy_after) {
  apply_color_choke_outward_with_strategy(strip, dpi, amount_px_at_300dpi, ColorChokeStrategy::baseline,
                                          occupancy_before, occupancy_after);
}

}  // namespace dtf

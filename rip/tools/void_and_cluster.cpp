#include "rip/tools/void_and_cluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/concurrency/fork_join.h"

namespace dtf::tools {
namespace {

// SplitMix64 (Steele, Lea, Flood 2014): small, fast and fully specified, so
// the masks do not change with the standard library.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound) by Lemire's multiply-shift; the tiny bias is of
  // no consequence for seeding a pattern.
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next() >> 32) * bound) >> 32);
  }
};

// A tournament tree over packed keys (energy in the high 32 bits, a
// tie-breaking form of the index in the low ones): the root names the best
// eligible pixel, and changing one leaf costs a walk that stops as soon as
// an ancestor keeps its value.
template <bool kMax>
class WinnerTree {
 public:
  explicit WinnerTree(std::size_t leaves) {
    size_ = 1;
    while (size_ < leaves) size_ <<= 1;
    nodes_.assign(2 * size_, kNone);
  }
  static constexpr std::uint64_t kNone = kMax ? 0 : ~0ull;

  void set_leaf_no_update(std::size_t i, std::uint64_t key) { nodes_[size_ + i] = key; }
  void rebuild() {
    for (std::size_t i = size_ - 1; i >= 1; --i) nodes_[i] = best(nodes_[2 * i], nodes_[2 * i + 1]);
  }
  void set(std::size_t i, std::uint64_t key) {
    std::size_t n = size_ + i;
    if (nodes_[n] == key) return;
    nodes_[n] = key;
    for (n >>= 1; n != 0; n >>= 1) {
      const std::uint64_t v = best(nodes_[2 * n], nodes_[2 * n + 1]);
      if (nodes_[n] == v) break;
      nodes_[n] = v;
    }
  }
  std::uint64_t leaf(std::size_t i) const { return nodes_[size_ + i]; }
  std::uint64_t top() const { return nodes_[1]; }

 private:
  static std::uint64_t best(std::uint64_t a, std::uint64_t b) {
    if constexpr (kMax) return a > b ? a : b;
    else return a < b ? a : b;
  }
  std::size_t size_ = 1;
  std::vector<std::uint64_t> nodes_;
};

using ClusterTree = WinnerTree<true>;  // tightest cluster: highest energy among set pixels
using VoidTree = WinnerTree<false>;    // largest void: lowest energy among empty pixels

struct KernelTap {
  std::uint32_t ox;  // torus offset, 0 .. width - 1
  std::uint32_t oy;  // 0 .. height - 1
  std::int32_t weight;
};

// The energy field of a binary pattern: each set pixel adds a Gaussian
// around itself. Pixels are stored in 8 x 8 tiles so that the filter window
// of one update touches a few contiguous blocks of memory; each tile keeps
// its best candidate in a small tournament tree, which stays in cache.
class Field {
 public:
  static constexpr std::uint32_t kTile = 8;
  static constexpr std::uint32_t kTileShift = 3;
  static constexpr std::uint32_t kTilePixels = kTile * kTile;

  Field(std::uint32_t w, std::uint32_t h, float sigma)
      : w_(w), h_(h), tiles_x_((w + kTile - 1) / kTile), tiles_y_((h + kTile - 1) / kTile),
        clusters_(std::size_t{tiles_x_} * tiles_y_), voids_(std::size_t{tiles_x_} * tiles_y_) {
    // Gaussian taps within 3 sigma, in fixed point so that adding and
    // removing a pixel is exact and the result cannot drift with the order
    // of operations. Offsets that wrap onto the same torus position (tiles
    // smaller than the filter) are summed.
    const double s = std::max(0.25, static_cast<double>(sigma));
    const int radius = static_cast<int>(std::ceil(3.0 * s));
    const double limit = 3.0 * s * 3.0 * s;
    std::vector<std::int64_t> folded(std::size_t{w} * h, 0);
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        const double d2 = static_cast<double>(dx * dx + dy * dy);
        if (d2 > limit) continue;
        const auto weight = static_cast<std::int64_t>(std::lround(65536.0 * std::exp(-d2 / (2.0 * s * s))));
        if (weight == 0) continue;
        const int iw = static_cast<int>(w);
        const int ih = static_cast<int>(h);
        const auto ox = static_cast<std::uint32_t>(((dx % iw) + iw) % iw);
        const auto oy = static_cast<std::uint32_t>(((dy % ih) + ih) % ih);
        folded[std::size_t{oy} * w + ox] += weight;
      }
    }
    for (std::uint32_t oy = 0; oy < h; ++oy) {
      for (std::uint32_t ox = 0; ox < w; ++ox) {
        const std::int64_t weight = folded[std::size_t{oy} * w + ox];
        if (weight != 0) taps_.push_back({ox, oy, static_cast<std::int32_t>(weight)});
      }
    }
    const std::size_t slots = std::size_t{tiles_x_} * tiles_y_ * kTilePixels;
    energy_.assign(slots, 0);
    // Slots outside the plane (its width or height is not a multiple of
    // the tile) are never candidates.
    state_.assign(slots, kPadding);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) state_[slot(x, y)] = kEmpty;
    }
    stamp_.assign(std::size_t{tiles_x_} * tiles_y_, 0);
    position_.assign(std::size_t{tiles_x_} * tiles_y_, 0);
  }

  // Which candidates the tile trees track; the relaxation needs both.
  void track(bool clusters, bool voids) {
    track_clusters_ = clusters;
    track_voids_ = voids;
    const std::size_t tiles = std::size_t{tiles_x_} * tiles_y_;
    for (std::size_t t = 0; t < tiles; ++t) {
      clusters_.set_leaf_no_update(t, clusters ? tile_cluster_key(t) : ClusterTree::kNone);
      voids_.set_leaf_no_update(t, voids ? tile_void_key(t) : VoidTree::kNone);
    }
    clusters_.rebuild();
    voids_.rebuild();
  }

  // Row-major index of the tightest cluster (highest energy among set
  // pixels; ties to the lowest index) and of the largest void (lowest
  // energy among empty pixels; likewise).
  std::uint32_t tightest_cluster() const { return 0xFFFFFFFFu - static_cast<std::uint32_t>(clusters_.top()); }
  std::uint32_t largest_void() const { return static_cast<std::uint32_t>(voids_.top()); }

  // Sets or clears one pixel and updates the energy under its filter
  // window. A tile's best candidate is kept up to date by comparing each
  // changed pixel with it; only when the best pixel itself got worse is the
  // whole tile scanned again.
  void put(std::uint32_t index, bool on) {
    const std::uint32_t x = index % w_;
    const std::uint32_t y = index / w_;
    state_[slot(x, y)] = on ? kSet : kEmpty;
    ++generation_;
    touched_.clear();
    for (const KernelTap& t : taps_) {
      std::uint32_t qx = x + t.ox;
      if (qx >= w_) qx -= w_;
      std::uint32_t qy = y + t.oy;
      if (qy >= h_) qy -= h_;
      const std::size_t q = slot(qx, qy);
      energy_[q] += on ? t.weight : -t.weight;
      const std::size_t tile = q >> 6;
      if (stamp_[tile] != generation_) {
        stamp_[tile] = generation_;
        position_[tile] = static_cast<std::uint32_t>(touched_.size());
        touched_.push_back({tile, clusters_.leaf(tile), voids_.leaf(tile), false, false});
      }
      TouchedTile& tt = touched_[position_[tile]];
      const std::uint32_t rm = qy * w_ + qx;
      if (track_clusters_ && !tt.rescan_cluster) {
        const std::uint64_t k = state_[q] == kSet ? (static_cast<std::uint64_t>(energy_[q]) << 32) | (0xFFFFFFFFu - rm)
                                                  : ClusterTree::kNone;
        if (tt.cluster != ClusterTree::kNone && 0xFFFFFFFFu - static_cast<std::uint32_t>(tt.cluster) == rm) {
          if (k < tt.cluster) tt.rescan_cluster = true;
          else tt.cluster = k;
        } else if (k > tt.cluster) {
          tt.cluster = k;
        }
      }
      if (track_voids_ && !tt.rescan_void) {
        const std::uint64_t k =
            state_[q] == kEmpty ? (static_cast<std::uint64_t>(energy_[q]) << 32) | rm : VoidTree::kNone;
        if (tt.void_key != VoidTree::kNone && static_cast<std::uint32_t>(tt.void_key) == rm) {
          if (k > tt.void_key) tt.rescan_void = true;
          else tt.void_key = k;
        } else if (k < tt.void_key) {
          tt.void_key = k;
        }
      }
    }
    for (const TouchedTile& tt : touched_) {
      if (track_clusters_) clusters_.set(tt.tile, tt.rescan_cluster ? tile_cluster_key(tt.tile) : tt.cluster);
      if (track_voids_) voids_.set(tt.tile, tt.rescan_void ? tile_void_key(tt.tile) : tt.void_key);
    }
  }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kSet = 1;
  static constexpr std::uint8_t kPadding = 2;

  std::size_t slot(std::uint32_t x, std::uint32_t y) const {
    const std::size_t tile = std::size_t{y >> kTileShift} * tiles_x_ + (x >> kTileShift);
    return (tile << 6) | ((y & (kTile - 1)) << kTileShift) | (x & (kTile - 1));
  }
  std::uint32_t row_major(std::size_t tile, std::uint32_t within) const {
    const auto tx = static_cast<std::uint32_t>(tile % tiles_x_);
    const auto ty = static_cast<std::uint32_t>(tile / tiles_x_);
    return ((ty << kTileShift) + (within >> kTileShift)) * w_ + (tx << kTileShift) + (within & (kTile - 1));
  }
  // Within a tile the row-major order of pixels follows the slot order, so
  // the first slot holding the best energy is also the lowest row-major
  // index among the tile's ties. Both scans are branch-free over the 64
  // slots so the compiler can vectorise them.
  std::uint64_t tile_cluster_key(std::size_t tile) const {
    const std::int32_t* e = energy_.data() + (tile << 6);
    const std::uint8_t* st = state_.data() + (tile << 6);
    std::int32_t best = -1;
    for (std::uint32_t i = 0; i < kTilePixels; ++i) best = std::max(best, st[i] == kSet ? e[i] : -1);
    if (best < 0) return ClusterTree::kNone;
    std::uint32_t at = 0;
    while (!(st[at] == kSet && e[at] == best)) ++at;
    return (static_cast<std::uint64_t>(best) << 32) | (0xFFFFFFFFu - row_major(tile, at));
  }
  std::uint64_t tile_void_key(std::size_t tile) const {
    const std::int32_t* e = energy_.data() + (tile << 6);
    const std::uint8_t* st = state_.data() + (tile << 6);
    constexpr std::int32_t kNoVoid = 0x7FFFFFFF;
    std::int32_t best = kNoVoid;
    for (std::uint32_t i = 0; i < kTilePixels; ++i) best = std::min(best, st[i] == kEmpty ? e[i] : kNoVoid);
    if (best == kNoVoid) return VoidTree::kNone;
    std::uint32_t at = 0;
    while (!(st[at] == kEmpty && e[at] == best)) ++at;
    return (static_cast<std::uint64_t>(best) << 32) | row_major(tile, at);
  }

  std::uint32_t w_;
  std::uint32_t h_;
  std::uint32_t tiles_x_;
  std::uint32_t tiles_y_;
  std::vector<KernelTap> taps_;
  std::vector<std::int32_t> energy_;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t generation_ = 0;
  struct TouchedTile {
    std::size_t tile;
    std::uint64_t cluster;
    std::uint64_t void_key;
    bool rescan_cluster;
    bool rescan_void;
  };
  std::vector<std::uint32_t> position_;
  std::vector<TouchedTile> touched_;
  bool track_clusters_ = false;
  bool track_voids_ = false;
  ClusterTree clusters_;
  VoidTree voids_;
};

}  // namespace

std::vector<std::uint8_t> void_and_cluster_plane(std::uint32_t width, std::uint32_t height, float sigma,
                                                 std::uint64_t seed) {
  const std::size_t n = std::size_t{width} * height;
  if (width == 0 || height == 0 || n < 2) throw std::invalid_argument("void-and-cluster: the plane needs at least two pixels");
  if (n > 0xFFFFFFFFull) throw std::invalid_argument("void-and-cluster: the plane is too large");
  if (!std::isfinite(sigma) || sigma <= 0.0f) throw std::invalid_argument("void-and-cluster: sigma must be positive");

  // Initial binary pattern: a tenth of the pixels, placed at random, then
  // relaxed by moving the tightest cluster into the largest void until the
  // move would put the pixel back where it came from.
  Field field(width, height, sigma);
  const std::size_t ones = std::clamp<std::size_t>(n / 10, 1, n - 1);
  {
    SplitMix64 rng{seed};
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < ones; ++i) {
      const std::size_t j = i + rng.below(static_cast<std::uint32_t>(n - i));
      std::swap(order[i], order[j]);
      field.put(order[i], true);
    }
  }
  field.track(true, true);
  // Relaxation converges long before this bound; the bound only keeps a
  // pathological tie cycle from running forever.
  for (std::size_t step = 0; step < 4 * n; ++step) {
    const std::uint32_t c = field.tightest_cluster();
    field.put(c, false);
    const std::uint32_t v = field.largest_void();
    if (v == c) {
      field.put(c, true);
      break;
    }
    field.put(v, true);
  }

  std::vector<std::uint32_t> rank(n, 0);
  {
    // Ranks below the initial pattern: remove tightest clusters one by one.
    Field down = field;
    down.track(true, false);
    for (std::size_t r = ones; r-- > 0;) {
      const std::uint32_t c = down.tightest_cluster();
      rank[c] = static_cast<std::uint32_t>(r);
      down.put(c, false);
    }
  }
  // Ranks above it: fill the largest void one by one. On a torus the energy
  // of the empty pixels is the kernel sum minus that of the set ones, so
  // past half-full the largest void among empty pixels is also the tightest
  // cluster of the minority, and one loop serves both of Ulichney's upper
  // phases.
  field.track(false, true);
  for (std::size_t r = ones; r < n; ++r) {
    const std::uint32_t v = field.largest_void();
    rank[v] = static_cast<std::uint32_t>(r);
    field.put(v, true);
  }

  std::vector<std::uint8_t> plane(n);
  for (std::size_t i = 0; i < n; ++i) plane[i] = static_cast<std::uint8_t>((std::uint64_t{rank[i]} * 256) / n);
  return plane;
}

std::string void_and_cluster_planes(std::uint32_t width, std::uint32_t height, float sigma, std::uint32_t planes,
                                    std::uint64_t seed, unsigned threads) {
  const std::size_t plane_size = std::size_t{width} * height;
  std::string out(plane_size * planes, '\0');
  fork_join(planes, threads, [&](std::size_t p) {
    // Golden-ratio steps keep the per-plane seeds far apart.
    const auto plane = void_and_cluster_plane(width, height, sigma, seed + 0x9E3779B97F4A7C15ull * (p + 1));
    std::memcpy(out.data() + plane_size * p, plane.data(), plane_size);
  });
  return out;
}

}  // namespace dtf::tools

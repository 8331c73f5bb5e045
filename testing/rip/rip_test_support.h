#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rip/engine/mask_file.h"
#include "rip/engine/rip_engine.h"
#include "testing/support/test_support.h"

namespace dtf::testing {

// A payload whose bytes differ from their neighbours, so a read from the
// wrong position shows.
inline std::string counting_mask_payload(const MaskParams& p) {
  const std::size_t n = std::size_t{p.tile_w} * p.tile_h * p.n_masks;
  std::string payload(n, '\0');
  for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
  return payload;
}


// Writes mask sets of the given tile for 6, 9, 12, 13 and 20 planes into a
// private folder; planes hold a scrambled permutation of thresholds so
// every position differs from its neighbours.
class TestMasks {
 public:
  explicit TestMasks(std::uint32_t tile_w = 16, std::uint32_t tile_h = 16) {
    params_.tile_w = tile_w;
    params_.tile_h = tile_h;
    for (const std::uint32_t n : {6u, 9u, 12u, 13u, 20u}) {
      MaskParams p = params_;
      p.n_masks = n;
      std::string payload(std::size_t{tile_w} * tile_h * n, '\0');
      std::mt19937 rng(1234 + n);
      for (auto& c : payload) c = static_cast<char>(rng() & 0xFF);
      write_file(dir_ / mask_file::file_name(p), mask_file::encode(p, payload));
    }
  }
  const MaskParams& params() const { return params_; }
  std::string folder() const { return dir_.path().string(); }

  // A configuration of n channels at the given resolutions using these masks.
  RipConfig config(std::int32_t channels, std::uint32_t src_dpi, std::uint32_t x_dpi, std::uint32_t y_dpi) const {
    RipConfig c;
    c.src_dpi = src_dpi;
    c.x_dpi = x_dpi;
    c.y_dpi = y_dpi;
    c.n_channels = channels;
    c.mask_params = params_;
    c.mask_dir = folder();
    return c;
  }

 private:
  TempDir dir_;
  MaskParams params_;
};

inline std::vector<float> identity_curve() {
  std::vector<float> lut(256);
  for (int v = 0; v < 256; ++v) lut[v] = static_cast<float>(v);
  return lut;
}

// Manual performance settings that split rows over exactly `threads`.
inline RipPerformanceSettings row_threads(std::uint32_t threads) {
  RipPerformanceSettings s;
  s.mode = RipPerformanceMode::manual;
  s.parallel_rows = threads > 1 ? RipPerformanceSwitch::enabled : RipPerformanceSwitch::disabled;
  s.row_threads = threads;
  return s;
}

// A plane of smooth gradients, blobs with hard edges and empty areas.
inline std::vector<std::uint8_t> artwork(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::vector<std::uint8_t> plane(std::size_t{w} * h, 0);
  std::mt19937 rng(seed);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool inside = (x / 7 + y / 5 + seed) % 3 != 0;
      plane[std::size_t{y} * w + x] = inside ? static_cast<std::uint8_t>((x * 9 + y * 5 + (rng() & 15)) & 0xFF) : 0;
    }
  }
  return plane;
}

inline bool same_map(const DropMap& a, const DropMap& b) {
  return a.width == b.width && a.height == b.height &&
         std::equal(a.data.begin(), a.data.end(), b.data.begin(), b.data.end());
}

}  // namespace dtf::testing

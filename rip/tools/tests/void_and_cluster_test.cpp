#include "rip/tools/void_and_cluster.h"

#include <cmath>
#include <complex>
#include <numeric>

#include <gtest/gtest.h>

namespace dtf {
namespace {

// Mean spectral power of the binary pattern "threshold below t" at the
// frequencies within `radius` of DC (DC itself excluded), relative to the
// expected power of white noise of the same density. White noise gives
// about 1; blue noise keeps low frequencies nearly empty.
double low_frequency_power_ratio(const std::vector<std::uint8_t>& plane, int size, int t, int radius) {
  std::vector<double> b(plane.size());
  double mean = 0;
  for (std::size_t i = 0; i < plane.size(); ++i) mean += b[i] = plane[i] < t ? 1.0 : 0.0;
  mean /= static_cast<double>(plane.size());
  const double pi = std::acos(-1.0);
  // Separable DFT: rows first for the needed column frequencies.
  std::vector<std::complex<double>> rows(static_cast<std::size_t>(size) * (2 * radius + 1));
  for (int y = 0; y < size; ++y) {
    for (int kx = -radius; kx <= radius; ++kx) {
      std::complex<double> sum = 0;
      for (int x = 0; x < size; ++x) {
        sum += (b[static_cast<std::size_t>(y) * size + x] - mean) * std::polar(1.0, -2 * pi * kx * x / size);
      }
      rows[static_cast<std::size_t>(y) * (2 * radius + 1) + (kx + radius)] = sum;
    }
  }
  double power = 0;
  int count = 0;
  for (int ky = -radius; ky <= radius; ++ky) {
    for (int kx = -radius; kx <= radius; ++kx) {
      if ((kx == 0 && ky == 0) || kx * kx + ky * ky > radius * radius) continue;
      std::complex<double> sum = 0;
      for (int y = 0; y < size; ++y) {
        sum += rows[static_cast<std::size_t>(y) * (2 * radius + 1) + (kx + radius)] * std::polar(1.0, -2 * pi * ky * y / size);
      }
      power += std::norm(sum);
      ++count;
    }
  }
  const double white = static_cast<double>(plane.size()) * mean * (1 - mean);
  return power / count / white;
}

TEST(VoidAndCluster, EveryThresholdEquallyOften) {
  for (const auto& [w, h] : {std::pair{64u, 64u}, std::pair{128u, 32u}}) {
    const auto plane = tools::void_and_cluster_plane(w, h, 1.5f, 7);
    std::vector<int> histogram(256, 0);
    for (const auto v : plane) ++histogram[v];
    for (int v = 0; v < 256; ++v) ASSERT_EQ(histogram[v], static_cast<int>(w * h / 256)) << v;
  }
}

TEST(VoidAndCluster, LowFrequencyEnergyFarBelowWhiteNoise) {
  constexpr int kSize = 128;
  const auto blue = tools::void_and_cluster_plane(kSize, kSize, 1.5f, 11);
  // White noise of the same histogram: thresholds in random order.
  std::vector<std::uint8_t> white(blue);
  std::uint64_t state = 12345;
  for (std::size_t i = white.size() - 1; i > 0; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(white[i], white[(state >> 33) % (i + 1)]);
  }
  for (const int t : {8, 32, 64, 128, 192, 240}) {
    // A blue-noise pattern of density p has its energy around the principal
    // frequency sqrt(p) cycles per pixel (Ulichney); measure below half of it
    // and below an eighth of the sampling rate.
    const double p = std::min(t, 256 - t) / 256.0;
    const int radius = static_cast<int>(std::min(0.5 * std::sqrt(p), 0.125) * kSize);
    const double blue_ratio = low_frequency_power_ratio(blue, kSize, t, radius);
    const double white_ratio = low_frequency_power_ratio(white, kSize, t, radius);
    EXPECT_GT(white_ratio, 0.5) << t;
    EXPECT_LT(blue_ratio, 0.15 * white_ratio) << "threshold " << t << ": blue " << blue_ratio << " white " << white_ratio;
  }
}

TEST(VoidAndCluster, DeterministicAndIndependentOfThreads) {
  const auto a = tools::void_and_cluster_planes(32, 16, 1.5f, 5, 99, 1);
  const auto b = tools::void_and_cluster_planes(32, 16, 1.5f, 5, 99, 3);
  EXPECT_EQ(a, b);
  // The first planes of a larger set equal a smaller set.
  EXPECT_EQ(tools::void_and_cluster_planes(32, 16, 1.5f, 3, 99, 2), a.substr(0, 3 * 32 * 16));
  // Planes differ from each other, and another seed gives another set.
  EXPECT_NE(a.substr(0, 512), a.substr(512, 512));
  EXPECT_NE(tools::void_and_cluster_planes(32, 16, 1.5f, 5, 100, 1), a);
  // Tiles smaller than the filter still give a full permutation.
  const auto tiny = tools::void_and_cluster_plane(4, 4, 1.5f, 1);
  std::vector<std::uint8_t> sorted(tiny);
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i * 16) << i;
}

}  // namespace
}  // namespace dtf

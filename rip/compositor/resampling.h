#pragma once

// Mapping destination pixels of a placed item to source positions: centre-
// aligned bilinear axis samples with 16.16 fixed-point weights, box ranges
// for averaging when shrinking, and the sRGB linear-light table. Every
// kernel that draws or prepares an item samples through these, so the three
// pixel stores give the same values.

#include <array>
#include <cstdint>
#include <vector>

namespace dtf {

struct AxisSample {
  std::uint32_t x0 = 0;
  std::uint32_t x1 = 0;
  float f = 0.0f;  // weight of x1
};

struct AxisBoxRange {
  std::uint32_t lo = 0;  // half-open [lo, hi) of source indices
  std::uint32_t hi = 0;
};

// Destination index i of `dst` over `src` source positions.
AxisSample axis_sample(std::uint32_t i, std::uint32_t dst, std::uint32_t src);
AxisBoxRange axis_box_range(std::uint32_t i, std::uint32_t dst, std::uint32_t src);
std::vector<AxisSample> axis_sample_table(std::uint32_t dst, std::uint32_t src);
std::vector<AxisBoxRange> axis_box_table(std::uint32_t dst, std::uint32_t src);

// A fraction as a 16.16 weight: 0 .. 65536.
inline std::uint32_t q16_weight(float f) {
  if (f <= 0.0f) return 0;
  if (f >= 1.0f) return 65536;
  return static_cast<std::uint32_t>(f * 65536.0f + 0.5f);
}

// Weights of the neighbours (x0, y0), (x1, y0), (x0, y1), (x1, y1); they sum
// to 2^32.
struct BilinearWeights {
  std::uint64_t w00 = 0, w01 = 0, w10 = 0, w11 = 0;
};
inline BilinearWeights bilinear_weights(float fx, float fy) {
  const std::uint64_t ax = q16_weight(fx);
  const std::uint64_t ay = q16_weight(fy);
  return {(65536 - ay) * (65536 - ax), (65536 - ay) * ax, ay * (65536 - ax), ay * ax};
}

// Rounded weighted sum of four bytes.
inline std::uint8_t bilinear_byte(const BilinearWeights& w, std::uint32_t v00, std::uint32_t v01, std::uint32_t v10,
                                  std::uint32_t v11) {
  const std::uint64_t s = w.w00 * v00 + w.w01 * v01 + w.w10 * v10 + w.w11 * v11 + (std::uint64_t{1} << 31);
  const std::uint64_t v = s >> 32;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// Entry i: round(E(i / 255) x 65536) with E the sRGB decoding function.
extern const std::array<std::uint32_t, 256> srgb_to_linear_q16_lut;
// The nearest 8-bit code of a linear value (ties to the upper code); 0 for
// 0, 255 from 65536 on.
std::uint8_t linear_q16_to_srgb8(std::uint64_t linear);

// sRGB transfer function on normalised values, for the 16-bit colour path.
double srgb_decode(double v);
double srgb_encode(double v);

}  // namespace dtf

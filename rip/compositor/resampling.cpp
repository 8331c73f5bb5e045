#include "rip/compositor/resampling.h"

#include <algorithm>
#include <cmath>

namespace dtf {
namespace {

std::array<std::uint32_t, 256> make_srgb_lut() {
  std::array<std::uint32_t, 256> lut{};
  for (int i = 0; i < 256; ++i)
    lut[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::lround(srgb_decode(i / 255.0) * 65536.0));
  return lut;
}

}  // namespace

double srgb_decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

const std::array<std::uint32_t, 256> srgb_to_linear_q16_lut = make_srgb_lut();

AxisSample axis_sample(std::uint32_t i, std::uint32_t dst, std::uint32_t src) {
  if (src <= 1 || dst == 0) return {};
  const double ratio = static_cast<double>(src) / static_cast<double>(dst);
  double s = std::fma(static_cast<double>(i) + 0.5, ratio, -0.5);
  s = std::max(std::min(s, static_cast<double>(src - 1)), 0.0);
  AxisSample a;
  a.x0 = static_cast<std::uint32_t>(std::floor(s));
  a.x1 = std::min(a.x0 + 1, src - 1);
  a.f = static_cast<float>(s - a.x0);
  return a;
}

AxisBoxRange axis_box_range(std::uint32_t i, std::uint32_t dst, std::uint32_t src) {
  if (src == 0 || dst == 0) return {0, 0};
  if (src == 1) return {0, 1};
  const double lo = std::floor(static_cast<double>(i) * src / dst);
  double h = std::ceil((static_cast<double>(i) + 1.0) * src / dst);
  h = std::max(h, lo + 1.0);
  AxisBoxRange r;
  r.hi = static_cast<std::uint32_t>(std::min(h, static_cast<double>(src)));
  r.lo = static_cast<std::uint32_t>(std::min(lo, static_cast<double>(src - 1)));
  return r;
}

std::vector<AxisSample> axis_sample_table(std::uint32_t dst, std::uint32_t src) {
  std::vector<AxisSample> table(dst);
  for (std::uint32_t i = 0; i < dst; ++i) table[i] = axis_sample(i, dst, src);
  return table;
}

std::vector<AxisBoxRange> axis_box_table(std::uint32_t dst, std::uint32_t src) {
  std::vector<AxisBoxRange> table(dst);
  for (std::uint32_t i = 0; i < dst; ++i) table[i] = axis_box_range(i, dst, src);
  return table;
}

namespace {

// The nearest 8-bit code of every linear value below 65536, ties to the
// upper code, found once by bisection of the decoding table; the kernels
// then convert with one lookup.
std::vector<std::uint8_t> make_linear_to_srgb_table() {
  const auto& lut = srgb_to_linear_q16_lut;
  std::vector<std::uint8_t> table(65536, 0);
  for (std::uint32_t linear = 1; linear < 65536; ++linear) {
    const auto i = static_cast<std::size_t>(std::lower_bound(lut.begin(), lut.end(), linear) - lut.begin());
    table[linear] = static_cast<std::uint8_t>(linear - lut[i - 1] < lut[i] - linear ? i - 1 : i);
  }
  return table;
}

}  // namespace

std::uint8_t linear_q16_to_srgb8(std::uint64_t linear) {
  static const std::vector<std::uint8_t> table = make_linear_to_srgb_table();
  return linear >= 65536 ? 255 : table[linear];
}

}  // namespace dtf

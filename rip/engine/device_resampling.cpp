// Composed rows to device densities: the channel's curve first, then area
// (box) averaging, nearest sampling, or area averaging with nearest values
// kept on coverage edges.

#include <cmath>
#include <cstring>

#include "rip/engine/rip_engine.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {
namespace {

// Area weights are accumulated with fused multiply-adds. Both clones give
// the correctly rounded result (the default one through the C library's
// fmaf), so the output does not depend on the processor; the FMA clone is
// just faster.
__attribute__((target_clones("default", "fma"))) void weighted_row_sum(const std::uint8_t* src, const float* lut,
                                                                        const RipEngine::XEntry* table,
                                                                        const float* weights, float* out,
                                                                        std::uint32_t dev_width) {
  for (std::uint32_t i = 0; i < dev_width; ++i) {
    const RipEngine::XEntry& e = table[i];
    if (e.count <= 0) {
      out[i] = 0.0f;
      continue;
    }
    const std::uint8_t* s = src + e.start;
    const float* w = weights + e.weight_offset;
    float acc = 0.0f;
    for (std::int32_t t = 0; t < e.count; ++t) acc = std::fma(lut[s[t]], w[t], acc);
    out[i] = std::clamp(acc, 0.0f, 255.0f);
  }
}

__attribute__((target_clones("default", "fma"))) void accumulate_weighted_row(const float* row, float weight,
                                                                               float* out, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) out[x] = std::fma(row[x], weight, out[x]);
}

// Area average in y over [lo, hi) of a buffer whose first row is source
// row 0 of the interval arithmetic.
void area_average_rows(const float* rows, float lo, float hi, std::uint32_t width, float* out) {
  if (!(hi > lo)) {
    std::memset(out, 0, std::size_t{width} * sizeof(float));
    return;
  }
  const auto first = static_cast<std::int64_t>(std::max(0.0f, std::floor(lo)));
  const auto end = static_cast<std::int64_t>(std::ceil(hi));
  if (end <= first) {
    std::memset(out, 0, std::size_t{width} * sizeof(float));
    return;
  }
  if (end - first == 1) {
    std::memcpy(out, rows + static_cast<std::size_t>(first) * width, std::size_t{width} * sizeof(float));
    return;
  }
  std::memset(out, 0, std::size_t{width} * sizeof(float));
  const float span = hi - lo;
  for (std::int64_t k = first; k < end; ++k) {
    const float kf = static_cast<float>(k);
    const float w = std::max(std::min(hi, kf + 1.0f) - std::max(lo, kf), 0.0f) / span;
    accumulate_weighted_row(rows + static_cast<std::size_t>(k) * width, w, out, width);
  }
}

bool mixed_coverage(const std::uint8_t* coverage, std::uint32_t width, std::int64_t x, std::int64_t row_lo,
                    std::int64_t row_hi, std::int64_t y) {
  bool covered = false;
  bool uncovered = false;
  const std::int64_t x_lo = std::max<std::int64_t>(x - 1, 0);
  const std::int64_t x_hi = std::min<std::int64_t>(x + 1, std::int64_t{width} - 1);
  for (std::int64_t r = std::max(y - 1, row_lo); r <= std::min(y + 1, row_hi); ++r) {
    const std::uint8_t* row = coverage + static_cast<std::size_t>(r) * width;
    for (std::int64_t c = x_lo; c <= x_hi; ++c) {
      if (row[c] >= 3) covered = true;
      else uncovered = true;
      if (covered && uncovered) return true;
    }
  }
  return false;
}

}  // namespace

void RipEngine::build_x_table(std::uint32_t src_width, std::uint32_t dev_width) const {
  const float r = static_cast<float>(config_.src_dpi) / static_cast<float>(config_.x_dpi);
  const float s = static_cast<float>(src_width);
  x_table_.assign(dev_width, XEntry{});
  x_weights_.clear();
  const std::size_t wanted = std::size_t{dev_width} * static_cast<std::size_t>(std::ceil(r) + 1.0f);
  if (x_weights_.capacity() < wanted) x_weights_.reserve(wanted);
  for (std::uint32_t i = 0; i < dev_width; ++i) {
    const float lo = std::clamp(r * static_cast<float>(i), 0.0f, s);
    const float hi = std::clamp(r * static_cast<float>(i + 1), 0.0f, s);
    XEntry& e = x_table_[i];
    e.weight_offset = x_weights_.size();
    if (!(hi > lo)) continue;
    e.start = static_cast<std::int32_t>(std::max(0.0f, std::floor(lo)));
    e.count = std::max<std::int32_t>(0, std::min<std::int32_t>(static_cast<std::int32_t>(std::ceil(hi)),
                                                               static_cast<std::int32_t>(src_width)) - e.start);
    for (std::int32_t t = 0; t < e.count; ++t) {
      const float k = static_cast<float>(e.start + t);
      x_weights_.push_back(std::max(std::min(hi, k + 1.0f) - std::max(lo, k), 0.0f) / (hi - lo));
    }
  }
  x_table_src_width_ = src_width;
  x_table_dev_width_ = dev_width;
}

void RipEngine::prepare_x_table(std::uint32_t src_width, std::uint32_t dev_width) const {
  if (x_table_src_width_ != src_width || x_table_dev_width_ != dev_width || x_table_.size() != dev_width) {
    build_x_table(src_width, dev_width);
  }
}

void RipEngine::map_row_x(const std::uint8_t* src_row, float* out, std::uint32_t dev_width, std::int32_t channel) const {
  weighted_row_sum(src_row, lut(channel), x_table_.data(), x_weights_.data(), out,
                   std::min<std::uint32_t>(dev_width, static_cast<std::uint32_t>(x_table_.size())));
}

void RipEngine::area_sample_row_y(const float* x_rows, std::uint32_t src_rows, std::uint32_t width,
                                  std::uint32_t dev_row, float rows_per_dev_row, float* out) const {
  const float s = static_cast<float>(src_rows);
  const float lo = std::clamp(rows_per_dev_row * static_cast<float>(dev_row), 0.0f, s);
  const float hi = std::clamp(rows_per_dev_row * static_cast<float>(dev_row + 1), 0.0f, s);
  area_average_rows(x_rows, lo, hi, width, out);
}

void RipEngine::area_sample_row_y_with_offset(const float* x_rows, std::uint32_t buffer_rows, std::uint32_t width,
                                              std::uint32_t dev_row, float rows_per_dev_row,
                                              std::uint32_t first_src_row, float* out) const {
  const float s = static_cast<float>(buffer_rows);
  const float o = static_cast<float>(first_src_row);
  const float lo = std::clamp(std::fma(static_cast<float>(dev_row), rows_per_dev_row, -o), 0.0f, s);
  const float hi = std::clamp(std::fma(static_cast<float>(dev_row + 1), rows_per_dev_row, -o), 0.0f, s);
  area_average_rows(x_rows, lo, hi, width, out);
}

std::uint32_t RipEngine::map_dest_axis_to_src_nearest(std::uint32_t dest, std::uint32_t dest_len,
                                                      std::uint32_t src_len) {
  return detail::nearest_source_index(dest, dest_len, src_len);
}

std::vector<std::uint32_t> RipEngine::build_nearest_x_map(std::uint32_t src_width, std::uint32_t dev_width) {
  std::vector<std::uint32_t> map(dev_width, 0);
  for (std::uint32_t i = 0; i < dev_width; ++i) map[i] = detail::nearest_source_index(i, dev_width, src_width);
  return map;
}

void RipEngine::sample_nearest_density_row(const std::uint8_t* src, std::size_t stride, std::uint32_t src_rows,
                                           std::uint32_t dev_width, std::uint32_t dev_rows, std::uint32_t dev_row,
                                           std::int32_t channel, const std::vector<std::uint32_t>& x_map,
                                           float* out) const {
  const std::uint32_t row = detail::nearest_source_index(dev_row, dev_rows, src_rows);
  const std::uint8_t* s = src + row * stride;
  const float* curve = lut(channel);
  for (std::uint32_t i = 0; i < dev_width; ++i) out[i] = std::clamp(curve[s[x_map[i]]], 0.0f, 255.0f);
}

void RipEngine::sample_nearest_density_row_with_offset(const std::uint8_t* strip, std::size_t stride,
                                                       std::uint32_t strip_rows, std::uint32_t first_src_row,
                                                       std::uint32_t total_src_rows, std::uint32_t dev_width,
                                                       std::uint32_t dev_rows, std::uint32_t dev_row,
                                                       std::int32_t channel, const std::vector<std::uint32_t>& x_map,
                                                       float* out) const {
  const std::uint32_t image_row = detail::nearest_source_index(dev_row, dev_rows, total_src_rows);
  const std::uint32_t row = std::min(std::max(image_row, first_src_row), first_src_row + strip_rows - 1) - first_src_row;
  const std::uint8_t* s = strip + row * stride;
  const float* curve = lut(channel);
  for (std::uint32_t i = 0; i < dev_width; ++i) out[i] = std::clamp(curve[s[x_map[i]]], 0.0f, 255.0f);
}

bool RipEngine::source_coverage_edge_at(const std::uint8_t* coverage, std::uint32_t width, std::uint32_t height,
                                        std::int64_t x, std::int64_t y) {
  if (coverage == nullptr || width == 0 || height == 0) return false;
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return mixed_coverage(coverage, width, x, 0, std::int64_t{height} - 1, y);
}

void RipEngine::apply_hard_edge_nearest_density_row(const std::uint8_t* src, const std::uint8_t* coverage,
                                                    std::uint32_t src_width, std::uint32_t src_rows,
                                                    std::uint32_t dev_width, std::uint32_t dev_rows,
                                                    std::uint32_t dev_row, std::int32_t channel,
                                                    float* densities) const {
  apply_hard_edge_nearest_density_row_with_offset(src, coverage, src_width, src_rows, 0, src_rows, dev_width, dev_rows,
                                                  dev_row, channel, densities);
}

void RipEngine::apply_hard_edge_nearest_density_row_with_offset(
    const std::uint8_t* strip, const std::uint8_t* coverage, std::uint32_t src_width, std::uint32_t strip_rows,
    std::uint32_t first_src_row, std::uint32_t total_src_rows, std::uint32_t dev_width, std::uint32_t dev_rows,
    std::uint32_t dev_row, std::int32_t channel, float* densities) const {
  if (strip == nullptr || coverage == nullptr || src_width == 0 || strip_rows == 0 || dev_width == 0 ||
      dev_rows == 0 || total_src_rows == 0) {
    return;
  }
  const std::uint32_t image_row = detail::nearest_source_index(dev_row, dev_rows, total_src_rows);
  const std::int64_t e =
      std::min(std::max(image_row, first_src_row), first_src_row + strip_rows - 1) - first_src_row;
  const float* curve = lut(channel);
  for (std::uint32_t i = 0; i < dev_width; ++i) {
    const std::uint32_t p = detail::nearest_source_index(i, dev_width, src_width);
    if (mixed_coverage(coverage, src_width, p, 0, std::int64_t{strip_rows} - 1, e)) {
      densities[i] = std::clamp(curve[strip[static_cast<std::size_t>(e) * src_width + p]], 0.0f, 255.0f);
    }
  }
}

}  // namespace dtf

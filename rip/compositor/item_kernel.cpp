#include "rip/compositor/item_kernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "imaging/colour/icc_converter.h"
#include "imaging/formats/png/png_io.h"
#include "rip/compositor/compositor_internal.h"

namespace dtf {
namespace {

constexpr std::uint64_t kHalf = std::uint64_t{1} << 31;

bool is_spot_plane(OutputChannelAssignment a) { return output_channel_assignment_is_spot(a); }

// --- pixel stores -------------------------------------------------------------
// A store turns a sample position (crop- or frame-relative) into a pixel
// index, -1 for a position without a sample, and reads the pixel's bytes and
// white coverage (255 - the white channel's byte).

// Source rows read for the strip.
struct RowStore {
  static constexpr bool kChecked = true;
  static constexpr bool kRotated = false;
  const std::uint8_t* data;
  std::uint32_t bpp, src_w, src_h, first, last;
  ItemCrop crop;
  int white;

  std::int64_t index(std::uint32_t x, std::uint32_t y) const {
    if (x >= crop.width || y >= crop.height) return -1;
    const std::uint64_t sx = static_cast<std::uint64_t>(crop.x) + x;
    const std::uint64_t sy = static_cast<std::uint64_t>(crop.y) + y;
    if (sx >= src_w || sy < first || sy > last) return -1;
    return static_cast<std::int64_t>((sy - first) * src_w + sx);
  }
  const std::uint8_t* pixel(std::int64_t i) const { return data + static_cast<std::uint64_t>(i) * bpp; }
  std::uint8_t white_coverage(std::int64_t i) const {
    return white >= 0 ? static_cast<std::uint8_t>(255 - pixel(i)[white]) : 255;
  }
};

// The whole decoded image; unrotated positions are always inside it.
template <bool Rotated>
struct ImageStore {
  static constexpr bool kChecked = Rotated;
  static constexpr bool kRotated = Rotated;
  const std::uint8_t* data;
  const std::uint8_t* white_plane;  // the loader's white coverage; null when missing
  std::uint32_t bpp, src_w, src_h;
  ItemCrop crop;
  RotationSampleFrame frame;
  int white;

  std::int64_t index(std::uint32_t x, std::uint32_t y) const {
    if constexpr (!Rotated) {
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(crop.y) + y) * src_w + crop.x + x);
    } else {
      const double px = x + 0.5 + frame.min_x;
      const double py = y + 0.5 + frame.min_y;
      const double u = std::fma(px, frame.cos, py * frame.sin);
      const double v = std::fma(-px, frame.sin, py * frame.cos);
      if (u < 0.0 || v < 0.0 || u >= crop.width || v >= crop.height) return -1;
      const std::uint64_t sx = crop.x + static_cast<std::uint64_t>(std::floor(u));
      const std::uint64_t sy = crop.y + static_cast<std::uint64_t>(std::floor(v));
      if (sx >= src_w || sy >= src_h) return -1;
      return static_cast<std::int64_t>(sy * src_w + sx);
    }
  }
  const std::uint8_t* pixel(std::int64_t i) const { return data + static_cast<std::uint64_t>(i) * bpp; }
  std::uint8_t white_coverage(std::int64_t i) const {
    if (white_plane != nullptr) return white_plane[i];
    return white >= 0 ? static_cast<std::uint8_t>(255 - pixel(i)[white]) : 255;
  }
};

// --- the kernel ---------------------------------------------------------------

template <typename Store>
class ItemRowKernel {
 public:
  ItemRowKernel(const StripCompositor& compositor, const ItemPlan& plan, const Store& store)
      : comp_(compositor), p_(plan), s_(store), planes_(plan.assignments.size()) {}

  ComposeRowChunkStats run(StripBuffer& dest, std::uint32_t row_begin, std::uint32_t row_end,
                           StripCompositor::BlitIccContext* chunk_icc, StripCompositor::BlitIccContext* blit_icc,
                           bool profiling, PreparedRowSink* sink);

 private:
  // One destination pixel's neighbourhood.
  struct Taps {
    std::int64_t i00, i01, i10, i11, nearest;
    BilinearWeights w;
  };

  bool valid(std::int64_t i) const {
    if constexpr (Store::kChecked) return i >= 0;
    return true;
  }
  std::uint32_t byte_at(std::int64_t i, int channel) const {
    if (channel < 0 || static_cast<std::uint32_t>(channel) >= p_.bpp || !valid(i)) return 0;
    return s_.pixel(i)[channel];
  }
  // The opacity that generates white: the separated coverage channel when
  // there is one, else alpha; 255 without usable alpha or without a sample.
  std::uint32_t opacity_at(std::int64_t i) const {
    if (!p_.alpha_usable || !valid(i)) return 255;
    const int ch = p_.coverage >= 0 ? p_.coverage : p_.alpha;
    return static_cast<std::uint32_t>(ch) < p_.bpp ? s_.pixel(i)[ch] : 255;
  }
  std::uint32_t coverage_at(std::int64_t i) const { return valid(i) ? s_.white_coverage(i) : 0; }
  // The white a sample asks for under the generation mode.
  std::uint32_t white_at(std::int64_t i) const {
    switch (p_.mode) {
      case WhiteGenerationMode::None:
        return 0;
      case WhiteGenerationMode::SpotOnly:
        return p_.white_present ? coverage_at(i) : 0;
      case WhiteGenerationMode::Alpha:
        return opacity_at(i);
      default:
        return p_.white_present ? coverage_at(i) : opacity_at(i);
    }
  }
  template <typename Value>
  std::uint32_t bilinear(const Taps& t, Value value) const {
    return bilinear_byte(t.w, value(t.i00), value(t.i01), value(t.i10), value(t.i11));
  }
  template <typename Value>
  std::uint32_t box_mean(const AxisBoxRange& bx, const AxisBoxRange& by, Value value) const {
    const std::uint64_t n = static_cast<std::uint64_t>(bx.hi - bx.lo) * (by.hi - by.lo);
    if (n == 0) return 0;
    std::uint64_t sum = 0;
    for (std::uint32_t yy = by.lo; yy < by.hi; ++yy) {
      for (std::uint32_t xx = bx.lo; xx < bx.hi; ++xx) sum += value(s_.index(xx, yy));
    }
    return static_cast<std::uint32_t>((sum + n / 2) / n);
  }
  std::uint8_t channel_sample(const Taps& t, int channel, bool hard) const {
    if (hard) return static_cast<std::uint8_t>(byte_at(t.nearest, channel));
    return static_cast<std::uint8_t>(bilinear(t, [&](std::int64_t i) { return byte_at(i, channel); }));
  }
  std::uint8_t colour_sample(const Taps& t, int channel) const;
  void colour16(const Taps& t, std::uint16_t* out) const;

  const StripCompositor& comp_;
  const ItemPlan& p_;
  const Store& s_;
  const std::size_t planes_;
};

template <typename Store>
std::uint8_t ItemRowKernel<Store>::colour_sample(const Taps& t, int channel) const {
  const auto& lut = srgb_to_linear_q16_lut;
  if (p_.alpha_usable && !p_.hard_colour) {
    // Alpha-weighted: transparent neighbours lend no colour to the edge.
    const std::int64_t idx[4] = {t.i00, t.i01, t.i10, t.i11};
    const std::uint64_t w[4] = {t.w.w00, t.w.w01, t.w.w10, t.w.w11};
    std::uint64_t a_sum = 0, v_sum = 0;
    for (int n = 0; n < 4; ++n) {
      const std::uint64_t a = byte_at(idx[n], p_.alpha);
      const std::uint64_t v = byte_at(idx[n], channel);
      a_sum += w[n] * a;
      v_sum += w[n] * a * (p_.linear_light ? lut[v] : v);
    }
    if (a_sum == 0) return 0;
    const std::uint64_t mean = (v_sum + a_sum / 2) / a_sum;
    if (!p_.linear_light) return static_cast<std::uint8_t>(std::min<std::uint64_t>(mean, 255));
    return linear_q16_to_srgb8(mean);
  }
  if (!p_.linear_light) return channel_sample(t, channel, p_.hard_colour);
  const std::uint64_t u = t.w.w00 * lut[byte_at(t.i00, channel)] + t.w.w01 * lut[byte_at(t.i01, channel)] +
                          t.w.w10 * lut[byte_at(t.i10, channel)] + t.w.w11 * lut[byte_at(t.i11, channel)] + kHalf;
  return linear_q16_to_srgb8(u >> 32);
}

// 16-bit PNG colour: bytes 0-3 are the high bytes of R, G, B, A, bytes 4-6
// the low bytes of R, G, B.
template <typename Store>
void ItemRowKernel<Store>::colour16(const Taps& t, std::uint16_t* out) const {
  auto value16 = [&](std::int64_t i, int c) -> std::uint32_t {
    if (!valid(i)) return 0;
    const std::uint8_t* px = s_.pixel(i);
    const bool low = (c == 0 && p_.bpp > 4) || (c == 1 && p_.bpp >= 6) || (c == 2 && p_.bpp > 6);
    return static_cast<std::uint32_t>(px[c]) * 256u + (low ? px[4 + c] : 0u);
  };
  if (p_.hard_colour) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint16_t>(value16(t.nearest, c));
    return;
  }
  const std::int64_t idx[4] = {t.i00, t.i01, t.i10, t.i11};
  const std::uint64_t w[4] = {t.w.w00, t.w.w01, t.w.w10, t.w.w11};
  double sum[3] = {0.0, 0.0, 0.0};
  double weight = 0.0;
  for (int n = 0; n < 4; ++n) {
    const std::uint64_t a = (p_.bpp > 3 && valid(idx[n])) ? s_.pixel(idx[n])[3] : 0;
    const double m = static_cast<double>(a * w[n]);
    if (m == 0.0) continue;
    weight += m;
    for (int c = 0; c < 3; ++c) {
      double v = value16(idx[n], c) / 65535.0;
      if (p_.linear_light) v = srgb_decode(v);
      sum[c] += m * v;
    }
  }
  for (int c = 0; c < 3; ++c) {
    double v = weight > 0.0 ? sum[c] / weight : 0.0;
    if (weight > 0.0 && p_.linear_light) v = srgb_encode(v);
    out[c] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
  }
}

template <typename Store>
ComposeRowChunkStats ItemRowKernel<Store>::run(StripBuffer& dest, std::uint32_t row_begin, std::uint32_t row_end,
                                               StripCompositor::BlitIccContext* chunk_icc,
                                               StripCompositor::BlitIccContext* blit_icc, bool profiling,
                                               PreparedRowSink* sink) {
  ComposeRowChunkStats stats;
  StripCompositor::BlitIccContext* icc = blit_icc;
  if (chunk_icc != nullptr) {
    icc = chunk_icc;
    if (p_.rgb_icc || p_.cmyk_icc) {
      const auto start = std::chrono::steady_clock::now();
      std::string error;
      const bool ok =
          p_.rgb_icc ? comp_.ensure_rgb_icc_converter(icc, &error) : comp_.ensure_cmyk_icc_converter(icc, &error);
      if (profiling) stats.icc_init_ns += elapsed_ns(start);
      if (!ok) StripCompositor::throw_icc_fail_closed(error);
    }
  }

  const std::uint32_t W = p_.dst_w;
  const bool through_converter = p_.rgb ? p_.rgb_icc : p_.cmyk_icc;
  const std::uint32_t out_channels = through_converter ? p_.icc_channels : 4;
  std::vector<std::uint8_t> cov(W), white(W), covered(W);
  std::vector<std::uint8_t> spot(p_.has_extra_planes ? static_cast<std::size_t>(W) * planes_ : 0);
  std::vector<std::uint16_t> rgb16(p_.png16 ? static_cast<std::size_t>(W) * 3 : 0);
  std::vector<std::uint8_t> rgb8(p_.rgb ? static_cast<std::size_t>(W) * 3 : 0);
  std::vector<std::uint8_t> cmyk(p_.rgb ? 0 : static_cast<std::size_t>(W) * 4);
  std::vector<std::uint8_t> converted(through_converter || p_.rgb ? static_cast<std::size_t>(W) * out_channels : 0);

  const std::int64_t k_begin = std::max<std::int64_t>(0, -p_.x_off);
  const std::int64_t k_end = std::min<std::int64_t>(W, static_cast<std::int64_t>(dest.width) - p_.x_off);
  const std::int64_t strip_first = dest.y;
  const std::int64_t strip_end = strip_first + dest.height;

  for (std::uint32_t j = row_begin; j < row_end; ++j) {
    const std::int64_t s = static_cast<std::int64_t>(j) + p_.y_off;
    if (s < strip_first || s >= strip_end || k_begin >= k_end) continue;
    const AxisSample ys = axis_sample(j, p_.dst_h, p_.sample_h);
    const AxisBoxRange ybox = p_.downscaled ? axis_box_range(j, p_.dst_h, p_.sample_h) : AxisBoxRange{};
    const std::uint32_t ny = ys.f < 0.5f ? ys.x0 : ys.x1;
    std::fill(covered.begin() + k_begin, covered.begin() + k_end, 0);
    if (!spot.empty()) std::fill(spot.begin() + k_begin * planes_, spot.begin() + k_end * planes_, 0);
    std::int64_t k_min = -1, k_max = -1;

    for (std::int64_t k = k_begin; k < k_end; ++k) {
      const AxisSample& xs = p_.x_samples[static_cast<std::size_t>(k)];
      Taps t;
      t.w = bilinear_weights(xs.f, ys.f);
      t.i00 = s_.index(xs.x0, ys.x0);
      t.i01 = s_.index(xs.x1, ys.x0);
      t.i10 = s_.index(xs.x0, ys.x1);
      t.i11 = s_.index(xs.x1, ys.x1);
      t.nearest = s_.index(xs.f < 0.5f ? xs.x0 : xs.x1, ny);

      // Edge coverage of a rotated item: the share of its bilinear
      // footprint that lies on the source.
      std::uint32_t e = 255;
      if constexpr (Store::kRotated) {
        std::uint64_t inside = 0;
        if (t.i00 >= 0) inside += t.w.w00;
        if (t.i01 >= 0) inside += t.w.w01;
        if (t.i10 >= 0) inside += t.w.w10;
        if (t.i11 >= 0) inside += t.w.w11;
        e = static_cast<std::uint32_t>(std::min<std::uint64_t>(255, (255 * inside + kHalf) >> 32));
        if (e == 0) continue;
      }

      std::uint32_t v;
      if (p_.white_box) {
        v = box_mean(p_.x_boxes[static_cast<std::size_t>(k)], ybox, [&](std::int64_t i) { return white_at(i); });
      } else if (p_.white_nearest) {
        v = white_at(t.nearest);
      } else {
        v = bilinear(t, [&](std::int64_t i) { return white_at(i); });
      }

      std::uint32_t a;
      if (p_.coverage_from_white) {
        if (p_.downscaled) {
          a = box_mean(p_.x_boxes[static_cast<std::size_t>(k)], ybox, [&](std::int64_t i) { return coverage_at(i); });
        } else if (p_.coverage_nearest) {
          a = coverage_at(t.nearest);
        } else {
          a = bilinear(t, [&](std::int64_t i) { return coverage_at(i); });
        }
        if (e < 255) a = (a * e + 127) / 255;
      } else if (p_.alpha_usable) {
        if (p_.coverage < 0 && p_.white_from_alpha && p_.white_nearest) {
          a = v;
        } else {
          a = bilinear(t, [&](std::int64_t i) { return byte_at(i, p_.alpha); });
        }
        if (e < 255) a = (a * e + 127) / 255;
      } else {
        a = e;
      }
      if (a == 0 && v == 0) continue;

      const auto kk = static_cast<std::size_t>(k);
      covered[kk] = 1;
      cov[kk] = static_cast<std::uint8_t>(a);
      white[kk] = static_cast<std::uint8_t>(v);
      if (k_min < 0) k_min = k;
      k_max = k;

      if (p_.has_extra_planes) {
        for (std::size_t l = 0; l < planes_; ++l) {
          if (!is_spot_plane(p_.assignments[l])) continue;
          std::uint32_t sv = channel_sample(t, p_.source_index[l], p_.hard_colour);
          if (a < 255) sv = (a * sv + 127) / 255;
          spot[kk * planes_ + l] = static_cast<std::uint8_t>(sv);
        }
      }
      if (p_.rgb) {
        if (p_.png16) colour16(t, &rgb16[kk * 3]);
        for (int c = 0; c < 3; ++c) rgb8[kk * 3 + static_cast<std::size_t>(c)] = colour_sample(t, c);
      } else {
        const int inks[4] = {p_.c, p_.m, p_.y, p_.k};
        for (int c = 0; c < 4; ++c) {
          cmyk[kk * 4 + static_cast<std::size_t>(c)] = channel_sample(t, inks[c], p_.hard_colour);
        }
      }
    }
    if (k_min < 0) continue;

    // Colour conversion once per row over the covered span.
    const auto span_first = static_cast<std::size_t>(k_min);
    const auto count = static_cast<std::uint32_t>(k_max - k_min + 1);
    const auto convert_start = std::chrono::steady_clock::now();
    const std::uint8_t* ink = nullptr;  // 4 or more bytes per column, indexed by column
    if (p_.rgb) {
      std::uint8_t* out = converted.data() + span_first * out_channels;
      if (p_.rgb_icc) {
        if (!comp_.convert_rgb_to_cmyk_icc(icc, rgb8.data() + span_first * 3, out, count,
                                           p_.png16 ? rgb16.data() + span_first * 3 : nullptr, p_.png_colour)) {
          StripCompositor::throw_icc_fail_closed("RGB->CMYK ICC conversion failed at runtime");
        }
      } else {
        IccConverter::fallback_rgb_to_cmyk(rgb8.data() + span_first * 3, out, count);
      }
      ink = converted.data();
    } else if (p_.cmyk_icc) {
      comp_.convert_cmyk_to_cmyk_icc_or_throw(icc, cmyk.data() + span_first * 4,
                                              converted.data() + span_first * out_channels, count);
      ink = converted.data();
    } else {
      ink = cmyk.data();
    }
    if (profiling) stats.color_convert_ns += elapsed_ns(convert_start);
    const std::uint32_t ink_stride = (p_.rgb || p_.cmyk_icc) ? out_channels : 4;

    const std::uint32_t r = static_cast<std::uint32_t>(s - strip_first);
    const StripRowPointers rows = strip_row_write_pointers(dest, r);
    const std::size_t strip_planes = rows.planes.size();
    const bool ordered_write = (p_.plane_order == 1 || p_.plane_order == 2);
    const std::size_t general_planes = std::min(planes_, strip_planes);
    bool full = true;
    for (std::int64_t k = k_min; k <= k_max; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if (!covered[kk]) {
        full = false;
        continue;
      }
      const std::uint32_t a = cov[kk];
      const std::uint8_t* px = ink + kk * ink_stride;
      std::uint32_t C = px[0], M = px[1], Y = px[2], K = px[3];
      if (a < 255) {
        C = (C * a + 127) / 255;
        M = (M * a + 127) / 255;
        Y = (Y * a + 127) / 255;
        K = (K * a + 127) / 255;
      }
      std::uint32_t w = white[kk];
      if (p_.alpha_usable && a < 255 && p_.spot_white && p_.coverage < 0) w = (w * a + 127) / 255;
      std::uint8_t* spots = spot.empty() ? nullptr : &spot[kk * planes_];
      if (spots != nullptr && through_converter && p_.extra_outputs && ink_stride > 4) {
        for (std::uint32_t ch = 4; ch < ink_stride && ch < p_.extra.plane_for_channel.size(); ++ch) {
          const std::int32_t plane = p_.extra.plane_for_channel[ch];
          if (plane < 0 || static_cast<std::size_t>(plane) >= planes_) continue;
          std::uint32_t sv = px[ch];
          if (a < 255) sv = (sv * a + 127) / 255;
          spots[plane] = static_cast<std::uint8_t>(sv);
        }
      }
      const std::size_t x = static_cast<std::size_t>(p_.x_off + k);
      if (ordered_write) {
        if (strip_planes >= 5) {
          const std::uint32_t values[5] = {p_.plane_order == 2 ? C : K, p_.plane_order == 2 ? M : C,
                                           p_.plane_order == 2 ? Y : M, p_.plane_order == 2 ? K : Y, w};
          for (std::size_t l = 0; l < 5; ++l) {
            if (rows.planes[l] != nullptr) rows.planes[l][x] = static_cast<std::uint8_t>(values[l]);
          }
        }
      } else {
        for (std::size_t l = 0; l < general_planes; ++l) {
          if (rows.planes[l] == nullptr) continue;
          std::uint32_t value = 0;
          switch (p_.assignments[l]) {
            case OutputChannelAssignment::C:
              value = C;
              break;
            case OutputChannelAssignment::M:
              value = M;
              break;
            case OutputChannelAssignment::Y:
              value = Y;
              break;
            case OutputChannelAssignment::K:
              value = K;
              break;
            case OutputChannelAssignment::W:
              value = w;
              break;
            default:
              value = (spots != nullptr && is_spot_plane(p_.assignments[l])) ? spots[l] : 0;
              break;
          }
          rows.planes[l][x] = static_cast<std::uint8_t>(value);
        }
      }
      if (rows.explicit_white != nullptr) rows.explicit_white[x] = p_.spot_white ? 255 : 0;
      if (rows.alpha != nullptr) rows.alpha[x] = static_cast<std::uint8_t>(a);
      if (rows.srgb != nullptr) {
        std::uint8_t* rgb = rows.srgb + x * 3;
        if (p_.rgb) {
          const std::uint8_t* sampled = &rgb8[kk * 3];
          rgb[0] = sampled[0];
          rgb[1] = p_.bpp < 3 ? sampled[0] : sampled[1];
          rgb[2] = p_.bpp < 3 ? sampled[0] : sampled[2];
        } else {
          const std::uint8_t* c = &cmyk[kk * 4];
          const std::uint32_t inv_k = 255u - c[3];
          for (int ch = 0; ch < 3; ++ch) rgb[ch] = static_cast<std::uint8_t>((inv_k * (255u - c[ch]) + 127) / 255);
        }
      }
      if (sink != nullptr) sink->coverage[static_cast<std::size_t>(j) * W + kk] = 1;
      if (profiling) ++stats.pixels_written;
    }
    if (sink != nullptr) {
      sink->row_begin[j] = static_cast<std::uint32_t>(k_min);
      sink->row_end[j] = static_cast<std::uint32_t>(k_max + 1);
      sink->row_full[j] = full ? 1 : 0;
    }
  }
  return stats;
}

}  // namespace

namespace {

// A source description and a decoded image name their facts alike.
template <typename Described>
ItemSourceFacts facts_of(const Described& d, const std::string& path) {
  ItemSourceFacts f;
  f.kind = d.kind;
  f.width = d.width;
  f.height = d.height;
  f.bytes_per_pixel = d.bytes_per_pixel;
  f.is_rgb = d.is_rgb;
  f.is_cmyk = d.is_cmyk;
  f.has_alpha = d.has_alpha;
  f.cmyk_tiff_alpha = d.alpha_association;
  f.channels = &d.channels;
  f.path = path;
  return f;
}

}  // namespace

ItemSourceFacts item_source_facts(const RasterSourceMeta& meta) { return facts_of(meta, meta.path); }

ItemSourceFacts item_source_facts(const LoadedImage& image, const std::string& path) { return facts_of(image, path); }

ItemCrop clamp_item_crop(const SourceCropRect& crop, std::uint32_t width, std::uint32_t height) {
  const SourceCropRect c = clamp_source_crop(crop, width, height);
  return {c.x, c.y, c.width, c.height};
}

ItemPlan make_item_plan(const StripCompositor& compositor, const ItemSourceFacts& source, const ItemCrop& crop,
                        const RotationSampleFrame& frame, std::uint32_t dst_w, std::uint32_t dst_h, std::int64_t x_off,
                        std::int64_t y_off, StripCompositor::BlitIccContext* icc, const WhiteKindQuery& white_kind,
                        bool profiling, std::uint64_t* icc_init_ns) {
  const CompositorConfig& config = compositor.config();
  ItemPlan p;
  p.dst_w = dst_w;
  p.dst_h = dst_h;
  p.x_off = x_off;
  p.y_off = y_off;
  p.crop = crop;
  p.src_w = source.width;
  p.src_h = source.height;
  p.bpp = source.bytes_per_pixel;
  p.frame = frame;
  p.sample_w = frame.rotated ? frame.width : crop.width;
  p.sample_h = frame.rotated ? frame.height : crop.height;
  const std::vector<ChannelInfo>& channels = *source.channels;
  p.c = channel_index_of(channels, ChannelRole::cyan);
  p.m = channel_index_of(channels, ChannelRole::magenta);
  p.y = channel_index_of(channels, ChannelRole::yellow);
  p.k = channel_index_of(channels, ChannelRole::black);
  p.white = channel_index_of(channels, ChannelRole::white);
  p.alpha = channel_index_of(channels, ChannelRole::alpha);
  p.coverage = channel_index_of(channels, ChannelRole::opacity);
  p.mode = config.white_generation_mode;
  p.hard_colour = config.color_resampling == ResamplingMode::Hard;
  p.rgb = source.is_rgb || !source.is_cmyk;
  p.png16 = p.bpp == 8 && source.kind == 2 && is_png_extension(source.path);
  p.alpha_usable = source.has_alpha && p.alpha >= 0 && static_cast<std::uint32_t>(p.alpha) < p.bpp;
  p.white_present = p.white >= 0;
  p.spot_white = p.white_present && (p.mode == WhiteGenerationMode::Auto || p.mode == WhiteGenerationMode::SpotOnly);
  p.white_from_alpha = p.alpha_usable && (p.mode == WhiteGenerationMode::Alpha ||
                                          (p.mode == WhiteGenerationMode::Auto && !p.white_present));
  p.coverage_from_white = p.white_present && p.rgb && !source.has_alpha;
  p.downscaled = p.white_present && (dst_w < p.sample_w || dst_h < p.sample_h);
  p.white_box = p.spot_white && p.downscaled;
  p.linear_light = p.rgb && !p.hard_colour && config.color_linear_light;
  p.upscaled = dst_w > p.sample_w || dst_h > p.sample_h;
  if (p.upscaled) {
    p.white_nearest = white_kind(p.mode);
    const WhiteGenerationMode coverage_mode =
        p.coverage_from_white && !p.spot_white ? WhiteGenerationMode::SpotOnly : p.mode;
    p.coverage_nearest = coverage_mode == p.mode ? p.white_nearest : white_kind(coverage_mode);
  }

  // Colour management fails closed: a managed job never falls back to
  // unmanaged colour for an item.
  const IccSettings icc_settings = compositor.icc_settings();
  if (icc_settings.enabled) {
    if (icc_settings.output_profile.empty()) {
      StripCompositor::throw_icc_fail_closed("ICC is enabled but output profile is empty");
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (p.rgb) {
      p.rgb_icc = true;
      if (!compositor.ensure_rgb_icc_converter(icc, &error)) StripCompositor::throw_icc_fail_closed(error);
    } else if (!icc_settings.input_cmyk_profile.empty()) {
      p.cmyk_icc = true;
      if (!compositor.ensure_cmyk_icc_converter(icc, &error)) StripCompositor::throw_icc_fail_closed(error);
    }
    if (profiling && icc_init_ns != nullptr) *icc_init_ns += elapsed_ns(start);
  }
  p.icc_channels =
      p.rgb_icc ? compositor.rgb_icc_output_channels(icc) : (p.cmyk_icc ? compositor.cmyk_icc_output_channels(icc) : 4);
  p.assignments = compositor_plane_assignments(config);
  p.extra = build_icc_extra_output_plan(icc_settings, p.assignments, p.icc_channels);
  p.extra_outputs = std::any_of(p.extra.plane_for_channel.begin(), p.extra.plane_for_channel.end(),
                                [](std::int32_t plane) { return plane >= 0; });
  p.has_extra_planes = p.extra_outputs || std::any_of(p.assignments.begin(), p.assignments.end(), is_spot_plane);
  using A = OutputChannelAssignment;
  if (!p.has_extra_planes && p.assignments == std::vector<A>{A::C, A::M, A::Y, A::K, A::W}) {
    p.plane_order = 2;
  } else if (!p.has_extra_planes && p.assignments == std::vector<A>{A::K, A::C, A::M, A::Y, A::W}) {
    p.plane_order = 1;
  }
  p.source_index = source_channel_indices_for_output_planes(channels, p.assignments);
  p.png_colour = declared_png_colour(icc_settings, source.path);
  p.x_samples = axis_sample_table(dst_w, p.sample_w);
  if (p.downscaled) p.x_boxes = axis_box_table(dst_w, p.sample_w);
  return p;
}

ComposeRowChunkStats draw_low_memory_rows(const StripCompositor& compositor, const ItemPlan& plan,
                                          const LowMemoryRows& rows, StripBuffer& dest, std::uint32_t row_begin,
                                          std::uint32_t row_end, StripCompositor::BlitIccContext* chunk_icc,
                                          StripCompositor::BlitIccContext* blit_icc, bool profiling) {
  const RowStore store{rows.data,      plan.bpp,      plan.src_w, plan.src_h,
                       rows.first_row, rows.last_row, plan.crop,  plan.white};
  return ItemRowKernel<RowStore>(compositor, plan, store)
      .run(dest, row_begin, row_end, chunk_icc, blit_icc, profiling, nullptr);
}

ComposeRowChunkStats draw_full_load_rows(const StripCompositor& compositor, const ItemPlan& plan,
                                         const LoadedImage& image, StripBuffer& dest, std::uint32_t row_begin,
                                         std::uint32_t row_end, StripCompositor::BlitIccContext* chunk_icc,
                                         StripCompositor::BlitIccContext* blit_icc, bool profiling,
                                         PreparedRowSink* sink) {
  const std::uint64_t n = static_cast<std::uint64_t>(image.width) * image.height;
  const std::uint8_t* white_plane = image.white_coverage.size() >= n ? image.white_coverage.data() : nullptr;
  if (plan.frame.rotated) {
    const ImageStore<true> store{image.pixels.data(), white_plane, plan.bpp,   plan.src_w,
                                 plan.src_h,          plan.crop,   plan.frame, plan.white};
    return ItemRowKernel<ImageStore<true>>(compositor, plan, store)
        .run(dest, row_begin, row_end, chunk_icc, blit_icc, profiling, sink);
  }
  const ImageStore<false> store{image.pixels.data(), white_plane, plan.bpp,   plan.src_w,
                                plan.src_h,          plan.crop,   plan.frame, plan.white};
  return ItemRowKernel<ImageStore<false>>(compositor, plan, store)
      .run(dest, row_begin, row_end, chunk_icc, blit_icc, profiling, sink);
}

}  // namespace dtf

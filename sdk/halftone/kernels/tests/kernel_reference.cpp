#include "sdk/halftone/kernels/tests/kernel_reference.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kref {
namespace {

// Levels on up to four axes; a 3-D pixel leaves the fourth at 0.
using Levels = std::array<int32_t, 4>;

struct Px {
  Levels lv;
  uint32_t intent;
  int area;
};

// The random numbers of one lookup step.
struct Step {
  uint32_t r;
  uint32_t jitter;
  uint32_t mean_rounding() const { return (r >> 23) & 3; }
  // The rounding of the mean of two node reads, and of four.
  uint32_t two_rounding() const { return (r >> 22) & 1; }
  uint32_t four_rounding() const { return (r >> 21) & 3; }
  uint32_t smooth_rounding() const { return (r >> 20) & 1; }
};

using Values = std::vector<uint32_t>;

class Walker {
 public:
  explicit Walker(const Inputs& in)
      : in_(in),
        bits_(in.kernel->ink_bits),
        inks_(in.kernel->inks),
        axes_(in.kernel->dims),
        grid_(axes_ == 3 ? 64 : 32),
        flags_(htk::FlagsOf(in.kernel->variant)),
        frac_(bits_ == 8 ? 8 : 16),
        cell_(1u << frac_),
        r_(in.seed),
        base_(Jitter(in.seed)) {}

  Expected Run() {
    switch (in_.kernel->walk) {
      case htk::WalkId::Normal: return Normal();
      case htk::WalkId::ExpandH2NxV2: return Expand();
      case htk::WalkId::ReduceH: return Reduce();
    }
    return {};
  }

 private:
  uint32_t Jitter(uint32_t r) const { return bits_ == 8 ? (r >> 24) & 0xFE : (r >> 16) & 0xFFFE; }
  uint32_t Flip() const { return bits_ == 8 ? 0x80 : 0x8000; }

  // The step at output column `phase_set` tells whether it takes a fresh
  // jitter (phase bit clear) or the complement of the last one.
  Step NextStep(bool phase_set) {
    Step s{r_, 0};
    if (!phase_set) base_ = Jitter(r_);
    s.jitter = phase_set ? base_ ^ Flip() : base_;
    return s;
  }
  void Advance() { r_ = r_ * 69069u + 62003u; }

  int32_t Level(uint32_t raw) const {
    const int ss = in_.band->sample_size;
    if (bits_ == 8) return static_cast<int32_t>(ss == 1 ? raw : raw >> 8);
    if (ss == 1) return static_cast<int32_t>(raw * 256);
    return static_cast<int32_t>(in_.normalize ? raw - raw / 256 : raw);
  }
  Px Pixel(int line, int64_t x) const {
    Px p{};
    for (int k = 0; k < axes_; ++k) p.lv[k] = Level(in_.band->raw[line][x][k]);
    p.intent = in_.band->intent[line][x];
    p.area = (p.intent & 3) == 1 ? 1 : 0;
    return p;
  }
  int32_t Position(int32_t level) const {
    const int32_t* pre = in_.luts->Areas()[0]->pre_table;
    if (bits_ == 8) return pre[level];
    const int32_t i = level / 256;
    if (i == 255) return pre[255];
    const int32_t diff = pre[i + 1] - pre[i];
    const int32_t product = (level % 256) * diff;
    // Rounds toward minus infinity, as the pre-curve's arithmetic shift.
    const int32_t share = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return pre[i] + share;
  }
  Levels Positions(const Levels& lv) const {
    Levels pos{};
    for (int k = 0; k < axes_; ++k) pos[k] = Position(lv[k]);
    return pos;
  }
  int Words() const { return bits_ == 8 ? (inks_ + 3) / 4 : (inks_ + 1) / 2; }
  uint32_t Unpack(const uint32_t* entry, int c) const {
    static constexpr int kShift[4] = {0, 16, 8, 24};
    if (bits_ == 8) return (entry[c / 4] >> kShift[c % 4]) & 0xFF;
    return (entry[c / 2] >> (16 * (c % 2))) & 0xFFFF;
  }
  Values Node(int area, const Levels& pos, uint32_t offset, int32_t darkness) const {
    std::size_t index = 0;
    for (int k = 0; k < axes_; ++k) index = index * grid_ + (static_cast<uint32_t>(pos[k]) + offset) / cell_;
    const uint32_t* entry = in_.luts->Areas()[area]->entries + index * Words();
    Values v(inks_);
    for (int c = 0; c < inks_; ++c) v[c] = Unpack(entry, c);
    if (flags_.white_print && in_.white_print != nullptr && in_.white_print->set_flags != 0) {
      v = WhiteStage(v, area, darkness);
    }
    return v;
  }

  // The white-print stage of one node, channel by channel.
  Values WhiteStage(const Values& g, int area, int32_t darkness) const {
    const ColorCvtWPrintParam& p = *in_.white_print;
    const RebuiltLut& lut = *in_.luts->Areas()[area];
    const int white = p.white_idx >= 0 && p.white_idx < inks_ ? p.white_idx : -1;
    std::vector<uint64_t> x(inks_);
    for (int c = 0; c < inks_; ++c) x[c] = lut.decode[g[c]];
    if ((p.set_flags & 1) && white >= 0) {
      uint64_t sum = 0;
      for (int c = 0; c < inks_; ++c) {
        const uint64_t lowered = x[c] * p.reduction_rate[c];
        sum += lowered < p.reduction_w_min[c] ? lowered : p.reduction_w_min[c];
      }
      uint64_t w = sum < uint32_t(p.w_max - p.w_min) ? p.w_max - sum : p.w_min;
      w *= p.rate;
      if (w > p.w_max_rated) w = p.w_max_rated;
      if (w < p.w_min_rated) w = p.w_min_rated;
      x[white] = (w + 2048) / 4096;
    }
    if ((p.set_flags & 2) && p.reduction_color_curve != nullptr && p.reduction_white_curve != nullptr) {
      const int32_t t = static_cast<int32_t>(p.range_color_max);
      if (darkness <= t) {
        for (int c = 0; c < inks_; ++c) {
          if (t == 0) {
            x[c] = 0;
          } else {
            const int32_t i = (darkness * 255 + t / 2) / t;
            const uint64_t f = c == white ? p.reduction_white_curve[i] : p.reduction_color_curve[i];
            x[c] = (x[c] * f + 2048) / 4096;
          }
        }
      }
    }
    Values out(inks_);
    for (int c = 0; c < inks_; ++c) {
      const uint32_t amount = static_cast<uint32_t>(std::min<uint64_t>(x[c], 0xFF00));
      const uint32_t h = amount / 256;
      const uint32_t l = amount % 256;
      out[c] = ((lut.encode[h] + (((lut.encode[h + 1] - lut.encode[h]) * l) / 256) + 16) / 32) & 0xFF;
    }
    return out;
  }

  // Which channels a result writes under white print; false: none.
  bool Select(Values& v) const {
    if (!flags_.white_print || in_.white_print == nullptr) return true;
    const ColorCvtWPrintParam& p = *in_.white_print;
    const int white = p.white_idx >= 0 && p.white_idx < inks_ ? p.white_idx : -1;
    if (p.w_output_type == 2) return true;
    if (p.w_output_type == 1) {
      if (white >= 0) v[white] = 0;
      return true;
    }
    if (p.w_output_type == 0) {
      for (int c = 0; c < inks_; ++c) {
        if (c != white) v[c] = 0;
      }
      return true;
    }
    return false;
  }

  bool UserPixel(const Px& p) const { return flags_.user && in_.user_lut != nullptr && (p.intent & 4) != 0; }
  // The user entry of the pixel's level on the last axis (B, or K).
  Values UserValues(const Px& p) const {
    const int32_t b = p.lv[axes_ - 1];
    const int w = Words();
    Values v(inks_);
    for (int c = 0; c < inks_; ++c) {
      if (bits_ == 8) {
        v[c] = Unpack(in_.user_lut + b * w, c);
      } else if (b >= 0xFF00) {
        v[c] = Unpack(in_.user_lut + 255 * w, c);
      } else {
        const uint32_t k = static_cast<uint32_t>(b) / 256;
        const uint32_t f = static_cast<uint32_t>(b) % 256;
        v[c] = (Unpack(in_.user_lut + k * w, c) * (256 - f) + Unpack(in_.user_lut + (k + 1) * w, c) * f) / 256;
      }
    }
    return v;
  }

  int32_t LevelStep() const { return bits_ == 8 ? 1 : 256; }
  bool Alike(const Px& a, const Px& b, const Px& c, const Px& d) const {
    const int32_t limit = 25 * LevelStep();
    for (int k = 0; k < axes_; ++k) {
      if (std::abs(a.lv[k] - d.lv[k]) > limit || std::abs(b.lv[k] - a.lv[k]) > limit ||
          std::abs(b.lv[k] - c.lv[k]) > limit) {
        return false;
      }
    }
    if (a.area != b.area || a.area != c.area || a.area != d.area) return false;
    return !(UserPixel(a) || UserPixel(b) || UserPixel(c) || UserPixel(d));
  }
  bool NearPrevious(const Px& p) const {
    if (!prev_valid_ || prev_area_ != p.area) return false;
    for (int k = 0; k < axes_; ++k) {
      const int32_t limit = (k == 2 ? 20 : 8) * LevelStep();
      if (std::abs(p.lv[k] - prev_lv_[k]) > limit) return false;
    }
    return true;
  }
  static int32_t Max(const Levels& lv) { return std::max({lv[0], lv[1], lv[2], lv[3]}); }

  // `reads` nodes spread evenly over the cell from the jitter scaled into
  // the first 1/reads of it, averaged with `rounding`.
  Values Spread(int area, const Levels& pos, uint32_t jitter, int reads, uint32_t rounding, int32_t darkness) const {
    std::vector<uint32_t> sum(inks_, 0);
    for (int q = 0; q < reads; ++q) {
      const Values n = Node(area, pos, jitter / reads + q * (cell_ / reads), darkness);
      for (int c = 0; c < inks_; ++c) sum[c] += n[c];
    }
    Values v(inks_);
    for (int c = 0; c < inks_; ++c) v[c] = (sum[c] + rounding) / reads;
    return v;
  }
  // A block lookup: 3-D two reads, 4-D four reads.
  Values BlockLookup(int area, const Levels& pos, const Step& s, int32_t darkness) const {
    if (axes_ == 3) return Spread(area, pos, s.jitter, 2, s.two_rounding(), darkness);
    return Spread(area, pos, s.jitter, 4, s.four_rounding(), darkness);
  }
  // A pixel looked up on its own: 3-D one read at the jitter, 4-D two reads.
  Values PixelLookup(const Px& p, const Step& s) const {
    if (UserPixel(p)) return UserValues(p);
    if (axes_ == 3) return Node(p.area, Positions(p.lv), s.jitter, Max(p.lv));
    return Spread(p.area, Positions(p.lv), s.jitter, 2, s.two_rounding(), Max(p.lv));
  }

  // Under white: a colourless pixel or block (all levels 0, neither keep bit
  // 0x04 nor 0x10) loses the ink at the clear position.
  void UnderWhite(Values& v, const Levels& lv, uint32_t intent) const {
    if (!flags_.under_white || in_.clear_pos < 0 || in_.clear_pos >= inks_ || (intent & 0x14) != 0) return;
    for (int k = 0; k < axes_; ++k) {
      if (lv[k] != 0) return;
    }
    v[in_.clear_pos] = 0;
  }
  Values Smooth(const Px& stand_in, const Values& v, const Step& s) {
    Values out = v;
    if (NearPrevious(stand_in)) {
      for (int c = 0; c < inks_; ++c) out[c] = (v[c] + prev_v_[c] + s.smooth_rounding()) / 2;
    }
    prev_valid_ = true;
    prev_lv_ = stand_in.lv;
    prev_area_ = stand_in.area;
    prev_v_ = out;
    return out;
  }
  void ForgetSmooth() {
    prev_valid_ = false;
    prev_area_ = -1;
  }

  // Pattern dither on a block result: `same_colour` is the walk's test that
  // the block repeats the colour and area of a block of one colour before it.
  void PatternDither(Values& v, int area, const Levels& pos, bool same_colour) {
    if (!flags_.pattern_dither) return;
    const RebuiltLut& lut = *in_.luts->Areas()[area];
    const bool c0 = v[0] != 0 && v[0] <= lut.pattern_dither_upper_value[0];
    const bool c2 = v[2] != 0 && v[2] <= lut.pattern_dither_upper_value[2];
    if (!c0 && !c2) {
      substituted_ = false;
      return;
    }
    if (!(substituted_ && same_colour)) {
      // 3-D: two reads half a cell apart, the offset halved from 192; 4-D:
      // four reads a quarter apart, the offset quartered from 64.
      const int reads = axes_ == 3 ? 2 : 4;
      offset_ /= reads;
      std::vector<uint32_t> sum(inks_, 0);
      for (int q = 0; q < reads; ++q) {
        const Values n = Node(area, pos, static_cast<uint32_t>(offset_) + q * (256 / reads), 0);
        for (int c = 0; c < inks_; ++c) sum[c] += n[c];
      }
      kept0_ = sum[0] / reads;
      kept2_ = sum[2] / reads;
    }
    substituted_ = true;
    if (c0) v[0] = kept0_;
    if (c2) v[2] = kept2_;
  }

  Expected Start(int64_t first, int64_t end, bool two_lines) const {
    Expected e;
    e.first = first;
    e.end = end;
    e.lines = two_lines;
    for (int l = 0; l < 2; ++l) {
      e.ink[l].assign(std::max<int64_t>(end, 0), Values(inks_, 0));
      e.intent[l].assign(std::max<int64_t>(end, 0), 0);
    }
    return e;
  }
  void Put(Expected& e, int line, int64_t column, Values v, uint32_t intent) const {
    if (column >= e.end) return;
    if (Select(v)) e.ink[line][column] = v;
    e.intent[line][column] = intent & (bits_ == 8 ? 0xFF : 0xFFFF);
  }

  Expected Normal() {
    const int64_t m = in_.scale;
    Expected e = Start(m * in_.start, m * in_.end, true);
    for (int64_t i = e.first; i < e.end; i += 2) {
      const Step s = NextStep((i & 2) != 0);
      const int64_t x0 = i / m;
      const int64_t x1 = (i + 1) / m;
      const bool two = i + 1 < e.end && x1 != x0;
      const Px a = Pixel(0, x0);
      const Px c = Pixel(1, x0);
      const Px b = two ? Pixel(0, x1) : a;
      const Px d = two ? Pixel(1, x1) : c;
      if (Alike(a, b, c, d)) {
        const Levels mean = Mean(a, b, c, d, s);
        const auto pos = Positions(mean);
        // The previous smooth block as pattern dither compares with it.
        const bool same_colour = exact_ && prev_area_ == a.area && prev_lv_ == mean;
        Values v = Smooth(a, BlockLookup(a.area, pos, s, Max(mean)), s);
        PatternDither(v, a.area, pos, same_colour);
        UnderWhite(v, mean, a.intent);
        exact_ = a.lv == b.lv && a.lv == c.lv && a.lv == d.lv;
        for (int line = 0; line < 2; ++line) {
          Put(e, line, i, v, line == 0 ? a.intent : c.intent);
          Put(e, line, i + 1, v, line == 0 ? b.intent : d.intent);
        }
      } else {
        const Px* px[4] = {&a, &b, &c, &d};
        for (int q = 0; q < 4; ++q) {
          const Px& p = *px[q];
          Values v = PixelLookup(p, s);
          UnderWhite(v, p.lv, p.intent);
          Put(e, q / 2, i + q % 2, v, p.intent);
        }
        ForgetSmooth();
        substituted_ = false;
        exact_ = false;
      }
      Advance();
    }
    return e;
  }

  Expected Expand() {
    const int64_t m = in_.scale;
    Expected e = Start(m * in_.start, m * in_.end, false);
    for (int64_t x = in_.start; x < in_.end; ++x) {
      const Px p = Pixel(0, x);
      const auto pos = Positions(p.lv);
      for (int64_t k = 0; k < m; k += 2) {
        const int64_t col = m * x + k;
        const Step s = NextStep((col & 2) != 0);
        const bool same_colour = prev_valid_ && prev_area_ == p.area && prev_lv_ == p.lv;
        Values v = Smooth(p, BlockLookup(p.area, pos, s, Max(p.lv)), s);
        PatternDither(v, p.area, pos, same_colour);
        UnderWhite(v, p.lv, p.intent);
        Put(e, 0, col, v, p.intent);
        Put(e, 0, col + 1, v, p.intent);
        Advance();
      }
    }
    return e;
  }

  Expected Reduce() {
    const int64_t num = in_.scale & 0xFFFF;
    const int64_t den = in_.scale >> 16;
    Expected e = Start(in_.start * num / den, in_.end * num / den, true);
    Levels previous_mean{-9, -9, -9, -9};
    int previous_class = -1;
    const RebuiltLut* const* areas = in_.luts->Areas();
    for (int64_t col = e.first; col < e.end; ++col) {
      const Step s = NextStep((col & 1) != 0);
      const int64_t x = in_.start + 2 * (col - e.first);
      const Px a = Pixel(0, x);
      const Px b = Pixel(0, x + 1);
      const Px c = Pixel(1, x);
      const Px d = Pixel(1, x + 1);
      if (Alike(a, b, c, d)) {
        const Levels mean = Mean(a, b, c, d, s);
        const auto pos = Positions(mean);
        Values v = BlockLookup(a.area, pos, s, Max(mean));
        PatternDither(v, a.area, pos, exact_ && mean == previous_mean && a.area == previous_class);
        previous_mean = mean;
        previous_class = a.area;
        exact_ = a.lv == b.lv && a.lv == c.lv && a.lv == d.lv;
        Put(e, 0, col, v, a.intent);
        Put(e, 1, col, v, c.intent);
      } else {
        const Values va = PixelLookup(a, s);
        const Values vb = PixelLookup(b, s);
        const Values vc = PixelLookup(c, s);
        const Values vd = PixelLookup(d, s);
        Values line0(inks_), line1(inks_);
        for (int k = 0; k < inks_; ++k) {
          if (bits_ == 8 && in_.reduction_method == 1) {
            line0[k] = MeanAmount(va[k], vb[k], *areas[a.area], *areas[b.area]);
            line1[k] = MeanAmount(vc[k], vd[k], *areas[c.area], *areas[d.area]);
          } else {
            line0[k] = (va[k] + vb[k]) / 2;
            line1[k] = (vc[k] + vd[k]) / 2;
          }
        }
        Put(e, 0, col, line0, a.intent);
        Put(e, 1, col, line1, c.intent);
        substituted_ = false;
        exact_ = false;
        previous_class = -1;
      }
      Advance();
    }
    return e;
  }

  // The value of the mean amount of two values, a mean past 255.0 read at
  // the encode table's top.
  static uint32_t MeanAmount(uint32_t p, uint32_t q, const RebuiltLut& lp, const RebuiltLut& lq) {
    const uint32_t sum = lp.decode[p] + lq.decode[q];
    const uint32_t j = std::min<uint32_t>(sum / 512, 255);
    const uint32_t f = (sum / 2) % 256;
    const uint32_t* enc = lp.encode;
    return ((enc[j] + (((enc[j + 1] - enc[j]) * f) / 256) + 16) / 32) & 0xFF;
  }

  Levels Mean(const Px& a, const Px& b, const Px& c, const Px& d, const Step& s) const {
    Levels mean{};
    for (int k = 0; k < axes_; ++k) mean[k] = (a.lv[k] + b.lv[k] + c.lv[k] + d.lv[k] + int32_t(s.mean_rounding())) / 4;
    return mean;
  }

  const Inputs& in_;
  int bits_;
  int inks_;
  int axes_;
  int grid_;
  htk::VariantFlags flags_;
  int frac_;
  uint32_t cell_;
  uint32_t r_;
  uint32_t base_;
  bool prev_valid_ = false;
  Levels prev_lv_{};
  int prev_area_ = -1;
  Values prev_v_;
  int32_t offset_ = axes_ == 3 ? 192 : 64;
  bool substituted_ = false;
  bool exact_ = false;
  uint32_t kept0_ = 0;
  uint32_t kept2_ = 0;
};

}  // namespace

Expected Reference(const Inputs& in) { return Walker(in).Run(); }

}  // namespace kref

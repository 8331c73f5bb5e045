#pragma once

// The variants of a walk as hook policies. A variant is a list of hooks; each
// hook overrides some of the points below and inherits no-ops for the rest:
//
// - Special / SpecialLanes: pixels that bypass the LUT (user colours). A block
//   holding one is never looked up as a whole.
// - FilterNode: every node read turned into lanes through a stage (white
//   print); `darkness` is the largest level of the colour looked up.
// - AfterSmooth / AfterDetail: the result of a block lookup before it is
//   written, and word that a block was looked up pixel by pixel (pattern
//   dither). The result the walk smooths with is taken before AfterSmooth.
// - AfterPixel: the result of a pixel looked up on its own (a block that is
//   not alike, looked up pixel by pixel), before it is written (under white).
// - SelectOutput: which channels a result writes (white print); false writes
//   no ink at all.

#include <algorithm>
#include <tuple>

#include "sdk/halftone/kernels/kernel_core.h"
#include "sdk/halftone/kernels/wprint_param.h"
#include "sdk/halftone/resources/gamma/double_gamma.h"

namespace htk {

// What a block lookup hands to AfterSmooth: the area whose nodes it read, the
// grid positions of the colour it looked up, whether that colour repeats a
// block of one colour just before, the levels it looked up (the block's
// rounded mean) and the intent value of the block's first pixel.
template <class T>
struct SmoothStep {
  int32_t area;
  const typename T::Positions& pos;
  bool repeats;
  const uint32_t* entries;
  const std::array<int32_t, T::kAxes>& levels;
  uint32_t intent;
};

template <class T>
struct NoHook {
  static constexpr bool kSpecialPixels = false;
  static constexpr bool kFiltersNodes = false;
  static constexpr bool kWantsRepeat = false;
  bool Special(uint32_t) const { return false; }
  typename T::Lanes SpecialLanes(const Pixel<T::kAxes>&) const { return {}; }
  typename T::Lanes FilterNode(const uint32_t* node, int32_t, int32_t) const { return T::NodeLanes(node); }
  void AfterSmooth(typename T::Lanes&, const SmoothStep<T>&) {}
  void AfterDetail() {}
  void AfterPixel(typename T::Lanes&, const Pixel<T::kAxes>&) const {}
  bool SelectOutput(typename T::Lanes&) const { return true; }
};

// User colours: a pixel whose intent value has bit 2 set takes its inks from
// the user LUT, indexed by its level on the last axis (B in 3-D, K in 4-D).
// At 8-bit ink the 8-bit level picks one entry; at 16-bit ink the high byte
// picks an entry and the low byte blends it with the next (from 0xFF00 up the
// last entry alone).
template <class T>
class UserRoute : public NoHook<T> {
 public:
  static constexpr bool kSpecialPixels = true;
  explicit UserRoute(const KernelArgs& a) : table_(static_cast<const uint32_t*>(a.variant_data)) {}

  // Without a table nothing is a user colour (the conversion never calls a
  // user kernel without one).
  bool Special(uint32_t intent) const { return (intent & 4) != 0 && table_ != nullptr; }

  typename T::Lanes SpecialLanes(const Pixel<T::kAxes>& p) const {
    const int32_t b = p.lv[T::kAxes - 1];
    if constexpr (!T::Ink::kWide) {
      return T::NodeLanes(table_ + static_cast<std::size_t>(b) * T::kWords);
    } else {
      if (b >= 0xFF00) return T::NodeLanes(table_ + std::size_t{255} * T::kWords);
      const uint32_t k = static_cast<uint32_t>(b) >> 8;
      const uint32_t f = static_cast<uint32_t>(b) & 0xFF;
      const typename T::Lanes lo = T::NodeLanes(table_ + std::size_t{k} * T::kWords);
      const typename T::Lanes hi = T::NodeLanes(table_ + std::size_t{k + 1} * T::kWords);
      typename T::Lanes out;
      HTK_UNROLL
      for (int l = 0; l < T::kLanes; ++l) out[l] = ((lo[l] * (256 - f) + hi[l] * f) >> 8) & T::Ink::kMask;
      return out;
    }
  }

 private:
  const uint32_t* table_;
};

// Pattern dither: after a block lookup, a channel 0 or channel 2 value that is
// not 0 and not above that channel's upper value (per area, from the LUT) is
// replaced by a deterministic sample of the LUT: the block reads spread over
// the cell from an offset that shrinks with every new sample (3-D: two reads
// from 96, then halved; 4-D: four reads from 16, then quartered) and with no
// rounding. A run of blocks of one colour keeps the sample it took first.
template <class T>
class PatternDither : public NoHook<T> {
  static_assert(!T::Ink::kWide && T::kInks >= 3, "pattern dither tests channels 0 and 2 of 8-bit ink");

 public:
  static constexpr bool kWantsRepeat = true;
  explicit PatternDither(const KernelArgs& a) {
    for (int area = 0; area < 2; ++area) {
      upper0_[area] = a.lut_areas[area]->pattern_dither_upper_value[0];
      upper2_[area] = a.lut_areas[area]->pattern_dither_upper_value[2];
    }
  }

  void AfterSmooth(typename T::Lanes& v, const SmoothStep<T>& step) {
    const uint32_t v0 = T::Channel(v, 0);
    const uint32_t v2 = T::Channel(v, 2);
    const bool c0 = v0 != 0 && v0 <= upper0_[step.area];
    const bool c2 = v2 != 0 && v2 <= upper2_[step.area];
    if (!c0 && !c2) {
      substituted_ = false;
      return;
    }
    if (!substituted_ || !step.repeats) {
      constexpr int kReads = T::Dim::kBlockReads;
      offset_ >>= Log2(kReads);
      const typename T::Lanes w = Sample<T, kReads>(step.entries, step.pos, static_cast<uint32_t>(offset_), 0,
                                                    [](const uint32_t* node) { return T::NodeLanes(node); });
      kept0_ = T::Channel(w, 0);
      kept2_ = T::Channel(w, 2);
    }
    substituted_ = true;
    if (c0) T::SetChannel(v, 0, kept0_);
    if (c2) T::SetChannel(v, 2, kept2_);
  }
  void AfterDetail() { substituted_ = false; }

 private:
  uint32_t upper0_[2] = {};
  uint32_t upper2_[2] = {};
  int32_t offset_ = T::Dim::kPatternStart;
  bool substituted_ = false;
  uint32_t kept0_ = 0;
  uint32_t kept2_ = 0;
};

// White print: every node read passes through the white-print stage (decode
// to amounts, generate the white from the colour amounts, lower all inks on
// dark input, encode back) and the output type chooses which channels reach
// the ink lines. Amounts are formed in 64 bits, whatever the decode table or
// the reduction curves hold, and held to the encode table's range (an amount
// from 0xFF00 up encodes as 255.0: the table's last two entries are equal).
template <class T>
class WhitePrint : public NoHook<T> {
  static_assert(!T::Ink::kWide && T::kAxes == 3, "white print is a 3-D conversion of 8-bit ink");
  static constexpr int N = T::kInks;

 public:
  static constexpr bool kFiltersNodes = true;
  explicit WhitePrint(const KernelArgs& a) : param_(static_cast<const ColorCvtWPrintParam*>(a.variant_data)) {
    for (int area = 0; area < 2; ++area) {
      decode_[area] = a.lut_areas[area]->decode;
      encode_[area] = a.lut_areas[area]->encode;
    }
    if (param_ == nullptr) return;
    flags_ = param_->set_flags;
    type_ = param_->w_output_type;
    white_ = param_->white_idx >= 0 && param_->white_idx < N ? param_->white_idx : -1;
    // A reduction without both curves cannot be applied; the settings never
    // hand one over, and the kernel does not read through a null curve.
    reduce_ = (flags_ & 2) != 0 && param_->reduction_color_curve != nullptr && param_->reduction_white_curve != nullptr;
  }

  typename T::Lanes FilterNode(const uint32_t* node, int32_t area, int32_t darkness) const {
    if (flags_ == 0) return T::NodeLanes(node);
    const typename T::Lanes looked_up = T::NodeLanes(node);
    uint64_t x[N];
    for (int c = 0; c < N; ++c) x[c] = decode_[area][T::Channel(looked_up, c)];
    if ((flags_ & 1) != 0 && white_ >= 0) x[white_] = GeneratedWhite(x);
    if (reduce_) ReduceDark(x, darkness);
    typename T::Lanes out{};
    for (int c = 0; c < N; ++c) {
      const uint32_t amount = static_cast<uint32_t>(std::min<uint64_t>(x[c], 0xFFFF));
      T::SetChannel(out, c, static_cast<uint32_t>(EncodeDoubleGamma(encode_[area], amount)) & 0xFF);
    }
    return out;
  }

  bool SelectOutput(typename T::Lanes& v) const {
    switch (type_) {
      case 2:
        return true;
      case 1:
        if (white_ >= 0) T::SetChannel(v, white_, 0);
        return true;
      case 0:
        for (int c = 0; c < N; ++c) {
          if (c != white_) T::SetChannel(v, c, 0);
        }
        return true;
      default:
        return false;  // no output type: no ink is written
    }
  }

 private:
  // The white amount (8.8) from the colour amounts: every channel lowers the
  // white by its amount times its rate, at most by its cap; the lowered white
  // is held to w_min, multiplied and held within the rated bounds.
  uint64_t GeneratedWhite(const uint64_t* x) const {
    uint64_t sum = 0;
    for (int c = 0; c < N; ++c) sum += std::min<uint64_t>(x[c] * param_->reduction_rate[c], param_->reduction_w_min[c]);
    const uint32_t span = param_->w_max - param_->w_min;
    uint64_t w = sum < span ? param_->w_max - sum : param_->w_min;
    w *= param_->rate;
    if (w > param_->w_max_rated) {
      w = param_->w_max_rated;
    } else if (w < param_->w_min_rated) {
      w = param_->w_min_rated;
    }
    return (w + 2048) >> 12;
  }

  // Dark input (its largest level at most range_color_max) scales every
  // amount by a curve factor chosen by how dark it is; the white has a curve
  // of its own.
  void ReduceDark(uint64_t* x, int32_t darkness) const {
    const int32_t threshold = static_cast<int32_t>(param_->range_color_max);
    if (darkness > threshold) return;
    if (threshold == 0) {
      for (int c = 0; c < N; ++c) x[c] = 0;
      return;
    }
    const int32_t i = (darkness * 255 + (threshold >> 1)) / threshold;
    const uint64_t colour = param_->reduction_color_curve[i];
    const uint64_t white = param_->reduction_white_curve[i];
    for (int c = 0; c < N; ++c) x[c] = (x[c] * (c == white_ ? white : colour) + 2048) >> 12;
  }

  const ColorCvtWPrintParam* param_;
  const uint32_t* decode_[2];
  const uint32_t* encode_[2];
  uint32_t flags_ = 0;
  int32_t type_ = 2;
  int32_t white_ = -1;
  bool reduce_ = false;
};

// Under white: the clear ink (the channel at the intermediate data's clear
// position, the white printed under the colour) is taken away from colourless
// pixels, whose four levels are all 0 and whose intent value carries neither
// keep bit (0x04, 0x10). A block is judged on the rounded mean it looked up and
// its first pixel's intent value, a pixel looked up on its own on its own
// levels and intent. The clear only changes what is written: the smoothing
// memory and the pattern-dither state keep the converted value, and under
// pattern dither the clear comes after the substitution. A clear position
// outside the member's channels clears nothing.
template <class T>
class UnderWhite : public NoHook<T> {
  static_assert(!T::Ink::kWide && T::kAxes == 4, "under white is a 4-D conversion of 8-bit ink");

 public:
  explicit UnderWhite(const KernelArgs& a) {
    const int32_t pos = Int_GetIntermClearPos(a.interm);
    clear_ = pos >= 0 && pos < T::kInks ? pos : -1;
  }

  void AfterSmooth(typename T::Lanes& v, const SmoothStep<T>& step) const { Clear(v, step.levels, step.intent); }
  void AfterPixel(typename T::Lanes& v, const Pixel<T::kAxes>& p) const { Clear(v, p.lv, p.intent); }

 private:
  static constexpr uint32_t kKeepBits = 0x14;
  void Clear(typename T::Lanes& v, const std::array<int32_t, T::kAxes>& levels, uint32_t intent) const {
    if (clear_ < 0 || (intent & kKeepBits) != 0) return;
    HTK_UNROLL
    for (int k = 0; k < T::kAxes; ++k) {
      if (levels[k] != 0) return;
    }
    T::SetChannel(v, clear_, 0);
  }

  int32_t clear_ = -1;
};

// A variant: the hooks its kernels run, folded over every hook point.
template <class T, template <class> class... H>
class HookSet {
  static constexpr int kFilterCount = (0 + ... + (H<T>::kFiltersNodes ? 1 : 0));
  static constexpr int kSpecialCount = (0 + ... + (H<T>::kSpecialPixels ? 1 : 0));
  static_assert(kFilterCount <= 1 && kSpecialCount <= 1, "one stage and one special route per variant");

 public:
  static constexpr bool kSpecialPixels = kSpecialCount == 1;
  static constexpr bool kFiltersNodes = kFilterCount == 1;
  static constexpr bool kWantsRepeat = (false || ... || H<T>::kWantsRepeat);
  using Lanes = typename T::Lanes;
  using Px = Pixel<T::kAxes>;

  explicit HookSet(const KernelArgs& a) : hooks_(H<T>(a)...) {}

  bool Special(uint32_t intent) const {
    if constexpr (kSpecialPixels) {
      return std::apply([&](const auto&... h) { return (false || ... || h.Special(intent)); }, hooks_);
    } else {
      return false;
    }
  }
  Lanes SpecialLanes(const Px& p) const {
    Lanes out{};
    std::apply([&](const auto&... h) { ((h.kSpecialPixels ? (void)(out = h.SpecialLanes(p)) : (void)0), ...); },
               hooks_);
    return out;
  }
  Lanes NodeLanes(const uint32_t* node, int32_t area, int32_t darkness) const {
    if constexpr (kFiltersNodes) {
      Lanes out{};
      std::apply(
          [&](const auto&... h) {
            ((h.kFiltersNodes ? (void)(out = h.FilterNode(node, area, darkness)) : (void)0), ...);
          },
          hooks_);
      return out;
    } else {
      return T::NodeLanes(node);
    }
  }
  void AfterSmooth(Lanes& v, const SmoothStep<T>& step) {
    std::apply([&](auto&... h) { (h.AfterSmooth(v, step), ...); }, hooks_);
  }
  void AfterDetail() {
    std::apply([&](auto&... h) { (h.AfterDetail(), ...); }, hooks_);
  }
  void AfterPixel(Lanes& v, const Px& p) const {
    std::apply([&](const auto&... h) { (h.AfterPixel(v, p), ...); }, hooks_);
  }
  bool SelectOutput(Lanes& v) const {
    return std::apply([&](const auto&... h) { return (true && ... && h.SelectOutput(v)); }, hooks_);
  }

 private:
  std::tuple<H<T>...> hooks_;
};

template <template <class> class... H>
struct Variant {
  template <class T>
  using Hooks = HookSet<T, H...>;
};

// The variants of the kernel list, named as the kernel names spell them.
using Hooks = Variant<>;
using HooksUser = Variant<UserRoute>;
using HooksPd = Variant<PatternDither>;
using HooksUserPd = Variant<UserRoute, PatternDither>;
using HooksWp = Variant<WhitePrint>;
// Under white clears after every other hook has had the result.
using HooksUnderWhite = Variant<UnderWhite>;
using HooksUserUnderWhite = Variant<UserRoute, UnderWhite>;
using HooksUnderWhitePd = Variant<PatternDither, UnderWhite>;
using HooksUserUnderWhitePd = Variant<UserRoute, PatternDither, UnderWhite>;

}  // namespace htk

#pragma once

// The three walks of the colour-conversion kernels, one template each over
// the member (dimension, ink precision, ink count) and the variant's hooks:
//
// - Normal: output pairs over two lines. Each pair is a 2 x 2 block of output
//   pixels; a repeat counter tells whether its two columns show one input
//   pixel or two neighbours. An alike block is looked up once at the mean of
//   its pixels and smoothed with the alike block before it; any other block
//   pixel by pixel.
// - ExpandH2NxV2: one input line (the band's two lines are one line, so line
//   slot 1 is line slot 0), every output pair of every pixel looked up as a
//   block and smoothed with the pair before it.
// - ReduceH: one output column per two input pixels of both lines, an alike
//   block looked up once, any other block pixel by pixel and each line's two
//   results merged (8-bit ink: by the job's reduction method).
//
// Every walk writes only inside its writing area: a refused writing area (a
// range beyond the lines, or one whose products leave 32 bits), a missing ink
// line or an unknown sample size write nothing. An odd number of output
// columns ends in a pair whose second column lies past the area; it is not
// written.

#include <algorithm>

#include "sdk/halftone/kernels/kernel_api.h"
#include "sdk/halftone/kernels/kernel_hooks.h"

namespace htk {

template <class T>
struct InkLines {
  using Elem = typename T::Ink::Elem;
  Elem* ink[T::kInks][2] = {};
  Elem* intent[2] = {};

  // Both slots (or slot 0 only) of every ink and of the intent line.
  bool Fetch(IntermediateData* d, int slots) {
    for (int c = 0; c < T::kInks; ++c) {
      for (int s = 0; s < slots; ++s) {
        ink[c][s] = T::Ink::InkLine(d, c, s);
        if (ink[c][s] == nullptr) return false;
      }
    }
    for (int s = 0; s < slots; ++s) intent[s] = T::Ink::IntentLine(d, s);
    return true;
  }
  bool HasIntents(int slots) const { return intent[0] != nullptr && (slots == 1 || intent[1] != nullptr); }

  void Write(int slot, int64_t column, const typename T::Lanes& v) {
    HTK_UNROLL
    for (int c = 0; c < T::kInks; ++c) ink[c][slot][column] = static_cast<Elem>(T::Channel(v, c));
  }
  void WritePair(int slot, int64_t column, int64_t end, const typename T::Lanes& v) {
    HTK_UNROLL
    for (int c = 0; c < T::kInks; ++c) {
      const auto value = static_cast<Elem>(T::Channel(v, c));
      ink[c][slot][column] = value;
      if (column + 1 < end) ink[c][slot][column + 1] = value;
    }
  }
  void WriteIntent(int slot, int64_t column, uint32_t value) { intent[slot][column] = static_cast<Elem>(value); }
};

// The grid positions of a colour through area 0's pre-table.
template <class T>
HTK_INLINE typename T::Positions PositionsOf(const int32_t* pre, const std::array<int32_t, T::kAxes>& levels) {
  typename T::Positions pos;
  HTK_UNROLL
  for (int k = 0; k < T::kAxes; ++k) pos[k] = T::Ink::Position(pre, levels[k]);
  return pos;
}

// The block and pixel lookups of a walk, through the variant's node stage.
template <class T, class H>
class Lookups {
 public:
  using Px = Pixel<T::kAxes>;
  using Lanes = typename T::Lanes;
  using Colour = std::array<int32_t, T::kAxes>;

  Lookups(const KernelArgs& a, const H& hooks) : areas_(a.lut_areas), pre_(a.lut_areas[0]->pre_table), hooks_(hooks) {}

  const uint32_t* Entries(int32_t area) const { return areas_[area]->entries; }
  HTK_INLINE typename T::Positions Positions(const Colour& levels) const { return PositionsOf<T>(pre_, levels); }

  // A block looked up at one colour: the block reads at the jitter scaled
  // into their share of the cell.
  HTK_INLINE Lanes Block(const typename T::Positions& pos, int32_t area, int32_t darkness, uint32_t jitter,
              uint32_t rounding) const {
    constexpr int R = T::Dim::kBlockReads;
    return Sample<T, R>(Entries(area), pos, jitter >> Log2(R), rounding,
                        [&](const uint32_t* node) { return hooks_.NodeLanes(node, area, darkness); });
  }
  // One pixel looked up on its own: a user colour, or the pixel reads.
  HTK_INLINE Lanes OnePixel(const Px& p, uint32_t jitter, uint32_t rounding) const {
    Lanes v;
    if (hooks_.Special(p.intent)) {
      v = hooks_.SpecialLanes(p);
    } else {
      constexpr int R = T::Dim::kPixelReads;
      const int32_t darkness = MaxLevel(p.lv);
      v = Sample<T, R>(Entries(p.area), Positions(p.lv), jitter >> Log2(R), rounding,
                       [&](const uint32_t* node) { return hooks_.NodeLanes(node, p.area, darkness); });
    }
    hooks_.AfterPixel(v, p);
    return v;
  }

 private:
  const RebuiltLut* const* areas_;
  const int32_t* pre_;
  const H& hooks_;
};

// What every walk does before its loop: fetch the ink and intent lines of
// its slots, set the writing area and put a cursor on each input line it
// reads at the band's first pixel. False when there is nothing to convert
// (a missing ink line, a refused area, an empty span).
template <class T, int S, int Lines>
struct WalkSetup {
  InkLines<T> out;
  LineCursor<T, S> line[Lines];

  bool Open(const KernelArgs& a, int64_t first, int64_t end) {
    if (!out.Fetch(a.interm, Lines)) return false;
    const bool area_set = SetWritingArea(a.interm, first, end);
    const bool normalize = T::Ink::Normalize(a.interm);
    for (int l = 0; l < Lines; ++l) {
      line[l].Init(a, l, normalize);
      if (a.start > 0) line[l].Advance(a.start);
    }
    return area_set && first < end;
  }
  bool Intents() const { return out.HasIntents(Lines); }
};

// The state of one call that the walks share: the variant's hooks, the
// lookups, the random stream, the smoothing memory and the previous block.
template <class T, class V>
struct CallState {
  using H = typename V::template Hooks<T>;
  using Px = Pixel<T::kAxes>;
  using Lanes = typename T::Lanes;

  explicit CallState(const KernelArgs& a) : hooks(a), lookup(a, hooks), random(a.rand) {}

  // A block whose pixels are alike, looked up once at their mean with the
  // block reads, smoothed with the previous alike block when the walk
  // smooths, and handed to the variant. A single pixel is the block of four
  // copies of itself.
  HTK_INLINE Lanes AlikeBlock(const Px& pa, const Px& pb, const Px& pc, const Px& pd, uint32_t jitter,
                              bool smooth) {
    std::array<int32_t, T::kAxes> mean;
    const int32_t r = static_cast<int32_t>(random.BlockMeanRounding());
    HTK_UNROLL
    for (int k = 0; k < T::kAxes; ++k) mean[k] = (pa.lv[k] + pb.lv[k] + pc.lv[k] + pd.lv[k] + r) >> 2;
    const typename T::Positions pos = lookup.Positions(mean);
    Lanes v = lookup.Block(pos, pa.area, MaxLevel(mean), jitter, random.ReadRounding(T::Dim::kBlockReads));
    if (smooth) v = memory.Apply(pa, v, random.SmoothRounding());
    if constexpr (H::kWantsRepeat) {
      hooks.AfterSmooth(v, SmoothStep<T>{pa.area, pos, previous.Repeats(mean, pa.area), lookup.Entries(pa.area),
                                         mean, pa.intent});
      previous.Update(Solid(pa, pb, pc, pd), mean, pa.area);
    } else {
      hooks.AfterSmooth(v, SmoothStep<T>{pa.area, pos, false, lookup.Entries(pa.area), mean, pa.intent});
    }
    return v;
  }
  // A block whose pixels are looked up one by one ends every run.
  HTK_INLINE void DetailBlock() {
    memory.Forget();
    previous.Forget();
    hooks.AfterDetail();
  }

  H hooks;
  const Lookups<T, H> lookup;
  StepRandom<typename T::Ink> random;
  SmoothMemory<T> memory;
  RepeatState<T::kAxes> previous;
};

struct WalkNormal {
  template <class T, class V, int S>
  static void Run(const KernelArgs& a) {
    using Px = Pixel<T::kAxes>;
    using Lanes = typename T::Lanes;
    const int64_t m = a.scale_mode;
    const int64_t end = m * a.end;
    WalkSetup<T, S, 2> w;
    if (!w.Open(a, m * a.start, end)) return;
    CallState<T, V> call(a);
    const bool intents = w.Intents();
    // The counter: output columns still owed by the input pixel at the
    // cursor. Without expansion every pair takes two new pixels.
    const int64_t consumed = m == 1 ? 2 : 1;
    int64_t owed = m;
    for (int64_t i = m * a.start; i < end; i += 2) {
      const uint32_t jitter = call.random.Jitter((i & 2) != 0);
      const bool one_pixel = i == end - 1 || owed >= 2;
      const Px pa = w.line[0].Read(0);
      const Px pc = w.line[1].Read(0);
      const Px pb = one_pixel ? pa : w.line[0].Read(1);
      const Px pd = one_pixel ? pc : w.line[1].Read(1);
      bool alike = Alike<T>(pa, pb, pc, pd);
      if constexpr (CallState<T, V>::H::kSpecialPixels) {
        alike = alike && !call.hooks.Special(pa.intent | pb.intent | pc.intent | pd.intent);
      }
      if (one_pixel && owed > 2) {
        owed -= 2;
      } else {
        w.line[0].Advance(consumed);
        w.line[1].Advance(consumed);
        owed += consumed * m - 2;
      }
      if (alike) {
        Lanes v = call.AlikeBlock(pa, pb, pc, pd, jitter, true);
        if (call.hooks.SelectOutput(v)) {
          w.out.WritePair(0, i, end, v);
          w.out.WritePair(1, i, end, v);
        }
      } else {
        const uint32_t rounding = call.random.ReadRounding(T::Dim::kPixelReads);
        Lanes v[4] = {call.lookup.OnePixel(pa, jitter, rounding), call.lookup.OnePixel(pb, jitter, rounding),
                      call.lookup.OnePixel(pc, jitter, rounding), call.lookup.OnePixel(pd, jitter, rounding)};
        call.DetailBlock();
        for (int slot = 0; slot < 2; ++slot) {
          if (call.hooks.SelectOutput(v[2 * slot])) w.out.Write(slot, i, v[2 * slot]);
          if (i + 1 < end && call.hooks.SelectOutput(v[2 * slot + 1])) w.out.Write(slot, i + 1, v[2 * slot + 1]);
        }
      }
      if (intents) {
        w.out.WriteIntent(0, i, pa.intent);
        w.out.WriteIntent(1, i, pc.intent);
        if (i + 1 < end) {
          w.out.WriteIntent(0, i + 1, pb.intent);
          w.out.WriteIntent(1, i + 1, pd.intent);
        }
      }
      call.random.Step();
    }
  }
};

struct WalkExpandH2NxV2 {
  template <class T, class V, int S>
  static void Run(const KernelArgs& a) {
    using Px = Pixel<T::kAxes>;
    using Lanes = typename T::Lanes;
    const int64_t m = a.scale_mode;
    const int64_t end = m * a.end;
    WalkSetup<T, S, 1> w;
    if (!w.Open(a, m * a.start, end)) return;
    CallState<T, V> call(a);
    const bool intents = w.Intents();
    for (int64_t x = a.start; x < a.end; ++x) {
      const Px p = w.line[0].Read(0);
      w.line[0].Advance(1);
      for (int64_t c = m * x; c < m * x + m; c += 2) {
        const uint32_t jitter = call.random.Jitter((c & 2) != 0);
        Lanes v = call.AlikeBlock(p, p, p, p, jitter, true);
        if (call.hooks.SelectOutput(v)) w.out.WritePair(0, c, end, v);
        if (intents) {
          w.out.WriteIntent(0, c, p.intent);
          if (c + 1 < end) w.out.WriteIntent(0, c + 1, p.intent);
        }
        call.random.Step();
      }
    }
  }
};

// Two results of one line merged into one value per channel: the truncated
// mean, or at 8-bit ink under reduction method 1 the value of the mean ink
// amount (each value decoded with its own area's table, encoded with the
// first's).
template <class T>
typename T::Lanes MergePair(const typename T::Lanes& first, const typename T::Lanes& second, int32_t first_area,
                            int32_t second_area, bool by_amount, const RebuiltLut* const* areas) {
  if (T::Ink::kWide || !by_amount) return T::Mean(first, second, 0);
  typename T::Lanes out{};
  for (int c = 0; c < T::kInks; ++c) {
    const uint8_t pair[2] = {static_cast<uint8_t>(T::Channel(first, c)), static_cast<uint8_t>(T::Channel(second, c))};
    const int32_t value = GetMeanInkValueDecodeEncode(pair, areas[first_area]->decode, areas[second_area]->decode,
                                                      areas[first_area]->encode);
    T::SetChannel(out, c, static_cast<uint32_t>(value) & 0xFF);
  }
  return out;
}

struct WalkReduceH {
  template <class T, class V, int S>
  static void Run(const KernelArgs& a) {
    using Px = Pixel<T::kAxes>;
    using Lanes = typename T::Lanes;
    const bool by_amount = !T::Ink::kWide && Int_GetReductionMethod(a.interm) == 1;
    const int64_t numerator = a.scale_mode & 0xFFFF;
    const int64_t denominator = a.scale_mode >> 16;
    if (denominator == 0) return;
    const int64_t first = a.start * numerator / denominator;
    const int64_t end = a.end * numerator / denominator;
    WalkSetup<T, S, 2> w;
    if (!w.Open(a, first, end)) return;
    // Every column takes two input pixels: a ratio other than one half never
    // reads past the band's pixels, it only writes fewer columns.
    const int64_t columns = std::min<int64_t>(end - first, std::max<int64_t>(0, int64_t{a.end} - a.start) / 2);
    CallState<T, V> call(a);
    const bool intents = w.Intents();
    for (int64_t col = first; col < first + columns; ++col) {
      const uint32_t jitter = call.random.Jitter((col & 1) != 0);
      const Px pa = w.line[0].Read(0);
      const Px pb = w.line[0].Read(1);
      const Px pc = w.line[1].Read(0);
      const Px pd = w.line[1].Read(1);
      w.line[0].Advance(2);
      w.line[1].Advance(2);
      if (Alike<T>(pa, pb, pc, pd)) {
        Lanes v = call.AlikeBlock(pa, pb, pc, pd, jitter, false);
        if (call.hooks.SelectOutput(v)) {
          w.out.Write(0, col, v);
          w.out.Write(1, col, v);
        }
      } else {
        const uint32_t rounding = call.random.ReadRounding(T::Dim::kPixelReads);
        const Lanes va = call.lookup.OnePixel(pa, jitter, rounding);
        const Lanes vb = call.lookup.OnePixel(pb, jitter, rounding);
        const Lanes vc = call.lookup.OnePixel(pc, jitter, rounding);
        const Lanes vd = call.lookup.OnePixel(pd, jitter, rounding);
        Lanes v0 = MergePair<T>(va, vb, pa.area, pb.area, by_amount, a.lut_areas);
        Lanes v1 = MergePair<T>(vc, vd, pc.area, pd.area, by_amount, a.lut_areas);
        call.DetailBlock();
        if (call.hooks.SelectOutput(v0)) w.out.Write(0, col, v0);
        if (call.hooks.SelectOutput(v1)) w.out.Write(1, col, v1);
      }
      if (intents) {
        w.out.WriteIntent(0, col, pa.intent);
        w.out.WriteIntent(1, col, pc.intent);
      }
      call.random.Step();
    }
  }
};

// A kernel: its walk for the member and variant, compiled for each input
// sample size; a sample size other than 1 or 2 converts nothing.
template <class DimT, class InkT, int N, class V, class Walk>
void Run(const KernelArgs& a) {
  using T = Traits<DimT, InkT, N>;
  if (a.sample_size == 1) {
    Walk::template Run<T, V, 1>(a);
  } else if (a.sample_size == 2) {
    Walk::template Run<T, V, 2>(a);
  }
}

}  // namespace htk

// The definition of one kernel of the list (see kernels_<section>.cpp).
#define HTK_DEFINE_KERNEL(n, ink, dim, variant, walk)                                                          \
  extern "C" void HTK_KERNEL_NAME(n, ink, dim, variant, walk)(HTK_KERNEL_PARAMETERS) {                        \
    htk::Run<htk::Dim##dim##D, htk::Ink##ink##B, n, htk::Hooks##variant, htk::Walk##walk>(                     \
        {lutAreas, variantData, interm, randNum, pixelOffset, sampleSize, scaleMode, inputLines, intentLines, \
         intentStep, startPixel, endPixel});                                                                   \
  }

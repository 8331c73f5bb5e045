#pragma once

// The building blocks every colour-conversion walk shares, parametrised by
// the LUT dimension (3-D: RGB input, 64-point grid; 4-D: CMYK input, 32-point
// grid) and by the ink precision (8-bit ink: LUT entries four to a word,
// averaged two channels at a time in 0x00FF00FF lanes; 16-bit ink: entries two
// to a word, averaged in 16-bit halves widened to 32-bit lanes, with the input
// level mapped to the grid through an interpolated pre-curve).
//
// A lookup never interpolates with weights: one random offset is added to
// every axis' fixed-point grid position before it is truncated, so over the
// offsets each corner of the cell is reached as often as tetrahedral
// interpolation weighs it. A block lookup averages S reads spread evenly over
// one cell (S = 2 in 3-D, 4 in 4-D), a pixel lookup S / 2 reads (one in 3-D).

#include <array>
#include <cstdint>
#include <cstring>

#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/lut_record.h"

namespace htk {

// The per-pixel helpers are small and called from one loop each; inlining
// them keeps a lookup a few adds and loads.
#define HTK_INLINE [[gnu::always_inline]] inline
// Channel, lane and axis loops have fixed trip counts: unrolled, every shift
// and mask of a channel is a constant.
#define HTK_UNROLL _Pragma("GCC unroll 16")

// The twelve arguments every 3-D and 4-D kernel receives.
struct KernelArgs {
  const RebuiltLut* const* lut_areas;
  const void* variant_data;  // user LUT, or the white-print settings
  IntermediateData* interm;
  uint32_t rand;
  int32_t pixel_offset;
  int32_t sample_size;
  int32_t scale_mode;
  const uint8_t*** input_lines;
  const uint8_t* const* intent_lines;
  int32_t intent_step;
  int32_t start;
  int32_t end;
};

// LUT dimension: input axes, grid bits per axis (the node index is built with
// shifts), reads of a block lookup and of a pixel lookup, the tolerances (in
// 8-bit steps) within which a pixel is smoothed with the previous result, and
// the pattern-dither sample's first offset before it is divided (it is
// divided by the block reads before each use, so the deterministic samples
// creep towards the cell's corner as a run of light colours goes on).
template <int Axes, int GridBits, int BlockReads, int PixelReads, int32_t PatternStart>
struct Dim {
  static constexpr int kAxes = Axes;
  static constexpr int kGridBits = GridBits;
  static constexpr int kBlockReads = BlockReads;
  static constexpr int kPixelReads = PixelReads;
  static constexpr int32_t kPatternStart = PatternStart;
  // The third axis (B, Y) is smoothed over a wider range than the others.
  static constexpr int32_t SmoothTolerance(int axis) { return axis == 2 ? 20 : 8; }
};
using Dim3D = Dim<3, 6, 2, 1, 192>;
using Dim4D = Dim<4, 5, 4, 2, 64>;

HTK_INLINE uint32_t LoadSample(const uint8_t* p, int32_t sample_size) {
  if (sample_size == 1) return *p;
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// 8-bit ink quantities.
struct Ink8B {
  using Elem = uint8_t;
  using Lane = uint32_t;
  static constexpr bool kWide = false;
  static constexpr int kFrac = 8;            // fraction bits of a grid position
  static constexpr int32_t kLevelStep = 1;   // level units per 8-bit step
  static constexpr Lane kMask = 0x00FF00FFu;
  static constexpr Lane kOne = 0x00010001u;
  static constexpr int kHalfShift = 16;
  static constexpr uint32_t kElemMax = 0xFF;
  static constexpr uint32_t kJitterFlip = 0x80u;

  static constexpr int Words(int n) { return (n + 3) / 4; }
  static uint32_t Jitter(uint32_t r) { return (r >> 24) & 0xFEu; }
  // Lane l holds channels 2l and 2l + 1: word l / 2, bytes 0 and 2 (even l)
  // or bytes 1 and 3 (odd l) of the node layout.
  HTK_INLINE static Lane LaneOf(const uint32_t* node, int l) { return (node[l >> 1] >> ((l & 1) * 8)) & kMask; }
  // 8-bit levels: the sample, or the high byte of a 16-bit sample.
  HTK_INLINE static int32_t Level(uint32_t raw, int32_t sample_size, bool) {
    return static_cast<int32_t>(sample_size == 1 ? raw : raw >> 8);
  }
  HTK_INLINE static int32_t Position(const int32_t* pre, int32_t level) { return pre[level]; }
  static Elem* InkLine(IntermediateData* d, int32_t ink, int32_t slot) { return Int_GetInkQuantityBuf8(d, ink, slot); }
  static Elem* IntentLine(IntermediateData* d, int32_t slot) { return Int_GetIntentBuf8(d, slot); }
  static bool Normalize(const IntermediateData*) { return false; }
};

// 16-bit ink quantities. A lane is a 64-bit word whose two 32-bit halves
// each hold one 16-bit channel, so sums of four entries never carry across.
struct Ink16B {
  using Elem = uint16_t;
  using Lane = uint64_t;
  static constexpr bool kWide = true;
  static constexpr int kFrac = 16;
  static constexpr int32_t kLevelStep = 256;
  static constexpr Lane kMask = 0x0000FFFF0000FFFFull;
  static constexpr Lane kOne = 0x0000000100000001ull;
  static constexpr int kHalfShift = 32;
  static constexpr uint32_t kElemMax = 0xFFFF;
  static constexpr uint32_t kJitterFlip = 0x8000u;

  static constexpr int Words(int n) { return (n + 1) / 2; }
  static uint32_t Jitter(uint32_t r) { return (r >> 16) & 0xFFFEu; }
  HTK_INLINE static Lane LaneOf(const uint32_t* node, int l) {
    const uint32_t w = node[l];
    return Lane{w & 0xFFFFu} | (Lane{w >> 16} << 32);
  }
  // 16-bit levels: an 8-bit sample times 256; a 16-bit sample as read, or
  // v - (v >> 8) under image normalisation, which puts 0xFFFF on the top node.
  HTK_INLINE static int32_t Level(uint32_t raw, int32_t sample_size, bool normalize) {
    if (sample_size == 1) return static_cast<int32_t>(raw << 8);
    return static_cast<int32_t>(normalize ? raw - (raw >> 8) : raw);
  }
  // The pre-curve: the pre-table read between entries v >> 8 and the next by
  // the low byte; the top entry stands alone.
  HTK_INLINE static int32_t Position(const int32_t* pre, int32_t level) {
    const int32_t i = level >> 8;
    if (i >= 255) return pre[255];
    return pre[i] + (((level & 0xFF) * (pre[i + 1] - pre[i])) >> 8);
  }
  static Elem* InkLine(IntermediateData* d, int32_t ink, int32_t slot) { return Int_GetInkQuantityBuf16(d, ink, slot); }
  static Elem* IntentLine(IntermediateData* d, int32_t slot) { return Int_GetIntentBuf16(d, slot); }
  static bool Normalize(const IntermediateData* d) { return Int_GetImageNormalizeFlag(d) == 1; }
};

// One kernel member: dimension, precision and ink count.
template <class DimT, class InkT, int N>
struct Traits {
  using Dim = DimT;
  using Ink = InkT;
  using Lane = typename Ink::Lane;
  static constexpr int kAxes = Dim::kAxes;
  static constexpr int kInks = N;
  static constexpr int kWords = Ink::Words(N);
  static constexpr int kLanes = (N + 1) / 2;
  // Bytes per intent value: every member reads intents at the size of the
  // input samples, so a 16-bit intent line is never taken apart into its low
  // and high bytes (which would pick the wrong area and flags).
  static constexpr int IntentSize(int sample_size) { return sample_size; }
  using Lanes = std::array<Lane, kLanes>;
  using Positions = std::array<int32_t, kAxes>;

  HTK_INLINE static const uint32_t* Node(const uint32_t* entries, const Positions& pos, uint32_t offset) {
    uint32_t index = 0;
    HTK_UNROLL
    for (int k = 0; k < kAxes; ++k) {
      index = (index << Dim::kGridBits) | ((static_cast<uint32_t>(pos[k]) + offset) >> Ink::kFrac);
    }
    return entries + static_cast<std::size_t>(index) * kWords;
  }
  HTK_INLINE static Lanes NodeLanes(const uint32_t* node) {
    Lanes out;
    HTK_UNROLL
    for (int l = 0; l < kLanes; ++l) out[l] = Ink::LaneOf(node, l);
    return out;
  }
  HTK_INLINE static uint32_t Channel(const Lanes& v, int c) {
    return static_cast<uint32_t>(v[c >> 1] >> ((c & 1) * Ink::kHalfShift)) & Ink::kElemMax;
  }
  HTK_INLINE static void SetChannel(Lanes& v, int c, uint32_t value) {
    const int shift = (c & 1) * Ink::kHalfShift;
    v[c >> 1] = (v[c >> 1] & ~(Lane{Ink::kElemMax} << shift)) | (Lane{value} << shift);
  }
  // (a + b + rounding) >> 1 per channel.
  HTK_INLINE static Lanes Mean(const Lanes& a, const Lanes& b, uint32_t rounding) {
    Lanes out;
    HTK_UNROLL
    for (int l = 0; l < kLanes; ++l) out[l] = ((a[l] + b[l] + rounding * Ink::kOne) >> 1) & Ink::kMask;
    return out;
  }
};

// The random stream of one call: stepped once per lookup step, its top bits
// give the grid jitter and its lower bits the rounding of the averages. The
// jitter is drawn afresh on steps whose phase bit is clear and complemented by
// half a cell on the others, so neighbouring steps sample the cell apart.
template <class Ink>
class StepRandom {
 public:
  explicit StepRandom(uint32_t seed) : r_(seed), base_(Ink::Jitter(seed)) {}
  uint32_t Jitter(bool second_kind) {
    if (second_kind) return base_ ^ Ink::kJitterFlip;
    base_ = Ink::Jitter(r_);
    return base_;
  }
  uint32_t BlockMeanRounding() const { return (r_ >> 23) & 3; }
  uint32_t ReadRounding(int reads) const {
    return reads == 1 ? 0 : reads == 2 ? (r_ >> 22) & 1 : (r_ >> 21) & 3;
  }
  uint32_t SmoothRounding() const { return (r_ >> 20) & 1; }
  void Step() { r_ = r_ * 69069u + 62003u; }

 private:
  uint32_t r_;
  uint32_t base_;
};

constexpr int Log2(int reads) { return reads == 1 ? 0 : reads == 2 ? 1 : 2; }

// The mean of `reads` nodes spread over one cell from `offset` on (the caller
// has already scaled the offset into the first 1/reads of the cell), each
// node turned into lanes by `lanes_of` (the plain unpacking, or a variant's
// stage).
template <class T, int Reads, class LanesOf>
HTK_INLINE typename T::Lanes Sample(const uint32_t* entries, const typename T::Positions& pos, uint32_t offset,
                         uint32_t rounding, LanesOf&& lanes_of) {
  using Ink = typename T::Ink;
  constexpr uint32_t kSpacing = (1u << Ink::kFrac) / Reads;
  typename T::Lanes sum = lanes_of(T::Node(entries, pos, offset));
  for (int s = 1; s < Reads; ++s) {
    const typename T::Lanes next = lanes_of(T::Node(entries, pos, offset + s * kSpacing));
    HTK_UNROLL
    for (int l = 0; l < T::kLanes; ++l) sum[l] += next[l];
  }
  if constexpr (Reads > 1) {
    HTK_UNROLL
    for (int l = 0; l < T::kLanes; ++l) sum[l] = ((sum[l] + rounding * Ink::kOne) >> Log2(Reads)) & Ink::kMask;
  }
  return sum;
}

// An input pixel: its levels on every axis, its raw intent value and the LUT
// area its intent selects (low bits 01: area 1).
template <int Axes>
struct Pixel {
  std::array<int32_t, Axes> lv;
  uint32_t intent;
  int32_t area;
};

inline int32_t AreaOf(uint32_t intent) { return (intent & 3) == 1 ? 1 : 0; }

// One input line as a kernel walks it: the planes of the line in the caller's
// input-line set and the intent line, with the kernel's own position (the
// caller's pointers stay where they are: the conversion reads them no more
// once the kernel returns, and a position is formed only for a pixel read).
// Intent values have the size T::IntentSize gives.
template <class T, int SampleSize>
class LineCursor {
  static constexpr int kIntentSize = T::IntentSize(SampleSize);

 public:
  using Px = Pixel<T::kAxes>;

  void Init(const KernelArgs& a, int line, bool normalize) {
    planes_ = *a.input_lines + line * T::kAxes;
    static const uint16_t kNoIntent = 0;
    intent_ = a.intent_lines != nullptr && a.intent_lines[line] != nullptr
                  ? a.intent_lines[line]
                  : reinterpret_cast<const uint8_t*>(&kNoIntent);
    pixel_bytes_ = int64_t{a.pixel_offset} * SampleSize;
    intent_bytes_ = int64_t{a.intent_step} * kIntentSize;
    normalize_ = normalize;
  }
  HTK_INLINE Px Read(int ahead) const {
    Px p;
    const int64_t at = offset_ + ahead * pixel_bytes_;
    HTK_UNROLL
    for (int k = 0; k < T::kAxes; ++k) {
      p.lv[k] = T::Ink::Level(LoadSample(planes_[k] + at, SampleSize), SampleSize, normalize_);
    }
    p.intent = LoadSample(intent_ + intent_offset_ + ahead * intent_bytes_, kIntentSize);
    p.area = AreaOf(p.intent);
    return p;
  }
  void Advance(int64_t pixels) {
    offset_ += pixels * pixel_bytes_;
    intent_offset_ += pixels * intent_bytes_;
  }

 private:
  const uint8_t* const* planes_ = nullptr;
  const uint8_t* intent_ = nullptr;
  int64_t pixel_bytes_ = 0;
  int64_t intent_bytes_ = 0;
  int64_t offset_ = 0;
  int64_t intent_offset_ = 0;
  bool normalize_ = false;
};

// The largest level of a colour: how light it is, as the white-print stage
// judges dark input.
template <class Colour>
HTK_INLINE int32_t MaxLevel(const Colour& c) {
  int32_t m = c[0];
  HTK_UNROLL
  for (std::size_t k = 1; k < c.size(); ++k) m = c[k] > m ? c[k] : m;
  return m;
}

// Whether two levels differ by at most `limit` (both bounds included).
inline bool Within(int32_t a, int32_t b, int32_t limit) { return a - b >= -limit && a - b <= limit; }

// The likeness test of a 2 x 2 block (A, B line 0; C, D line 1): per axis
// A - D, B - A and B - C within 25 steps, and one LUT area for all four. C and
// D are not compared with each other.
template <class T>
HTK_INLINE bool Alike(const Pixel<T::kAxes>& a, const Pixel<T::kAxes>& b, const Pixel<T::kAxes>& c,
           const Pixel<T::kAxes>& d) {
  constexpr int32_t kLimit = 25 * T::Ink::kLevelStep;
  HTK_UNROLL
  for (int k = 0; k < T::kAxes; ++k) {
    if (!Within(a.lv[k], d.lv[k], kLimit) || !Within(b.lv[k], a.lv[k], kLimit) || !Within(b.lv[k], c.lv[k], kLimit)) {
      return false;
    }
  }
  return a.area == b.area && a.area == c.area && a.area == d.area;
}

// Whether all four pixels of a block carry the same colour.
template <class Px>
HTK_INLINE bool Solid(const Px& a, const Px& b, const Px& c, const Px& d) {
  bool same = true;
  HTK_UNROLL
  for (std::size_t k = 0; k < a.lv.size(); ++k) same &= a.lv[k] == b.lv[k] && a.lv[k] == c.lv[k] && a.lv[k] == d.lv[k];
  return same;
}

// The smoothing of a result with the previous one: taken when the previous
// step was smoothable, the stand-in pixel lies within the tolerances of the
// previous one and both use the same LUT area.
template <class T>
class SmoothMemory {
 public:
  using Px = Pixel<T::kAxes>;
  HTK_INLINE bool Accepts(const Px& p) const {
    if (!valid_ || p.area != area_) return false;
    HTK_UNROLL
    for (int k = 0; k < T::kAxes; ++k) {
      if (!Within(p.lv[k], lv_[k], T::Dim::SmoothTolerance(k) * T::Ink::kLevelStep)) return false;
    }
    return true;
  }
  HTK_INLINE typename T::Lanes Apply(const Px& p, const typename T::Lanes& v, uint32_t rounding) {
    const typename T::Lanes out = Accepts(p) ? T::Mean(v, value_, rounding) : v;
    valid_ = true;
    lv_ = p.lv;
    area_ = p.area;
    value_ = out;
    return out;
  }
  void Forget() { valid_ = false; }

 private:
  bool valid_ = false;
  std::array<int32_t, T::kAxes> lv_{};
  int32_t area_ = -1;
  typename T::Lanes value_{};
};

// The previous lookup step as the pattern-dither step sees it: whether it was
// a block of one colour, that colour and its area. A step "repeats" when it
// looks up the same colour in the same area right after such a block.
template <int Axes>
class RepeatState {
 public:
  HTK_INLINE bool Repeats(const std::array<int32_t, Axes>& colour, int32_t area) const {
    bool same = solid_ && area == area_;
    HTK_UNROLL
    for (int k = 0; k < Axes; ++k) same &= colour[k] == colour_[k];
    return same;
  }
  void Update(bool solid, const std::array<int32_t, Axes>& colour, int32_t area) {
    solid_ = solid;
    colour_ = colour;
    area_ = area;
  }
  void Forget() {
    solid_ = false;
    area_ = -1;
  }

 private:
  bool solid_ = false;
  std::array<int32_t, Axes> colour_{};
  int32_t area_ = -1;
};

// The writing area of a call, formed in 64 bits: a product that leaves int32
// is refused like a range beyond the line, and then nothing is written.
inline bool SetWritingArea(IntermediateData* d, int64_t first, int64_t end) {
  if (first < INT32_MIN || first > INT32_MAX || end < INT32_MIN || end > INT32_MAX) return false;
  return Int_SetWritingArea(d, static_cast<int32_t>(first), static_cast<int32_t>(end)) == 0;
}

}  // namespace htk

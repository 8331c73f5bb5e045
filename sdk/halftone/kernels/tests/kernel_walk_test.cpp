// Worked cases of the walks: LUTs whose nodes tell which grid point was read,
// so that the jitter, the block forms, the user colours, the reduction
// methods, white print and pattern dither show in the values written.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdk/halftone/kernels/lut_double_gamma.h"
#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"

namespace {

using Pixels = std::vector<std::array<uint32_t, 3>>;

const htk::KernelInfo& Kernel(const std::string& name) {
  for (const htk::KernelInfo& k : htk::kKernels) {
    if (name == k.name) return k;
  }
  throw std::runtime_error("no kernel " + name);
}

// A LUT whose channel c of node (i0, i1, i2) holds i0, i1, i2 and 7 for c = 0
// .. 3, with level v at grid position v x 256 for v below 64 (fraction 0)
// and the levels 100 .. 163 at (v - 100) x 256 + 200 (fraction 200).
kt::LutPair IndexLut() {
  return kt::LutPair::Custom(
      8, 4, [](int, int i0, int i1, int i2, int c) { return uint32_t(c == 0 ? i0 : c == 1 ? i1 : c == 2 ? i2 : 7); },
      [](int v) { return v < 64 ? v * 256 : v < 100 ? 63 * 256 : v < 163 ? (v - 100) * 256 + 200 : 63 * 256; });
}

struct KernelRun {
  kt::Buffers buffers;
  KernelRun(const htk::KernelInfo& k, const kt::LutPair& luts, kt::Band& band, uint32_t seed, int32_t scale, int32_t start,
      int32_t end, int32_t method = 0, const void* variant = nullptr, int32_t normalize = 0)
      : buffers(k.inks, band.width * (scale > 8 ? 1 : scale) + 2, k.ink_bits, band.intent_step != 0, method,
                normalize) {
    kt::Call call{&k, seed, scale, start, end, variant};
    kt::Invoke(call, luts, band, buffers);
  }
  uint32_t Ink(int ink, int slot, int col) const { return buffers.Ink(ink, slot, col); }
};

// A pixel far from `p` on every axis, so that a block holding both is looked
// up pixel by pixel.
std::array<uint32_t, 3> Far(std::array<uint32_t, 3> p) { return {p[0] ^ 0x80, p[1] ^ 0x80, p[2] ^ 0x80}; }

TEST(KernelWalk, DetailPixelsRoundTheirGridPositionByTheJitter) {
  const kt::LutPair luts = IndexLut();
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CNormal");
  // Pixel (10, 10, 10) sits on node 10 whatever the jitter; level 120 has
  // fraction 200 at index 20 and reaches index 21 once the jitter is 56.
  Pixels line0 = {{10, 10, 10}, {120, 120, 120}};
  Pixels line1 = {Far(line0[0]), Far(line0[1])};
  kt::Band band = kt::ExplicitBand(1, line0, line1, {}, {});
  for (const auto& [seed, want] : std::vector<std::pair<uint32_t, uint32_t>>{{0x00000000, 20}, {0x36000000, 20},
                                                                             {0x38000000, 21}, {0xFE000000, 21}}) {
    KernelRun run(k, luts, band, seed, 1, 0, 2);
    EXPECT_EQ(run.Ink(0, 0, 0), 10u) << std::hex << seed;
    EXPECT_EQ(run.Ink(3, 0, 0), 7u);
    EXPECT_EQ(run.Ink(0, 0, 1), want) << std::hex << seed;
  }
}

TEST(KernelWalk, JitterAlternatesByHalfACellAlongTheAbsoluteColumn) {
  const kt::LutPair luts = IndexLut();
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CNormal");
  // Factor 2: one input pixel per pair. Fraction 200 reaches the next node
  // with a jitter of 56 or more.
  Pixels line0(6, {120, 120, 120});
  Pixels line1(6, Far({120, 120, 120}));
  kt::Band band = kt::ExplicitBand(1, line0, line1, {}, {});
  // Seed 0: pairs at columns 0, 4, 8 draw fresh jitters, those at 2, 6, 10
  // take the last fresh one XOR 0x80. The first jitter is 0 (index 20), its
  // complement 0x80 (index 21).
  KernelRun run(k, luts, band, 0, 2, 0, 6);
  EXPECT_EQ(run.Ink(0, 0, 0), 20u);
  EXPECT_EQ(run.Ink(0, 0, 2), 21u);
  // Starting at pixel 1 the first pair lies at column 2 (bit 1 set): it
  // complements the seed's own jitter.
  KernelRun later(k, luts, band, 0, 2, 1, 6);
  EXPECT_EQ(later.Ink(0, 0, 2), 21u);
  EXPECT_EQ(later.Ink(0, 0, 4), 20u);
}

TEST(KernelWalk, SixteenBitSamplesReadTheirHighByteAtEightBitInk) {
  const kt::LutPair luts = IndexLut();
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CNormal");
  Pixels line0 = {{0x0AFF, 0x0A00, 0x0A80}};
  Pixels line1 = {Far({0x0A, 0x0A, 0x0A})};
  line1[0] = {line1[0][0] << 8, line1[0][1] << 8, line1[0][2] << 8};
  kt::Band band = kt::ExplicitBand(2, line0, line1, {}, {});
  KernelRun run(k, luts, band, 0x12345678, 1, 0, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(run.Ink(c, 0, 0), 10u) << c;
}

TEST(KernelWalk, AlikeBlocksAreLookedUpOnceAtTheirMean) {
  // Channel 0 of node i0 holds 2 x i0: a smooth block of levels 10 and 12
  // (within 25) is looked up at their mean 11 on both lines.
  const kt::LutPair luts = kt::LutPair::Custom(
      8, 1, [](int, int i0, int, int, int) { return uint32_t(2 * i0); },
      [](int v) { return std::min(v, 63) * 256; });
  const auto& k = Kernel("Cnv_ColorConvert8B3D1CNormal");
  Pixels line0 = {{10, 0, 0}};
  Pixels line1 = {{12, 0, 0}};
  kt::Band band = kt::ExplicitBand(1, line0, line1, {}, {});
  KernelRun run(k, luts, band, 0, 2, 0, 1);  // mean rounding 0: (10 + 10 + 12 + 12) >> 2
  EXPECT_EQ(run.Ink(0, 0, 0), 22u);
  EXPECT_EQ(run.Ink(0, 1, 1), 22u);
  // 26 apart: each line looked up on its own.
  Pixels far1 = {{36, 0, 0}};
  kt::Band detail = kt::ExplicitBand(1, line0, far1, {}, {});
  KernelRun apart(k, luts, detail, 0, 2, 0, 1);
  EXPECT_EQ(apart.Ink(0, 0, 0), 20u);
  EXPECT_EQ(apart.Ink(0, 1, 0), 72u);
}

TEST(KernelWalk, UserPixelsTakeTheirEntryByTheLastChannel) {
  const kt::LutPair luts = IndexLut();
  std::vector<uint32_t> user(256);
  for (uint32_t e = 0; e < 256; ++e) user[e] = e | (0xC0u << 16) | (0x11u << 8) | (0x22u << 24);
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CUserNormal");
  // Four alike pixels, all user colours: looked up one by one in the user
  // LUT, whatever their other channels; intent 5 is a user colour too.
  Pixels line0 = {{1, 2, 40}, {9, 9, 40}};
  kt::Band band = kt::ExplicitBand(1, line0, {}, {4, 5}, {});
  KernelRun run(k, luts, band, 0x9999, 1, 0, 2, 0, user.data());
  for (int col = 0; col < 2; ++col) {
    EXPECT_EQ(run.Ink(0, 0, col), 40u);
    EXPECT_EQ(run.Ink(1, 0, col), 0xC0u);
    EXPECT_EQ(run.Ink(2, 0, col), 0x11u);
    EXPECT_EQ(run.Ink(3, 0, col), 0x22u);
  }
  EXPECT_EQ(run.buffers.Intent(0, 1), 5u);
}

TEST(KernelWalk, SixteenBitUserColoursBlendNeighbouringEntries) {
  const kt::LutPair luts = kt::LutPair::Custom(
      16, 1, [](int, int, int, int, int) { return 0u; }, [](int v) { return std::min(v, 63) * 65536; });
  std::vector<uint32_t> user(256, 0);
  for (uint32_t e = 0; e < 3; ++e) user[e] = 1000 * (e + 1);  // a table of three colours
  user[18] = 1800;
  user[19] = 1900;
  user[254] = 25400;
  user[255] = 25500;
  const auto& k = Kernel("Cnv_ColorConvert16B3D1CUserNormal");
  Pixels line0 = {{0, 0, 0xFEFF}, {0, 0, 0x1280}, {0, 0, 0x0280}, {0, 0, 0x0300}, {0, 0, 0xFFFF}, {0, 0, 0x1200}};
  kt::Band band = kt::ExplicitBand(2, line0, {}, std::vector<uint32_t>(6, 4), {});
  KernelRun run(k, luts, band, 1, 1, 0, 6, 0, user.data());
  EXPECT_EQ(run.Ink(0, 0, 0), (25400u + 25500u * 255) >> 8);
  EXPECT_EQ(run.Ink(0, 0, 1), (1800u * 128 + 1900u * 128) >> 8);
  EXPECT_EQ(run.Ink(0, 0, 2), 3000u >> 1);
  EXPECT_EQ(run.Ink(0, 0, 3), 0u);
  EXPECT_EQ(run.Ink(0, 0, 4), 25500u);
  EXPECT_EQ(run.Ink(0, 0, 5), 1800u);
  // Under normalisation 0xFFFF is 0xFF00: entry 255 too.
  KernelRun normalised(k, luts, band, 1, 1, 0, 6, 0, user.data(), 1);
  EXPECT_EQ(normalised.Ink(0, 0, 4), 25500u);
}

// A one-channel 8-bit LUT whose node value is `values[i0]`, levels below 64
// on their own node.
kt::LutPair ValueLut(std::vector<uint32_t> values) {
  return kt::LutPair::Custom(
      8, 1, [values](int, int i0, int, int, int) { return i0 < int(values.size()) ? values[i0] : 0u; },
      [](int v) { return std::min(v, 63) * 256; });
}

TEST(KernelWalk, ReductionMergesAPixelPairByValueOrByAmount) {
  const auto& k = Kernel("Cnv_ColorConvert8B3D1CReduceH");
  struct Case {
    uint32_t a, b;
    int32_t gamma0;
    uint32_t by_value, by_amount;
  };
  // Straight curves: the truncated mean against the mean rounded half up;
  // a curve of 150 at 0 lifts the mean of 0 and 255 to 140.
  for (const Case& c : {Case{100, 101, 100, 100, 101}, Case{10, 13, 100, 11, 12}, Case{0, 255, 100, 127, 128},
                        Case{0, 255, 150, 127, 140}}) {
    kt::LutPair luts = ValueLut({c.a, c.b});
    luts.SetDoubleGamma(0, c.gamma0, 100);
    Pixels line0 = {{0, 0, 0}, {1, 60, 60}};  // far apart: looked up pixel by pixel
    kt::Band band = kt::ExplicitBand(1, line0, {}, {}, {});
    KernelRun method0(k, luts, band, 0, 0x20001, 0, 2, 0);
    KernelRun method1(k, luts, band, 0, 0x20001, 0, 2, 1);
    EXPECT_EQ(method0.Ink(0, 0, 0), c.by_value) << c.a << " " << c.b;
    EXPECT_EQ(method1.Ink(0, 0, 0), c.by_amount) << c.a << " " << c.b << " gamma " << c.gamma0;
  }
}

TEST(KernelWalk, WhitePrintGeneratesTheWhiteFromTheColourAmounts) {
  // Channels: 48, 32 (colour amounts 48.0 and 32.0 on the straight curve),
  // 0, and a white the LUT holds at 9.
  const kt::LutPair luts = kt::LutPair::Custom(
      8, 4, [](int, int, int, int, int c) { return uint32_t(c == 0 ? 48 : c == 1 ? 32 : c == 2 ? 0 : 9); },
      [](int v) { return std::min(v, 63) * 256; });
  ColorCvtWPrintParam p;
  std::memset(&p, 0, sizeof p);
  p.set_flags = 1;
  p.white_idx = 3;
  for (int c = 0; c < 3; ++c) {
    p.reduction_rate[c] = 4096;
    p.reduction_w_min[c] = 0xFF00000;
  }
  p.w_max = 0xFF00000;
  p.w_min = 0x4000000;
  p.rate = 1;
  p.w_max_rated = 0xFF00000;
  p.w_min_rated = 0x4000000;
  Pixels flat(4, {20, 20, 20});
  kt::Band band = kt::ExplicitBand(1, flat, flat, {}, {});
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CWpNormal");
  // 255.0 - 80.0 = 175.0 of white; every type writes the channels it keeps.
  struct Case {
    int32_t type;
    uint32_t c0, white;
  };
  for (const Case& c : {Case{2, 48, 175}, Case{1, 48, 0}, Case{0, 0, 175}}) {
    p.w_output_type = c.type;
    KernelRun run(k, luts, band, 0x1234, 1, 0, 4, 0, &p);
    EXPECT_EQ(run.Ink(0, 0, 0), c.c0) << c.type;
    EXPECT_EQ(run.Ink(3, 0, 3), c.white) << c.type;
    EXPECT_EQ(run.Ink(3, 1, 2), c.white) << c.type;
  }
}

TEST(KernelWalk, WhitePrintLowersDarkInputByItsCurves) {
  const kt::LutPair luts = kt::LutPair::Custom(
      8, 4, [](int, int, int, int, int c) { return uint32_t(c == 3 ? 200 : 100); },
      [](int v) { return std::min(v, 63) * 256; });
  std::vector<uint32_t> colour(256, 4096), white(256, 4096);
  colour[120] = 2048;  // darkness 30 of threshold 64: entry (30 x 255 + 32) / 64 = 120
  white[120] = 1024;
  ColorCvtWPrintParam p;
  std::memset(&p, 0, sizeof p);
  p.w_output_type = 2;
  p.set_flags = 2;
  p.white_idx = 3;
  p.range_color_max = 64;
  p.reduction_color_curve = colour.data();
  p.reduction_white_curve = white.data();
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CWpExpandH2NxV2");
  Pixels pixels = {{10, 20, 30}, {10, 20, 65}};
  kt::Band band = kt::ExplicitBand(1, pixels, {}, {}, {});
  KernelRun run(k, luts, band, 7, 2, 0, 2, 0, &p);
  EXPECT_EQ(run.Ink(0, 0, 0), 50u);   // halved
  EXPECT_EQ(run.Ink(3, 0, 1), 50u);   // a quarter of 200
  EXPECT_EQ(run.Ink(0, 0, 2), 100u);  // 65 is above the threshold: unchanged
  EXPECT_EQ(run.Ink(3, 0, 3), 200u);
}

// Pattern dither: channel 0 of node i0 holds 10 for i0 = 4, 30 for i0 = 5;
// level 4 lies at 4 x 256 + 200, so a sample at offset 96 reads node 5 twice
// (value 30) and one at offset 48 nodes 4 and 5 (value 20).
kt::LutPair DitherLut(int inks) {
  kt::LutPair luts = kt::LutPair::Custom(
      8, inks, [](int, int i0, int, int, int c) { return c == 0 ? (i0 <= 4 ? 10u : 30u) : 0u; },
      [](int v) { return v < 4 ? v * 256 : std::min(v * 256 + 200, 63 * 256); });
  luts.SetUpperValues(255, 255, 255, 255);
  return luts;
}

TEST(KernelWalk, PatternDitherReusesItsSampleOnlyAfterABlockOfOneColour) {
  const kt::LutPair lut6 = DitherLut(6);
  const auto& k = Kernel("Cnv_ColorConvert8B3D6CPdNormal");
  // Factor 2, two one-pixel blocks. Seed 0 gives mean rounding 0 to the first.
  // Lines 4 and 5: mean 4, but not one colour, so the second block (all 4)
  // samples anew at offset 48.
  kt::Band mixed = kt::ExplicitBand(1, {{4, 0, 0}, {4, 0, 0}}, {{5, 0, 0}, {4, 0, 0}}, {}, {});
  KernelRun first(k, lut6, mixed, 0, 2, 0, 2);
  EXPECT_EQ(first.Ink(0, 0, 0), 30u);
  EXPECT_EQ(first.Ink(0, 0, 2), 20u);
  // All 4 in the first block: the second reuses its sample.
  kt::Band solid = kt::ExplicitBand(1, {{4, 0, 0}, {4, 0, 0}}, {{4, 0, 0}, {4, 0, 0}}, {}, {});
  KernelRun second(k, lut6, solid, 0, 2, 0, 2);
  EXPECT_EQ(second.Ink(0, 0, 0), 30u);
  EXPECT_EQ(second.Ink(0, 0, 2), 30u);
}

TEST(KernelWalk, PatternDitherLeavesValuesAboveTheUpperValueAlone) {
  kt::LutPair luts = DitherLut(4);
  luts.SetUpperValues(9, 9, 9, 9);  // 10 and 30 are above it
  const auto& k = Kernel("Cnv_ColorConvert8B3D4CPdExpandH2NxV2");
  kt::Band band = kt::ExplicitBand(1, {{4, 0, 0}}, {}, {}, {});
  // Factor 4, seed 0: the first pair reads nodes 4 and 5 (20), the second,
  // half a cell on, node 5 twice (30) and is smoothed with the first (25).
  KernelRun run(k, luts, band, 0, 4, 0, 1);
  const uint32_t plain[4] = {20, 20, 25, 25};
  for (int col = 0; col < 4; ++col) EXPECT_EQ(run.Ink(0, 0, col), plain[col]) << col;
  // Admitted, the first pair takes the sample at offset 96 and the second,
  // the same pixel again, keeps it.
  luts.SetUpperValues(255, 255, 255, 255);
  KernelRun dithered(k, luts, band, 0, 4, 0, 1);
  for (int col = 0; col < 4; ++col) EXPECT_EQ(dithered.Ink(0, 0, col), 30u) << col;
}

TEST(KernelWalk, IntentValuesAreCopiedWholeAtTheInputSampleSize) {
  const kt::LutPair luts = IndexLut();
  Pixels pixels = {{1, 1, 1}, {2, 2, 2}};
  kt::Band band16 = kt::ExplicitBand(2, pixels, {}, {0x0141, 0x0015}, {});
  // 16-bit input: 0x0141 has area bits 01 in its low byte; an 8-bit ink
  // kernel keeps the low byte, a 16-bit one the whole value.
  KernelRun eight(Kernel("Cnv_ColorConvert8B3D4CNormal"), luts, band16, 3, 1, 0, 2);
  EXPECT_EQ(eight.buffers.Intent(0, 0), 0x41u);
  EXPECT_EQ(eight.buffers.Intent(0, 1), 0x15u);
  const kt::LutPair luts16 = kt::LutPair::Custom(
      16, 1, [](int, int, int, int, int) { return 5u; }, [](int v) { return std::min(v, 63) * 65536; });
  KernelRun sixteen(Kernel("Cnv_ColorConvert16B3D1CNormal"), luts16, band16, 3, 1, 0, 2);
  EXPECT_EQ(sixteen.buffers.Intent(0, 0), 0x0141u);
  EXPECT_EQ(sixteen.buffers.Intent(0, 1), 0x0015u);
}

}  // namespace

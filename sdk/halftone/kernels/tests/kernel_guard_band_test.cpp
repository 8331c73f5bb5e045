// Every walk writes inside its writing area and nowhere else: odd output
// spans end at the area's last column (the spare element after it stays
// untouched), and a call whose area the buffers refuse, whose products leave
// 32 bits, or whose ink lines are missing writes nothing at all.

#include <gtest/gtest.h>

#include <random>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"

namespace {

using htk::KernelInfo;
using htk::WalkId;

struct Spans {
  WalkId walk;
  // {scale, start, end}: odd output spans wherever the walk can make one.
  std::vector<std::array<int32_t, 3>> spans;
};

const std::vector<Spans>& OddSpans() {
  static const std::vector<Spans> spans = {
      {WalkId::Normal, {{1, 0, 7}, {1, 3, 8}, {3, 1, 4}, {5, 2, 3}, {1, 5, 6}, {3, 0, 1}}},
      {WalkId::ExpandH2NxV2, {{2, 1, 8}, {4, 3, 4}, {6, 0, 5}, {8, 7, 8}}},
      {WalkId::ReduceH, {{0x20001, 0, 14}, {0x20001, 2, 8}, {0x20001, 6, 8}}},
  };
  return spans;
}

class WalkGuardBand : public ::testing::TestWithParam<WalkId> {};

// The intermediate lines are made exactly as wide as the band's output, so
// the spare element of each line is the column right after the area.
TEST_P(WalkGuardBand, OddSpansWriteNothingPastTheWritingArea) {
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) + 11);
  for (const Spans& s : OddSpans()) {
    if (s.walk != GetParam()) continue;
    for (const KernelInfo& k : htk::kKernels) {
      if (k.walk != s.walk) continue;
      kt::LutPair luts(rng, k, true);
      luts.SetUpperValues(255, 255, 255, 255);
      std::vector<uint32_t> curves;
      const ColorCvtWPrintParam white = kt::RandomWhitePrint(rng, k.inks, curves);
      const std::vector<uint32_t> user = kt::RandomUserLut(rng, k.ink_bits, k.inks);
      for (const auto& [scale, start, end] : s.spans) {
        kt::BandShape shape = kt::ShapeFor(k);
        shape.width = end;
        shape.sample_size = k.ink_bits == 8 ? 1 : 2;
        shape.pixel_offset = k.dims;
        shape.intent_step = 1;
        shape.same_lines = s.walk == WalkId::ExpandH2NxV2;
        shape.user_bits = true;
        kt::Band band = kt::RandomBand(rng, shape);
        const int64_t first = scale == 0x20001 ? start / 2 : int64_t{scale} * start;
        const int64_t last = scale == 0x20001 ? end / 2 : int64_t{scale} * end;
        kt::Buffers buffers(k.inks, static_cast<int>(last), k.ink_bits, true, 1, 0);
        kt::Invoke({&k, static_cast<uint32_t>(rng()), scale, start, end, kt::VariantData(k, &white, user.data())},
                   luts, band, buffers);
        EXPECT_EQ(buffers.UntouchedOutside(first, last, !band.same_lines), "")
            << k.name << " scale " << scale << " [" << start << ", " << end << ")";
        EXPECT_TRUE(buffers.GuardsIntact()) << k.name;
      }
    }
  }
}

// A call whose writing area the buffers refuse: a range past the lines, a
// start beyond the end, a negative start, or a range whose products do not
// fit 32 bits. Nothing is converted.
TEST_P(WalkGuardBand, RefusedWritingAreaWritesNothing) {
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) + 23);
  const bool reduce = GetParam() == WalkId::ReduceH;
  struct Case {
    const char* what;
    int32_t scale, start, end;
  };
  // x 4 puts 2^30 at 2^32: in 32 bits the area would wrap to [0, 8).
  const Case cases[] = {{"past the line", reduce ? 0x20001 : 2, 0, 80},
                        {"reversed", reduce ? 0x20001 : 2, 6, 2},
                        {"negative start", reduce ? 0x20001 : 2, -2, 4},
                        {"products beyond 32 bits", reduce ? 0x20001 : 4, 1 << 30, (1 << 30) + 2}};
  for (const KernelInfo& k : htk::kKernels) {
    if (k.walk != GetParam()) continue;
    kt::LutPair luts(rng, k, true);
    const std::vector<uint32_t> user = kt::RandomUserLut(rng, k.ink_bits, k.inks);
    ColorCvtWPrintParam white{};
    white.w_output_type = 2;
    for (const Case& c : cases) {
      kt::BandShape shape = kt::ShapeFor(k);
      shape.width = 8;
      shape.same_lines = k.walk == WalkId::ExpandH2NxV2;
      kt::Band band = kt::RandomBand(rng, shape);
      kt::Buffers buffers(k.inks, 16, k.ink_bits, false, 0, 0);
      Int_SetWritingArea(buffers.data(), 3, 5);
      kt::Invoke({&k, 1, c.scale, c.start, c.end, kt::VariantData(k, &white, user.data())}, luts, band, buffers);
      EXPECT_EQ(buffers.UntouchedOutside(0, 0, true), "") << k.name << ": " << c.what;
      int32_t start = 0, length = 0;
      Int_GetWrittenArea(buffers.data(), &start, &length);
      EXPECT_EQ(start, 3) << k.name << ": " << c.what;
      EXPECT_EQ(length, 2) << k.name << ": " << c.what;
    }
  }
}

// Ink lines the buffers do not give (an ink marked absent, or buffers of the
// other ink precision): the kernel writes nothing rather than through a null
// line.
TEST_P(WalkGuardBand, MissingInkLinesWriteNothing) {
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) + 37);
  const int32_t scale = GetParam() == WalkId::ReduceH ? 0x20001 : 2;
  for (const KernelInfo& k : htk::kKernels) {
    if (k.walk != GetParam()) continue;
    kt::LutPair luts(rng, k, false);
    kt::BandShape shape = kt::ShapeFor(k);
    shape.width = 8;
    shape.same_lines = k.walk == WalkId::ExpandH2NxV2;
    kt::Band band = kt::RandomBand(rng, shape);
    const std::vector<uint32_t> user = kt::RandomUserLut(rng, k.ink_bits, k.inks);
    ColorCvtWPrintParam white{};
    const void* variant = kt::VariantData(k, &white, user.data());

    kt::Buffers absent(k.inks, 20, k.ink_bits, false, 0, 0);
    std::vector<const void*> planes(2 * std::size_t(k.inks), &shape);
    planes[std::size_t(k.inks) - 1] = nullptr;  // the last ink of line 0
    Int_SetValidInput(absent.data(), planes.data(), 2);
    kt::Invoke({&k, 5, scale, 0, 8, variant}, luts, band, absent);
    EXPECT_EQ(absent.UntouchedOutside(0, 0, true), "") << k.name;

    kt::Buffers other(k.inks, 20, k.ink_bits == 8 ? 16 : 8, false, 0, 0);
    kt::Invoke({&k, 5, scale, 0, 8, variant}, luts, band, other);
    EXPECT_EQ(other.UntouchedOutside(0, 0, true), "") << k.name;
  }
}

// Reduction ratios other than one half: every column still takes two input
// pixels, and the walk stops at the band's last pixel (the band's buffers
// end there) and inside its writing area.
TEST(KernelGuardBand, ReductionAtOtherRatiosStaysInsideTheBand) {
  std::mt19937 rng(91);
  for (const KernelInfo& k : htk::kKernels) {
    if (k.walk != WalkId::ReduceH) continue;
    kt::LutPair luts(rng, k, false);
    for (const int32_t scale : {0x30001, 0x10001, 0x10002, 0x30002, 0x7FFF0001}) {
      kt::BandShape shape = kt::ShapeFor(k);
      shape.width = 9;
      shape.pixel_offset = 1;
      kt::Band band = kt::RandomBand(rng, shape);
      const int64_t num = scale & 0xFFFF;
      const int64_t den = scale >> 16;
      const int64_t first = 1 * num / den;
      const int64_t end = 9 * num / den;
      kt::Buffers buffers(k.inks, 32, k.ink_bits, false, 0, 0);
      kt::Invoke({&k, 3, scale, 1, 9, nullptr}, luts, band, buffers);
      const int64_t columns = std::min<int64_t>(end - first, 4);
      EXPECT_EQ(buffers.UntouchedOutside(first, first + columns, true), "") << k.name << " scale " << std::hex << scale;
    }
  }
}

std::string WalkName(const ::testing::TestParamInfo<WalkId>& info) {
  switch (info.param) {
    case WalkId::Normal: return "Normal";
    case WalkId::ExpandH2NxV2: return "ExpandH2NxV2";
    case WalkId::ReduceH: return "ReduceH";
  }
  return "Walk";
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkGuardBand,
                         ::testing::Values(WalkId::Normal, WalkId::ExpandH2NxV2, WalkId::ReduceH), WalkName);

}  // namespace

// The double-gamma step of the LUT creation: the curves it refuses, the
// tables it builds, and the encode reads of the kernels on a LUT whose value
// 255 decodes past 255.0.

#include <gtest/gtest.h>

#include <cstring>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/lut_double_gamma.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"
#include "sdk/halftone/resources/gamma/double_gamma.h"

namespace {

struct Tables {
  uint32_t decode[256];
  uint32_t encode[257];
};

TEST(LutDoubleGamma, StraightCurveDecodesAndEncodesLinearly) {
  Tables t;
  ASSERT_EQ(Dcl_CreateDoubleGammaTables(t.decode, t.encode, 100, 100), 0);
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(t.decode[v], 256 * v) << v;
  for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ(t.encode[j], 32 * j) << j;
  EXPECT_EQ(t.encode[256], t.encode[255]);
  for (int32_t v = 0; v < 256; ++v) EXPECT_EQ(EncodeDoubleGamma(t.encode, 256 * uint32_t(v)), v);
}

// A missing value (-1) and a value of zero or below at either end are
// refused before a table is built; the tables are left as they were.
TEST(LutDoubleGamma, RefusesMissingAndNonPositiveValues) {
  struct Case {
    int32_t gamma0, gamma255, code;
  };
  for (const Case& c : {Case{-1, 100, kDcErrGamma0}, Case{100, -1, kDcErrGamma255}, Case{100, 0, kDcErrGamma255},
                        Case{100, -7, kDcErrGamma255}, Case{0, 100, kDcErrGamma0}, Case{-20, 100, kDcErrGamma0},
                        Case{-1, -1, kDcErrGamma0}, Case{100, 100, 0}, Case{1, 1, 0}, Case{50, 150, 0},
                        Case{150, 50, 0}}) {
    Tables t;
    std::memset(&t, 0xAB, sizeof t);
    EXPECT_EQ(Dcl_CreateDoubleGammaTables(t.decode, t.encode, c.gamma0, c.gamma255), c.code)
        << c.gamma0 << " / " << c.gamma255;
    if (c.code != 0) {
      EXPECT_EQ(t.decode[1], 0xABABABABu) << c.gamma0 << " / " << c.gamma255;
    }
  }
}

// A value at 0 below the value at 255 makes the curve term negative: the
// tables still rise from 0 to the amount of value 255.
TEST(LutDoubleGamma, CurvesBelowTheStraightLineStayMonotone) {
  for (const auto& [g0, g255] : std::vector<std::pair<int32_t, int32_t>>{{50, 150}, {20, 100}, {100, 300}, {1, 30000}}) {
    Tables t;
    ASSERT_EQ(Dcl_CreateDoubleGammaTables(t.decode, t.encode, g0, g255), 0) << g0 << " / " << g255;
    EXPECT_EQ(t.decode[0], 0u);
    for (int v = 1; v < 256; ++v) ASSERT_GE(t.decode[v], t.decode[v - 1]) << g0 << " / " << g255 << " at " << v;
    EXPECT_EQ(t.decode[255], uint32_t(532684800 / (int64_t{g255} * 8160 / 100)));
    for (int j = 1; j < 257; ++j) ASSERT_GE(t.encode[j], t.encode[j - 1]) << g0 << " / " << g255 << " at " << j;
    EXPECT_LE(t.encode[256], 8160u);
  }
}

// A value at 255 below 100 decodes 255 to more than 255.0; reads of the
// encode table for such amounts, and for their mean, stay on the table and
// give its top value.
TEST(LutDoubleGamma, EncodeReadsPastTheTopGiveTheTopValue) {
  Tables t;
  ASSERT_EQ(Dcl_CreateDoubleGammaTables(t.decode, t.encode, 100, 50), 0);
  ASSERT_GT(t.decode[255], 0xFF00u);
  const int32_t top = static_cast<int32_t>((t.encode[255] + 16) >> 5);
  EXPECT_EQ(EncodeDoubleGamma(t.encode, 0x1FFFF), top);
  EXPECT_EQ(EncodeDoubleGamma(t.encode, 0xFF00), top);
  const uint8_t pair[2] = {255, 255};
  EXPECT_EQ(GetMeanInkValueDecodeEncode(pair, t.decode, t.decode, t.encode), top);
}

// The same through the reduction kernels: two values of 255 on such a LUT
// merge by amount into the top value.
TEST(LutDoubleGamma, ReductionByAmountOnAShallowCurveStaysOnTheTable) {
  kt::LutPair luts = kt::LutPair::Custom(
      8, 4, [](int, int i0, int, int, int) { return i0 == 0 ? 255u : 0u; }, [](int v) { return std::min(v, 63) * 256; });
  luts.SetDoubleGamma(0, 100, 50);
  // A sentinel right after the encode table would show a read past it.
  std::fill(std::begin(luts.Lut(0).pattern_dither_upper_value), std::end(luts.Lut(0).pattern_dither_upper_value),
            0xFFFFFFFFu);
  const uint32_t top = (luts.Lut(0).encode[255] + 16) >> 5;
  for (const htk::KernelInfo& k : htk::kKernels) {
    if (k.walk != htk::WalkId::ReduceH || k.ink_bits != 8 || k.inks != 4 || k.dims != 3) continue;
    // Node 0 everywhere on line 0's pair, which differs too much from line 1
    // to be looked up as one block.
    kt::Band band = kt::ExplicitBand(1, {{0, 0, 0}, {0, 0, 1}}, {{60, 60, 60}, {60, 60, 60}}, {}, {});
    kt::Buffers buffers(4, 4, 8, false, 1, 0);
    kt::Invoke({&k, 0, 0x20001, 0, 2, nullptr}, luts, band, buffers);
    EXPECT_EQ(buffers.Ink(0, 0, 0), top) << k.name;
  }
}

}  // namespace

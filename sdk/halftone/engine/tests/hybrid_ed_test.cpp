// Hybrid error diffusion: the threshold tables, the worked pixel, the error
// lines (noise seeding, head switches, re-seeding), kernel choice, and the
// mean density every kernel keeps: over a large area the drops placed match
// the coverage of the dot-size entries.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/halftone/engine/binarize/hybrid_ed.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

using engine_unit::Matrix;
using engine_unit::Memory;
using engine_unit::Spread;
using engine_unit::Table;

struct Hybrid {
  Memory memory;
  IntermediateData* interm = nullptr;
  RandNum* random = nullptr;
  BinarizeHybridED* binarizer = nullptr;
  Hybrid(int32_t width, int32_t bits, int32_t ht_type, const SmlColorData* record, int32_t h_res = 720,
         int32_t v_res = 720) {
    interm = Int_CreateIntermediateData(1, width, 1, 0, nullptr, -1, 0, memory.manager);
    random = Rdm_CreateRandNum(memory.manager);
    HybridEDCreateParam p{1, h_res, v_res, 5, 1, bits, ht_type, 1, {record, record, record, record}, interm, random};
    binarizer = Bzh_CreateBinarizeHybridED(&p, memory.manager);
  }
};

}  // namespace

TEST(HybridErrorDiffusion, ThresholdTablesThroughTheirKnots) {
  Table t(256, {0, 0, 100});
  Hybrid h(64, 2, 6, &t.colour);
  ASSERT_NE(h.binarizer, nullptr);
  const std::vector<std::pair<int32_t, int32_t>> off = {{0, 16320},    {1, 0},       {2, 64},      {16, 1024},
                                                        {126, 10176},  {127, 10240}, {160, 12992}, {192, 15680},
                                                        {200, 16320},  {224, 12736}, {245, 13696}, {254, 15296},
                                                        {255, 0}};
  for (const auto& [level, value] : off) EXPECT_EQ(h.binarizer->thresholdDitherOff[level], value) << level;
  const std::vector<std::pair<int32_t, int32_t>> on = {{0, -16320}, {160, -16320}, {176, -12224}, {192, -8128},
                                                       {200, -6080}, {224, 0},      {255, 0}};
  for (const auto& [level, value] : on) EXPECT_EQ(h.binarizer->thresholdDitherOn[level], value) << level;
}

TEST(HybridErrorDiffusion, WorkedPixelPlacesASmallDropAndSpreadsItsError) {
  Matrix m(4, 1, 0, 0, {3000, 3000, 3000, 3000});
  Table t(256, {0, 0, 0});
  t.set(100, {1000, 400, 100});
  std::vector<uint8_t> ink(16, 100);
  DthOffPair off{0, 0};
  Memory memory;
  IntermediateData* interm = Int_CreateIntermediateData(1, 16, 1, 0, nullptr, -1, 0, memory.manager);
  RandNum* random = Rdm_CreateRandNum(memory.manager);
  HybridEDCreateParam p{1, 720, 720, 5, 1, 2, 6, 1, {&t.colour, &t.colour, &t.colour, &t.colour}, interm, random};
  BinarizeHybridED* h = Bzh_CreateBinarizeHybridED(&p, memory.manager);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->kernel, &Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_SML);
  for (const int32_t carried : {1000, 0}) {
    std::vector<int32_t> cells(80, 0);
    int32_t* E = cells.data() + 30;
    E[8] = carried;
    std::vector<uint8_t> out(4, 0xFF);
    Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_SML(out.data(), ink.data(), nullptr, E, t.rates.data(), t.rates.data(),
                                              &m.data, &off, h->thresholdDitherOff, 8, 1, 0);
    std::vector<int32_t> expected(80, 0);
    int32_t* X = expected.data() + 30;
    if (carried == 1000) {
      EXPECT_EQ(out[2], 64);
      X[5] = -354, X[6] = -708, X[7] = -1062, X[8] = -2123, X[11] = -1062, X[12] = -1062;
    } else {
      EXPECT_EQ(out[2], 0);
      X[5] = 125, X[6] = 250, X[7] = 375, X[8] = 750, X[11] = 375, X[12] = 375;
    }
    EXPECT_EQ(cells, expected) << "carried " << carried;
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
  }
}

TEST(HybridErrorDiffusion, SegmentBytesAreWrittenWhole) {
  Matrix m(4, 1, 0, 0, {4095, 4095, 4095, 4095});
  Table t(256, {4080, 4080, 4080});
  Hybrid h(16, 2, 6, &t.colour);
  ASSERT_NE(h.binarizer, nullptr);
  std::vector<uint8_t> ink(16, 255);
  std::vector<uint8_t> out(4, 0xFF);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  ASSERT_EQ(Bzh_BinarizeHybridED(h.binarizer, out.data(), ink.data(), nullptr, 5, 6, &m.data, &off, &pair, 0, 1, 0, 0,
                                 h.random),
            0);
  EXPECT_EQ(out[1] >> 6, 0) << "pixel 4 is left of the segment";
  EXPECT_EQ(out[2] & 3, 0) << "pixel 11 is right of the segment";
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[3], 0xFF);
}

TEST(HybridErrorDiffusion, AspectCodesAndKernelChoice) {
  EXPECT_EQ(Bzhs_GetAspectCode(720, 720), 1);
  EXPECT_EQ(Bzhs_GetAspectCode(720, 360), 2);
  EXPECT_EQ(Bzhs_GetAspectCode(1440, 360), 3);
  EXPECT_EQ(Bzhs_GetAspectCode(360, 720), 4);
  EXPECT_EQ(Bzhs_GetAspectCode(1080, 720), 0);
  EXPECT_EQ(Bzhs_GetAspectCode(720, 240), 0);
  EXPECT_EQ(Bzhs_GetAspectCode(0, 720), 0);

  Table sml(256, {5, 5, 5});
  Table ml(256, {0, 5, 5});
  Table l(256, {0, 0, 5});
  Table none(256, {0, 0, 0});
  const SmlColorData* mixed[4] = {&ml.colour, &ml.colour, &sml.colour, &ml.colour};
  EXPECT_EQ(Bzhs_GetDotSizeSet(mixed), 0) << "one record with a small-drop rate gives SML";
  const SmlColorData* medium[4] = {&ml.colour, &ml.colour, &ml.colour, &ml.colour};
  EXPECT_EQ(Bzhs_GetDotSizeSet(medium), 1);
  const SmlColorData* empty[4] = {&l.colour, &none.colour, &l.colour, &l.colour};
  EXPECT_EQ(Bzhs_GetDotSizeSet(empty), -1);

  EXPECT_EQ(Hybrid(64, 2, 6, &ml.colour).binarizer->kernel, &Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_ML);
  EXPECT_EQ(Hybrid(64, 2, 5, &l.colour, 720, 360).binarizer->kernel,
            &Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_L);
  Table single(256, {5});
  EXPECT_EQ(Hybrid(64, 1, 5, &single.colour, 360, 720).binarizer->kernel,
            &Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2);
  EXPECT_EQ(Hybrid(64, 34, 6, &sml.colour).binarizer, nullptr);
  EXPECT_EQ(Hybrid(64, 2, 6, &sml.colour, 720, 240).binarizer, nullptr);
  EXPECT_EQ(Hybrid(64, 2, 6, &none.colour).binarizer, nullptr);
}

TEST(HybridErrorDiffusion, ErrorLinesAreSeededSwitchedAndReseeded) {
  Table t(256, {10, 10, 10});
  Hybrid h(32, 2, 6, &t.colour);
  ASSERT_NE(h.binarizer, nullptr);
  HybridEDErrorBuffer* b = h.binarizer->errorBuffer;
  EXPECT_EQ(b->length, 40 + 60) << "line slot of 32 pixels is 40";
  // Seeded noise: the bits of the randomiser value for line 0 + ink 1 x 1031.
  RandNum probe{};
  const uint32_t r = Rdm_GetRandNum(&probe, 1031);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(b->lines[0][i], ((r >> i) & 1) != 0 ? 16 : -16) << i;
  for (int32_t i = 0; i < b->length; ++i) EXPECT_EQ(std::abs(b->lines[0][i]), 16);

  // Line 0 follows the creation (vPosition -1): no re-seed.
  b->lines[0][40] = 12;
  b->lines[0][41] = -12;
  EXPECT_EQ(Bzh_GetHybridEDErrorBuffer(h.binarizer, h.random, 0, 0), b->lines[0] + 30);
  EXPECT_EQ(b->lines[0][40], 12);
  // Two heads: head 1 starts from the damped copy.
  ASSERT_EQ(Bzh_SwitchHybridEDErrorBuff(h.binarizer, 2), 0);
  EXPECT_EQ(b->lines[1][40], -2);
  EXPECT_EQ(b->lines[1][41], -12);
  EXPECT_EQ(Bzh_GetHybridEDErrorBuffer(h.binarizer, h.random, 0, 1), b->lines[1] + 30);
  // Back to one head: it continues on head 1's line.
  ASSERT_EQ(Bzh_SwitchHybridEDErrorBuff(h.binarizer, 1), 0);
  EXPECT_EQ(b->current, 1);
  EXPECT_EQ(Bzh_GetHybridEDErrorBuffer(h.binarizer, h.random, 0, 0), b->lines[1] + 30);
  EXPECT_EQ(Bzh_SwitchHybridEDErrorBuff(h.binarizer, 3), 1);
  // A line out of sequence re-seeds with its own noise.
  ASSERT_EQ(Bzh_SetHybridEDVPostion(h.binarizer, 0), 0);
  b->lines[1][50] = 999;
  Bzh_GetHybridEDErrorBuffer(h.binarizer, h.random, 5, 0);
  EXPECT_EQ(std::abs(b->lines[1][50]), 16);
  EXPECT_EQ(Bzh_GetHybridEDErrorBuffer(h.binarizer, h.random, 1, 2), nullptr);
}

TEST(HybridErrorDiffusion, EveryKernelKeepsTheMeanDensityOfItsCoverage) {
  constexpr int32_t kWidth = 256;
  constexpr int32_t kLines = 256;
  Matrix m(64, 64, 0, 0, Spread(64, 64));
  DthOffPair off{0, 0};
  struct Kernel {
    HybridKernel kernel;
    int32_t bits;
    int32_t set;
  };
#define HT_KERNEL_ROW(name, bits, set, filter) {name, bits, set},
  const Kernel kernels[] = {HT_HYBRID_KERNELS(HT_KERNEL_ROW)};
#undef HT_KERNEL_ROW
  Table t1(256, {0});
  Table t3(256, {0, 0, 0});
  Table any(256, {5, 5, 5});
  Hybrid h(kWidth, 2, 6, &any.colour);
  ASSERT_NE(h.binarizer, nullptr);
  for (const Kernel& k : kernels) {
    for (const uint32_t coverage : {200u, 1360u, 2040u, 3500u}) {
      // 2-bit entries: all drops at the coverage, larger ones rarer, so the
      // dither places some medium and large drops and diffusion the rest.
      t1.set(77, {coverage});
      t3.set(77, {coverage, coverage / 3, coverage / 9});
      const Table& t = k.bits == 1 ? t1 : t3;
      std::vector<int32_t> cells(kWidth + 60, 0);
      std::vector<uint8_t> ink(kWidth, 77);
      int64_t drops = 0;
      for (int32_t y = 0; y < kLines; ++y) {
        std::vector<uint8_t> out(kWidth / 4, 0);
        k.kernel(out.data(), ink.data(), nullptr, cells.data() + 30, t.rates.data(), t.rates.data(), &m.data, &off,
                 h.binarizer->thresholdDitherOff, 0, kWidth, y);
        for (int32_t x = 0; x < kWidth; ++x) {
          drops += k.bits == 1 ? (out[size_t(x / 8)] >> (7 - x % 8)) & 1 : ((out[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3) != 0;
        }
      }
      // The diffused unit's coverage: e0 (SML), e1 (ML), e2 (L) of the
      // entry; the larger dither drops each count as a full drop as well.
      const double expected = double(coverage) / 4080.0;
      const double measured = double(drops) / (double(kWidth) * kLines);
      if (k.bits == 1 || k.set == 0) {
        EXPECT_NEAR(measured, expected, 0.01) << "kernel " << (&k - kernels) << " coverage " << coverage;
      } else {
        const uint32_t unit = k.set == 1 ? coverage / 3 : coverage / 9;
        EXPECT_NEAR(measured, double(unit) / 4080.0, 0.01) << "kernel " << (&k - kernels) << " coverage " << coverage;
      }
    }
  }
}

TEST(HybridErrorDiffusion, LineCallsCheckTheirArgumentsBeforeTheKernel) {
  Table t(256, {10, 10, 10});
  Table short_table(256, {10, 10, 10});
  short_table.colour.gradNum = 16;
  Matrix m(8, 8, 0, 0, Spread(8, 8));
  Hybrid h(32, 2, 6, &t.colour);
  ASSERT_NE(h.binarizer, nullptr);
  std::vector<uint8_t> ink(32, 9);
  std::vector<uint8_t> out(8, 0x5A);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  auto call = [&](const void* in, int32_t start, int32_t width, const SmlTablePair* p, int32_t heads, int32_t head) {
    return Bzh_BinarizeHybridED(h.binarizer, out.data(), in, nullptr, start, width, &m.data, &off, p, 0, heads, head,
                                0, h.random);
  };
  EXPECT_EQ(call(nullptr, 0, 32, &pair, 1, 0), 0);
  EXPECT_EQ(out[0], 0x5A) << "a missing ink line leaves the output";
  EXPECT_EQ(call(ink.data(), 0, 41, &pair, 1, 0), 1) << "past the line slot";
  EXPECT_EQ(call(ink.data(), -1, 8, &pair, 1, 0), 1);
  SmlTablePair wrong{{&t.colour, &short_table.colour}};
  EXPECT_EQ(call(ink.data(), 0, 32, &wrong, 1, 0), 1);
  EXPECT_EQ(call(ink.data(), 0, 32, &pair, 3, 0), 1);
  EXPECT_EQ(out[0], 0x5A);
  EXPECT_EQ(call(ink.data(), 0, 32, &pair, 1, 0), 0);
  EXPECT_EQ(Bzh_BinarizeHybridED(nullptr, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &pair, 0, 1, 0, 0,
                                 h.random),
            1);
}

// The connection sampler: tables of whole chains on uniform and equalised
// grids, the gamut difference, the K ramp, and the size limit that keeps a
// grid's power from wrapping the table's allocation.

#include <gtest/gtest.h>

#include <vector>

#include "sdk/halftone/cmm/object/sampler.h"
#include "sdk/halftone/cmm/tests/chain_test_support.h"

namespace {

// An identity curve stage on `channels` channels of colour code `code`.
struct Identity : cmm_test::CurveChain {
  Identity(int32_t code, int32_t channels) : CurveChain(code, code, {0, 65535}, channels) {}
};

struct Sampled {
  CMSampledObj obj{};
  int32_t status;
  Sampled(const CMSampleRequest& r, const CMConnectParam& chain, int32_t options, int32_t split = 0) {
    status = ISMOB_CreateObj(&r, &chain, &options, &obj, split);
  }
  ~Sampled() {
    if (obj.handle != nullptr) ISMOB_FreeObj(&obj);
  }
  int32_t at(int64_t i) const { return static_cast<const int32_t*>(obj.lut.gridData)[i]; }
};

CMSampleRequest uniform(const int32_t* grid, int32_t type = 2) {
  CMSampleRequest r{};
  r.mode = 0;
  r.elemType = type;
  r.valueBits = 16;
  r.gridPoints = grid;
  return r;
}

TEST(Sampler, UniformGridOfAnIdentityChain) {
  Identity rgb(CM_OBJ_RGB, 3);
  const int32_t grid[3] = {3, 3, 3};
  Sampled s(uniform(grid), rgb.chain, 0);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.obj.lut.inChannels, 3);
  EXPECT_EQ(s.obj.lut.outChannels, 3);
  EXPECT_EQ(s.obj.lut.gridPoints[0], 3);
  EXPECT_EQ(s.obj.inputCode, CM_OBJ_RGB);
  // Sample 5 = (0, 1, 2): the last input varies fastest.
  EXPECT_EQ(s.at(5 * 3 + 0), 0);
  EXPECT_EQ(s.at(5 * 3 + 1), 32768);
  EXPECT_EQ(s.at(5 * 3 + 2), 65535);
  Sampled bytes(uniform(grid, 0), rgb.chain, 0);
  ASSERT_EQ(bytes.status, 0);
}

TEST(Sampler, RequestsThatWouldOverflowTheTableAreRefused) {
  // Seven colorants at 17 points: 17^7 x 7 x 4 bytes wraps 32 bits.
  Identity seven(11, 7);
  const int32_t grid[7] = {17, 17, 17, 17, 17, 17, 17};
  EXPECT_EQ(Sampled(uniform(grid), seven.chain, 0).status, -1600);
  const int32_t one[3] = {1, 3, 3};
  Identity rgb(CM_OBJ_RGB, 3);
  EXPECT_EQ(Sampled(uniform(one), rgb.chain, 0).status, -1600) << "an axis of one point";
  CMSampleRequest bad = uniform(one);
  bad.mode = 3;
  EXPECT_EQ(Sampled(bad, rgb.chain, 0).status, -1600);
  EXPECT_EQ(ISMOB_CreateObj(nullptr, &rgb.chain, nullptr, nullptr, 0), -1600);
  CMSampledObj empty{};
  EXPECT_EQ(ISMOB_FreeObj(&empty), -1600);
}

TEST(Sampler, EqualisedGridsOfMoreThan33NodesAreSampledInFull) {
  Identity rgb(CM_OBJ_RGB, 3);
  const int32_t counts[3] = {65, 65, 65};
  CMEnEqualRequest er{2, 16, 1, counts};
  CMSampleRequest r{};
  r.mode = 1;
  r.elemType = 2;
  r.valueBits = 16;
  ASSERT_EQ(ISMOB_CreateEnEqualTbl(&er, &rgb.chain, &r.equal), 0);
  Sampled s(r, rgb.chain, 0);
  ASSERT_EQ(s.status, 0);
  const int64_t last = int64_t{65} * 65 * 65 - 1;
  EXPECT_EQ(s.at(last * 3), 65535);
  const auto* nodes = static_cast<const int32_t*>(r.equal.nodes[2]);
  EXPECT_NEAR(s.at(1 * 3 + 2), nodes[1], 1) << "the last axis steps first, at its node position";
  ISMOB_FreeEnEqualTbl(&r.equal);
}

TEST(Sampler, GamutDifferenceOfAnIdentityIsZero) {
  Identity lab(CM_OBJ_LAB, 3);
  const int32_t grid[3] = {5, 5, 5};
  Sampled s(uniform(grid), lab.chain, CM_SAMPLE_GAMUT);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.obj.lut.outChannels, 1);
  for (int64_t i = 0; i < 125; ++i) EXPECT_LE(s.at(i), 1) << i;
}

TEST(Sampler, KRampOfACmykChain) {
  Identity cmyk(CM_OBJ_CMYK, 4);
  const int32_t grid[4] = {2, 2, 2, 2};
  Sampled s(uniform(grid), cmyk.chain, CM_SAMPLE_KRAMP);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.obj.kRampTable[1][0][0][16][0], 4096);
  EXPECT_EQ(s.obj.kRampTable[1][0][0][16][3], 65535) << "full scale is clamped to 16 bits";
  EXPECT_EQ(s.obj.kRampTable[0][1][0][8][1], 4096);
  EXPECT_EQ(s.obj.kRampTable[0][1][0][8][3], 32768);
}

TEST(Sampler, GrayCareKeepsANeutralIdentity) {
  Identity rgb(CM_OBJ_RGB, 3);
  const int32_t grid[3] = {5, 5, 5};
  Sampled cared(uniform(grid), rgb.chain, CM_SAMPLE_GRAY_CARE);
  ASSERT_EQ(cared.status, 0);
  const int64_t diagonal = 3 * (25 + 5 + 1);
  for (int32_t n = 0; n < 5; ++n) {
    EXPECT_EQ(cared.at(n * diagonal) >> 8, cared.at(n * diagonal + 1) >> 8);
    EXPECT_EQ(cared.at(n * diagonal) >> 8, cared.at(n * diagonal + 2) >> 8);
  }
}

}  // namespace

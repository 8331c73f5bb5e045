// LUT rebuild and interpolation: the rebuild grids, the fixed-point tables,
// the tetrahedra, a source LUT resampled onto the engine's grid (values
// read back and compared with the function the source LUT samples), the
// duty boost of 4-D LUTs, the gray diagonal, and the size limits that keep
// a crafted grid from wrapping the LUT's allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/lut/lut_rebuild.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/lut_double_gamma.h"

namespace {

using engine_unit::Memory;

struct Linear {
  uint32_t decode[256];
  uint32_t encode[257];
  Linear() { Dcl_CreateDoubleGammaTables(decode, encode, 100, 100); }
};

// A source LUT on a g-point grid at positions 0, 255/(g-1), ... whose ink k
// at (r, g, b) is the function f(k, r, g, b) of the input levels.
template <typename T, typename F>
std::vector<T> SourceLut(const std::vector<int32_t>& pos, int32_t dims, int32_t inks, F f) {
  const size_t g = pos.size();
  std::vector<T> data;
  const size_t points = dims == 3 ? g * g * g : g * g * g * g;
  for (size_t p = 0; p < points; ++p) {
    int32_t idx[4] = {};
    size_t rest = p;
    for (int32_t d = dims - 1; d >= 0; --d) {
      idx[d] = int32_t(rest % g);
      rest /= g;
    }
    for (int32_t k = 0; k < inks; ++k) data.push_back(static_cast<T>(f(k, pos[size_t(idx[0])], pos[size_t(idx[1])], pos[size_t(idx[2])], pos[size_t(idx[3])])));
  }
  return data;
}

std::vector<int32_t> Grid(int32_t points, int32_t top) {
  std::vector<int32_t> p;
  for (int32_t i = 0; i < points; ++i) p.push_back(i * 255 / (points - 1) * (top / 255));
  return p;
}

LutBuildInfo Build(const void* data, int32_t grid, int32_t inks, int32_t dimension) {
  LutBuildInfo build{};
  build.data = data;
  build.gridNum = grid;
  build.inkNum = inks;
  build.dimension = dimension;
  build.dutyFactor = 1024;
  build.clearInkPos = -1;
  return build;
}

int32_t Lane8(const uint32_t* row, int32_t ink) {
  static constexpr int32_t kShift[4] = {0, 16, 8, 24};
  return (row[ink / 4] >> kShift[ink % 4]) & 0xFF;
}

}  // namespace

TEST(LutRebuild, GridsAndFixedPointTables) {
  int32_t pos[256];
  EXPECT_EQ(Dcl_GetRebuildGridPos(pos, 48, nullptr, 3, 1), 1);
  ASSERT_EQ(Dcl_GetRebuildGridPos(pos, 64, nullptr, 3, 1), 0);
  EXPECT_EQ(pos[1], 5);
  EXPECT_EQ(pos[63], 255);
  ASSERT_EQ(Dcl_GetRebuildGridPos(pos, 32, nullptr, 4, 2), 0);
  EXPECT_EQ(pos[31], 65280);
  EXPECT_EQ(Dcl_GetRebuildGridPos(pos, 64, nullptr, 4, 1), 1);
  ASSERT_EQ(Dcl_GetRebuildGridPos(pos, 256, nullptr, 1, 1), 0);
  EXPECT_EQ(pos[200], 200);
  EXPECT_EQ(Dcl_GetRebuildGridPos(pos, 32, nullptr, 2, 1), 1);

  int32_t index[256];
  const int32_t src[4] = {0, 85, 170, 255};
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 4, src), 0);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[42], ((42 << 7) + 42) / 85);
  EXPECT_EQ(index[85], 1 << 7);
  EXPECT_EQ(index[255], 3 << 7);
  const int32_t src16[3] = {0, 128 * 256, 65280};
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 2, 3, src16), 0);
  EXPECT_EQ(index[128], 1 << 16);
  EXPECT_EQ(index[255], 2 << 16);

  int32_t pre[256];
  ASSERT_EQ(Dcl_GetRebuildGridPos(pos, 64, nullptr, 3, 1), 0);
  ASSERT_EQ(Dcl_GetPreTable(pre, pos, 1, 64), 0);
  EXPECT_EQ(pre[0], 0);
  EXPECT_EQ(pre[5], 1 << 8);
  EXPECT_EQ(pre[7], (2 << 8) - (3 << 8) / 5);
  EXPECT_EQ(pre[255], 63 << 8);
  for (int32_t i = 1; i < 256; ++i) EXPECT_GT(pre[i], pre[i - 1]);
  // Lists the walks cannot follow are refused.
  const int32_t late[4] = {3, 85, 170, 255};
  const int32_t flat[4] = {0, 85, 85, 255};
  const int32_t short_list[3] = {0, 85, 170};
  const int32_t narrow16[3] = {0, 100, 65280};
  EXPECT_EQ(Dcl_GetPreTable(pre, late, 1, 4), 1);
  EXPECT_EQ(Dcl_GetPreTable(pre, flat, 1, 4), 1);
  EXPECT_EQ(Dcl_GetPreTable(pre, short_list, 1, 3), 1);
  EXPECT_EQ(Dcl_GetPreTable(pre, narrow16, 2, 3), 1);
  EXPECT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 4, late), 1);
}

TEST(LutRebuild, TetrahedraCoverTheCellAndTiesTakeTheFirst) {
  const int32_t one = 128;
  for (int32_t fx = 0; fx <= one; fx += 16) {
    for (int32_t fy = 0; fy <= one; fy += 16) {
      for (int32_t fz = 0; fz <= one; fz += 16) {
        int32_t w[4];
        int64_t o[3];
        Dcls_GetInterpolateVolAndGridOff(&w[0], &w[1], &w[2], &w[3], &o[0], &o[1], &o[2], fx, fy, fz, 100, 10, 1, one);
        EXPECT_EQ(w[0] + w[1] + w[2] + w[3], one);
        for (int32_t k = 0; k < 4; ++k) EXPECT_GE(w[k], 0);
        EXPECT_EQ(o[2], 111) << "the far corner";
        // The weighted corners reproduce the position inside the cell.
        const int64_t x = int64_t{w[1]} * (o[0] / 100) + int64_t{w[2]} * (o[1] / 100) + int64_t{w[3]};
        EXPECT_EQ(x, fx);
      }
    }
  }
  int32_t w[4];
  int64_t o[3];
  Dcls_GetInterpolateVolAndGridOff(&w[0], &w[1], &w[2], &w[3], &o[0], &o[1], &o[2], 50, 50, 50, 100, 10, 1, one);
  EXPECT_EQ(o[0], 100) << "ties select the x-first tetrahedron";
  EXPECT_EQ(o[1], 110);
}

TEST(LutRebuild, ThreeDimensionalLutIsResampledOntoTheEnginesGrid) {
  Memory memory;
  Linear gamma;
  const std::vector<int32_t> src = Grid(9, 255);
  const auto f = [](int32_t k, int32_t r, int32_t g, int32_t b, int32_t) {
    return k == 0 ? 255 - r : k == 1 ? 255 - g : k == 2 ? 255 - b : (r + g + b) / 3;
  };
  const std::vector<uint8_t> data = SourceLut<uint8_t>(src, 3, 5, f);
  LutBuildInfo build = Build(data.data(), 9, 5, 3);
  int32_t index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 9, src.data()), 0);
  int32_t positions[256];
  const uint32_t* lut = Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 64, positions, nullptr,
                                       memory.manager, nullptr);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(positions[63], 255);
  // Every rebuilt point holds the sampled function within rounding.
  for (int32_t r = 0; r < 64; r += 7) {
    for (int32_t g = 0; g < 64; g += 5) {
      for (int32_t b = 0; b < 64; b += 3) {
        const uint32_t* row = lut + (int64_t(r) * 64 * 64 + g * 64 + b) * 2;
        for (int32_t k = 0; k < 5; ++k) {
          EXPECT_NEAR(Lane8(row, k), f(k, positions[r], positions[g], positions[b], 0), 1) << r << " " << g << " " << b;
        }
        for (int32_t k = 5; k < 8; ++k) EXPECT_EQ(Lane8(row, k), 0) << "the unused lanes of the last word stay 0";
      }
    }
  }
  // The last grid position interpolates in the previous cell with a full
  // fraction: exactly the last source value.
  const uint32_t* white = lut + (int64_t(63) * 64 * 64 + 63 * 64 + 63) * 2;
  EXPECT_EQ(Lane8(white, 3), 255);
  EXPECT_EQ(Lane8(white, 0), 0);
  // One colour through the rebuilt LUT.
  int32_t rebuilt_index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(rebuilt_index, 1, 64, positions), 0);
  uint8_t one[5] = {};
  Dcl_LutInterpolate3D(one, 40, 128, 250, gamma.decode, gamma.encode, lut, 64, 5, rebuilt_index);
  EXPECT_NEAR(one[0], 215, 1);
  EXPECT_NEAR(one[1], 127, 1);
  EXPECT_NEAR(one[2], 5, 1);
  EXPECT_NEAR(one[3], (40 + 128 + 250) / 3, 1);
}

TEST(LutRebuild, SixteenBitLutAndWhiteCornerClear) {
  Memory memory;
  Linear gamma;
  const std::vector<int32_t> src = Grid(5, 65280);
  const auto f = [](int32_t k, int32_t r, int32_t g, int32_t b, int32_t) { return k == 0 ? 65280 - r : (g + b) / 2; };
  const std::vector<uint16_t> data = SourceLut<uint16_t>(src, 3, 2, f);
  LutBuildInfo build = Build(data.data(), 5, 2, 3);
  build.clearInkPos = 1;
  build.whitePointClear = 1;
  int32_t index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 2, 5, src.data()), 0);
  int32_t positions[256];
  const uint32_t* lut = Dcl_RebuildLut(&build, nullptr, 2, gamma.decode, gamma.encode, index, 64, positions, nullptr,
                                       memory.manager, nullptr);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(positions[63], 65280);
  const uint32_t mid = lut[int64_t(20) * 64 * 64 + 30 * 64 + 40];
  EXPECT_NEAR(double(mid & 0xFFFF), 65280 - positions[20], 2);
  EXPECT_NEAR(double(mid >> 16), (positions[30] + positions[40]) / 2, 2);
  const uint32_t white = lut[int64_t(63) * 64 * 64 + 63 * 64 + 63];
  EXPECT_EQ(white >> 16, 0u) << "the clear ink is taken off the white corner";
  EXPECT_EQ(lut[int64_t(63) * 64 * 64 + 63 * 64 + 62] >> 16, uint32_t((65280 + positions[62]) / 2));
}

TEST(LutRebuild, FourDimensionalDutyScalingBoostsTheProcessInks) {
  Memory memory;
  Linear gamma;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  const std::vector<int32_t> src = Grid(5, 255);
  const auto f = [](int32_t k, int32_t c, int32_t m, int32_t y, int32_t kk) {
    const int32_t v[4] = {c, m, y, kk};
    return v[k] / 2;
  };
  const std::vector<uint8_t> data = SourceLut<uint8_t>(src, 4, 4, f);
  LutBuildInfo build = Build(data.data(), 5, 4, 4);
  for (int32_t i = 0; i < 4; ++i) build.inkCodes[i] = Cgr_GetLutColorCode(colours, i);
  int32_t index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 5, src.data()), 0);
  int32_t positions[256];
  build.dutyFactor = 1024;
  const uint32_t* plain = Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 32, positions, nullptr,
                                         memory.manager, nullptr);
  ASSERT_NE(plain, nullptr);
  const int64_t top = int64_t(31) * 32 * 32 * 32 + 31 * 32 * 32 + 31 * 32 + 31;
  EXPECT_NEAR(Lane8(plain + top, 0), 127, 1) << "no boost at the plain positions";
  build.dutyFactor = 2048;
  const uint32_t* doubled = Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 32, positions,
                                           nullptr, memory.manager, nullptr);
  ASSERT_NE(doubled, nullptr);
  // Every level past the top: clamped, and the inks boosted by the excess
  // sqrt(4 x 255^2) = 510, capped at 255.
  EXPECT_EQ(Lane8(doubled + top, 0), 255);
  // A point at level 2 x 121 = 242 on every axis is below the top.
  const int64_t below = int64_t(16) * 32 * 32 * 32 + 16 * 32 * 32 + 16 * 32 + 16;
  EXPECT_NEAR(Lane8(doubled + below, 1), (2 * positions[16]) / 2, 1);
}

TEST(LutRebuild, GrayDiagonalReplacesTheNeutralAxis) {
  Memory memory;
  Linear gamma;
  const std::vector<int32_t> src = Grid(5, 255);
  const std::vector<uint8_t> data = SourceLut<uint8_t>(src, 3, 2, [](int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; });
  LutBuildInfo build = Build(data.data(), 5, 2, 3);
  build.rscInkElement = 1;
  std::vector<uint32_t> gray_values = {200, 100, 0, 50};  // two points: level 0 and level 255
  GrayLutInfo gray{};
  gray.data = gray_values.data();
  gray.gridNum = 2;
  gray.gridPos[0] = 0;
  gray.gridPos[1] = 255;
  gray.inkNum = 2;
  gray.clearInkPos = -1;
  int32_t index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 5, src.data()), 0);
  int32_t positions[256];
  std::vector<uint8_t> gray_out(64 * 4, 0xEE);
  const uint32_t* lut = Dcl_RebuildLut(&build, &gray, 1, gamma.decode, gamma.encode, index, 64, positions, nullptr,
                                       memory.manager, gray_out.data());
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(Lane8(lut, 0), 200) << "diagonal point 0 takes the gray row";
  EXPECT_EQ(Lane8(lut + int64_t(63) * (64 * 64 + 64 + 1), 1), 50);
  EXPECT_NEAR(Lane8(lut + int64_t(32) * (64 * 64 + 64 + 1), 0), 200 - 200 * positions[32] / 255, 1);
  EXPECT_EQ(Lane8(lut + 1, 0), 0) << "off the diagonal the source LUT";
  EXPECT_EQ(gray_out[4 * 63 + 1], 50);
  gray.gridPos[0] = 3;
  EXPECT_EQ(Dcl_RebuildLut(&build, &gray, 1, gamma.decode, gamma.encode, index, 64, positions, nullptr, memory.manager,
                           gray_out.data()),
            nullptr)
      << "a gray table starting above level 0";
}

TEST(LutRebuild, GridsPastTheEnginesAreRefusedBeforeAllocating) {
  Memory memory;
  Linear gamma;
  const std::vector<int32_t> src = Grid(5, 255);
  const std::vector<uint8_t> data(5 * 5 * 5 * 5 * 32, 0);
  LutBuildInfo build = Build(data.data(), 5, 32, 4);
  int32_t index[256];
  ASSERT_EQ(Dcl_GetSrcLutGridPosIndex(index, 1, 5, src.data()), 0);
  // A resource naming 256 rebuild points on four axes: 256^4 points would
  // wrap a 32-bit size into a tiny block.
  std::vector<int32_t> given(256);
  for (int32_t i = 0; i < 256; ++i) given[size_t(i)] = i;
  int32_t positions[256];
  EXPECT_EQ(Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 256, positions, given.data(),
                           memory.manager, nullptr),
            nullptr);
  EXPECT_EQ(Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 33, positions, given.data(),
                           memory.manager, nullptr),
            nullptr);
  build.dimension = 3;
  EXPECT_EQ(Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 65, positions, given.data(),
                           memory.manager, nullptr),
            nullptr);
  std::vector<int32_t> repeated = {0, 10, 10, 255};
  EXPECT_EQ(Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 4, positions, repeated.data(),
                           memory.manager, nullptr),
            nullptr)
      << "repeated rebuild positions would divide by zero";
  std::vector<int32_t> fine = {0, 10, 100, 255};
  EXPECT_NE(Dcl_RebuildLut(&build, nullptr, 1, gamma.decode, gamma.encode, index, 4, positions, fine.data(),
                           memory.manager, nullptr),
            nullptr);
}

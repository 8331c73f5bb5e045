// The grid-table interpolation services on tables sampled from linear
// functions, and their edge cells.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/halftone/cmm/object/cm_interp.h"

namespace {

// G^inputs points, channel j of a point = (sum of (axis + 1) x coordinate) x (j + 1) scaled to 16 bits.
std::vector<int32_t> linear_grid(int32_t inputs, int32_t outputs, int32_t g) {
  size_t points = 1;
  for (int32_t a = 0; a < inputs; ++a) points *= static_cast<size_t>(g);
  std::vector<int32_t> t(points * static_cast<size_t>(outputs));
  const double norm = inputs * (inputs + 1) / 2.0 * outputs;
  for (size_t p = 0; p < points; ++p) {
    size_t rest = p;
    double sum = 0;
    for (int32_t a = inputs - 1; a >= 0; --a) {
      sum += static_cast<double>(rest % static_cast<size_t>(g)) / (g - 1) * (a + 1);
      rest /= static_cast<size_t>(g);
    }
    for (int32_t j = 0; j < outputs; ++j) {
      t[p * static_cast<size_t>(outputs) + static_cast<size_t>(j)] =
          static_cast<int32_t>(std::lround(sum * (j + 1) / norm * 65535));
    }
  }
  return t;
}

double expected(const double* x, int32_t inputs, int32_t outputs, int32_t j) {
  double sum = 0;
  for (int32_t a = 0; a < inputs; ++a) sum += x[a] * (a + 1);
  return sum * (j + 1) / (inputs * (inputs + 1) / 2.0 * outputs);
}

TEST(CmInterp, FloatingPointKindsReproduceLinearTables) {
  struct Kind {
    uint32_t kind;
    int32_t inputs, outputs;
  };
  for (const Kind& k : {Kind{0, 3, 3}, Kind{1, 4, 4}, Kind{2, 4, 3}, Kind{3, 3, 4}}) {
    const std::vector<int32_t> data = linear_grid(k.inputs, k.outputs, 5);
    CMGridTable t{2, 5, 16, data.data()};
    for (int step = 0; step < 20; ++step) {
      double in[4];
      for (int32_t a = 0; a < 4; ++a) in[a] = std::fmod(0.137 * step * (a + 1), 1.0);
      double out[4] = {-1, -1, -1, -1};
      ISMCM_Interpolate(k.kind, &t, in, out);
      for (int32_t j = 0; j < k.outputs; ++j) {
        EXPECT_NEAR(out[j], expected(in, k.inputs, k.outputs, j), 1e-4) << k.kind;
      }
    }
    const double top[4] = {1, 1, 1, 1.5};
    double out[4];
    ISMCM_Interpolate(k.kind, &t, top, out);
    EXPECT_DOUBLE_EQ(out[k.outputs - 1], data.back() / 65535.0);
  }
  const std::vector<int32_t> data = linear_grid(3, 3, 2);
  CMGridTable t{2, 2, 16, data.data()};
  const double in[3] = {0.5, 0.5, 0.5};
  double out[3] = {7, 7, 7};
  ISMCM_Interpolate(4, &t, in, out);
  EXPECT_EQ(out[0], 7) << "unknown kind leaves the output alone";
  t.elemType = 5;
  ISMCM_Interpolate(0, &t, in, out);
  EXPECT_EQ(out[0], 7) << "unknown entry type leaves the output alone";
}

TEST(CmInterp, FixedPointQuadrilinear) {
  const std::vector<int32_t> data = linear_grid(4, 3, 17);
  CMGridTable t{2, 17, 16, data.data()};
  CMHSITable p{};
  ISMCM_HSIPrepare(CM_INTERP_4TO3, &t, &p);
  EXPECT_EQ(p.gridStride[0], 3 * 17 * 17 * 17);
  EXPECT_EQ(p.cornerOffset[15], 3 * (17 * 17 * 17 + 17 * 17 + 17 + 1));
  const uint32_t top[4] = {65536, 65536, 65536, 65536};
  int32_t out[4];
  ISMCM_HSI_4chU16To3chU16(&p, top, out);
  EXPECT_EQ(out[2], data.back());
  for (int step = 0; step < 20; ++step) {
    uint32_t in[4];
    double x[4];
    for (int32_t a = 0; a < 4; ++a) {
      in[a] = static_cast<uint32_t>((step * 3271 * (a + 1)) % 65536);
      x[a] = in[a] / 65536.0;
    }
    ISMCM_HSI_4chU16To3chU16(&p, in, out);
    // The truncated pair weights add up to a little under one: results sit
    // a few codes low, never more.
    EXPECT_NEAR(out[2] / 65535.0, expected(x, 4, 3, 2), 5e-4);
  }
  const std::vector<int32_t> four = linear_grid(4, 4, 3);
  CMGridTable t4{2, 3, 16, four.data()};
  ISMCM_HSIPrepare(CM_INTERP_4TO4, &t4, &p);
  ISMCM_HSI_4chU16To4chU16(&p, top, out);
  EXPECT_EQ(out[3], four.back());

  CMHSITable three{};
  ISMCM_HSIPrepare(CM_INTERP_3TO4, &t4, &three);
  EXPECT_EQ(three.gridStride[3], 0);
  for (int k = 8; k < 16; ++k) EXPECT_EQ(three.cornerOffset[k], 0);
}

TEST(CmInterp, OneDimensionalTruncatesAndWorksInPlace) {
  const int32_t entries[3] = {0, 1000, 3001};
  CMHSICurve c{3, entries};
  int32_t values[4] = {0, 16384, 32768, 24576};
  int32_t separate[4];
  ISMCM_HSI_1chU15To1chU15(&c, 4, values, separate);
  ISMCM_HSI_1chU15To1chU15(&c, 4, values, values);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], separate[i]);
  EXPECT_EQ(values[1], 1000);
  EXPECT_EQ(values[2], 3001);
  EXPECT_EQ(values[3], 2000) << "(0x2000 x 1000 + 0x2000 x 3001) >> 14 truncates";
}

}  // namespace

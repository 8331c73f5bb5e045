// The colour algorithms: PCS conversions and parametric curves against
// Little CMS, table interpolation on tables sampled from known functions,
// and the rational matrix operations.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

#include "sdk/halftone/cmm/object/cm_algorithms.h"

namespace {

TEST(CmAlgorithms, XyzToLabAgreesWithLittleCms) {
  const double full = 65535.0;
  int worst = 0;
  for (double y = 0.0; y <= 1.0; y += 0.05) {
    for (double x = 0.0; x <= 0.96; x += 0.08) {
      for (double z = 0.0; z <= 0.82; z += 0.08) {
        const int32_t in[3] = {static_cast<int32_t>(x * full), static_cast<int32_t>(y * full),
                               static_cast<int32_t>(z * full)};
        int32_t out[3];
        CMConvCtx ctx{16, 16, in, out};
        al_xyz2lab_d50(&ctx, 4);
        const cmsCIEXYZ xyz{in[0] / full, in[1] / full, in[2] / full};
        cmsCIELab lab;
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
        if (lab.a < -128 || lab.a > 127 || lab.b < -128 || lab.b > 127) continue;
        const double expected[3] = {lab.L / 100 * full, (lab.a + 128) / 255 * full, (lab.b + 128) / 255 * full};
        for (int k = 0; k < 3; ++k) {
          const int diff = static_cast<int>(std::lround(std::fabs(out[k] - expected[k])));
          worst = std::max(worst, diff);
        }
      }
    }
  }
  EXPECT_LE(worst, 2) << "codes of 16 bits";
}

TEST(CmAlgorithms, LabToXyzRoundTripsAndClamps) {
  const int32_t black[3] = {0, 32896, 32896};
  int32_t out[3];
  CMConvCtx ctx{16, 16, black, out};
  al_lab2xyz_d50(&ctx, 4, 1);
  EXPECT_EQ(out[1], 0);
  for (int32_t v : out) EXPECT_GE(v, 0);

  const int32_t zero[3] = {0, 0, 0};
  CMConvCtx toLab{16, 16, zero, out};
  al_xyz2lab_d50(&toLab, 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], static_cast<int32_t>(65535.0 / 255 * 128 + 0.5));

  for (int32_t l = 0; l <= 65535; l += 4369) {
    for (int32_t a = 8192; a <= 57344; a += 8192) {
      const int32_t lab[3] = {l, a, 65535 - a};
      int32_t xyz[3];
      int32_t back[3];
      CMConvCtx there{16, 16, lab, xyz};
      al_lab2xyz_d50(&there, 4, 0);
      if (xyz[0] < 0 || xyz[2] < 0) continue;
      CMConvCtx home{16, 16, xyz, back};
      al_xyz2lab_d50(&home, 4);
      EXPECT_NEAR(back[0], lab[0], 3) << l << " " << a;
      if (l > 4369) {
        EXPECT_NEAR(back[1], lab[1], 40) << l << " " << a;
      }
    }
  }
  // Version 2 Lab: 256/257 of the version 4 codes.
  const int32_t white[3] = {static_cast<int32_t>(0.9642 * 65535), 65535, static_cast<int32_t>(0.82491 * 65535)};
  CMConvCtx v2{16, 16, white, out};
  al_xyz2lab_d50(&v2, 2);
  EXPECT_NEAR(out[0], 65280, 1);
}

TEST(CmAlgorithms, ParametricCurvesAgreeWithLittleCms) {
  // ICC type 3 is the sRGB curve; Little CMS numbers its types from 1.
  const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* reference = cmsBuildParametricToneCurve(nullptr, 4, p);
  cmsToneCurve* inverse = cmsReverseToneCurve(reference);
  CMParamCurve forward{3, p[0], p[1], p[2], p[3], p[4], 0, 0, 0, 0};
  CMParamCurve backward = forward;
  backward.inverse = 1;
  for (int32_t v = 0; v <= 65535; v += 1285) {
    int32_t out[1];
    double value = 0;
    CMConvCtx ctx{16, 16, &v, out};
    al_parametric(&forward, 0, 0, &ctx, &value);
    EXPECT_NEAR(value, cmsEvalToneCurveFloat(reference, static_cast<cmsFloat32Number>(v / 65535.0)), 1e-4) << v;
    al_parametric(&backward, 0, 0, &ctx, &value);
    EXPECT_NEAR(value, cmsEvalToneCurveFloat(inverse, static_cast<cmsFloat32Number>(v / 65535.0)), 2e-3) << v;
  }
  cmsFreeToneCurve(inverse);
  cmsFreeToneCurve(reference);

  CMParamCurve cut{1, 1.0, 1.0, -0.5, 0, 0, 0, 0, 0, 0};
  for (int32_t v : {0, 1000, 32767}) {
    int32_t out[1];
    CMConvCtx ctx{16, 16, &v, out};
    al_parametric(&cut, 0, 0, &ctx, nullptr);
    EXPECT_EQ(out[0], 0) << v;
  }
  CMParamCurve zeroGamma{0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  int32_t half = 32768;
  int32_t out[1];
  CMConvCtx ctx{16, 16, &half, out};
  al_parametric(&zeroGamma, 0, 0, &ctx, nullptr);
  EXPECT_EQ(zeroGamma.g, 1.0) << "a zero exponent is replaced, not divided by";
  EXPECT_EQ(out[0], 32768);
}

// A table of d inputs sampled from a linear function of the inputs.
struct LinearTable {
  std::vector<int32_t> grid;
  std::vector<int32_t> entries;
  std::vector<int32_t> corner, fraction, cell, offsets;
  CMTableParam param{};
  CMTableWork work{};
  LinearTable(int32_t inputs, int32_t points, int32_t outputs) : grid(static_cast<size_t>(inputs), points) {
    size_t count = 1;
    for (int32_t i = 0; i < inputs; ++i) count *= static_cast<size_t>(points);
    entries.resize(count * static_cast<size_t>(outputs));
    for (size_t n = 0; n < count; ++n) {
      size_t rest = n;
      double sum = 0;
      for (int32_t axis = inputs - 1; axis >= 0; --axis) {
        const double x = static_cast<double>(rest % static_cast<size_t>(points)) / (points - 1);
        rest /= static_cast<size_t>(points);
        sum += x * (axis + 1);
      }
      for (int32_t o = 0; o < outputs; ++o) {
        entries[n * static_cast<size_t>(outputs) + static_cast<size_t>(o)] =
            static_cast<int32_t>(std::lround(sum / (inputs * (inputs + 1) / 2.0) * 65535.0 * (o + 1) / outputs));
      }
    }
    corner.resize(size_t{1} << inputs);
    offsets.resize(size_t{1} << inputs);
    fraction.resize(static_cast<size_t>(inputs));
    cell.resize(static_cast<size_t>(inputs));
    param = CMTableParam{CM_ELEMENT_S32, inputs, grid.data(), 16, outputs, nullptr, entries.data()};
    lc_corner_offsets(param, offsets.data());
    work = CMTableWork{corner.data(), fraction.data(), cell.data(), offsets.data(), nullptr};
  }
};

TEST(CmAlgorithms, InterpolationReproducesLinearTables) {
  for (int32_t inputs : {1, 3, 4}) {
    LinearTable t(inputs, 9, 3);
    std::vector<int32_t> in(static_cast<size_t>(inputs));
    int32_t out[3];
    for (int32_t step = 0; step < 40; ++step) {
      double sum = 0;
      for (int32_t axis = 0; axis < inputs; ++axis) {
        in[static_cast<size_t>(axis)] = (step * 7919 * (axis + 3)) % 65536;
        sum += in[static_cast<size_t>(axis)] / 65535.0 * (axis + 1);
      }
      CMConvCtx ctx{16, 16, in.data(), out};
      const double expected = sum / (inputs * (inputs + 1) / 2.0) * 65535.0;
      lc_hexa_multiple(&t.param, &t.work, &ctx);
      EXPECT_NEAR(out[2], expected, 4) << inputs << " multilinear";
      if (inputs == 3) {
        lc_tetra_multiple(&t.param, &t.work, &ctx);
        EXPECT_NEAR(out[2], expected, 4) << "tetrahedral";
      }
    }
  }
}

TEST(CmAlgorithms, FullScaleLandsOnTheTopNode) {
  LinearTable t(3, 5, 1);
  const int32_t top[3] = {65535, 65535, 65535};
  int32_t out[1];
  CMConvCtx ctx{16, 16, top, out};
  lc_hexa_multiple(&t.param, &t.work, &ctx);
  EXPECT_EQ(t.work.cell[0], 3);
  EXPECT_EQ(t.work.fraction[0], 0xFFFF);
  EXPECT_EQ(out[0], t.entries.back());
  // Inputs above the scale or below zero stay inside the table.
  const int32_t wild[3] = {-5, 1 << 20, 70000};
  lc_tetra_multiple(&t.param, &t.work, &ctx);
  CMConvCtx wildCtx{16, 16, wild, out};
  lc_hexa_multiple(&t.param, &t.work, &wildCtx);
  EXPECT_GE(out[0], 0);
}

TEST(CmAlgorithms, TetrahedronForEqualFractionsUsesTheDiagonal) {
  // A table whose corner 1 and 3 differ from the diagonal ones: with equal
  // fractions only corners 0 and 7 carry weight.
  std::vector<int32_t> grid = {2, 2, 2};
  std::vector<int32_t> entries = {0, 60000, 1000, 1000, 60000, 1000, 1000, 40000};
  CMTableParam p{CM_ELEMENT_S32, 3, grid.data(), 16, 1, nullptr, entries.data()};
  int32_t corner[8], fraction[3], cell[3], offsets[8];
  lc_corner_offsets(p, offsets);
  CMTableWork w{corner, fraction, cell, offsets, nullptr};
  const int32_t in[3] = {32768, 32768, 32768};
  int32_t out[1];
  CMConvCtx ctx{16, 16, in, out};
  lc_tetra_multiple(&p, &w, &ctx);
  const int64_t f = 32768;
  EXPECT_EQ(out[0], static_cast<int32_t>((((65536 - f) >> 1) * 0 + ((f + 1) >> 1) * 40000 + 0x4000) >> 15));
}

TEST(CmAlgorithms, CurveSetsAndWhiteAndBlackPoints) {
  const uint16_t ramp[3] = {0, 20000, 65535};
  const int32_t counts[1] = {3};
  const void* tables[1] = {ramp};
  CMCurveSet set{CM_ELEMENT_U16, counts, 16, tables};
  const int32_t in[1] = {32768};
  int32_t out[1];
  CMConvCtx ctx{16, 16, in, out};
  ASSERT_EQ(al_curve(&set, 0, &ctx), 0);
  EXPECT_NEAR(out[0], 20000, 2);
  set.elementType = 3;
  EXPECT_EQ(al_curve(&set, 0, &ctx), -1600);

  const CMRational scale[3] = {{32768, 65536}, {65536, 65536}, {131072, 65536}};
  const int32_t xyz[3] = {1000, 1000, 1000};
  int32_t scaled[3];
  CMConvCtx w{16, 16, xyz, scaled};
  al_white_point(scale, &w);
  EXPECT_EQ(scaled[0], 500);
  EXPECT_EQ(scaled[2], 2000);

  // Equal black points leave XYZ as it is.
  CMBlackParam same{{0, 1, 0, 1, 100, 65537, 0, 1}, {0, 1, 0, 1, 100, 65537, 0, 1}};
  int32_t kept[3];
  CMConvCtx b{16, 16, xyz, kept};
  al_black_point(&same, 1, &b, 4);
  EXPECT_NEAR(kept[0], 1000, 1);
  // Lifting the black to 10 % of the white raises a black input to it.
  CMBlackParam lift{{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 6553, 65536, 0, 1}};
  const int32_t zero[3] = {0, 0, 0};
  CMConvCtx l{16, 16, zero, kept};
  al_black_point(&lift, 1, &l, 4);
  EXPECT_NEAR(kept[1], 6553, 2);
}

TEST(CmAlgorithms, RationalMatrices) {
  CMRational id[9];
  for (int k = 0; k < 9; ++k) id[k] = CMRational{k % 4 == 0 ? 65536 : 0, 65536};
  CMRational* rows[3] = {id, id + 3, id + 6};
  CMRational inv[9];
  CMRational* out[3] = {inv, inv + 3, inv + 6};
  ASSERT_EQ(al_inverse_matrix(rows, out), 0);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(inv[k].numerator, k % 4 == 0 ? 65536 : 0);
    EXPECT_EQ(inv[k].denominator, 65536);
  }
  CMRational composed[9];
  CMRational* c[3] = {composed, composed + 3, composed + 6};
  ASSERT_EQ(al_compose_matrix(16, rows, rows, c), 0);
  EXPECT_EQ(composed[0].numerator, 65536);
  EXPECT_EQ(composed[0].denominator, 65536);

  // Rows already summing to the D50 white stay put.
  const double srgb[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7139};
  CMRational m[9];
  for (int k = 0; k < 9; ++k) m[k] = CMRational{static_cast<int32_t>(std::lround(srgb[k] * 65536)), 65536};
  CMRational regulated[9];
  ASSERT_EQ(al_regulate_rgb2xyz_array(m, regulated), 0);
  const double targets[3] = {0.9642, 1.0, 0.82491};
  for (int r = 0; r < 3; ++r) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      sum += regulated[3 * r + k].numerator / static_cast<double>(regulated[3 * r + k].denominator);
      EXPECT_NEAR(regulated[3 * r + k].numerator / 268435456.0, srgb[3 * r + k], 2e-4);
    }
    EXPECT_NEAR(sum, targets[r], 1e-7);
  }
  // The inverse, regulated, sends the D50 white to RGB (1, 1, 1).
  CMRational* mr[3] = {m, m + 3, m + 6};
  ASSERT_EQ(al_inverse_matrix(mr, out), 0);
  CMRational back[9];
  ASSERT_EQ(al_regulate_xyz2rgb_array(inv, back), 0);
  for (int r = 0; r < 3; ++r) {
    double w = 0;
    for (int k = 0; k < 3; ++k) w += back[3 * r + k].numerator / 268435456.0 * targets[k];
    EXPECT_NEAR(w, 1.0, 1e-4);
  }
  m[4].denominator = 0;
  EXPECT_EQ(al_inverse_matrix(mr, out), ISM_CM_ERR_UNSUPPORTED);
  EXPECT_EQ(al_regulate_rgb2xyz_array(m, regulated), ISM_CM_ERR_UNSUPPORTED);

  const double rows3[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  const int32_t v[3] = {100, 100, 100};
  int32_t r[3];
  CMConvCtx ctx{16, 20, v, r};
  al_matrix(3, 3, rows3, &ctx);
  EXPECT_EQ(r[0], 3200);
  EXPECT_EQ(r[2], 6400);
}

}  // namespace

#include "sdk/halftone/cmm/object/connect_param.h"

namespace {

TEST(ConnectParam, ObjectColourCodesAndChannels) {
  struct Row {
    int32_t code;
    int32_t object;
  };
  for (const Row& r : {Row{1, 1}, Row{0, 1}, Row{20, 1}, Row{2, 0}, Row{3, 2}, Row{4, 4}, Row{5, 3}, Row{7, 7}, Row{19, 19}}) {
    EXPECT_EQ(convert_color(r.code), r.object) << r.code;
  }
  struct Count {
    int32_t code;
    int32_t channels;
  };
  for (const Count& c : {Count{0, 1}, Count{4, 4}, Count{6, 2}, Count{19, 15}, Count{20, 1}, Count{2, 3}}) {
    EXPECT_EQ(mg_get_channel_count(c.code), c.channels) << c.code;
  }
}

}  // namespace

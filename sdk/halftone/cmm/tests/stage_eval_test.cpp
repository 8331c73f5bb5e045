// Stage evaluation: the per-stage steps in 28-bit fixed point and the chain
// step between stages.

#include <gtest/gtest.h>

#include <vector>

#include "sdk/halftone/cmm/object/stage_eval.h"

namespace {

// A chain and its work records, released on scope exit.
struct ChainRun {
  std::vector<CMObjParam> stages;
  std::vector<CMStageWork> work;
  CMConnectParam chain{};
  int32_t status = 0;
  explicit ChainRun(std::vector<CMObjParam> s) : stages(std::move(s)), work(stages.size()) {
    chain = CMConnectParam{static_cast<int32_t>(stages.size()), stages.data()};
    status = lc_create_precalc_info(&chain, work.data());
  }
  ~ChainRun() { lc_delete_precalc_info(&chain, work.data()); }
  std::vector<int32_t> run(std::vector<int32_t> in, int32_t options = 0) {
    for (size_t k = 0; k < in.size(); ++k) work[0].in[k] = in[k];
    lc_calc_chain(&chain, work.data(), options, true);
    return std::vector<int32_t>(work.back().out, work.back().out + 4);
  }
};

struct Curves {
  std::vector<int32_t> counts;
  std::vector<std::vector<int32_t>> tables;
  std::vector<int32_t*> pointers;
  Curves(int32_t channels, std::vector<int32_t> entries)
      : counts(static_cast<size_t>(channels), static_cast<int32_t>(entries.size())),
        tables(static_cast<size_t>(channels), entries) {
    for (auto& t : tables) pointers.push_back(t.data());
  }
  CMObjParam stage(int32_t in, int32_t out, int32_t version = 4, int32_t mode = 2) {
    CMObjParam s{};
    s.kind = CM_OBJ_CURVES;
    s.inputCode = in;
    s.outputCode = out;
    s.pcsVersion = version;
    s.curves = CM1dLutInfo{CM_ELEMENT_S32, static_cast<int32_t>(counts.size()), counts.data(), 16, mode, pointers.data()};
    return s;
  }
};

TEST(StageEval, CurveStages) {
  Curves identity(3, {0, 65535});
  ChainRun r({identity.stage(CM_OBJ_RGB, CM_OBJ_RGB)});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.run({1 << 27, 12345678, 0})[0], 1 << 27);
  EXPECT_EQ(r.run({1 << 27, 12345678, 0})[1], 12345678);
  EXPECT_EQ(r.run({-(1 << 26), 0, 0})[0], -(1 << 26));
  EXPECT_EQ(r.run({-(1 << 26), 0, 0}, CM_STEP_POSITIVE_NEGATIVES)[0], 1 << 26);

  std::vector<int32_t> ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int32_t>(i * 200);
  Curves sampled(3, ramp);
  ChainRun top({sampled.stage(CM_OBJ_RGB, CM_OBJ_RGB, 4, 1)});
  EXPECT_EQ(top.run({1 << 28, 0, 0})[0], 255 * 200 << 12);
}

TEST(StageEval, LabVersionsAreRescaledBetweenStages) {
  Curves identity(3, {0, 65535});
  ChainRun r({identity.stage(CM_OBJ_LAB, CM_OBJ_LAB, 2), identity.stage(CM_OBJ_LAB, CM_OBJ_LAB, 4)});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.run({0xFF00 << 12, 0, 0})[0], 0xFFFF << 12);
}

TEST(StageEval, GrayStagesExpandToXyz) {
  Curves identity(1, {0, 65535});
  ChainRun r({identity.stage(CM_OBJ_GRAY, CM_OBJ_XYZ)});
  ASSERT_EQ(r.status, 0);
  const int32_t v = 100000000;
  const std::vector<int32_t> out = r.run({v});
  EXPECT_EQ(out[0], static_cast<int32_t>(0.9642 * v) >> 1);
  EXPECT_EQ(out[1], v >> 1);
  EXPECT_EQ(out[2], static_cast<int32_t>(0.82491 * v) >> 1);
}

TEST(StageEval, YccMatrixClampsNegativeRgbUnlessAsked) {
  CMRational rows[3][3] = {{{65536, 65536}, {0, 65536}, {-65536, 65536}},
                           {{65536, 65536}, {0, 65536}, {0, 65536}},
                           {{65536, 65536}, {0, 65536}, {0, 65536}}};
  CMRational* coefficients[3] = {rows[0], rows[1], rows[2]};
  CMObjParam s{};
  s.kind = CM_OBJ_MATRIX;
  s.inputCode = 5;
  s.outputCode = CM_OBJ_RGB;
  s.matrix = CMObjMatrix{3, 3, coefficients, nullptr, 0};
  ChainRun r({s});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.run({1 << 26, 0, 1 << 27})[0], 0);
  // The product rounds by adding one half and truncating toward zero.
  EXPECT_NEAR(r.run({1 << 26, 0, 1 << 27}, CM_STEP_KEEP_NEGATIVE_RGB)[0], -(1 << 26), 1);
}

// A CMYK-to-Lab table whose last axis has three points and the others two:
// value = 16-bit scaled sum of the inputs.
struct CmykTable {
  std::vector<int32_t> grid;
  std::vector<int32_t> entries;
  explicit CmykTable(std::vector<int32_t> g) : grid(std::move(g)) {
    for (int32_t c = 0; c < grid[0]; ++c)
      for (int32_t m = 0; m < grid[1]; ++m)
        for (int32_t y = 0; y < grid[2]; ++y)
          for (int32_t k = 0; k < grid[3]; ++k) {
            const double sum = static_cast<double>(c) / (grid[0] - 1) + static_cast<double>(m) / (grid[1] - 1) +
                               static_cast<double>(y) / (grid[2] - 1) + static_cast<double>(k) / (grid[3] - 1);
            for (int o = 0; o < 3; ++o) entries.push_back(static_cast<int32_t>(sum / 4 * 65535));
          }
  }
  CMObjParam stage(int32_t inputs, int32_t outCode = CM_OBJ_LAB) {
    CMObjParam s{};
    s.kind = CM_OBJ_TABLE;
    s.inputCode = CM_OBJ_CMYK;
    s.outputCode = outCode;
    s.pcsVersion = 4;
    s.table = CMObjTable{CM_ELEMENT_S32, inputs, grid.data(), 16, 3, nullptr, entries.data()};
    return s;
  }
};

TEST(StageEval, CmykTablesWithUnevenGridsAreInterpolatedOverTheirOwnGrid) {
  for (const std::vector<int32_t>& g : {std::vector<int32_t>{3, 3, 3, 3}, std::vector<int32_t>{2, 2, 2, 3}}) {
    CmykTable t(g);
    ChainRun r({t.stage(4)});
    ASSERT_EQ(r.status, 0);
    const std::vector<int32_t> out = r.run({1 << 27, 1 << 26, 3 << 26, 1 << 28});
    const double expected = (0.5 + 0.25 + 0.75 + 1.0) / 4 * 65535 * 4096;
    EXPECT_NEAR(out[0], expected, 65536.0 * 8) << g[3];
  }
}

TEST(StageEval, TableStagesMustMatchTheirColourCodes) {
  CmykTable t({2, 2, 2, 2});
  // Declared as CMYK in but read as 3 inputs: refused before any buffer is used.
  ChainRun wrong({t.stage(3)});
  EXPECT_EQ(wrong.status, -1000);
  std::vector<int32_t> grid1 = {1, 2, 2, 2};
  CmykTable flat({2, 2, 2, 2});
  CMObjParam s = flat.stage(4);
  s.table.grid = grid1.data();
  ChainRun single({s});
  EXPECT_EQ(single.status, -1000);
  EXPECT_EQ(lc_get_channels(8), 4);
  EXPECT_EQ(lc_get_channels(19), 15);
  EXPECT_EQ(lc_get_channels(20), 0);
  EXPECT_EQ(lc_get_channels(0), 1);
}

}  // namespace

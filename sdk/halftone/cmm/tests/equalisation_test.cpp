// Equalisation tables: node positions from a chain's neutral response.

#include <gtest/gtest.h>

#include <vector>

#include "sdk/halftone/cmm/object/equalisation.h"
#include "sdk/halftone/cmm/tests/chain_test_support.h"

namespace {

using cmm_test::CurveChain;

struct Built {
  CMEnEqualTbl table{};
  int32_t status;
  Built(const CMConnectParam& chain, int32_t method, int32_t count, int32_t type = 2) {
    const int32_t counts[4] = {count, count, count, count};
    CMEnEqualRequest r{type, 16, method, counts};
    status = ISMOB_CreateEnEqualTbl(&r, &chain, &table);
  }
  ~Built() {
    if (table.handle != nullptr) ISMOB_FreeEnEqualTbl(&table);
  }
  std::vector<int32_t> axis(int32_t a) const {
    const auto* n = static_cast<const int32_t*>(table.nodes[a]);
    return std::vector<int32_t>(n, n + table.counts[a]);
  }
};

std::vector<int32_t> stored(std::vector<int32_t> nodes) {
  for (size_t k = 0; k < nodes.size(); ++k) nodes[k] = k + 1 == nodes.size() ? 0xFFFF : nodes[k] << 8;
  return nodes;
}

TEST(Equalisation, IdentityChainIsEqualisedAtItsResponseSteps) {
  CurveChain identity(CM_OBJ_RGB, CM_OBJ_RGB, {0, 65535});
  Built b(identity.chain, 1, 17);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(b.table.axes, 3);
  EXPECT_EQ(b.table.format, 2);
  EXPECT_EQ(b.axis(2), stored({0, 17, 33, 49, 65, 81, 97, 113, 129, 144, 160, 176, 192, 208, 224, 240, 255}));
  std::vector<int32_t> even(17);
  ASSERT_EQ(al_get_equal(17, even.data()), 0);
  EXPECT_EQ(even, (std::vector<int32_t>{0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255}));
  Built two(identity.chain, 1, 2);
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.axis(0), (std::vector<int32_t>{0, 0xFFFF}));
}

TEST(Equalisation, FallsBackToEvenSpacing) {
  CurveChain falling(CM_OBJ_RGB, CM_OBJ_RGB, {0, 40000, 30000, 65535});
  Built decreasing(falling.chain, 1, 17);
  ASSERT_EQ(decreasing.status, 0);
  EXPECT_EQ(decreasing.axis(1), stored({0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255}));

  CurveChain toCmyk(CM_OBJ_RGB, CM_OBJ_CMYK, {0, 65535});
  for (int32_t method : {0, 1}) {
    Built other(toCmyk.chain, method, 9);
    ASSERT_EQ(other.status, 0);
    EXPECT_EQ(other.axis(0), stored({0, 32, 64, 96, 128, 160, 192, 224, 255}));
  }
}

TEST(Equalisation, UnequalSpacingFollowsTheCurvature) {
  // A response that rises steeply near the dark end.
  std::vector<int32_t> entries(256);
  for (size_t i = 0; i < entries.size(); ++i) {
    const double x = static_cast<double>(i) / 255;
    entries[i] = static_cast<int32_t>(65535 * (x < 0.1 ? 6 * x : 0.6 + (x - 0.1) * 0.4 / 0.9));
  }
  CurveChain chain(CM_OBJ_RGB, CM_OBJ_RGB, entries);
  Built b(chain.chain, 0, 9, 0);
  ASSERT_EQ(b.status, 0);
  const auto* nodes = static_cast<const uint8_t*>(b.table.nodes[0]);
  EXPECT_EQ(nodes[0], 0);
  EXPECT_EQ(nodes[8], 255);
  bool nearKnee = false;
  for (int k = 1; k < 9; ++k) {
    EXPECT_GT(nodes[k], nodes[k - 1]);
    if (nodes[k] >= 22 && nodes[k] <= 30) nearKnee = true;
  }
  EXPECT_TRUE(nearKnee) << "a node lands at the bend of the response";

  // With fewer than 5 nodes only start, end and bisections are used.
  std::vector<int32_t> four(8);
  std::vector<int32_t> response(256);
  for (int i = 0; i < 256; ++i) response[static_cast<size_t>(i)] = i * 257;
  ASSERT_EQ(al_get_enequal(4, response.data(), four.data()), 0);
  EXPECT_EQ(four[0], 0);
  EXPECT_EQ(four[3], 255);
  EXPECT_TRUE(four[1] < four[2]);
}

TEST(Equalisation, RequestsAreChecked) {
  CurveChain identity(CM_OBJ_RGB, CM_OBJ_RGB, {0, 65535});
  EXPECT_EQ(Built(identity.chain, 2, 17).status, -1600);
  EXPECT_EQ(Built(identity.chain, 1, 17, 3).status, -1600);
  EXPECT_EQ(Built(identity.chain, 1, 1).status, -1600) << "an axis needs two nodes";
  EXPECT_EQ(Built(identity.chain, 1, 300).status, -1600);
  Built failed(identity.chain, 2, 17);
  EXPECT_EQ(ISMOB_FreeEnEqualTbl(&failed.table), -1600);
  EXPECT_EQ(ISMOB_FreeEnEqualTbl(nullptr), -1600);
}

TEST(Equalisation, Helpers) {
  int32_t list[6] = {9, 3, 9, 1, 3, 5};
  EXPECT_EQ(lc_sort_3d(256, 6, list), 6);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list[2], 5);
  EXPECT_EQ(list[3], 9);
  EXPECT_EQ(list[4], 256) << "duplicates go to the end as the limit";
  int32_t grid[4] = {0, 100, 255, 0};
  EXPECT_EQ(lc_add_grid(3, grid, 101, 2, 4, 1), 3);
  EXPECT_EQ(grid[1], 101);
  EXPECT_EQ(lc_add_grid(3, grid, 50, 2, 4, 1), 4);
  EXPECT_EQ(grid[3], 50);
  EXPECT_EQ(lc_add_grid(4, grid, 0, 1, 8, 1), 4) << "below the minimum distance from the ends";
}

}  // namespace

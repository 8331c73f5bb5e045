// Scan masks: what a polygon marks, the transpose, and forbidden offsets,
// each also checked against a brute-force model on cell sets.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "nesting/scanline/scanline_internal.h"

namespace dtf::scanline_detail {
namespace {

using Cells = std::set<std::pair<std::int64_t, std::int64_t>>;  // (column, row)

Cells cells_of(const ScanMask& mask) {
  Cells out;
  for (std::size_t k = 0; k < mask.rows.size(); ++k) {
    for (const ScanSpan& s : mask.rows[k]) {
      for (std::int64_t c = s.first; c <= s.last; ++c) out.insert({c, mask.first_row + static_cast<std::int64_t>(k)});
    }
  }
  return out;
}

VectorPolygon square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

VectorPolygon random_star(std::mt19937& rng, double cx, double cy, double radius) {
  std::uniform_int_distribution<int> count(3, 12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles(static_cast<std::size_t>(count(rng)));
  for (double& a : angles) a = 2.0 * std::numbers::pi * unit(rng);
  std::sort(angles.begin(), angles.end());
  VectorPolygon p;
  for (const double a : angles) {
    const double r = radius * (0.2 + 0.8 * unit(rng));
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

TEST(ScanMask, UnitSquareMarksItsRightEdgeCell) {
  const ScanMask m = raster_mask({square(0, 0, 1, 1)}, 0.04, {});
  EXPECT_EQ(m.first_row, 0);
  ASSERT_EQ(m.rows.size(), 25U);
  for (const SpanList& row : m.rows) EXPECT_EQ(row, (SpanList{{0, 25}}));
}

TEST(ScanMask, NegativeCoordinatesGiveNegativeCells) {
  const ScanMask m = raster_mask({square(-0.1, -0.1, 0.05, 0.05)}, 0.04, {});
  EXPECT_EQ(m.first_row, -3);
  ASSERT_EQ(m.rows.size(), 5U);
  EXPECT_EQ(m.rows.front(), (SpanList{{-3, 1}}));
}

TEST(ScanMask, PolygonsOfOneListMergeOnlyWithoutAnEmptyCellBetween) {
  const ScanMask apart = raster_mask({square(0, 0, 0.03, 0.03), square(0.09, 0, 0.11, 0.03)}, 0.04, {});
  EXPECT_EQ(apart.rows.front(), (SpanList{{0, 0}, {2, 2}}));
  const ScanMask touching = raster_mask({square(0, 0, 0.03, 0.03), square(0.05, 0, 0.07, 0.03)}, 0.04, {});
  EXPECT_EQ(touching.rows.front(), (SpanList{{0, 1}}));
}

TEST(ScanMask, EdgeAlongTheCentreLineIsCoveredByEdgeCoverage) {
  // The top edge runs along row 0's centre line y = 0.02.
  const ScanMask m = raster_mask({square(0.0, 0.02, 0.2, 0.1)}, 0.04, {});
  EXPECT_EQ(m.first_row, 0);
  EXPECT_EQ(m.rows.front(), (SpanList{{0, 5}}));
}

TEST(ScanMask, GeometryBeyondTheResourceProfileIsRefused) {
  const char* const text = "Scanline nesting geometry exceeds the preview resource profile.";
  auto message = [](const VectorPolygonList& p) {
    try {
      raster_mask(p, 0.04, {});
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message({square(0, 0, 21000 * 0.04, 1)}), text);
  EXPECT_EQ(message({}), text);
  EXPECT_EQ(message({{{0, 0}, {std::nan(""), 1}, {1, 1}}}), text);
  EXPECT_EQ(message({square(5e5, 0, 5e5 + 1, 1)}), text);
  EXPECT_EQ(message({square(0, 0, 19999 * 0.04, 1)}), "");
}

TEST(ScanMask, CancelIsPolledWhileRasterising) {
  EXPECT_THROW(raster_mask({square(0, 0, 1, 1)}, 0.04, [] { return true; }), NestingCancelled);
}

// Every point of a polygon lies in a marked cell, and every marked cell
// lies within one cell of the polygon.
TEST(ScanMask, MaskCoversThePolygonAndLittleMore) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 40; ++round) {
    const VectorPolygon p = random_star(rng, 1.0, 1.0, 0.8);
    const ScanMask m = raster_mask({p}, 0.04, {});
    const Cells cells = cells_of(m);
    for (int s = 0; s < 400; ++s) {
      const VectorPoint q{0.2 + 1.6 * unit(rng), 0.2 + 1.6 * unit(rng)};
      if (!vector_point_in_polygon(p, q, VectorBoundaryMode::IncludeBoundary)) continue;
      EXPECT_TRUE(cells.count({static_cast<std::int64_t>(std::floor(q.x / 0.04)),
                               static_cast<std::int64_t>(std::floor(q.y / 0.04))}))
          << round << " " << q.x << "," << q.y;
    }
    for (const VectorPoint& v : p) {
      EXPECT_TRUE(cells.count({static_cast<std::int64_t>(std::floor(v.x / 0.04)),
                               static_cast<std::int64_t>(std::floor(v.y / 0.04))}));
    }
    const VectorBounds b = vector_polygon_bounds(p);
    for (const auto& [c, r] : cells) {
      EXPECT_GE((c + 1) * 0.04, b.min_x - 1e-12);
      EXPECT_LE(c * 0.04, b.max_x + 1e-12);
      EXPECT_GE((r + 1) * 0.04, b.min_y - 1e-12);
      EXPECT_LE(r * 0.04, b.max_y + 1e-12);
    }
  }
}

TEST(ScanMask, TransposeHoldsTheSameCellsColumnByColumn) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    const ScanMask m = raster_mask({random_star(rng, 0.3, -0.2, 0.6), random_star(rng, 1.0, 0.4, 0.5)}, 0.04, {});
    const ScanMask t = transpose_mask(m);
    Cells swapped;
    for (const auto& [c, r] : cells_of(t)) swapped.insert({r, c});
    EXPECT_EQ(swapped, cells_of(m));
    for (const SpanList& column : t.rows) {
      for (std::size_t i = 1; i < column.size(); ++i) EXPECT_GT(column[i].first, column[i - 1].last + 1);
    }
  }
  EXPECT_TRUE(transpose_mask(ScanMask{}).rows.empty());
}

TEST(ScanMask, OffsetTableOfTwoSingleRowMasks) {
  ScanMask fixed{3, {{{0, 9}}}};
  ScanMask moving{1, {{{0, 4}}}};
  const ScanSolver::Obstacle table = forbidden_offset_table(fixed, moving, {});
  EXPECT_EQ(table.first_relative_row, 2);
  ASSERT_EQ(table.rows.size(), 1U);
  EXPECT_EQ(table.rows[0], (SpanList{{-4, 9}}));
  EXPECT_EQ(obstacle_slice(fixed, moving, 2), (SpanList{{-4, 9}}));
  EXPECT_TRUE(obstacle_slice(fixed, moving, 5).empty());
}

// The table and the slices name exactly the offsets at which the two masks
// share a cell.
TEST(ScanMask, ForbiddenOffsetsAreExactlyTheOverlaps) {
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    const ScanMask a = raster_mask({random_star(rng, 0.2, 0.2, 0.2)}, 0.04, {});
    const ScanMask b = raster_mask({random_star(rng, 0.3, 0.1, 0.2)}, 0.04, {});
    const Cells ca = cells_of(a);
    const Cells cb = cells_of(b);
    const ScanSolver::Obstacle table = forbidden_offset_table(a, b, {});
    for (std::int64_t dy = -20; dy <= 20; ++dy) {
      const SpanList slice = obstacle_slice(a, b, static_cast<std::int32_t>(dy));
      const std::int64_t r = dy - table.first_relative_row;
      const SpanList* row = r >= 0 && r < static_cast<std::int64_t>(table.rows.size())
                                ? &table.rows[static_cast<std::size_t>(r)]
                                : nullptr;
      EXPECT_EQ(slice, row ? *row : SpanList{});
      for (std::int64_t dx = -20; dx <= 20; ++dx) {
        bool overlap = false;
        for (const auto& [c, rr] : cb) overlap = overlap || ca.count({c + dx, rr + dy});
        bool forbidden = false;
        for (const ScanSpan& s : slice) forbidden = forbidden || (dx >= s.first && dx <= s.last);
        EXPECT_EQ(overlap, forbidden) << round << " " << dx << "," << dy;
      }
    }
  }
}

TEST(ScanVariant, QuarterTurnIsExactAndStartsAtTheOrigin) {
  const ScanVariant v = make_variant({square(0, 0, 2, 1)}, 2.0, 1.0, 90.0, 0.0, 0.04, {});
  EXPECT_DOUBLE_EQ(v.width, 1.0);
  EXPECT_DOUBLE_EQ(v.height, 2.0);
  const VectorBounds b = v.bounds;
  EXPECT_EQ(b.min_x, 0.0);
  EXPECT_EQ(b.min_y, 0.0);
  EXPECT_EQ(b.max_x, 1.0);
  EXPECT_EQ(b.max_y, 2.0);
  // Grown by half a gap of 0.2: the mask reaches 0.1 beyond the outline.
  const ScanVariant g = make_variant({square(0, 0, 2, 1)}, 2.0, 1.0, 0.0, 0.2, 0.04, {});
  EXPECT_EQ(g.mask.first_row, -3);
  EXPECT_EQ(g.mask.rows[3], (SpanList{{-3, 52}}));
}

TEST(SpanLists, InsertMergesTouchingSpansAndFirstFreeSkipsCoveredStart) {
  SpanList s;
  insert_span(s, {5, 7});
  insert_span(s, {0, 2});
  insert_span(s, {3, 4});
  EXPECT_EQ(s, (SpanList{{0, 7}}));
  insert_span(s, {9, 9});
  EXPECT_EQ(s, (SpanList{{0, 7}, {9, 9}}));
  EXPECT_EQ(first_free_from_zero(s), 8);
  EXPECT_EQ(first_free_from_zero({{-5, -1}, {1, 3}}), 0);
  EXPECT_EQ(first_free_from_zero({{-5, 0}, {1, 3}}), 4);
}

}  // namespace
}  // namespace dtf::scanline_detail

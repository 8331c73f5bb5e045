#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nesting/contour/minkowski_sum_internal.h"
#include "nesting/contour/shapes/shape_preparation.h"
#include "testing/nesting/strip_instances.h"

namespace dtf::contour_clipper_detail {
namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

Path path_of(const VectorPolygon& polygon, double scale = 1e9) {
  Path p;
  for (const VectorPoint& q : polygon) p.emplace_back(std::llround(q.x * scale), std::llround(q.y * scale));
  return p;
}

double total_area(const Paths& paths) {
  double a = 0.0;
  for (const Path& p : paths) a += ClipperLib::Area(p);
  return a;
}

// Area of the symmetric difference of two regions given as Clipper
// solutions (outer rings positive, holes negative).
double xor_area(const Paths& a, const Paths& b) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(a, ClipperLib::ptSubject, true);
  clipper.AddPaths(b, ClipperLib::ptClip, true);
  Paths out;
  clipper.Execute(ClipperLib::ctXor, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return std::fabs(total_area(out));
}

TEST(ConvexPieces, CutsAtReflexVerticesOnly) {
  std::vector<Path> pieces;
  ASSERT_TRUE(convex_pieces(path_of({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1), pieces));  // clockwise
  ASSERT_EQ(pieces.size(), 1U);
  EXPECT_GT(ClipperLib::Area(pieces[0]), 0.0) << "pieces come counter-clockwise";

  const Path l_shape = path_of({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 1);
  ASSERT_TRUE(convex_pieces(l_shape, pieces));
  EXPECT_EQ(pieces.size(), 2U);
  double area = 0.0;
  for (const Path& piece : pieces) {
    area += ClipperLib::Area(piece);
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const IntPoint& a = piece[i];
      const IntPoint& b = piece[(i + 1) % piece.size()];
      const IntPoint& c = piece[(i + 2) % piece.size()];
      EXPECT_GE((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X), 0) << "a reflex corner in a piece";
    }
  }
  EXPECT_EQ(area, 5.0);

  // A point on a straight edge goes; a spike or a bow tie is refused.
  EXPECT_TRUE(convex_pieces(path_of({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 1), pieces));
  EXPECT_EQ(pieces.size(), 1U);
  EXPECT_FALSE(convex_pieces(path_of({{0, 0}, {2, 0}, {3, 0}, {2, 0}, {2, 2}, {0, 2}}, 1), pieces));
  EXPECT_FALSE(convex_pieces(path_of({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1), pieces));
  EXPECT_FALSE(convex_pieces(path_of({{0, 0}, {1, 1}, {2, 2}}, 1), pieces));
}

TEST(MinkowskiSum, BothWaysGiveTheWholeSumWhereBareParallelogramsFail) {
  // A pair of the "shirts" outlines on which a bare union of the edge
  // parallelograms (ClipperLib::MinkowskiSum of polyclipping 6.4.2) gives
  // 79.48 of the true 131.
  const Path strip = path_of({{0, 0}, {0, -3}, {-1, -3}, {-1, 0}});
  Path shirt = path_of({{1, 0}, {1, 7}, {0, 11}, {4, 12}, {9, 11}, {8, 8}, {8, 5}, {9, 3}, {8, 3}, {8, 0}});
  for (IntPoint& p : shirt) p = {-p.X, -p.Y};
  Paths filled;
  minkowski_sum_by_edge_parallelograms(strip, shirt, filled);
  Paths pieces;
  ASSERT_TRUE(minkowski_sum_by_convex_pieces(strip, shirt, pieces));
  EXPECT_NEAR(total_area(filled) / 1e18, 131.0, 1e-6);
  EXPECT_NEAR(total_area(pieces) / 1e18, 131.0, 1e-6);
}

class OutlineSums : public ::testing::TestWithParam<std::string> {};

// Every pair of pieces of an instance, in every pair of allowed rotations:
// both ways of building the sum give the same region, and it is at least as
// large as the Brunn-Minkowski bound.
TEST_P(OutlineSums, ConvexPiecesAndParallelogramsAgree) {
  const testing::StripInstance* inst = nullptr;
  static const std::vector<testing::StripInstance> instances = testing::load_strip_instances("outlines");
  for (const testing::StripInstance& i : instances) {
    if (i.name == GetParam()) inst = &i;
  }
  ASSERT_NE(inst, nullptr) << "bench/data/nesting/outlines not found";
  std::vector<VectorNestingShape> shapes;
  for (std::size_t i = 0; i < inst->pieces.size(); ++i) {
    VectorNestingShape s;
    s.id = "p" + std::to_string(i);
    s.contour = inst->pieces[i].polygon;
    s.rotations = inst->pieces[i].rotations;
    shapes.push_back(std::move(s));
  }
  const auto prepared = experimental_contour_prepare_shapes(shapes, 0.0, {}, {0, 90, 180, 270}, nullptr);
  auto turned = [](const VectorPolygon& p, double degrees, double sign) {
    VectorPolygon out = vector_transform_polygon_list({p}, degrees, 0, 0).front();
    for (VectorPoint& q : out) q = {sign * q.x, sign * q.y};
    return path_of(out);
  };
  std::size_t pairs = 0;
  for (const VectorNestingShape& a : prepared) {
    for (const VectorNestingShape& b : prepared) {
      for (double ra : a.rotations) {
        for (double rb : b.rotations) {
          const Path pa = turned(a.contour, ra, 1.0);
          const Path pb = turned(b.contour, rb, -1.0);
          Paths by_pieces;
          Paths by_quads;
          ASSERT_TRUE(minkowski_sum_by_convex_pieces(pa, pb, by_pieces)) << a.id << " " << b.id;
          minkowski_sum_by_edge_parallelograms(pa, pb, by_quads);
          const double area = total_area(by_quads);
          const double bound = std::pow(std::sqrt(std::fabs(ClipperLib::Area(pa))) +
                                            std::sqrt(std::fabs(ClipperLib::Area(pb))),
                                        2);
          SCOPED_TRACE(a.id + "@" + std::to_string(ra) + " " + b.id + "@" + std::to_string(rb));
          ASSERT_GE(area, bound * (1 - 1e-12));
          // Clipper rounds its intersection points to whole units, so the two
          // unions may differ by slivers a unit thin.
          ASSERT_LE(xor_area(by_pieces, by_quads), 1e-10 * area);
          ++pairs;
        }
      }
    }
  }
  EXPECT_GT(pairs, 0U);
}

INSTANTIATE_TEST_SUITE_P(Instances, OutlineSums, ::testing::Values("shirts", "albano"));
INSTANTIATE_TEST_SUITE_P(Slow, OutlineSums,
                         ::testing::Values("blaz1", "dagli", "fu", "jakobs1", "jakobs2", "mao", "marques", "shapes0",
                                           "shapes1", "swim", "trousers"));

}  // namespace
}  // namespace dtf::contour_clipper_detail

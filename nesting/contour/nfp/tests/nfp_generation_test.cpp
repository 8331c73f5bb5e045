#include <gtest/gtest.h>

#include <clipper.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "nesting/contour/layout_validation.h"
#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/nfp/nfp_internal.h"

namespace dtf {
namespace {

using contour_nfp_detail::nfp_turned_outline;

VectorPolygon rect(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

ExperimentalContourNfpRequest request(VectorPolygon a, VectorPolygon b, bool inside, double ra = 0, double rb = 0) {
  ExperimentalContourNfpRequest r;
  experimental_contour_nfp_set_request(r, {inside ? "-1" : "a", inside ? "bin" : "a", "", std::move(a)},
                                       {"b", "b", "", std::move(b)}, ra, rb, inside);
  return r;
}

VectorPolygon moved(const VectorPolygon& p, double dx, double dy) {
  VectorPolygon out = p;
  for (VectorPoint& q : out) {
    q.x += dx;
    q.y += dy;
  }
  return out;
}

TEST(NfpGeneration, RefusesBadInputWithItsReason) {
  const VectorPolygon tri{{0, 0}, {1, 0}, {0, 1}};
  struct Case {
    ExperimentalContourNfpRequest r;
    const char* error;
  };
  ExperimentalContourNfpRequest orbit = request(tri, tri, false);
  orbit.concave_orbit = true;
  const Case cases[] = {
      {request(tri, tri, false, std::nan(""), 0), "invalid non-finite NFP rotation"},
      {request(tri, tri, false, 0, std::numeric_limits<double>::infinity()), "invalid non-finite NFP rotation"},
      {request({{0, 0}, {1, 1}}, tri, false), "invalid NFP input polygon"},
      {request(tri, {{0, 0}, {0, 0}, {0, 0}}, false), "invalid NFP input polygon"},
      {request(tri, tri, true), "inside NFP currently supports the SVGnest rectangle-bin fast path only"},
      {orbit, "outside concave orbit NFP is not implemented in the native cache layer"},
      {request(rect(0, 0, 2, 2), rect(0, 0, 2.01, 1), true), "NFP generation returned no polygons"},
  };
  for (const Case& c : cases) {
    const ExperimentalContourNfpResult r = experimental_contour_nfp_generate(c.r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.polygons.empty());
    EXPECT_FALSE(r.key.empty());
  }
}

TEST(NfpGeneration, InnerNfpOfTheSheetRectangle) {
  VectorPolygon sheet = rect(0, 0, 20, 100);
  sheet.push_back(sheet.front());  // a closing point is cleaned away
  // Reference point (0, 0), box (-1, -2) to (4, 3).
  const auto r = experimental_contour_nfp_generate(request(sheet, {{0, 0}, {-1, -2}, {4, -2}, {4, 3}, {-1, 3}}, true));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.polygons.size(), 1U);
  const VectorBounds b = vector_polygon_bounds(r.polygons[0]);
  EXPECT_DOUBLE_EQ(b.min_x, 1.0);
  EXPECT_DOUBLE_EQ(b.min_y, 2.0);
  EXPECT_DOUBLE_EQ(b.max_x, 16.0);
  EXPECT_DOUBLE_EQ(b.max_y, 97.0);
  EXPECT_GT(vector_polygon_signed_area(r.polygons[0]), 0.0);
  EXPECT_EQ(r.key, R"({"A":-1,"B":"b","inside":true,"Arotation":0,"Brotation":0})");

  // As wide as the sheet within 1e-9: a segment-thin NFP.
  const auto thin = experimental_contour_nfp_generate(request(rect(0, 0, 2, 2), rect(0, 0, 2 + 5e-10, 1), true));
  ASSERT_TRUE(thin.ok);
  const VectorBounds tb = vector_polygon_bounds(thin.polygons[0]);
  EXPECT_LE(tb.max_x - tb.min_x, 1e-9);
}

TEST(NfpGeneration, RectanglesGiveTheSumRectangleAtTheReferencePoint) {
  const auto r = experimental_contour_nfp_generate(request(rect(0, 0, 3, 2), rect(5, 5, 1, 4), false));
  ASSERT_TRUE(r.ok) << r.error;
  const VectorBounds b = vector_polygon_bounds(r.polygons[0]);
  // B's reference point (5, 5) may go from (-1, -4) to (3, 2).
  EXPECT_NEAR(b.min_x, -1.0, 1e-9);
  EXPECT_NEAR(b.min_y, -4.0, 1e-9);
  EXPECT_NEAR(b.max_x, 3.0, 1e-9);
  EXPECT_NEAR(b.max_y, 2.0, 1e-9);
  EXPECT_GT(vector_polygon_signed_area(r.polygons[0]), 0.0);
}

TEST(NfpGeneration, QuarterTurnsAndZeroTurnKeepExactCoordinates) {
  const VectorPolygon p{{0.1, 0.2}, {3.3, 0.25}, {1.7, 2.9}};
  const VectorPolygon same = nfp_turned_outline(p, 0.0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(same[i].x, p[i].x);
    EXPECT_EQ(same[i].y, p[i].y);
  }
  const VectorPolygon turned = nfp_turned_outline(p, 90.0);
  EXPECT_NEAR(turned[1].x, -0.25, 1e-15);
  EXPECT_NEAR(turned[1].y, 3.3, 1e-15);
  // A full turn and a negative quarter are normalised before turning.
  const auto a = experimental_contour_nfp_generate(request(rect(0, 0, 2, 1), p, false, 0, 360));
  const auto b = experimental_contour_nfp_generate(request(rect(0, 0, 2, 1), p, false, 0, 0));
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.polygons[0].size(), b.polygons[0].size());
  EXPECT_EQ(a.canonical_key, b.canonical_key);
}

// ---------------------------------------------------------------------------
// The NFP property over random simple polygons.

constexpr double kScale = 1e9;

ClipperLib::Path to_path(const VectorPolygon& p) {
  ClipperLib::Path path;
  for (const VectorPoint& q : p) path.emplace_back(std::llround(q.x * kScale), std::llround(q.y * kScale));
  return path;
}

// Area shared by two regions (outer ring plus holes, even-odd), computed
// with Clipper here in the test.
double shared_area(const VectorPolygonList& a, const VectorPolygonList& b) {
  ClipperLib::Clipper clipper;
  for (const VectorPolygon& ring : a) clipper.AddPath(to_path(ring), ClipperLib::ptSubject, true);
  for (const VectorPolygon& ring : b) clipper.AddPath(to_path(ring), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  clipper.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  double area = 0.0;
  for (const ClipperLib::Path& p : out) area += std::fabs(ClipperLib::Area(p));
  return area / (kScale * kScale);
}

double boundary_distance(const VectorPolygon& ring, VectorPoint p) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ring.size(); ++i) {
    best = std::min(best, vector_point_segment_distance_squared(p, ring[i], ring[(i + 1) % ring.size()]));
  }
  return std::sqrt(best);
}

struct Part {
  VectorPolygon outer;
  VectorPolygonList holes;
  std::string kind;
};

// Star-shaped about the origin, radii 0.5 to 1.5: simple, usually concave.
// Its hole, the same star at 0.3, lies inside it.
Part star(std::mt19937& rng, bool with_hole) {
  std::uniform_int_distribution<int> count(5, 18);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(rng);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(2 * std::numbers::pi * (i + 0.8 * unit(rng)) / n);
  Part part{{}, {}, with_hole ? "star with hole" : "star"};
  VectorPolygon hole;
  for (double t : angles) {
    const double r = 0.5 + unit(rng);
    part.outer.push_back({r * std::cos(t), r * std::sin(t)});
    hole.push_back({0.3 * r * std::cos(t), 0.3 * r * std::sin(t)});
  }
  if (with_hole) part.holes.push_back(VectorPolygon(hole.rbegin(), hole.rend()));
  return part;
}

// Points on a circle: convex.
Part convex(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(3, 12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(rng);
  const double r = 0.4 + unit(rng);
  Part part{{}, {}, "convex"};
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * (i + 0.7 * unit(rng)) / n;
    part.outer.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return part;
}

// A skyline of columns of random heights over a base: rectilinear and
// concave, the NFP's rectangle-decomposition path.
Part skyline(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(1, 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int columns = count(rng);
  Part part{{{0, 0}}, {}, "rectilinear"};
  double x = 0.0;
  std::vector<std::pair<double, double>> tops;
  for (int c = 0; c < columns; ++c) {
    const double w = 0.2 + 0.5 * unit(rng);
    tops.push_back({x + w, 0.3 + 1.2 * unit(rng)});
    x += w;
  }
  part.outer.push_back({x, 0});
  for (int c = columns - 1; c >= 0; --c) {
    const double left = c == 0 ? 0.0 : tops[c - 1].first;
    part.outer.push_back({tops[c].first, tops[c].second});
    part.outer.push_back({left, tops[c].second});
  }
  part.outer = vector_nesting_detail::clean_polygon(part.outer);
  return part;
}

Part random_part(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      return convex(rng);
    case 1:
      return skyline(rng);
    case 2:
      return star(rng, true);
    default:
      return star(rng, false);
  }
}

double random_rotation(std::mt19937& rng) {
  static const double rotations[] = {0, 90, 180, 270, 17.5, 45, 123.25, 301};
  return rotations[std::uniform_int_distribution<std::size_t>(0, 7)(rng)];
}

VectorPolygonList turned(const Part& part, double degrees) {
  VectorPolygonList rings{nfp_turned_outline(part.outer, degrees)};
  for (const VectorPolygon& h : part.holes) rings.push_back(nfp_turned_outline(h, degrees));
  return rings;
}

VectorPolygonList moved_rings(const VectorPolygonList& rings, double dx, double dy) {
  VectorPolygonList out;
  for (const VectorPolygon& r : rings) out.push_back(moved(r, dx, dy));
  return out;
}

// Holes of the whole Minkowski sum of A and -B (moved by B's reference
// point): translations at which B sits in a pocket of A. The NFP keeps only
// the outer boundary, so those positions count as taken.
VectorPolygonList sum_holes(const VectorPolygon& a, const VectorPolygon& b) {
  ClipperLib::Path neg_b = to_path(b);
  for (ClipperLib::IntPoint& p : neg_b) {
    p.X = -p.X;
    p.Y = -p.Y;
  }
  ClipperLib::Paths sum;
  ClipperLib::MinkowskiSum(to_path(a), neg_b, sum, true);
  VectorPolygonList holes;
  for (const ClipperLib::Path& path : sum) {
    if (ClipperLib::Orientation(path)) continue;
    VectorPolygon hole;
    for (const ClipperLib::IntPoint& p : path) hole.push_back({p.X / kScale + b[0].x, p.Y / kScale + b[0].y});
    holes.push_back(std::move(hole));
  }
  return holes;
}

class NfpProperty : public ::testing::TestWithParam<int> {};

// A part placed at any vertex of its outer NFP touches the fixed part but
// does not overlap it; strictly inside the NFP it overlaps the fixed part's
// outline; strictly outside it is clear. Holes do not take part: parts are
// nested by their outer outlines.
TEST_P(NfpProperty, OuterNfpVerticesTouchInsideOverlapsOutsideIsClear) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr double kMargin = 1e-3;
  constexpr int kTrials = 40;
  for (int trial = 0; trial < kTrials; ++trial) {
    const Part a = random_part(rng);
    const Part b = random_part(rng);
    const double ra = random_rotation(rng);
    const double rb = random_rotation(rng);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + a.kind + " at " + std::to_string(ra) + " against " + b.kind +
                 " at " + std::to_string(rb));
    const ExperimentalContourNfpResult nfp = experimental_contour_nfp_generate(request(a.outer, b.outer, false, ra, rb));
    ASSERT_TRUE(nfp.ok) << nfp.error;
    const VectorPolygon& ring = nfp.polygons.front();
    EXPECT_GT(vector_polygon_signed_area(ring), 0.0);

    const VectorPolygonList fixed = turned(a, ra);
    const VectorPolygonList moving = turned(b, rb);
    const VectorPoint reference = moving.front().front();
    auto placed_at = [&](VectorPoint v) { return moved_rings(moving, v.x - reference.x, v.y - reference.y); };

    for (const VectorPoint& v : ring) {
      const VectorPolygonList part = placed_at(v);
      ASSERT_LT(shared_area(fixed, part), 1e-7) << "overlap at NFP vertex (" << v.x << ", " << v.y << ")";
      ASSERT_LE(vector_polygonal_region_distance(fixed.front(), {}, part.front(), {}), 1e-6)
          << "no contact at NFP vertex (" << v.x << ", " << v.y << ")";
    }

    const VectorPolygonList pockets = sum_holes(fixed.front(), moving.front());
    const VectorBounds box = vector_polygon_bounds(ring);
    int inside = 0;
    int outside = 0;
    for (int s = 0; s < 60; ++s) {
      const VectorPoint p{box.min_x - 0.2 + (box.max_x - box.min_x + 0.4) * unit(rng),
                          box.min_y - 0.2 + (box.max_y - box.min_y + 0.4) * unit(rng)};
      if (boundary_distance(ring, p) <= kMargin) continue;
      const VectorPolygonList part = placed_at(p);
      if (vector_point_in_polygon(ring, p, VectorBoundaryMode::ExcludeBoundary)) {
        bool in_pocket = false;
        for (const VectorPolygon& pocket : pockets) {
          in_pocket = in_pocket || boundary_distance(pocket, p) <= kMargin ||
                      vector_point_in_polygon(pocket, p, VectorBoundaryMode::IncludeBoundary);
        }
        if (in_pocket) continue;
        ++inside;
        ASSERT_TRUE(vector_polygons_overlap(fixed.front(), part.front(), 1e-9))
            << "no overlap strictly inside the NFP at (" << p.x << ", " << p.y << ")";
      } else {
        ++outside;
        ASSERT_FALSE(vector_polygons_overlap(fixed.front(), part.front(), 1e-9))
            << "overlap strictly outside the NFP at (" << p.x << ", " << p.y << ")";
      }
    }
    EXPECT_GT(inside + outside, 0);
  }
}

// Every position of the inner NFP keeps the part on the sheet; just outside
// it the part leaves the sheet.
TEST_P(NfpProperty, InnerNfpKeepsThePartOnTheSheet) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) + 1000U);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const Part b = random_part(rng);
    const double rb = random_rotation(rng);
    const double ox = 10 * unit(rng) - 5;
    const double oy = 10 * unit(rng) - 5;
    const VectorPolygon sheet = rect(ox, oy, 3 + 10 * unit(rng), 3 + 10 * unit(rng));
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + b.kind + " at " + std::to_string(rb));
    const ExperimentalContourNfpResult nfp = experimental_contour_nfp_generate(request(sheet, b.outer, true, 0, rb));
    ASSERT_TRUE(nfp.ok) << nfp.error;
    const VectorPolygon& region = nfp.polygons.front();
    const VectorPolygon moving = nfp_turned_outline(b.outer, rb);
    auto on_sheet = [&](VectorPoint v) {
      for (const VectorPoint& q : moved(moving, v.x - moving[0].x, v.y - moving[0].y)) {
        if (!vector_point_in_polygon(sheet, q, VectorBoundaryMode::IncludeBoundary)) return false;
      }
      return true;
    };
    for (const VectorPoint& v : region) EXPECT_TRUE(on_sheet(v)) << "corner (" << v.x << ", " << v.y << ")";
    const VectorBounds box = vector_polygon_bounds(region);
    for (int s = 0; s < 20; ++s) {
      const VectorPoint p{box.min_x + (box.max_x - box.min_x) * unit(rng),
                          box.min_y + (box.max_y - box.min_y) * unit(rng)};
      EXPECT_TRUE(on_sheet(p));
    }
    for (const VectorPoint& off : {VectorPoint{box.min_x - 1e-3, box.min_y}, VectorPoint{box.max_x + 1e-3, box.max_y},
                                   VectorPoint{box.min_x, box.max_y + 1e-3}, VectorPoint{box.max_x, box.min_y - 1e-3}}) {
      EXPECT_FALSE(on_sheet(off)) << "(" << off.x << ", " << off.y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NfpProperty, ::testing::Values(1, 2, 3));
INSTANTIATE_TEST_SUITE_P(Slow, NfpProperty, ::testing::Range(10, 40));

}  // namespace
}  // namespace dtf

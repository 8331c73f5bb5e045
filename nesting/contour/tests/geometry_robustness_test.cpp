// Random and hostile rings (NaN, infinities, huge and repeated points,
// self-crossings) through the toolkit, the Clipper adapter, the contour
// solver's preparation and NFPs, and vector nesting: nothing may crash, and the adapter fails only with its own
// documented exceptions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/layout_validation.h"
#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/shapes/shape_preparation.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf {
namespace {

VectorPolygon hostile_ring(std::mt19937& rng) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2e6, 0.0, 1e-12};
  std::uniform_int_distribution<int> count(0, 9);
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_real_distribution<double> coord(-5.0, 5.0);
  VectorPolygon ring;
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    VectorPoint p{coord(rng), coord(rng)};
    const int k = kind(rng);
    if (k < 8 && kind(rng) == 0) p.x = specials[k];
    if (k == 9 && !ring.empty()) p = ring.back();
    ring.push_back(p);
  }
  return ring;
}

template <typename F>
void only_documented_failures(F&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text == "Nesting: non-finite polygon coordinate" ||
                text == "Nesting: invalid polygon intersection extent")
        << text;
  } catch (const std::out_of_range& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text == "Nesting: polygon coordinate exceeds the supported precision range" ||
                text == "Nesting: contour spacing exceeds the supported precision range")
        << text;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Nesting: ", 0), 0U) << e.what();
  }
}

TEST(GeometryRobustness, HostileRingsThroughToolkitAndClipper) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    const VectorPolygon a = hostile_ring(rng);
    const VectorPolygon b = hostile_ring(rng);
    const VectorPolygonList holes{hostile_ring(rng)};
    (void)vector_is_simple_polygon(a);
    (void)vector_simplify_rdp(a, 0.3, round % 2 == 0);
    (void)vector_polygons_overlap(a, b, 1e-9);
    (void)vector_clean_polygon_edges_within_gap(vector_nesting_detail::clean_polygon(a),
                                                vector_nesting_detail::clean_polygon(b), 0.25);
    (void)vector_polygonal_region_is_valid(a, holes);
    (void)vector_point_in_polygon(a, b.empty() ? VectorPoint{} : b.front(), VectorBoundaryMode::IncludeBoundary);
    only_documented_failures([&] { (void)vector_polygonal_regions_conflict(a, holes, b, {}, 0.25); });
    only_documented_failures([&] { (void)experimental_contour_clipper_union_polygons({a, b}); });
    only_documented_failures([&] { (void)experimental_contour_clipper_covers_polygon(a, b); });
    only_documented_failures([&] { (void)experimental_contour_clipper_offset_polygon(a, 0.1); });
    only_documented_failures([&] { (void)experimental_contour_clipper_minkowski_difference(a, b); });
    only_documented_failures([&] { (void)vector_polygonal_regions_overlap_standard(a, holes, b, {}, 1e-9); });
  }
}

// The contour solver's preparation and NFP layer on the same rings: they
// report bad input in their records or throw the adapter's documented
// exceptions, and a cache whose lookup threw stays usable.
TEST(GeometryRobustness, HostileRingsThroughShapePreparationAndNfps) {
  std::mt19937 rng(4049);
  ExperimentalContourNfpCache cache;
  ExperimentalContourNfpDiagnostics d;
  const ExperimentalContourNfpShape square{"sq", "sq", "", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (int round = 0; round < 300; ++round) {
    const VectorPolygon a = hostile_ring(rng);
    const VectorPolygon b = hostile_ring(rng);
    only_documented_failures([&] { (void)experimental_contour_reduce_placement_polygon(a, {}); });
    VectorNestingShape shape;
    shape.id = "s";
    shape.contour = a;
    shape.components = round % 2 == 0 ? VectorPolygonList{} : VectorPolygonList{a, b};
    shape.rotations = {std::numeric_limits<double>::quiet_NaN(), 90.0};
    only_documented_failures([&] { (void)experimental_contour_prepare_shapes({shape}, 0.2, {}, {0.0, 1e300}, nullptr); });
    ExperimentalContourNfpRequest r;
    experimental_contour_nfp_set_request(r, {"a", "", "", a}, {"b", "", "", b}, round * 37.0, -round * 11.0,
                                         round % 3 == 0);
    only_documented_failures([&] { (void)experimental_contour_nfp_generate(r); });
    only_documented_failures([&] { (void)experimental_contour_nfp_get_cached(cache, r, d, {}); });
    ExperimentalContourNfpRequest ok;
    experimental_contour_nfp_set_request(ok, square, square, 0.0, round, false);
    EXPECT_TRUE(experimental_contour_nfp_get_cached(cache, ok, d, {}).ok);
  }
}

TEST(GeometryRobustness, HostileShapesThroughVectorNesting) {
  std::mt19937 rng(77);
  VectorNestingConfig cfg;
  cfg.sheet_width = 12;
  cfg.max_length = 12;
  cfg.gap = 0.2;
  cfg.max_candidates = 400;
  for (int round = 0; round < 30; ++round) {
    std::vector<VectorNestingShape> shapes;
    for (int k = 0; k < 4; ++k) {
      VectorNestingShape s;
      s.id = "s" + std::to_string(k);
      s.contour = hostile_ring(rng);
      if (k == 1) s.components = {hostile_ring(rng), hostile_ring(rng)};
      if (k == 2) s.holes = {hostile_ring(rng)};
      s.render_w = (round % 3 == 0) ? std::numeric_limits<double>::quiet_NaN() : 3.0;
      s.quantity = 2;
      s.rotations = {0.0, 45.0, std::numeric_limits<double>::infinity()};
      shapes.push_back(std::move(s));
    }
    const VectorNestingResult r = VectorNesting(cfg).calculate(shapes);
    EXPECT_EQ(r.placed + r.unplaced.size(), 8U);
    only_documented_failures([&] { (void)validate_vector_nesting_materialized_geometry(r, cfg); });
  }
}

}  // namespace
}  // namespace dtf

#include "nesting/contour/backend/active_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <thread>

#include "nesting/contour/layout_validation.h"
#include "nesting/contour/solver/native_solver_internal.h"
#include "testing/nesting/nesting_shapes.h"
#include "testing/nesting/strip_instances.h"

namespace dtf {
namespace {

using Clock = std::chrono::steady_clock;

using testing::nesting_shape;
using testing::rect;

struct Log {
  std::vector<std::string> lines;
  int progress = 0;
  ExperimentalContourBackendCallbacks callbacks() {
    ExperimentalContourBackendCallbacks c;
    c.log = [this](const std::string& line) { lines.push_back(line); };
    c.progress = [this] { ++progress; };
    return c;
  }
};

ExperimentalContourBackendRequest request_for(std::vector<VectorNestingShape> shapes, double gap = 0.0) {
  ExperimentalContourBackendRequest r;
  r.shapes = std::move(shapes);
  r.config.sheet_width = 20.0;
  r.config.max_length = 30.0;
  r.config.gap = gap;
  r.config.max_sheets = 10;
  r.config.default_rotations = {};
  return r;
}

// ---------------------------------------------------------------------------
// An independent reading of a layout: brute-force geometry, nothing shared
// with the solver or its validator.

double segment_point_distance(VectorPoint p, VectorPoint a, VectorPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool segments_cross(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d) {
  auto orient = [](VectorPoint p, VectorPoint q, VectorPoint r) {
    const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return (v > 0) - (v < 0);
  };
  return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

bool inside(const VectorPolygon& ring, VectorPoint p) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
        p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x) {
      in = !in;
    }
  }
  return in;
}

struct RingRelation {
  bool overlap = false;
  double distance = 0.0;
};

double distance_to_ring(const VectorPolygon& ring, VectorPoint p) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ring.size(); ++i)
    best = std::min(best, segment_point_distance(p, ring[i], ring[(i + 1) % ring.size()]));
  return best;
}

// Overlap: edges that cross, or a vertex or edge midpoint of one ring well
// inside the other. Distance: between the boundaries.
RingRelation relate(const VectorPolygon& a, const VectorPolygon& b) {
  RingRelation out;
  out.distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VectorPoint p = a[i];
    const VectorPoint q = a[(i + 1) % a.size()];
    for (std::size_t k = 0; k < b.size(); ++k) {
      const VectorPoint r = b[k];
      const VectorPoint s = b[(k + 1) % b.size()];
      if (segments_cross(p, q, r, s)) out.overlap = true;
      out.distance = std::min({out.distance, segment_point_distance(p, r, s), segment_point_distance(q, r, s),
                               segment_point_distance(r, p, q), segment_point_distance(s, p, q)});
    }
  }
  auto well_inside = [](const VectorPolygon& ring, VectorPoint p) {
    return inside(ring, p) && distance_to_ring(ring, p) > 1e-7;
  };
  for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    for (std::size_t i = 0; i < x->size(); ++i) {
      const VectorPoint p = (*x)[i];
      const VectorPoint q = (*x)[(i + 1) % x->size()];
      if (well_inside(*y, p) || well_inside(*y, {(p.x + q.x) / 2, (p.y + q.y) / 2})) out.overlap = true;
    }
  }
  if (out.overlap) out.distance = 0.0;
  return out;
}

bool angle_allowed(const std::vector<double>& allowed, double degrees) {
  return std::any_of(allowed.begin(), allowed.end(), [&](double a) {
    const double d = std::fmod(std::fabs(a - degrees), 360.0);
    return std::min(d, 360.0 - d) < 1e-6;
  });
}

void expect_layout_holds(const ExperimentalContourBackendRequest& request, const VectorNestingResult& layout) {
  const VectorNestingConfig& config = request.config;
  std::map<std::string, const VectorNestingShape*> by_id;
  std::map<std::string, int> expected;
  for (const VectorNestingShape& s : request.shapes) {
    by_id[s.id] = &s;
    for (int i = 0; i < s.quantity; ++i) ++expected[vector_nesting_detail::instance_id(s.id, i, s.quantity)];
  }
  std::map<std::string, int> seen;
  for (const VectorUnplacedShape& u : layout.unplaced) ++seen[u.instance_id];
  EXPECT_LE(layout.sheets.size(), static_cast<std::size_t>(config.max_sheets));
  for (std::size_t s = 0; s < layout.sheets.size(); ++s) {
    const std::vector<VectorPlacedShape>& placed = layout.sheets[s].placed;
    for (std::size_t j = 0; j < placed.size(); ++j) {
      const VectorPlacedShape& p = placed[j];
      ++seen[p.instance_id];
      ASSERT_TRUE(by_id.count(p.source_id)) << p.source_id;
      const VectorNestingShape& source = *by_id[p.source_id];
      const std::vector<double> allowed =
          !source.rotations.empty() ? source.rotations : std::vector<double>{0.0, 90.0, 180.0, 270.0};
      EXPECT_TRUE(angle_allowed(allowed, p.rotation)) << p.instance_id << " at " << p.rotation;
      // The artwork itself, turned and moved, nothing else.
      const VectorPolygonList original = vector_clean_shape_components(source);
      ASSERT_EQ(p.components.size(), original.size()) << p.instance_id;
      const VectorPolygonList turned = vector_transform_polygon_list(original, p.rotation, 0.0, 0.0);
      const double dx = p.components[0][0].x - turned[0][0].x;
      const double dy = p.components[0][0].y - turned[0][0].y;
      for (std::size_t c = 0; c < turned.size(); ++c) {
        ASSERT_EQ(p.components[c].size(), turned[c].size());
        for (std::size_t k = 0; k < turned[c].size(); ++k) {
          EXPECT_NEAR(p.components[c][k].x, turned[c][k].x + dx, 1e-6);
          EXPECT_NEAR(p.components[c][k].y, turned[c][k].y + dy, 1e-6);
        }
        for (const VectorPoint& q : p.components[c]) {
          EXPECT_GE(q.x, -1e-9);
          EXPECT_LE(q.x, config.sheet_width + 1e-9);
          EXPECT_GE(q.y, -1e-9);
          EXPECT_LE(q.y, config.max_length + 1e-9);
        }
      }
      for (std::size_t i = 0; i < j; ++i) {
        for (const VectorPolygon& a : p.components) {
          for (const VectorPolygon& b : placed[i].components) {
            const RingRelation rel = relate(a, b);
            EXPECT_FALSE(rel.overlap) << "sheet " << s << ": " << placed[i].instance_id << " / " << p.instance_id;
            if (config.gap > 0.0) {
              EXPECT_GE(rel.distance, config.gap - 1e-6)
                  << "sheet " << s << ": " << placed[i].instance_id << " / " << p.instance_id;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------------------
// Entry, conversion and messages.

TEST(ActiveBackend, AnEarlyCancelReturnsAtOnceSilently) {
  Log log;
  ExperimentalContourBackendCallbacks c = log.callbacks();
  c.cancel = [] { return true; };
  const ExperimentalContourBackendResult r = calculate_experimental_contour_nesting_with_active_backend(
      request_for({nesting_shape("a", rect(0, 0, 1, 1))}), c);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.diagnostics, "cancelled=1");
  EXPECT_EQ(r.strategy, "experimental-contour-native");
  EXPECT_TRUE(r.nesting.cancelled);
  EXPECT_EQ(r.nesting.input_shapes, 1U);
  EXPECT_TRUE(log.lines.empty());
}

TEST(ActiveBackend, ALayoutIsCheckedThenAccepted) {
  Log log;
  const ExperimentalContourBackendRequest request =
      request_for({nesting_shape("a", rect(0, 0, 3, 2), 3), nesting_shape("b", {{0, 0}, {4, 0}, {0, 3}}, 2)}, 0.25);
  const ExperimentalContourBackendResult r =
      calculate_experimental_contour_nesting_with_active_backend(request, log.callbacks());
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.strategy, "experimental-contour-native");
  EXPECT_EQ(r.diagnostics.rfind("strategy=svgnest-parity-placement, cancelled=0, input_shapes=2", 0), 0U);
  ASSERT_GE(log.lines.size(), 2U);
  EXPECT_EQ(log.lines.front().rfind("[INFO] Experimental contour native backend: ", 0), 0U);
  EXPECT_NE(log.lines.front().find("native SVGnest parity solver"), std::string::npos);
  EXPECT_EQ(log.lines.back(), "[INFO] Experimental contour native backend: native solver completed successfully.");
  EXPECT_EQ(log.progress, static_cast<int>(log.lines.size()));
  expect_layout_holds(request, r.nesting);
}

TEST(ActiveBackend, ACancelAfterTheSolverFinishedIsNoSuccess) {
  std::atomic<bool> finished{false};
  ExperimentalContourBackendCallbacks c;
  c.log = [&](const std::string& line) {
    if (line.find("SVGnest-parity placement finished") != std::string::npos) finished = true;
  };
  c.cancel = [&] { return finished.load(); };
  const ExperimentalContourBackendResult r = calculate_experimental_contour_nesting_with_active_backend(
      request_for({nesting_shape("a", rect(0, 0, 3, 2), 2)}), c);
  ASSERT_TRUE(finished);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.nesting.cancelled);
}

TEST(ActiveBackend, ALayoutBeyondTheSheetLimitIsRefused) {
  Log log;
  ExperimentalContourBackendRequest request = request_for({nesting_shape("full", rect(0, 0, 20, 30), 3)});
  request.config.max_sheets = 2;
  const ExperimentalContourBackendResult r =
      calculate_experimental_contour_nesting_with_active_backend(request, log.callbacks());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The layout exceeds the configured sheet limit. No layout was accepted.");
  EXPECT_EQ(log.lines.back(), "[ERROR] The layout exceeds the configured sheet limit. No layout was accepted.");
}

TEST(ActiveBackend, ASheetLimitBelowOneFailsBeforeAnySearch) {
  Log log;
  ExperimentalContourBackendRequest request = request_for({nesting_shape("a", rect(0, 0, 1, 1), 2)});
  request.config.max_sheets = 0;
  const ExperimentalContourBackendResult r =
      calculate_experimental_contour_nesting_with_active_backend(request, log.callbacks());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.nesting.unplaced.size(), 2U);
  EXPECT_EQ(log.lines.back(),
            "[WARN] Experimental contour native backend failed: invalid vector nesting sheet constraints (max_sheets "
            "must be at least 1).");
}

TEST(ActiveBackend, GeometryThatCannotBeRepresentedBecomesAFailedResult) {
  Log log;
  const ExperimentalContourBackendResult r = calculate_experimental_contour_nesting_with_active_backend(
      request_for({nesting_shape("huge", rect(0, 0, 3e6, 1))}), log.callbacks());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.strategy, "experimental-contour-native");
  EXPECT_EQ(r.message.rfind("Nesting: ", 0), 0U) << r.message;
  EXPECT_TRUE(r.nesting.sheets.empty());
  EXPECT_EQ(log.lines.back(), "[WARN] Experimental contour native backend threw: " + r.message + ".");
}

TEST(LayoutRotationValidation, OnlyTheShapesOwnAnglesOrTheDefaults) {
  VectorNestingResult layout;
  VectorPlacedShape p;
  p.instance_id = "a#1";
  p.source_id = "a";
  p.rotation = 90.0000004;
  layout.sheets.push_back({{p}, 1.0});
  const std::vector<VectorNestingShape> own = {nesting_shape("a", rect(0, 0, 1, 1), 1, {0.0, 90.0})};
  const std::vector<VectorNestingShape> none = {nesting_shape("a", rect(0, 0, 1, 1))};
  EXPECT_EQ(validate_vector_nesting_rotations(layout, own, {0.0}), "");
  EXPECT_EQ(validate_vector_nesting_rotations(layout, none, {0.0, 90.0}), "");
  EXPECT_EQ(validate_vector_nesting_rotations(layout, none, {0.0, 180.0}),
            "The layout turns artwork by an angle it does not allow. No layout was accepted. Item: a#1");
  layout.sheets[0].placed[0].rotation = 359.9999999;  // a full turn is no turn
  EXPECT_EQ(validate_vector_nesting_rotations(layout, none, {0.0}), "");
  layout.sheets[0].placed[0].source_id = "unknown";
  EXPECT_NE(validate_vector_nesting_rotations(layout, none, {0.0}), "");
}

// ---------------------------------------------------------------------------
// Every layout the solver returns holds: random jobs.

VectorPolygon random_star(std::mt19937& rng, double size) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = 5 + static_cast<int>(unit(rng) * 14);
  VectorPolygon star;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * std::numbers::pi * k / n;
    const double r = size * (k % 2 == 0 ? 1.0 : 0.35 + 0.6 * unit(rng));
    star.push_back({r * std::cos(t) + size, r * std::sin(t) + size});
  }
  return star;
}

ExperimentalContourBackendRequest random_job(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double gaps[] = {0.0, 0.1, 0.25, 0.125};
  ExperimentalContourBackendRequest r = request_for({}, gaps[seed % 4]);
  r.config.sheet_width = 12.0 + 8.0 * unit(rng);
  const std::vector<std::vector<double>> rotation_lists = {{}, {0, 180}, {0, 90, 180, 270}, {0, 45}, {90}};
  const int shapes = 1 + static_cast<int>(unit(rng) * 6);
  for (int s = 0; s < shapes; ++s) {
    VectorNestingShape sh;
    sh.id = "s" + std::to_string(s);
    const double size = 0.5 + 1.5 * unit(rng);
    const double kind = unit(rng);
    if (kind < 0.5) {
      sh.contour = random_star(rng, size);
    } else if (kind < 0.7) {
      sh.contour = rect(0.3, 0.2, 2 * size, size);
    } else if (kind < 0.85) {
      sh.components = {random_star(rng, size * 0.6), rect(2.6 * size, 0.1, size * 0.7, size * 0.5)};
    } else {
      sh.contour = rect(0, 0, 2 * size, 2 * size);
      sh.holes = {rect(0.5 * size, 0.5 * size, size, size)};
      sh.render_w = 2.5 * size;  // a render frame larger than the artwork
      sh.render_h = 2.5 * size;
    }
    sh.quantity = 1 + static_cast<int>(unit(rng) * 5);
    sh.rotations = rotation_lists[static_cast<std::size_t>(unit(rng) * rotation_lists.size())];
    r.shapes.push_back(std::move(sh));
  }
  return r;
}

class ContourSolverRandomJobs : public ::testing::TestWithParam<unsigned> {};

TEST_P(ContourSolverRandomJobs, EveryReturnedLayoutHolds) {
  const ExperimentalContourBackendRequest request = random_job(GetParam());
  const ExperimentalContourBackendResult r = calculate_experimental_contour_nesting_with_active_backend(request, {});
  ASSERT_TRUE(r.ok) << r.message << "\n" << r.diagnostics;
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(r.nesting, request.config), "");
  expect_layout_holds(request, r.nesting);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContourSolverRandomJobs, ::testing::Range(1U, 9U));
INSTANTIATE_TEST_SUITE_P(Slow, ContourSolverRandomJobs, ::testing::Range(9U, 61U));

// ...and the benchmark's strip-packing instances.
class ContourSolverOutlineInstances : public ::testing::TestWithParam<std::string> {};

TEST_P(ContourSolverOutlineInstances, LayoutHolds) {
  std::optional<testing::StripInstance> found;
  for (testing::StripInstance& inst : testing::load_strip_instances("outlines")) {
    if (inst.name == GetParam()) found = std::move(inst);
  }
  ASSERT_TRUE(found) << "no instance " << GetParam() << " under " << testing::strip_data_folder();
  ExperimentalContourBackendRequest request = request_for({});
  request.config.sheet_width = found->width;
  request.config.max_length = 0.0;
  request.shapes = testing::strip_instance_shapes(*found);
  for (const testing::StripPiece& piece : found->pieces) {
    const VectorBounds b = vector_polygon_bounds(piece.polygon);
    request.config.max_length += std::max(b.max_x, b.max_y) * piece.demand;
  }
  const ExperimentalContourBackendResult r = calculate_experimental_contour_nesting_with_active_backend(request, {});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.nesting.sheets.size(), 1U);
  expect_layout_holds(request, r.nesting);
}

INSTANTIATE_TEST_SUITE_P(Instances, ContourSolverOutlineInstances,
                         ::testing::Values("albano", "blaz1", "dagli", "fu", "jakobs1", "jakobs2", "mao", "marques",
                                           "shapes0", "shapes1", "shirts", "swim", "trousers"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---------------------------------------------------------------------------
// Determinism and cancellation.

std::vector<std::string> layout_fingerprint(const VectorNestingResult& layout) {
  std::vector<std::string> out;
  for (const VectorSheet& sheet : layout.sheets) {
    for (const VectorPlacedShape& p : sheet.placed) {
      char text[160];
      std::snprintf(text, sizeof text, "%s %.17g %.17g %.17g", p.instance_id.c_str(), p.offset_x, p.offset_y,
                    p.rotation);
      out.emplace_back(text);
    }
  }
  return out;
}

TEST(ContourSolverDeterminism, TheSameLayoutOnOneAndOnFifteenThreads) {
  for (const unsigned seed : {3U, 11U}) {
    ExperimentalContourBackendRequest job = random_job(seed);
    for (int copy = 0; copy < 3; ++copy) {  // enough parts for several fitness threads
      for (std::size_t s = 0, n = job.shapes.size(); s < n; ++s) {
        VectorNestingShape extra = job.shapes[s];
        extra.id += "x" + std::to_string(copy);
        job.shapes.push_back(std::move(extra));
      }
    }
    ExperimentalContourNativeSolverRequest request;
    request.shapes = job.shapes;
    request.config = job.config;
    request.rotations = {0.0, 90.0, 180.0, 270.0};
    native_solver_detail::NativeSolverTuning one;
    one.fitness_threads = 1;
    native_solver_detail::NativeSolverTuning many;
    many.fitness_threads = 15;
    const ExperimentalContourNativeSolverResult a = native_solver_detail::calculate_native_solver(request, {}, one);
    const ExperimentalContourNativeSolverResult b = native_solver_detail::calculate_native_solver(request, {}, many);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(layout_fingerprint(a.nesting), layout_fingerprint(b.nesting)) << "seed " << seed;
    EXPECT_FALSE(layout_fingerprint(a.nesting).empty());
  }
}

// Jobs large enough that the search runs for seconds: many artworks (the
// genetic search's parallel evaluations), and many copies of one (one
// evaluation, mostly the row-template trial).
ExperimentalContourBackendRequest slow_job(bool one_artwork) {
  std::mt19937 rng(99);
  ExperimentalContourBackendRequest r = request_for({}, 0.05);
  r.config.sheet_width = 30.0;
  r.config.max_length = 200.0;
  if (one_artwork) {
    r.shapes.push_back(nesting_shape("logo", random_star(rng, 0.6), 400, {0, 90, 180, 270}));
    return r;
  }
  for (int s = 0; s < 40; ++s) {
    r.shapes.push_back(nesting_shape("s" + std::to_string(s), random_star(rng, 0.6 + 0.02 * s), 4, {0, 90, 180, 270}));
  }
  return r;
}

class ContourSolverCancellation : public ::testing::TestWithParam<bool> {};

TEST_P(ContourSolverCancellation, ReturnsPromptlyOnceTheRequestIsSeen) {
  std::atomic<bool> requested{false};
  std::atomic<std::int64_t> first_seen_ns{0};
  ExperimentalContourBackendCallbacks c;
  c.cancel = [&] {
    if (!requested.load(std::memory_order_acquire)) return false;
    std::int64_t expected = 0;
    first_seen_ns.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
    return true;
  };
  Clock::time_point requested_at;
  std::thread requester([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    requested_at = Clock::now();
    requested.store(true, std::memory_order_release);
  });
  const Clock::time_point start = Clock::now();
  const ExperimentalContourBackendResult r =
      calculate_experimental_contour_nesting_with_active_backend(slow_job(GetParam()), c);
  const Clock::time_point returned = Clock::now();
  requester.join();
  ASSERT_TRUE(requested) << "the job finished before the request: it is not slow enough";
  ASSERT_GT(returned, requested_at) << "the job finished in "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(returned - start).count()
                                    << " ms, before the request";
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.nesting.cancelled);
  const auto seen = Clock::time_point(Clock::duration(first_seen_ns.load()));
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(returned - seen).count();
  const auto from_request = std::chrono::duration_cast<std::chrono::milliseconds>(returned - requested_at).count();
  RecordProperty("cancel_latency_ms", static_cast<int>(from_request));
  EXPECT_LT(latency, 100) << "from the request: " << from_request << " ms";
}

INSTANTIATE_TEST_SUITE_P(Jobs, ContourSolverCancellation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "CopiesOfOneArtwork" : "ManyArtworks";
                         });

}  // namespace
}  // namespace dtf

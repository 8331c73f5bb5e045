// Scanline nesting from the outside: eligibility, input checks, flat and
// grouped layouts that hold, cancellation, and repeatable results.

#include <gtest/gtest.h>

#include <atomic>

#include "nesting/scanline/scanline_internal.h"
#include "nesting/scanline/scanline_nesting.h"
#include "nesting/scanline/tests/scanline_test_support.h"

namespace dtf {
namespace {

using scanline_test::expect_sound_layout;
using scanline_test::rectangle;
using scanline_test::request;
using scanline_test::shape;

struct EligibilityCase {
  std::string name;
  std::function<void(ExperimentalContourBackendRequest&)> change;
  bool eligible = false;
};

class ScanlineEligibility : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(ScanlineEligibility, FollowsTheLimits) {
  ExperimentalContourBackendRequest r = request({shape("a", rectangle(2, 1), 3), shape("b", rectangle(1, 1), 2)});
  GetParam().change(r);
  EXPECT_EQ(scanline_nesting_eligible(r), GetParam().eligible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanlineEligibility,
    ::testing::Values(
        EligibilityCase{"Plain", [](auto&) {}, true},
        EligibilityCase{"OneCopyInAll", [](auto& r) { r.shapes = {shape("a", rectangle(2, 1), 1)}; }, false},
        EligibilityCase{"TwoHundredFiftySevenCopies",
                        [](auto& r) {
                          r.shapes[0].quantity = 255;
                          r.config.max_length = 1000;
                        },
                        false},
        EligibilityCase{"TwoHundredFiftySixCopies",
                        [](auto& r) {
                          r.shapes[0].quantity = 254;
                          r.config.max_length = 1000;
                        },
                        true},
        EligibilityCase{"ThirtyDegrees", [](auto& r) { r.shapes[0].rotations = {30}; }, false},
        EligibilityCase{"FortyFiveDegrees", [](auto& r) { r.shapes[0].rotations = {0, 45}; }, true},
        EligibilityCase{"WiderThanTheSheetButTurnable",
                        [](auto& r) {
                          r.config.sheet_width = 9;
                          r.shapes[0] = shape("a", rectangle(10, 5), 2, {0, 90});
                        },
                        true},
        EligibilityCase{"WiderThanTheSheetUpright",
                        [](auto& r) {
                          r.config.sheet_width = 9;
                          r.shapes[0] = shape("a", rectangle(10, 5), 2, {0});
                        },
                        false},
        EligibilityCase{"Hole", [](auto& r) { r.shapes[0].holes = {{{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}}}; }, false},
        EligibilityCase{"LongerThanEightyInches",
                        [](auto& r) {
                          r.shapes[0] = shape("a", rectangle(1, 80), 2);
                          r.config.max_length = 1000;
                        },
                        false},
        EligibilityCase{"ColumnLongerThanTheSheet", [](auto& r) { r.config.max_length = 5.0; }, false},
        EligibilityCase{"NoSheets", [](auto& r) { r.config.max_sheets = 0; }, false},
        EligibilityCase{"NaNPoint", [](auto& r) { r.shapes[1].components[0][1].x = std::nan(""); }, false}),
    [](const auto& info) { return info.param.name; });

struct InputCase {
  std::string name;
  std::function<void(ExperimentalContourBackendRequest&)> change;
  std::string text;
};

class ScanlineInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ScanlineInput, RefusesBadInputWithItsSentence) {
  ExperimentalContourBackendRequest r = request({shape("a", rectangle(2, 1), 3), shape("b", rectangle(1, 1), 2)});
  GetParam().change(r);
  try {
    calculate_scanline_nesting(r, {}, false);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanlineInput,
    ::testing::Values(
        InputCase{"NoShapes", [](auto& r) { r.shapes.clear(); }, "Invalid scanline nesting input or sheet configuration."},
        InputCase{"NegativeGap", [](auto& r) { r.config.gap = -1; }, "Invalid scanline nesting input or sheet configuration."},
        InputCase{"NaNDefaultRotation", [](auto& r) { r.config.default_rotations = {0, std::nan("")}; },
                  "Non-finite default rotation in scanline nesting."},
        InputCase{"QuantityZero", [](auto& r) { r.shapes[1].quantity = 0; },
                  "Invalid source identity, quantity or print size in scanline nesting."},
        InputCase{"SameIdTwice", [](auto& r) { r.shapes[1].id = "a"; },
                  "Invalid source identity, quantity or print size in scanline nesting."},
        InputCase{"NoPrintSize", [](auto& r) { r.shapes[0].render_w = 0; },
                  "Invalid source identity, quantity or print size in scanline nesting."},
        InputCase{"Hole", [](auto& r) { r.shapes[0].holes = {{{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}}}; },
                  "Explicit holes require the native contour nesting strategy."},
        InputCase{"TwoPoints", [](auto& r) { r.shapes[0].components = {{{0, 0}, {1, 1}}}; },
                  "Empty source geometry in scanline nesting."},
        InputCase{"InfinitePoint", [](auto& r) { r.shapes[0].components[0][0].y = INFINITY; },
                  "Non-finite source geometry in scanline nesting."},
        InputCase{"CollinearPoints", [](auto& r) { r.shapes[0].components = {{{0, 0}, {1, 1}, {2, 2}}}; },
                  "Degenerate source geometry in scanline nesting."},
        InputCase{"NaNRotation", [](auto& r) { r.shapes[1].rotations = {0, std::nan("")}; },
                  "Non-finite source rotation in scanline nesting."}),
    [](const auto& info) { return info.param.name; });

TEST(ScanlineNesting, FlatLayoutHoldsAndReportsWhatItDid) {
  ExperimentalContourBackendRequest r =
      request({shape("a", rectangle(2, 1), 3), shape("b", {{0, 0}, {1.5, 0}, {0, 1.5}}, 4, {0, 90, 180, 270})});
  std::vector<std::string> lines;
  ExperimentalContourBackendCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { lines.push_back(line); };
  const ExperimentalContourBackendResult result = calculate_scanline_nesting(r, callbacks, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.strategy, "scanline-coarse-fine-preview");
  EXPECT_TRUE(result.message.empty());
  expect_sound_layout(r, result.nesting);
  EXPECT_EQ(result.nesting.input_shapes, 2U);
  EXPECT_GT(result.nesting.candidate_positions, 0U);
  EXPECT_EQ(result.diagnostics.rfind("scanline_preview=1 grouped=0 obstacles=", 0), 0U) << result.diagnostics;
  EXPECT_NE(result.diagnostics.find(" queries=" + std::to_string(result.nesting.candidate_positions) + " elapsed="),
            std::string::npos);
  EXPECT_EQ(result.diagnostics.substr(result.diagnostics.size() - 2), "ms");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], "[INFO] " + result.diagnostics);
  for (const VectorSheet& sheet : result.nesting.sheets) {
    for (const VectorPlacedShape& copy : sheet.placed) {
      ASSERT_EQ(copy.spacing_outlines.size(), copy.components.size());
      // Half the gap around the outline.
      const VectorBounds grown = vector_polygon_bounds(copy.spacing_outlines[0]);
      EXPECT_LE(grown.min_x, copy.bounds.min_x - 0.0625 + 1e-6);
      EXPECT_GE(grown.min_x, copy.bounds.min_x - 0.1);
    }
  }
  // Triangles pair up better than boxes: the film is shorter than the
  // stacked rectangles.
  EXPECT_LT(result.nesting.sheets[0].used_length, 3.0 + 4.0);
}

TEST(ScanlineNesting, GroupedModeNestsEachSourceAloneThenTheGroups) {
  ExperimentalContourBackendRequest r = request({shape("tile", rectangle(1, 1), 6)});
  const ExperimentalContourBackendResult result = calculate_scanline_nesting(r, {}, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.strategy, "scanline-coarse-fine-grouped-preview");
  expect_sound_layout(r, result.nesting);
  std::set<std::string> ids;
  for (const VectorSheet& sheet : result.nesting.sheets) {
    for (const VectorPlacedShape& copy : sheet.placed) ids.insert(copy.instance_id);
  }
  EXPECT_EQ(ids, (std::set<std::string>{"tile#1", "tile#2", "tile#3", "tile#4", "tile#5", "tile#6"}));
  EXPECT_EQ(result.diagnostics.rfind("scanline_preview=1 grouped=1 ", 0), 0U);
}

TEST(ScanlineNesting, GroupedModeKeepsMixedSourcesApart) {
  std::mt19937 rng(5);
  ExperimentalContourBackendRequest r =
      request({shape("p", scanline_test::random_outline(rng, 1.5), 5, {0, 90, 180, 270}),
               shape("q", scanline_test::random_outline(rng, 1.0), 4, {0, 180}),
               shape("r", rectangle(3, 0.5), 2)});
  const ExperimentalContourBackendResult result = calculate_scanline_nesting(r, {}, true);
  ASSERT_TRUE(result.ok) << result.message;
  expect_sound_layout(r, result.nesting);
}

TEST(ScanlineNesting, CancellationComesBeforeAnyCheckAndFromEitherQuery) {
  ExperimentalContourBackendRequest bad = request({});
  ExperimentalContourBackendCallbacks stop;
  stop.cancel = [] { return true; };
  EXPECT_THROW(calculate_scanline_nesting(bad, stop, false), NestingCancelled);
  bad.config.cancel = [] { return true; };
  EXPECT_THROW(calculate_scanline_nesting(bad, {}, true), NestingCancelled);

  // Cancelled in the middle of the work.
  std::atomic<int> polls{0};
  ExperimentalContourBackendRequest r = request({shape("a", rectangle(2, 1), 20), shape("b", rectangle(1, 3), 20)});
  ExperimentalContourBackendCallbacks later;
  later.cancel = [&] { return ++polls > 30; };
  EXPECT_THROW(calculate_scanline_nesting(r, later, false), NestingCancelled);
}

TEST(ScanlineNesting, ImpossibleRequestsFailWithTheirSentence) {
  auto message = [](const ExperimentalContourBackendRequest& r) {
    try {
      calculate_scanline_nesting(r, {}, false);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // Wider than the sheet however turned.
  EXPECT_EQ(message(request({shape("a", rectangle(12, 11), 2)})),
            "Scanline nesting could not place all copies within the configured sheets.");
  // Needs two sheets where one is allowed.
  ExperimentalContourBackendRequest two = request({shape("a", rectangle(9, 9), 2, {0})}, 10.0, 12.0);
  two.config.max_sheets = 1;
  EXPECT_EQ(message(two), "Scanline nesting could not place all copies within the configured sheets.");
  two.config.max_sheets = 2;
  EXPECT_EQ(message(two), "");
}

// Artwork reaching beyond its print rectangle cannot be kept on the film:
// the layout comes back refused with the validator's sentence, not thrown.
TEST(ScanlineNesting, LayoutThatFailsValidationIsReportedNotAccepted) {
  VectorNestingShape wide = shape("wide", rectangle(12, 1), 2, {0});
  wide.render_w = 2;
  ExperimentalContourBackendRequest r = request({wide});
  std::string logged;
  ExperimentalContourBackendCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { logged = line; };
  const ExperimentalContourBackendResult result = calculate_scanline_nesting(r, callbacks, false);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.rfind("The layout places artwork outside the sheet. No layout was accepted. Item: ", 0), 0U)
      << result.message;
  EXPECT_EQ(logged, "[ERROR] Scanline nesting: " + result.message);
  EXPECT_FALSE(result.nesting.sheets.empty());
  EXPECT_TRUE(result.nesting.sheets[0].placed[0].spacing_outlines.empty());
}

TEST(ScanlineNesting, SameSeedRepeatsTheLayoutExactly) {
  std::mt19937 rng(9);
  std::vector<VectorNestingShape> shapes;
  for (int i = 0; i < 5; ++i) {
    shapes.push_back(shape("s" + std::to_string(i), scanline_test::random_outline(rng, 1.2), 3, {0, 90, 180, 270}));
  }
  ExperimentalContourBackendRequest r = request(shapes);
  r.config.random_seed = 77;
  const ExperimentalContourBackendResult first = calculate_scanline_nesting(r, {}, false);
  const ExperimentalContourBackendResult second = calculate_scanline_nesting(r, {}, false);
  ASSERT_TRUE(first.ok && second.ok);
  expect_sound_layout(r, first.nesting);
  ASSERT_EQ(first.nesting.sheets.size(), second.nesting.sheets.size());
  for (std::size_t s = 0; s < first.nesting.sheets.size(); ++s) {
    const auto& a = first.nesting.sheets[s].placed;
    const auto& b = second.nesting.sheets[s].placed;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].instance_id, b[i].instance_id);
      EXPECT_EQ(a[i].x, b[i].x);
      EXPECT_EQ(a[i].y, b[i].y);
      EXPECT_EQ(a[i].rotation, b[i].rotation);
    }
  }
}

// Random small jobs of traced-looking outlines, flat and grouped: every
// layout passes the layout validation and holds every copy once.
class ScanlineLayouts : public ::testing::TestWithParam<int> {};

TEST_P(ScanlineLayouts, PassLayoutValidation) {
  std::mt19937 rng(static_cast<std::uint32_t>(GetParam()));
  std::uniform_int_distribution<int> shape_count(1, 5);
  std::uniform_int_distribution<int> quantity(1, 6);
  std::uniform_real_distribution<double> size(0.3, 2.5);
  const std::vector<std::vector<double>> rotation_sets = {{}, {0}, {0, 180}, {0, 90, 180, 270}, {0, 45, 90}};
  std::uniform_int_distribution<std::size_t> rotations(0, rotation_sets.size() - 1);
  std::vector<VectorNestingShape> shapes;
  const int n = shape_count(rng);
  for (int i = 0; i < n; ++i) {
    shapes.push_back(shape("s" + std::to_string(i), scanline_test::random_outline(rng, size(rng)), quantity(rng) + (n == 1),
                           rotation_sets[rotations(rng)]));
  }
  std::uniform_real_distribution<double> gap(0.0, 0.3);
  ExperimentalContourBackendRequest r = request(shapes, 8.0, 200.0, gap(rng));
  r.config.random_seed = static_cast<std::uint32_t>(GetParam());
  ASSERT_TRUE(scanline_nesting_eligible(r));
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped" : "flat");
    const ExperimentalContourBackendResult result = calculate_scanline_nesting(r, {}, grouped);
    ASSERT_TRUE(result.ok) << result.message;
    expect_sound_layout(r, result.nesting);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScanlineLayouts, ::testing::Range(1, 7));
INSTANTIATE_TEST_SUITE_P(Slow, ScanlineLayouts, ::testing::Range(100, 140));

}  // namespace
}  // namespace dtf

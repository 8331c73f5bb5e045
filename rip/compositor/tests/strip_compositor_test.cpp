#include "rip/compositor/strip_compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "testing/rip/compositor_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using compositor_testing::at;
using compositor_testing::cmykw_config;
using compositor_testing::error_text;
using compositor_testing::place;
using compositor_testing::Rgba;
using compositor_testing::sheet_of;
using compositor_testing::solid_png;
using compositor_testing::write_rgba_png;
using testing::ScopedEnv;
using testing::TempDir;

TEST(StripCompositor, FreshCompositorHasIccOffRelativeIntentAndBpc) {
  StripCompositor c(cmykw_config());
  const IccSettings icc = c.icc_settings();
  EXPECT_FALSE(icc.enabled);
  EXPECT_EQ(icc.intent, 1u);
  EXPECT_TRUE(icc.use_bpc);
  EXPECT_EQ(c.profile_color_density_max(), 0.0f);
  EXPECT_EQ(c.profile_stats().compose_calls, 0u);
}

TEST(StripCompositor, SheetHeightInPixels) {
  CompositorConfig config = cmykw_config(2.0f, 300);
  StripCompositor c(config);
  c.set_sheet(sheet_of({place("a.png", 0, 1.004f, 1, 1)}));
  EXPECT_EQ(c.image_h_px(), 602u);  // round(301.2) + 300 = 601, ceil(2.004 x 300 - 0.0001) = 602
  config.sheet_height_in = 3.0f;
  c.set_config(config);
  EXPECT_EQ(c.image_h_px(), 900u);

  c.set_sheet(sheet_of({place("a.png", 0, 0, 1, -0.0f)}));
  EXPECT_EQ(c.image_h_px(), 900u) << "minus zero is a valid height";
  c.set_sheet(sheet_of({place("a.png", 0, 0, 1, -1)}));
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.image_h_px(); }), "Invalid source-grid placement height");
  c.set_sheet(sheet_of({place("a.png", 0, NAN, 1, 1)}));
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.image_h_px(); }), "Invalid source-grid placement height");
  c.set_sheet(sheet_of({place("a.png", 0, 14316558.0f, 1, 1)}));
  EXPECT_EQ(error_text<std::overflow_error>([&] { c.image_h_px(); }),
            "Source-grid sheet height exceeds the supported pixel range");
  config.source_dpi = 0;
  c.set_config(config);
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.image_h_px(); }), "Invalid source-grid sheet height or DPI");
}

TEST(StripCompositor, ItemsOfAStripComeInSheetOrder) {
  StripCompositor c(cmykw_config());
  // At 100 ppi: item 0 covers rows 50..99, item 1 rows 0..99, item 2 rows 100..149.
  c.set_sheet(sheet_of({place("a", 0, 0.5f, 0.2f, 0.5f), place("b", 0, 0, 0.2f, 1), place("c", 0, 1, 0.2f, 0.5f)}));
  auto indices = [&](std::uint32_t y, std::uint32_t h) {
    std::vector<std::size_t> out;
    for (const PlacedItem* p : c.items_in_strip(y, h)) out.push_back(static_cast<std::size_t>(p - &c.sheet().items[0]));
    return out;
  };
  EXPECT_EQ(indices(0, 100), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(indices(60, 50), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(indices(100, 10), (std::vector<std::size_t>{2})) << "an item ending at the strip's first row is out";
  EXPECT_TRUE(indices(150, 10).empty());
}

TEST(StripCompositor, PlaneAssignmentsArePaddedWithOff) {
  CompositorConfig config = cmykw_config();
  config.channels = 7;
  using A = OutputChannelAssignment;
  EXPECT_EQ(compositor_plane_assignments(config), (std::vector<A>{A::C, A::M, A::Y, A::K, A::W, A::Off, A::Off}));
}

TEST(StripCompositor, EmptyStripComesBackBlank) {
  CompositorConfig config = cmykw_config(1.234f);
  config.white_ink_limit = true;
  config.emit_alpha = config.emit_srgb = true;
  StripCompositor c(config);
  c.set_profile_enabled(true);
  const StripBuffer strip = c.compose_strip(10);
  EXPECT_EQ(strip.width, 124u);
  EXPECT_EQ(strip.height, 64u);
  EXPECT_EQ(strip.y, 10u);
  EXPECT_EQ(strip.planes.size(), 5u);
  EXPECT_EQ(strip.alpha.size(), 124u * 64u);
  EXPECT_EQ(strip.srgb.size(), 3u * 124u * 64u);
  for (const auto& plane : strip.planes)
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](auto v) { return v == 0; }));
  EXPECT_TRUE(strip.white_before_adjust.empty()) << "no underbase synthesis without items or labels";
  EXPECT_EQ(c.profile_stats().compose_calls, 1u);
}

TEST(StripCompositor, LaterOverlappingPlacementWins) {
  TempDir dir;
  const std::string red = solid_png(dir / "red.png", 20, 20, {255, 0, 0, 255});
  const std::string blue = solid_png(dir / "blue.png", 20, 20, {0, 0, 255, 255});
  StripCompositor c(cmykw_config());
  c.set_sheet(sheet_of({place(red, 0, 0, 0.2f, 0.2f), place(blue, 0.1f, 0.1f, 0.2f, 0.2f)}));
  const StripBuffer strip = c.compose_strip(0, 40);
  // Red only, overlap, blue only.
  EXPECT_EQ(at(strip, 0, 5, 5), 0);
  EXPECT_EQ(at(strip, 2, 5, 5), 255);
  EXPECT_EQ(at(strip, 0, 15, 15), 255);
  EXPECT_EQ(at(strip, 2, 15, 15), 0);
  EXPECT_EQ(at(strip, 4, 15, 15), 255) << "an opaque RGB source gets full white";
  EXPECT_EQ(at(strip, 0, 25, 25), 255);
}

// Disjoint placements on parallel lanes, and items split into row chunks,
// write exactly what one thread writes.
TEST(StripCompositor, ForcedAndDisabledLanesGiveIdenticalStrips) {
  TempDir dir;
  const std::string gradient = write_rgba_png(dir / "g.png", 61, 47, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(x + y),
                static_cast<std::uint8_t>(x * 4 + 10)};
  });
  const std::string solid = solid_png(dir / "s.png", 30, 30, {10, 200, 30, 255});
  // Prepared rasters serve the first pass; with sRGB kept every item is
  // drawn straight into the strips.
  for (bool srgb : {false, true}) {
    SCOPED_TRACE(srgb ? "direct" : "prepared");
    CompositorConfig config = cmykw_config(6.0f);
    config.emit_alpha = true;
    config.emit_srgb = srgb;
    std::vector<PlacedItem> items = {place(gradient, 0, 0, 1.5f, 1.7f), place(solid, 2, 0.1f, 1.3f, 1.5f),
                                     place(gradient, 4, 0, 1.9f, 1.8f)};
    items[2].rotation_degrees = 30.0;
    auto compose = [&](const char* lanes, const char* threads, const std::vector<PlacedItem>& placed,
                       std::uint32_t rows) {
      ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", lanes);
      ScopedEnv budget("KELMORIN_COMPOSE_THREADS", threads);
      StripCompositor c(config);
      c.set_sheet(sheet_of(placed));
      std::vector<StripBuffer> strips;
      for (std::uint32_t y = 0; y < c.image_h_px(); y += rows) strips.push_back(c.compose_strip(y, rows));
      return strips;
    };
    auto expect_same = [](const std::vector<StripBuffer>& a, const std::vector<StripBuffer>& b) {
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].planes, b[i].planes) << "strip " << i;
        EXPECT_EQ(a[i].alpha, b[i].alpha) << "strip " << i;
        EXPECT_EQ(a[i].explicit_white, b[i].explicit_white) << "strip " << i;
        EXPECT_EQ(a[i].srgb, b[i].srgb) << "strip " << i;
      }
    };
    const auto serial = compose("off", nullptr, items, 64);
    expect_same(serial, compose("force", "3", items, 64));
    // One tall item in 200-row strips: split into row chunks when forced.
    const std::vector<PlacedItem> tall = {place(gradient, 0.3f, 0.1f, 2.0f, 3.0f)};
    expect_same(compose("off", nullptr, tall, 200), compose("force", "3", tall, 200));
    items[2].rotated = true;
    expect_same(compose("off", nullptr, {items[2]}, 200), compose("force", "4", {items[2]}, 200));
  }
  StripCompositor c(cmykw_config(6.0f));
  c.set_sheet(sheet_of({place(gradient, 0, 0, 1.5f, 1.7f)}));
  const StripBuffer drawn = c.compose_strip(0, 200);
  EXPECT_GT(std::count_if(drawn.planes[4].begin(), drawn.planes[4].end(), [](auto v) { return v != 0; }), 10000);
}

// Twelve copies of one logo reach twelve lanes at once: the logo is
// decoded and prepared once, by one lane, and every copy is drawn from it.
TEST(StripCompositor, CopiesOnParallelLanesPrepareTheirSourceOnce) {
  TempDir dir;
  const std::string logo = write_rgba_png(dir / "logo.png", 400, 400, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<std::uint8_t>(x / 2), static_cast<std::uint8_t>(y / 2), 90, 255};
  });
  std::vector<PlacedItem> copies;
  for (int i = 0; i < 12; ++i) copies.push_back(place(logo, 1.05f * static_cast<float>(i), 0.0f, 1.0f, 1.0f));
  ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", "force");
  ScopedEnv budget("KELMORIN_COMPOSE_THREADS", "12");
  StripCompositor c(cmykw_config(12.6f, 300));
  c.set_sheet(sheet_of(copies));
  c.set_profile_enabled(true);
  const StripBuffer strip = c.compose_strip(0, 300);
  const StripCompositorProfileStats stats = c.profile_stats();
  EXPECT_EQ(stats.items_blitted, 12u);
  EXPECT_EQ(stats.prepared_raster_builds, 1u);
  EXPECT_EQ(stats.prepared_raster_hits, 11u);
  // A lane that built the raster again would have counted its row worker.
  EXPECT_EQ(stats.prepared_raster_row_workers, 1u);
  EXPECT_GT(std::count_if(strip.planes[0].begin(), strip.planes[0].end(), [](auto v) { return v != 0; }), 12 * 20000);
}

TEST(StripCompositor, RowWorkerCountFollowsTheEnvironment) {
  {
    ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", "force");
    ScopedEnv threads("KELMORIN_COMPOSE_THREADS", "40");
    EXPECT_EQ(compose_parallel_row_thread_count(128, 1), 16u);
    EXPECT_EQ(compose_parallel_row_thread_count(127, 1000), 1u);
    EXPECT_EQ(compose_parallel_row_thread_count(500, 0), 1u);
  }
  for (const char* ignored : {"0", "", "abc"}) {
    ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", "force");
    ScopedEnv threads("KELMORIN_COMPOSE_THREADS", ignored);
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(compose_parallel_row_thread_count(128, 1), std::clamp(hw / 2, 2u, 8u)) << ignored;
  }
  {
    ScopedEnv threads("KELMORIN_COMPOSE_THREADS", "8");
    ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", nullptr);
    EXPECT_EQ(compose_parallel_row_thread_count(1024, 1024), 4u) << "one worker per 262,144 pixels";
    ScopedEnv off("KELMORIN_PARALLEL_COMPOSE_ITEMS", "disable");
    EXPECT_EQ(compose_parallel_row_thread_count(1024, 1024), 1u);
  }
  const std::pair<const char*, int> modes[] = {{"", 0},      {"auto", 0}, {"OFF", 1}, {"no", 1},   {"disable", 1},
                                               {"Force", 2}, {"yes", 2},  {"1", 2},   {"maybe", 0}};
  for (const auto& [value, expected] : modes) {
    ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", value);
    EXPECT_EQ(compose_parallel_mode_from_env(), expected) << value;
  }
}

TEST(StripCompositor, LocalPlacementGridHasTheMarginAroundTheItem) {
  TempDir dir;
  const std::string green = solid_png(dir / "green.png", 30, 30, {0, 255, 0, 255});
  StripCompositor c(cmykw_config(4.0f, 300));
  const PlacedItem item = place(green, 2.5f, 7.0f, 1, 1);
  const LocalPlacementGeometry g = c.local_placement_geometry(item, 8);
  EXPECT_EQ(g.local_width, 316u);
  EXPECT_EQ(g.local_height, 316u);
  const LocalStripResult top = c.compose_local_placement_strip(item, 8, 0, 16);
  EXPECT_EQ(at(top.strip, 0, 7, 8), 0);
  EXPECT_EQ(at(top.strip, 0, 8, 8), 255) << "the item starts at the margin";
  EXPECT_EQ(at(top.strip, 0, 8, 7), 0);
  EXPECT_EQ(c.compose_local_placement_strip(item, 8, 300, 16).strip.height, 16u);
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.compose_local_placement_strip(item, 8, 300, 17); }),
            "StripCompositor: local placement strip bounds are invalid");
  PlacedItem flat = item;
  flat.width_in = 0;
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.local_placement_geometry(flat, 8); }),
            "StripCompositor: local placement dimensions must be finite and positive");
  CompositorConfig no_dpi = cmykw_config(4.0f, 0);
  StripCompositor zero(no_dpi);
  flat.height_in = NAN;
  EXPECT_EQ(error_text<std::invalid_argument>([&] { zero.local_placement_geometry(flat, 8); }),
            "StripCompositor: local placement dimensions must be finite and positive");
  EXPECT_EQ(error_text<std::invalid_argument>([&] { zero.local_placement_geometry(item, 8); }),
            "StripCompositor: local placement source DPI must be non-zero");
  EXPECT_EQ(error_text<std::length_error>([&] { c.local_placement_geometry(item, 2147483600u); }),
            "StripCompositor: local placement dimensions exceed uint32 range");
}

TEST(StripCompositor, GroupStripDrawsItsPlacementsInListOrderAndClips) {
  TempDir dir;
  const std::string red = solid_png(dir / "red.png", 10, 10, {255, 0, 0, 255});
  const std::string blue = solid_png(dir / "blue.png", 10, 10, {0, 0, 255, 255});
  StripCompositor c(cmykw_config(2.0f));
  c.set_sheet(sheet_of({place(red, 0.5f, 0.5f, 0.2f, 0.2f), place(blue, 0.55f, 0.55f, 0.2f, 0.2f)}));
  // Origin (52, 52): item 0 is clipped on its top-left, both overlap at (5, 5).
  const LocalStripResult ab = c.compose_local_group_strip({0, 1}, {}, 52, 52, 30, 30, 0, 30);
  const LocalStripResult ba = c.compose_local_group_strip({1, 0}, {}, 52, 52, 30, 30, 0, 30);
  EXPECT_EQ(ab.margin, 0u);
  EXPECT_EQ(at(ab.strip, 0, 5, 5), 255) << "blue drawn last";
  EXPECT_EQ(at(ba.strip, 0, 5, 5), 0) << "red drawn last";
  EXPECT_EQ(at(ab.strip, 2, 0, 0), 255) << "the clipped rest of item 0";
  EXPECT_THROW(c.compose_local_group_strip({2}, {}, 0, 0, 10, 10, 0, 10), std::out_of_range);
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.compose_local_group_strip({0}, {}, 0, 0, 10, 10, 5, 6); }),
            "StripCompositor: local group strip bounds are invalid");
}

TEST(StripCompositor, AnnotationPixelComposition) {
  StripBuffer s;
  s.width = 4;
  s.height = 2;
  s.y = 10;
  s.assignments = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                   OutputChannelAssignment::K, OutputChannelAssignment::W, OutputChannelAssignment::Spot1};
  s.plane_count = 6;
  s.has_alpha = s.has_srgb = true;
  s.allocate();
  s.planes[0][0] = 200;
  write_annotation_color_pixel(s, 0, 10, 0, 0, 0, 100, 0, 0, 0, 255);
  EXPECT_EQ(s.planes[0][0], 200) << "labels never lighten ink";
  write_annotation_color_pixel(s, 0, 10, 0, 0, 0, 255, 0, 0, 0, 255);
  EXPECT_EQ(s.planes[0][0], 255);
  EXPECT_EQ(s.planes[4][0], 255);
  EXPECT_EQ(s.planes[5][0], 0) << "spot planes stay";
  write_annotation_color_pixel(s, 1, 10, 10, 20, 30, 0, 0, 0, 200, 128);
  EXPECT_EQ(s.srgb[3], 10);
  EXPECT_EQ(s.srgb[4], 20);
  EXPECT_EQ(s.srgb[5], 30);
  EXPECT_EQ(s.alpha[1], 128);
  EXPECT_EQ(s.planes[3][1], (200 * 128 + 127) / 255);
  // Outside the strip's rows, left of it, right of it, or with no coverage.
  const auto before = s.planes;
  write_annotation_color_pixel(s, 2, 9, 0, 0, 0, 255, 255, 255, 255, 255);
  write_annotation_color_pixel(s, 2, 12, 0, 0, 0, 255, 255, 255, 255, 255);
  write_annotation_color_pixel(s, -1, 10, 0, 0, 0, 255, 255, 255, 255, 255);
  write_annotation_color_pixel(s, 4, 10, 0, 0, 0, 255, 255, 255, 255, 255);
  write_annotation_color_pixel(s, 2, 10, 0, 0, 0, 255, 255, 255, 255, 0);
  EXPECT_EQ(s.planes, before);
  // Without an sRGB plane the alpha keeps the larger coverage.
  s.srgb.clear();
  write_annotation_color_pixel(s, 1, 10, 0, 0, 0, 0, 0, 0, 0, 60);
  EXPECT_EQ(s.alpha[1], 128);
}

TEST(StripCompositor, RotationFrames) {
  struct Case {
    bool rotated;
    double degrees;
    std::uint32_t w, h;
    std::uint32_t fw, fh;
    bool is_rotated;
  };
  const Case cases[] = {{false, 0.0, 100, 50, 100, 50, false},
                        {false, 90.0, 100, 50, 50, 100, true},
                        {true, 0.0, 100, 50, 50, 100, true},
                        {false, 45.0, 100, 50, 107, 107, true},
                        {false, 359.9999999999, 100, 50, 100, 50, false},
                        {false, -90.0, 300, 200, 200, 300, true},
                        {false, 180.0000001, 10, 20, 10, 20, true}};
  for (const Case& c : cases) {
    const RotationSampleFrame f = make_rotation_sample_frame(c.rotated, c.w, c.h, c.degrees);
    EXPECT_EQ(f.width, c.fw) << c.degrees;
    EXPECT_EQ(f.height, c.fh) << c.degrees;
    EXPECT_EQ(f.rotated, c.is_rotated) << c.degrees;
  }
  EXPECT_EQ(effective_rotation_degrees(true, 0.0), 90.0);
  EXPECT_EQ(effective_rotation_degrees(false, 270.0000001), 270.0);
  EXPECT_EQ(effective_rotation_degrees(false, std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(effective_rotation_degrees(false, 725.0), 5.0);
}

TEST(StripCompositor, SourceChannelsOfOutputPlanes) {
  using A = OutputChannelAssignment;
  const std::vector<ChannelInfo> channels = {
      make_channel(ChannelRole::cyan, "C", 0),      make_channel(ChannelRole::magenta, "M", 1),
      make_channel(ChannelRole::yellow, "Y", 2),    make_channel(ChannelRole::black, "K", 3),
      make_channel(ChannelRole::spot, "Orange", 4), make_channel(ChannelRole::white, "White", 5),
      make_channel(ChannelRole::spot, "Green", 6)};
  EXPECT_EQ(source_channel_indices_for_output_planes(
                channels, {A::C, A::M, A::Y, A::K, A::W, A::Spot1, A::Spot2, A::Spot3, A::Off}),
            (std::vector<int>{0, 1, 2, 3, 5, 4, 6, -1, -1}));
}

}  // namespace
}  // namespace dtf

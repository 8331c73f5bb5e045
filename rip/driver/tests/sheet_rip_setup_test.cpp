#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "imaging/formats/png/png_io.h"
#include "imaging/sources/image_meta_probe.h"
#include "rip/driver/sheet_rip_setup.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

TEST(SheetRipValidation, DimensionsAndCoordinates) {
  EXPECT_NO_THROW(validate_nonnegative_finite_dimension(0.0, "item width"));
  EXPECT_NO_THROW(validate_nonnegative_finite_dimension(-0.0, "item width"));
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { validate_nonnegative_finite_dimension(-1.0, "item width"); }),
            "StreamRip: invalid item width dimension");
  EXPECT_EQ(text_of_thrown<std::runtime_error>(
                [] { validate_nonnegative_finite_dimension(std::numeric_limits<double>::infinity(), "sheet height"); }),
            "StreamRip: invalid sheet height dimension");
  EXPECT_NO_THROW(validate_finite_coordinate(-5.0, "item x"));
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { validate_finite_coordinate(std::nan(""), "item x"); }),
            "StreamRip: invalid item x coordinate");
}

TEST(SheetRipValidation, PixelSizes) {
  EXPECT_EQ(checked_device_px_from_source(1, 300, 100, "width"), 1u);  // never 0
  EXPECT_EQ(checked_device_px_from_source(300, 300, 720, "width"), 720u);
  EXPECT_EQ(checked_device_px_from_source(3, 300, 1000, "height"), 10u);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { checked_device_px_from_source(4000000000u, 1, 2, "height"); }),
            "StreamRip: height device pixels exceed uint32 limit");
  EXPECT_EQ(checked_source_px_from_inches(10.0, 300, "sheet width"), 3000u);
  EXPECT_EQ(checked_source_px_from_inches(-1.0, 300, "sheet width"), 0u);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { checked_source_px_from_inches(1e9, 600, "sheet width"); }),
            "StreamRip: sheet width source pixels exceed uint32 limit");
}

TEST(SheetRipPrintMode, ExplicitResolutionOfAModeWithoutId) {
  StreamRipConfig config;
  config.job.print_mode = PrintMode{"", "", 720, 1800, 6, 1};
  config.x_dpi = 720;
  config.y_dpi = 1800;
  config.passes = 6;
  PrintMode mode = resolve_sheet_print_mode(config);
  EXPECT_EQ(mode.id, "legacy_explicit_xy");
  EXPECT_EQ(mode.display_name, "720x1800 6PASS");
  EXPECT_EQ(mode.bit_depth, 2);

  config.x_dpi = 0;  // no explicit resolution: the device's mode of that resolution
  mode = resolve_sheet_print_mode(config);
  EXPECT_EQ(mode.id, "720x1800_6pass");
  EXPECT_EQ(mode.bit_depth, 2);
}

Sheet content_sheet(float content_width) {
  Sheet sheet;
  PlacedItem item;
  item.x_in = 3.0f;
  item.y_in = 2.0f;
  item.width_in = content_width;
  item.height_in = 4.0f;
  sheet.items.push_back(item);
  sheet.used_length = 6.0f;
  return sheet;
}

TEST(SheetContentPlacement, ModesPutContentBetweenTheMargins) {
  JobSettings job;
  job.sheet_margin_left_in = 1.0f;
  job.sheet_margin_right_in = 2.0f;
  job.sheet_margin_top_in = 0.5f;
  job.sheet_margin_bottom_in = 1.0f;
  const struct {
    SheetPlacementMode mode;
    float content;
    float left;
  } rows[] = {
      {SheetPlacementMode::AlignLeft, 5.0f, 14.0f},   {SheetPlacementMode::AlignRight, 5.0f, 2.0f},
      {SheetPlacementMode::AlignCenter, 5.0f, 8.0f},  {SheetPlacementMode::AlignLeft, 18.0f, 1.0f},
      {SheetPlacementMode::AlignCenter, 18.0f, 1.0f}, {SheetPlacementMode::AlignRight, 18.0f, 1.0f},
  };
  for (const auto& row : rows) {
    job.sheet_placement_mode = row.mode;
    Sheet sheet = content_sheet(row.content);
    const SheetContentPlacement placed = place_sheet_content(sheet, job, 20.0f);
    EXPECT_FLOAT_EQ(sheet.items[0].x_in, row.left) << static_cast<int>(row.mode) << " " << row.content;
    EXPECT_FLOAT_EQ(sheet.items[0].y_in, 0.5f);
    EXPECT_DOUBLE_EQ(placed.placed_width_in, row.left + row.content);
    EXPECT_DOUBLE_EQ(placed.placed_height_in, 4.5);
    EXPECT_FLOAT_EQ(sheet.used_length, 5.5f);  // max(6 - 1.5, 4.5 + 1)
  }
}

TEST(SheetContentPlacement, NoConfiguredWidthMovesNothing) {
  JobSettings job;
  job.sheet_margin_left_in = 1.0f;
  Sheet sheet = content_sheet(5.0f);
  const SheetContentPlacement placed = place_sheet_content(sheet, job, 0.0f);
  EXPECT_FLOAT_EQ(sheet.items[0].x_in, 3.0f);
  EXPECT_DOUBLE_EQ(placed.placed_width_in, 8.0);
  EXPECT_DOUBLE_EQ(placed.placed_height_in, 6.0);

  Sheet empty;
  const SheetContentPlacement none = place_sheet_content(empty, job, 20.0f);
  EXPECT_EQ(none.placed_width_in, 0.0);
  EXPECT_EQ(none.placed_height_in, 0.0);
}

TEST(WhiteChokeDecisions, FromJobAndConfiguration) {
  StreamRipConfig c;
  c.src_dpi = 600;
  c.job.white_choke_algorithm = WhiteChokeAlgorithm::Hybrid;
  c.job.white_choke_amount_px_at_300dpi = 0.5f;
  c.job.white_choke_adaptive_lightness_threshold = 150.0f;
  WhiteChokeDecisions d = derive_white_choke_decisions(c, false);
  EXPECT_TRUE(d.choke_on);
  EXPECT_EQ(d.rip_algorithm, RipWhiteChokeAlgorithm::hybrid);
  EXPECT_EQ(d.color_strategy, ColorChokeStrategy::production);
  EXPECT_TRUE(d.device_domain_choke);
  EXPECT_TRUE(d.occupancy_needed);
  EXPECT_TRUE(d.light_protection);
  EXPECT_EQ(d.min_width_dots, 1u);  // only the adaptive algorithm widens
  EXPECT_FLOAT_EQ(d.lightness_threshold, 100.0f);
  EXPECT_FLOAT_EQ(d.runtime_radius_px, 1.0f);
  EXPECT_STREQ(d.insertion_stage, "rip_pre_threshold_device_domain");

  // A file export chokes in the source grid; SpotOnly white allows no choke.
  d = derive_white_choke_decisions(c, true);
  EXPECT_FALSE(d.device_domain_choke);
  EXPECT_STREQ(d.insertion_stage, "continuous_tone_source_grid");
  c.job.white_generation_mode = WhiteGenerationMode::SpotOnly;
  d = derive_white_choke_decisions(c, false);
  EXPECT_FALSE(d.choke_on);
  EXPECT_FALSE(d.light_protection);

  // Production takes the configuration's engine algorithm and its values.
  c.job.white_generation_mode = WhiteGenerationMode::Auto;
  c.job.white_choke_algorithm = WhiteChokeAlgorithm::Production;
  c.job.color_resampling_mode = ResamplingMode::Hard;
  c.job.white_choke_enabled = false;
  c.rip_white_choke_algorithm = RipWhiteChokeAlgorithm::adaptive;
  c.adaptive_white_choke_min_width_dots = 40;
  c.adaptive_white_choke_lightness_threshold = 70.0f;
  d = derive_white_choke_decisions(c, false);
  EXPECT_EQ(d.rip_algorithm, RipWhiteChokeAlgorithm::adaptive);
  EXPECT_EQ(d.min_width_dots, 16u);
  EXPECT_FLOAT_EQ(d.lightness_threshold, 70.0f);
  EXPECT_FALSE(d.occupancy_needed);  // no choke and hard colour resampling
  EXPECT_STREQ(white_generation_mode_log_name(static_cast<WhiteGenerationMode>(9)), "auto");
}

TEST(LayoutSourceDpi, SixHundredWhenAnySourceIsFinerThan350) {
  testing::TempDir dir;
  const std::string coarse = (dir / "coarse.png").string();
  const std::string fine = (dir / "fine.png").string();
  ASSERT_TRUE(write_png_wic(coarse, 1, 1, 300.0f, {0, 0, 0, 255}));
  ASSERT_TRUE(write_png_wic(fine, 1, 1, 400.0f, {0, 0, 0, 255}));
  EXPECT_EQ(select_layout_src_dpi_for_input_paths({coarse}), 300u);
  EXPECT_EQ(select_layout_src_dpi_for_input_paths({coarse, fine}), 600u);
  EXPECT_EQ(select_layout_src_dpi_for_input_paths({}), 300u);

  Sheet sheet;
  PlacedItem item;
  item.source_path = coarse;
  sheet.items = {item, item, PlacedItem{}};  // an empty path contributes nothing
  EXPECT_EQ(select_layout_src_dpi_for_sheets({sheet}), 300u);
  sheet.items[1].source_path = fine;
  EXPECT_EQ(select_layout_src_dpi_for_sheets({sheet, Sheet{}}), 600u);
  EXPECT_EQ(select_layout_src_dpi_for_sheets({}), 300u);
  EXPECT_NE(testing::text_of_thrown<std::runtime_error>(
                [&] { select_layout_src_dpi_for_input_paths({(dir / "missing.png").string()}); }),
            "(no error of the expected type)");
}

}  // namespace
}  // namespace dtf

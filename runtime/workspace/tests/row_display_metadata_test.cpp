#include "runtime/workspace/row_display_metadata.h"

#include <gtest/gtest.h>

#include "runtime/workspace/effective_job_settings.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/support/comma_locale.h"

namespace dtf::gui::runtime {
namespace {

using test::make_row;
using test::WorkspaceHarness;

RuntimeFilePreviewMeta probed(std::uint32_t width, std::uint32_t height, float dpi) {
  RuntimeFilePreviewMeta meta;
  meta.width = width;
  meta.height = height;
  meta.dpi_x = meta.dpi_y = dpi;
  meta.print_width_in = static_cast<float>(width) / dpi;
  meta.print_height_in = static_cast<float>(height) / dpi;
  meta.probed = meta.valid = true;
  return meta;
}

struct DisplayFixture : ::testing::Test {
  DisplayFixture() { h.s().workspace.rows.reserve(64); }
  dtf::qtui::PreparationRow& add(dtf::qtui::PreparationRow row, std::optional<RuntimeFilePreviewMeta> meta) {
    if (meta) h.s().workspace.file_previews.set_metadata(row.id, *meta);
    h.s().workspace.rows.push_back(std::move(row));
    return h.s().workspace.rows.back();
  }
  WorkspaceHarness h;
};

TEST_F(DisplayFixture, SizeFitAndBadgeOfAProbedRow) {
  dtf::qtui::PreparationRow& row = add(make_row("file:1", "file"), probed(3000, 1500, 300));
  refresh_runtime_row_display_metadata(h.s(), row);
  EXPECT_EQ(row.size_text, "10.000 x 5.000 in");
  EXPECT_FALSE(row.fit_error);
  EXPECT_EQ(row.dpi_text, "300+");
  EXPECT_EQ(row.dpi_tone, "dpi:300.000000");

  h.s().workspace.overrides.set_size_override("file:1", {20.0, 10.0});
  refresh_runtime_row_display_metadata(h.s(), row);
  EXPECT_EQ(row.size_text, "20.000 x 10.000 in");
  EXPECT_EQ(row.dpi_text, "150 dpi");
  EXPECT_EQ(row.dpi_tone, "dpi:150.000000");

  h.s().workspace.overrides.set_size_override("file:1", {30.0, 25.0});
  refresh_runtime_row_fit_badge(h.s(), row);
  EXPECT_TRUE(row.fit_error);  // wider than the 22 in film both ways
  h.s().workspace.overrides.set_size_override("file:1", {30.0, 22.005});
  refresh_runtime_row_fit_badge(h.s(), row);
  EXPECT_FALSE(row.fit_error);

  h.s().config.settings.display_units = "mm";
  h.s().workspace.overrides.set_size_override("file:1", {10.0, 5.0});
  refresh_runtime_row_display_metadata(h.s(), row);
  EXPECT_EQ(row.size_text, "254.0 x 127.0 mm");
}

struct BadgeCase {
  std::uint32_t pixels;  // at the DPI below, exactly 10 or 20 inches
  float dpi;
  const char* text;
  const char* tone;
};

TEST_F(DisplayFixture, BadgeRoundingAndTones) {
  for (const BadgeCase& c : {BadgeCase{1495, 149.5f, "150 dpi", "dpi:150.000000"},
                             BadgeCase{1425, 71.25f, "71 dpi", "dpi:71.250000"},
                             BadgeCase{2995, 299.5f, "300 dpi", "dpi:300.000000"},
                             BadgeCase{1925, 96.25f, "96 dpi", "dpi:96.250000"}}) {
    dtf::qtui::PreparationRow& row = add(make_row("file:" + std::to_string(c.pixels), "file"), probed(c.pixels, c.pixels, c.dpi));
    refresh_runtime_row_dpi_badge(h.s(), row);
    EXPECT_EQ(row.dpi_text, c.text);
    EXPECT_EQ(row.dpi_tone, c.tone);
  }
}

// 40 px at 300 dpi is 0.13333334 in as a float, which gives back 299.99998
// dpi: still a full-resolution source.
TEST_F(DisplayFixture, ThreeHundredDpiSurvivesSinglePrecisionSizes) {
  dtf::qtui::PreparationRow& row = add(make_row("file:1", "file"), probed(40, 24, 300));
  refresh_runtime_row_dpi_badge(h.s(), row);
  EXPECT_EQ(row.dpi_text, "300+");
  EXPECT_EQ(row.dpi_tone, "dpi:300.000000");
}

// The window reads the tone's number back; it must not depend on the
// process locale (a Qt program takes the user's).
TEST_F(DisplayFixture, TheToneIsWrittenWithADotUnderACommaLocale) {
  testing::ScopedCommaNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale could be made here";
  dtf::qtui::PreparationRow& row = add(make_row("file:1", "file"), probed(1925, 1925, 96.25f));
  refresh_runtime_row_dpi_badge(h.s(), row);
  EXPECT_EQ(row.dpi_tone, "dpi:96.250000");
}

TEST_F(DisplayFixture, UnprobedRowsAreFourInchesTallWithTheirThumbnailsShape) {
  dtf::qtui::PreparationRow row = make_row("file:1", "file");
  row.thumbnail_width = 200;
  row.thumbnail_height = 100;
  auto [w, h1] = intrinsic_print_size_for_row(h.s(), row, false);
  EXPECT_FLOAT_EQ(w, 8.0f);
  EXPECT_FLOAT_EQ(h1, 4.0f);
  row.thumbnail_width = 100;
  row.thumbnail_height = 1000;
  EXPECT_FLOAT_EQ(intrinsic_print_size_for_row(h.s(), row, false).first, 1.0f);
  refresh_runtime_row_dpi_badge(h.s(), row);
  EXPECT_TRUE(row.dpi_text.empty());
  EXPECT_TRUE(row.dpi_tone.empty());
}

TEST_F(DisplayFixture, ProcessedCropsShrinkTheSizeAndNestsAreLeftAlone) {
  dtf::qtui::PreparationRow& row = add(make_row("file:1", "file"), probed(3000, 1500, 300));
  h.s().workspace.crops.crops["file:1"] = ProductGuiSessionCrop{0, 0, 600, 300, 1200, 600};
  const auto [w, hh] = print_size_for_row(h.s(), row, false);
  EXPECT_FLOAT_EQ(w, 5.0f);
  EXPECT_FLOAT_EQ(hh, 2.5f);
  EXPECT_FLOAT_EQ(print_size_for_row(h.s(), row, true).first, 10.0f);

  dtf::qtui::PreparationRow& nest = add(make_row("nest:2", "nest"), std::nullopt);
  nest.size_text = "as it was";
  refresh_runtime_row_display_metadata(h.s(), nest);
  EXPECT_EQ(nest.size_text, "as it was");
}

TEST_F(DisplayFixture, ANestedFileReadsTheMetadataOfItsSourceId) {
  h.s().workspace.file_previews.set_metadata("file:7", probed(600, 300, 300));
  dtf::qtui::PreparationRow& nested = add(make_row("nestfile:3:file:7", "nest_file", "nest:3"), std::nullopt);
  ASSERT_NE(preview_meta_for_row(h.s(), nested), nullptr);
  refresh_runtime_row_display_metadata(h.s(), nested);
  EXPECT_EQ(nested.size_text, "2.000 x 1.000 in");
}

TEST_F(DisplayFixture, MetadataArrivesOntoTheRow) {
  dtf::qtui::PreparationRow& row = add(make_row("file:1", "file"), std::nullopt);
  RuntimeFilePreviewMeta meta = probed(3000, 1500, 300);
  meta.page_index = 1;
  meta.page_count = 4;
  meta.active_crop = SourceCropRect{10, 10, 100, 100};
  h.s().workspace.file_previews.set_metadata("file:1", meta);
  apply_meta_to_runtime_row(h.s(), row, meta, true);
  EXPECT_EQ(row.page_count, 4u);
  EXPECT_TRUE(row.crop_margin_detected);
  EXPECT_EQ(row.size_text, "10.000 x 5.000 in");
  RuntimeFilePreviewMeta invalid;
  invalid.page_count = 9;
  apply_meta_to_runtime_row(h.s(), row, invalid, true);
  EXPECT_EQ(row.page_count, 4u);
}

TEST(OutputSizeDetail, WidestSheetByTheFilmUsed) {
  dtf::qtui::PreviewSheet a;
  a.width_in = 22;
  a.height_in = 40;
  dtf::qtui::PreviewSheet b;
  b.width_in = 20;
  b.height_in = 10;
  EXPECT_EQ(runtime_rip_output_print_size_detail({a}, "in"), "22.000 x 40.000 in");
  EXPECT_EQ(runtime_rip_output_print_size_detail({a, b}, "in"), "2 sheets | 22.000 x 50.000 in");
  EXPECT_EQ(runtime_rip_output_print_size_detail({}, "in"), "");
}

TEST(EffectiveJobSettings, ANestsFilesPrintWithTheNestsOverride) {
  WorkspaceHarness h;
  JobSettingsOverride nest_override;
  nest_override.sheet_width_in = 30.0f;
  JobSettingsOverride file_override;
  file_override.sheet_width_in = 12.0f;
  h.s().workspace.overrides.set_job_override("nest:2", nest_override);
  h.s().workspace.overrides.set_job_override("nestfile:2:file:3", file_override);
  EXPECT_FLOAT_EQ(effective_job_settings_for_row(h.s(), make_row("file:1", "file")).sheet_width_in, 22.0f);
  EXPECT_FLOAT_EQ(effective_job_settings_for_row(h.s(), make_row("nestfile:2:file:3", "nest_file", "nest:2")).sheet_width_in,
                  30.0f);
  EXPECT_FLOAT_EQ(effective_job_settings_for_row(h.s(), make_row("nest:2", "nest")).sheet_width_in, 30.0f);
  JobSettingsOverride icc_off;
  icc_off.icc_mode = IccOverrideMode::disabled;
  h.s().config.job_settings.icc.enabled = true;
  h.s().workspace.overrides.set_job_override("file:1", icc_off);
  EXPECT_FALSE(effective_job_settings_for_row(h.s(), make_row("file:1", "file")).icc.enabled);
}

}  // namespace
}  // namespace dtf::gui::runtime

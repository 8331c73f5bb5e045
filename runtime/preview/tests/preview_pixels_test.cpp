// Size rules, sampling, crops and pixel conversions of the previews, and the
// preview coordinator's presentation.
#include "runtime/preview/preview_pixels.h"

#include <gtest/gtest.h>

#include "runtime/preview/preview_coordinator.h"

namespace dtf::gui::runtime {
namespace {

using dtf::SourceCropRect;

TEST(PreviewSizeRules, TargetSizesFollowTheLimitTable) {
  struct Case {
    std::uint32_t w, h;
    std::int32_t s;
    std::uint64_t p;
    std::int32_t l;
    RuntimePreviewSize expected;
  } cases[] = {
      {10000, 100, 2048, 16000000, 8192, {8192, 82}},
      {4096, 4096, 2048, 16000000, 8192, {2048, 2048}},
      {1, 1, 2048, 16000000, 8192, {1, 1}},
      {0, 100, 2048, 16000000, 8192, {0, 0}},
      {300, 200, 0, 0, 0, {300, 200}},  // never larger than the source
      {20000, 20000, 2048, 16000000, 8192, {2048, 2048}},
      {8000, 8000, 0, 16000000, 0, {4000, 4000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime_compute_scaled_preview_target_size(c.w, c.h, c.s, c.p, c.l), c.expected) << c.w << "x" << c.h;
  }
  EXPECT_EQ(runtime_compute_detail_preview_target_size(4096, 4096), (RuntimePreviewSize{2048, 2048}));
  EXPECT_EQ(runtime_compute_detail_preview_target_size(0, 100), (RuntimePreviewSize{0, 0}));
  EXPECT_EQ(runtime_compute_thumbnail_target_size(4000, 3000, 256), (RuntimePreviewSize{341, 256}));
  for (auto [request, cap] : {std::pair{0, 512}, {100, 512}, {128, 512}, {200, 800}, {1024, 4096}, {2000, 4096}}) {
    EXPECT_EQ(runtime_thumbnail_long_side_cap_for_request(request), cap) << request;
  }
}

TEST(PreviewSizeRules, LinearSamplesAreCentreAligned) {
  for (std::int32_t i = 0; i < 5; ++i) {
    const RuntimePreviewLinearSample s = runtime_compute_preview_linear_sample(i, 5, 5);
    EXPECT_EQ(s.index0, static_cast<std::uint32_t>(i));
    EXPECT_EQ(s.index1, static_cast<std::uint32_t>(std::min(i + 1, 4)));
    EXPECT_EQ(s.weight, 0u);
  }
  const RuntimePreviewLinearSample up = runtime_compute_preview_linear_sample(0, 4, 2);
  EXPECT_EQ(up.index0, 0u);
  EXPECT_EQ(up.index1, 1u);
  EXPECT_EQ(up.weight, 0u);
  // Output 1 of 4 over 2: p = 0.25.
  const RuntimePreviewLinearSample quarter = runtime_compute_preview_linear_sample(1, 4, 2);
  EXPECT_EQ(quarter.index0, 0u);
  EXPECT_EQ(quarter.index1, 1u);
  EXPECT_EQ(quarter.weight, 16384u);
  // Halving: output 0 of 2 over 4 sits at p = 0.5.
  const RuntimePreviewLinearSample half = runtime_compute_preview_linear_sample(0, 2, 4);
  EXPECT_EQ(half.index0, 0u);
  EXPECT_EQ(half.index1, 1u);
  EXPECT_EQ(half.weight, 32768u);
  const RuntimePreviewLinearSample none = runtime_compute_preview_linear_sample(-1, 4, 2);
  EXPECT_EQ(none.index0 + none.index1 + none.weight, 0u);
  const RuntimePreviewLinearSample last = runtime_compute_preview_linear_sample(9, 4, 2);
  EXPECT_EQ(last.index0, 1u);
  EXPECT_EQ(last.index1, 1u);
}

TEST(PreviewSizeRules, BilinearBlendWeighsColourByAlpha) {
  const std::uint8_t red[4] = {255, 0, 0, 255};
  const std::uint8_t clear_blue[4] = {0, 0, 255, 0};
  std::uint8_t out[4] = {1, 2, 3, 4};
  runtime_blend_preview_rgba_bilinear(clear_blue, clear_blue, clear_blue, clear_blue, 30000, 20000, out);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0);
  runtime_blend_preview_rgba_bilinear(red, clear_blue, clear_blue, clear_blue, 32768, 32768, out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 64);
  std::uint8_t untouched[4] = {9, 9, 9, 9};
  runtime_blend_preview_rgba_bilinear(nullptr, red, red, red, 0, 0, untouched);
  EXPECT_EQ(untouched[0], 9);
}

TEST(PreviewSizeRules, DetailResampleChecksItsBufferExactly) {
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
  const RuntimeRgbaImage same = runtime_detail_preview_rgba(rgba, 4, 4);
  EXPECT_TRUE(same.error.empty());
  EXPECT_EQ(same.width, 4u);
  EXPECT_EQ(same.rgba, rgba);
  rgba.push_back(0);
  EXPECT_EQ(runtime_detail_preview_rgba(rgba, 4, 4).error, "Processed detail source RGBA dimensions are invalid.");
  // The crop only needs enough bytes.
  const RuntimeRgbaImage cropped = runtime_crop_rgba_to_rect(rgba, 4, 4, {1, 1, 2, 2});
  EXPECT_TRUE(cropped.cropped);
  EXPECT_EQ(cropped.width, 2u);
  EXPECT_EQ(cropped.rgba.size(), 16u);
}

TEST(PreviewSizeRules, AlphaDiagnostics) {
  std::vector<std::uint8_t> opaque(8 * 8 * 4, 255);
  const RuntimeAlphaDiagnostics full = runtime_analyze_alpha_diagnostics(opaque, 8, 8);
  EXPECT_FALSE(full.has_transparency);
  EXPECT_TRUE(full.has_visible_content);
  EXPECT_EQ(full.content_width, 0);

  std::vector<std::uint8_t> dot(8 * 8 * 4, 0);
  dot[(7 * 8 + 5) * 4 + 3] = 128;
  const RuntimeAlphaDiagnostics one = runtime_analyze_alpha_diagnostics(dot, 8, 8);
  EXPECT_TRUE(one.has_transparency);
  EXPECT_TRUE(one.has_soft_alpha);
  EXPECT_FLOAT_EQ(one.soft_alpha_percent, 100.0f);
  EXPECT_EQ(one.content_x, 5);
  EXPECT_EQ(one.content_y, 7);
  EXPECT_EQ(one.content_width, 1);
  EXPECT_EQ(one.content_height, 1);

  const RuntimeAlphaDiagnostics short_buffer = runtime_analyze_alpha_diagnostics(dot, 9, 8);
  EXPECT_FALSE(short_buffer.has_visible_content);
  EXPECT_FALSE(short_buffer.has_transparency);
}

TEST(PreviewSizeRules, CropsMoveBetweenSpacesAndCoverTheirContent) {
  struct Case {
    std::uint32_t x, y, w, h;
    SourceCropRect expected;
  } to_bitmap[] = {
      {0, 0, 1000, 500, {0, 0, 100, 50}},
      {5, 5, 10, 10, {0, 0, 2, 2}},  // widened to whole bitmap pixels
      {995, 495, 5, 5, {99, 49, 1, 1}},
      {0, 0, 0, 10, {}},
  };
  for (const Case& c : to_bitmap) {
    EXPECT_EQ(runtime_scale_crop_to_bitmap({c.x, c.y, c.w, c.h}, 1000, 500, 100, 50), c.expected) << c.x;
  }
  EXPECT_EQ(runtime_scale_crop_to_source({1, 1, 2, 2}, 1000, 500, 100, 50), (SourceCropRect{10, 10, 20, 20}));
  EXPECT_EQ(runtime_scale_crop_to_source({1, 1, 2, 2}, 1000, 500, 0, 50), SourceCropRect{});

  EXPECT_EQ(runtime_normalized_bitmap_crop(10, 10, {2, 3, 20, 20}), (SourceCropRect{2, 3, 8, 7}));
  EXPECT_EQ(runtime_normalized_bitmap_crop(10, 10, {12, 3, 2, 2}), (SourceCropRect{0, 0, 10, 10}));
  EXPECT_EQ(runtime_normalized_bitmap_crop(10, 10, {1, 1, 0xFFFFFFFFu, 2}), (SourceCropRect{0, 0, 10, 10}));
  EXPECT_EQ(runtime_normalized_bitmap_crop(0, 10, {1, 1, 2, 2}), SourceCropRect{});
  EXPECT_TRUE(runtime_crop_is_smaller_than_bitmap({1, 0, 9, 10}, 10, 10));
  EXPECT_FALSE(runtime_crop_is_smaller_than_bitmap({0, 0, 10, 10}, 10, 10));
  EXPECT_FALSE(runtime_crop_is_smaller_than_bitmap({0, 0, 0, 10}, 10, 10));

  std::vector<std::uint8_t> rgba(3 * 2 * 4, 7);
  const RuntimeRgbaImage whole = runtime_crop_rgba_to_rect(rgba, 3, 2, {0, 0, 50, 50});
  EXPECT_FALSE(whole.cropped);
  EXPECT_EQ(whole.width, 3u);
  const RuntimeRgbaImage outside = runtime_crop_rgba_to_rect(rgba, 3, 2, {5, 5, 1, 1});
  EXPECT_FALSE(outside.cropped);
}

TEST(PreviewSizeRules, PremultipliedWordsRoundTrip) {
  const std::vector<std::uint8_t> rgba = {255, 128, 0, 128, 10, 20, 30, 0};
  const std::vector<std::uint32_t> words = rgba_to_bgra_premultiplied(rgba, 2, 1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], (128u << 24) | (128u << 16) | (64u << 8) | 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_TRUE(rgba_to_bgra_premultiplied(rgba, 3, 1).empty());
  EXPECT_TRUE(rgba_to_bgra_premultiplied(rgba, -2, 1).empty());

  dtf::qtui::PreviewImage image;
  image.width = 2;
  image.height = 1;
  image.stride = 8;
  image.pixels = words;
  const std::vector<std::uint8_t> back = preview_image_to_rgba_unpremultiplied(image);
  EXPECT_EQ(back, (std::vector<std::uint8_t>{255, 128, 0, 128, 0, 0, 0, 0}));
  image.stride = 7;
  EXPECT_TRUE(preview_image_to_rgba_unpremultiplied(image).empty());
}

TEST(PreviewModel, ValidityAndSharedBuffers) {
  dtf::qtui::PreviewImage image;
  EXPECT_EQ(image.format_tag, "ui-preview-bgra");
  EXPECT_EQ(image.page_count, 1);
  image.width = 2;
  image.height = 2;
  image.stride = 8;
  image.pixels.assign(3, 0);
  EXPECT_FALSE(image.valid());  // one word short
  image.pixels.assign(4, 0);
  EXPECT_TRUE(image.valid());
  image.stride = 7;
  EXPECT_FALSE(image.valid());
  image.stride = 8;
  image.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(2, 0u);
  EXPECT_FALSE(image.valid());  // the shared buffer wins even when short

  dtf::qtui::PreviewSheet sheet;
  EXPECT_TRUE(sheet.draw_item_frames);
  EXPECT_EQ(sheet.source_crop_w_norm, 1.0);
  sheet.shared_raster_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(4, 1u);
  sheet.raster_pixels.assign(4, 2u);
  dtf::qtui::PreviewSheet copy = sheet;
  EXPECT_EQ(copy.shared_raster_pixels.get(), sheet.shared_raster_pixels.get());
  copy.raster_pixels[0] = 9;
  EXPECT_EQ(sheet.raster_pixels[0], 2u);
  EXPECT_EQ(dtf::qtui::PreviewItem{}.page_count, 1u);
}

TEST(PreviewCoordinator, PublishesSelectionAndSnapshot) {
  ProductGuiPreviewCoordinator coordinator;
  dtf::qtui::MainWindowSnapshot snapshot;
  snapshot.preview_caption = "untouched";
  EXPECT_FALSE(coordinator.publish_snapshot(snapshot));
  EXPECT_EQ(snapshot.preview_caption, "untouched");

  dtf::qtui::PreviewSheet sheet;
  sheet.id = "sheet-1";
  sheet.content_signature = 42;
  coordinator.set_active_row_id("row-a");
  coordinator.replace_presentation({sheet}, "Caption");
  ProductGuiPreviewSelectionMetadata metadata;
  coordinator.publish_selection(metadata);
  EXPECT_TRUE(metadata.has_sheets);
  EXPECT_EQ(metadata.sheet_id, "sheet-1");
  EXPECT_EQ(metadata.anchor_key, "");
  EXPECT_EQ(metadata.content_signature, 42u);

  coordinator.sheets[0].items.push_back({});
  coordinator.sheets[0].items[0].id = "copy-1";
  coordinator.publish_selection(metadata);
  EXPECT_EQ(metadata.anchor_key, "copy-1");
  coordinator.sheets[0].source_anchor_key = "row-a";
  coordinator.publish_selection(metadata);
  EXPECT_EQ(metadata.anchor_key, "row-a");

  EXPECT_TRUE(coordinator.publish_snapshot(snapshot));
  EXPECT_EQ(snapshot.preview_sheets.size(), 1u);
  EXPECT_EQ(snapshot.preview_caption, "Caption");

  coordinator.clear_presentation();
  dtf::qtui::MainWindowSnapshot later;
  EXPECT_FALSE(coordinator.publish_snapshot(later));
  EXPECT_TRUE(coordinator.is_active_row("row-a"));
  EXPECT_FALSE(coordinator.is_active_row("row-a "));
  coordinator.publish_selection(metadata);
  EXPECT_FALSE(metadata.has_sheets);
  EXPECT_EQ(metadata.content_signature, 0u);
  EXPECT_EQ(metadata.sheet_id, "");
}

}  // namespace
}  // namespace dtf::gui::runtime

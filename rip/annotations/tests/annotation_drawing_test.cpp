#include <dmtx.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "rip/annotations/data_matrix.h"
#include "rip/compositor/strip_compositor.h"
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
using compositor_testing::write_rgba_png;
using testing::TempDir;

// A black label box at (0.1, 0.2) in, 3 x 0.4 in, text 0.25 in, DejaVu Sans.
SheetAnnotationLabel black_label(std::string text) {
  SheetAnnotationLabel l;
  l.kind = SheetAnnotationLabelKind::item;
  l.text = std::move(text);
  l.x_in = 0.1f;
  l.y_in = 0.2f;
  l.width_in = 3.0f;
  l.height_in = 0.4f;
  l.font_height_in = 0.25f;
  l.color_rgb = 0x000000;
  l.font_family = "DejaVu Sans";
  return l;
}

StripBuffer blank(const StripCompositor& c, std::uint32_t y, std::uint32_t rows) { return c.compose_strip(y, rows); }

TEST(AnnotationDrawing, TextIsTheRasterizersMaskAtTheGridSize) {
  StripCompositor c(cmykw_config(4.0f, 300));
  const SheetAnnotationLabel label = black_label("Label 42");
  StripBuffer strip = blank(c, 0, 200);
  c.draw_annotation_labels(strip, {label}, 0, 0);
  // 0.25 in at 300 ppi: 75 px text in a 900 x 120 box at (30, 60).
  const AnnotationTextRaster mask =
      rasterize_annotation_text_alpha("Label 42", "DejaVu Sans", 75, 900, 120, false, false, false, false);
  ASSERT_EQ(mask.height, 120u);
  for (std::uint32_t y = 0; y < mask.height; ++y) {
    for (std::uint32_t x = 0; x < mask.width; x += 3) {
      ASSERT_EQ(at(strip, 3, 30 + x, 60 + y), mask.alpha[y * mask.width + x]) << x << "," << y;
      ASSERT_EQ(at(strip, 4, 30 + x, 60 + y), mask.alpha[y * mask.width + x]);
    }
  }
  EXPECT_EQ(at(strip, 3, 29, 100), 0);
}

TEST(AnnotationDrawing, StripsSeeOnlyTheirRowsOfALabel) {
  StripCompositor c(cmykw_config(4.0f, 300));
  const SheetAnnotationLabel label = black_label("Rows");
  StripBuffer whole = blank(c, 0, 200);
  c.draw_annotation_labels(whole, {label}, 0, 0);
  StripBuffer part = blank(c, 100, 100);  // rows 100..199 of the sheet
  c.draw_annotation_labels(part, {label}, 0, 0);
  EXPECT_TRUE(std::equal(part.planes[3].begin(), part.planes[3].end(), whole.planes[3].begin() + 100 * whole.width));
  StripBuffer below = blank(c, 200, 50);
  c.draw_annotation_labels(below, {label}, 0, 0);
  EXPECT_TRUE(std::all_of(below.planes[3].begin(), below.planes[3].end(), [](auto v) { return v == 0; }));
}

TEST(AnnotationDrawing, TinyFontsRenderAtFivePixels) {
  StripCompositor c(cmykw_config(4.0f, 100));
  SheetAnnotationLabel label = black_label("tiny");
  label.font_height_in = 0.001f;
  c.set_profile_enabled(true);
  StripBuffer strip = blank(c, 0, 100);
  c.draw_annotation_labels(strip, {label}, 0, 0);
  const auto cached = c.annotation_text_raster(label, 5, 300, 40);
  EXPECT_EQ(c.profile_stats().annotation_text_builds, 1u);
  EXPECT_EQ(c.profile_stats().annotation_text_hits, 1u) << "the drawing asked for the same 5 px raster";
  EXPECT_GT(cached->width, 0u);
}

TEST(AnnotationDrawing, DataMatrixSymbolDecodesToTheLabelText) {
  StripCompositor c(cmykw_config(4.0f, 100));
  SheetAnnotationLabel label = black_label("ORDER-1234/A");
  label.font_height_in = 0.6f;  // a 60 px symbol
  label.height_in = 0.8f;
  const DataMatrixSymbol symbol = encode_data_matrix_ecc200(label.text);
  label.data_matrix_size_modules = static_cast<std::uint32_t>(symbol.size_modules);
  label.data_matrix_modules = symbol.modules;
  StripBuffer strip = blank(c, 0, 120);
  c.draw_annotation_labels(strip, {label}, 0, 0);

  // Grey image of the K ink, enlarged 3x so the decoder sees clean edges.
  const std::uint32_t w = strip.width * 3, h = strip.height * 3;
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x)
      grey[y * w + x] = static_cast<unsigned char>(255 - at(strip, 3, x / 3, y / 3));
  }
  DmtxImage* image = dmtxImageCreate(grey.data(), static_cast<int>(w), static_cast<int>(h), DmtxPack8bppK);
  ASSERT_NE(image, nullptr);
  DmtxDecode* decode = dmtxDecodeCreate(image, 1);
  std::string decoded;
  // The label's text sits left of the symbol: search the symbol's half.
  dmtxDecodeSetProp(decode, DmtxPropXmin, static_cast<int>(w / 2));
  DmtxRegion* region = dmtxRegionFindNext(decode, nullptr);
  if (region != nullptr) {
    DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
    if (message != nullptr) {
      decoded.assign(reinterpret_cast<const char*>(message->output), message->outputIdx);
      dmtxMessageDestroy(&message);
    }
    dmtxRegionDestroy(&region);
  }
  dmtxDecodeDestroy(&decode);
  dmtxImageDestroy(&image);
  EXPECT_EQ(decoded, "ORDER-1234/A");
}

TEST(AnnotationDrawing, SymbolModulesAreWholePixelsWithAWhiteBorder) {
  StripCompositor c(cmykw_config(4.0f, 100));
  SheetAnnotationLabel label = black_label("AB");
  const DataMatrixSymbol symbol = encode_data_matrix_ecc200("AB");
  ASSERT_EQ(symbol.size_modules, 10);
  label.data_matrix_size_modules = 10;
  label.data_matrix_modules = symbol.modules;
  label.font_height_in = 0.10f;  // P = 10 < Q = 12
  StripBuffer strip = blank(c, 0, 100);
  EXPECT_EQ(error_text<std::runtime_error>([&] { c.draw_annotation_labels(strip, {label}, 0, 0); }),
            "Data Matrix ECC200 label height is too small for its content at the selected RIP resolution");
  label.font_height_in = 0.12f;  // P = 12: one pixel per module
  strip = blank(c, 0, 100);
  c.draw_annotation_labels(strip, {label}, 0, 0);
  const auto text = c.annotation_text_raster(label, 12, 300 - 12 - 20, 40);
  const std::uint32_t sx = 10 + text->width + 20;  // X + text width + 5 mm gap
  const std::uint32_t sy = 20 + (40 - 12) / 2;
  for (std::uint32_t r = 0; r < 12; ++r) {
    for (std::uint32_t col = 0; col < 12; ++col) {
      const bool inside = r >= 1 && r <= 10 && col >= 1 && col <= 10;
      const std::uint8_t module = inside ? symbol.modules[(r - 1) * 10 + (col - 1)] : 0;
      EXPECT_EQ(at(strip, 3, sx + col, sy + r), module ? 255 : 0) << r << "," << col;
      EXPECT_EQ(at(strip, 4, sx + col, sy + r), 255) << "white under the whole square";
    }
  }
}

TEST(AnnotationDrawing, SymbolFailures) {
  StripCompositor c(cmykw_config(4.0f, 100));
  const DataMatrixSymbol symbol = encode_data_matrix_ecc200("AB");
  SheetAnnotationLabel label = black_label("");
  label.data_matrix_size_modules = 10;
  label.data_matrix_modules = symbol.modules;
  StripBuffer strip = blank(c, 0, 100);
  EXPECT_EQ(error_text<std::runtime_error>([&] { c.draw_annotation_labels(strip, {label}, 0, 0); }),
            "Data Matrix ECC200 requires a visible human-readable label");
  label.text = "AB";
  label.width_in = 0.3f;  // 30 px: symbol 25 px + 20 px gap does not fit
  EXPECT_EQ(error_text<std::runtime_error>([&] { c.draw_annotation_labels(strip, {label}, 0, 0); }),
            "Data Matrix ECC200 and the human-readable label do not fit in the available label width");
  label.data_matrix_modules.pop_back();  // not a valid symbol: drawn as plain text
  EXPECT_NO_THROW(c.draw_annotation_labels(strip, {label}, 0, 0));
}

TEST(AnnotationDrawing, TextCacheDropsTheSmallestKeyFirst) {
  StripCompositor c(cmykw_config(4.0f, 100));
  c.set_profile_enabled(true);
  auto ask = [&](int i) {
    SheetAnnotationLabel label = black_label("t" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return c.annotation_text_raster(label, 10, 100, 20);
  };
  for (int i = 1; i <= 64; ++i) ask(i);  // t01 .. t64
  ask(0);                                // the 65th and smallest key: evicts t01, not itself
  EXPECT_EQ(c.profile_stats().annotation_text_builds, 65u);
  ask(0);
  ask(2);
  EXPECT_EQ(c.profile_stats().annotation_text_hits, 2u);
  ask(1);
  EXPECT_EQ(c.profile_stats().annotation_text_builds, 66u) << "t01 was evicted";
}

TEST(AnnotationDrawing, LogoSkipsTransparentPixelsAndReportsLoadFailures) {
  TempDir dir;
  const std::string logo = write_rgba_png(dir / "logo.png", 20, 10, [](std::uint32_t x, std::uint32_t) {
    return x < 10 ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 0, 255};
  });
  StripCompositor c(cmykw_config(4.0f, 100));
  SheetAnnotationLabel label = black_label("");
  label.kind = SheetAnnotationLabelKind::sheet;
  label.has_logo = true;
  label.logo_path = logo;
  label.logo_height_in = 0.2f;  // 40 x 20 px at (10, 20 + 10)
  StripBuffer strip = blank(c, 0, 100);
  c.draw_annotation_labels(strip, {label}, 0, 0);
  EXPECT_EQ(at(strip, 3, 15, 40), 0);
  EXPECT_EQ(at(strip, 4, 15, 40), 0) << "transparent logo pixels leave the strip alone";
  EXPECT_EQ(at(strip, 3, 45, 40), 255);
  EXPECT_EQ(at(strip, 3, 45, 29), 0);
  EXPECT_EQ(at(strip, 3, 45, 30), 255);
  label.logo_path = (dir / "missing.png").string();
  EXPECT_EQ(error_text<std::runtime_error>([&] {
              c.draw_annotation_labels(strip, {label}, 0, 0);
            }).rfind("Sheet annotation logo rendering failed: ", 0),
            0u);
}

TEST(AnnotationDrawing, ComposedSheetsCarryTheirLabels) {
  TempDir dir;
  const std::string art = compositor_testing::solid_png(dir / "shirt.png", 10, 10, {255, 0, 0, 255});
  CompositorConfig config = cmykw_config(4.0f, 100);
  config.annotations.item_labels_enabled = true;
  config.annotations.item_label_placement = "bottom";
  config.annotations.item_label_font_height_in = 0.2f;
  config.annotations.item_label_offset_in = 0.0f;
  config.annotations.label_edge_margin_in = 0.0f;
  config.annotations.label_color_rgb = 0x000000;
  config.annotations.label_font_family = "DejaVu Sans";
  StripCompositor c(config);
  c.set_sheet(sheet_of({place(art, 0.5f, 0.5f, 2.0f, 0.5f)}));
  const StripBuffer strip = c.compose_strip(0, 200);
  // Label box: rows 100 .. 127 under the item; the red item itself has no K.
  std::uint64_t label_ink = 0;
  for (std::uint32_t y = 100; y < 128; ++y) {
    for (std::uint32_t x = 50; x < 250; ++x) label_ink += at(strip, 3, x, y);
  }
  EXPECT_GT(label_ink, 1000u);
  EXPECT_EQ(c.annotation_labels().size(), 1u);
}

TEST(AnnotationDrawing, LocalLabelStrip) {
  StripCompositor c(cmykw_config(4.0f, 100));
  const SheetAnnotationLabel label = black_label("Local");
  const LocalPlacementGeometry g = c.local_annotation_geometry(label, 4);
  EXPECT_EQ(g.local_width, 308u);
  EXPECT_EQ(g.local_height, 48u);
  const LocalStripResult local = c.compose_local_annotation_strip(label, 4, 0, 48);
  StripBuffer sheet = blank(c, 0, 100);
  c.draw_annotation_labels(sheet, {label}, 0, 0);
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) ASSERT_EQ(at(local.strip, 3, x + 4, y + 4), at(sheet, 3, x + 10, y + 20));
  }
  EXPECT_EQ(error_text<std::invalid_argument>([&] { c.compose_local_annotation_strip(label, 4, 40, 9); }),
            "StripCompositor: local annotation strip bounds are invalid");
}

}  // namespace
}  // namespace dtf

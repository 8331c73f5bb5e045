// The canvas model without painting: fit layout, view keys and anchors,
// angles and rotated sizes, picture checks and cache costs.
#include <QPixmap>

#include <gtest/gtest.h>

#include "ui/canvas/preview_geometry.h"
#include "ui/canvas/preview_pixmaps.h"

namespace dtf::qtui {
namespace {

PreviewSheet sheet(const std::string& id, double width_in, double height_in) {
  PreviewSheet result;
  result.id = id;
  result.width_in = width_in;
  result.height_in = height_in;
  return result;
}

TEST(PreviewLayout, NarrowSheetIsScaledForTheReferenceWidthAndCentred) {
  const PreviewLayout layout = preview_fit_layout({sheet("nest:1", 10, 5)}, 460, 400);
  EXPECT_DOUBLE_EQ(layout.base_scale, 20.0);  // 460 / 23, the height allows more
  ASSERT_EQ(layout.sheets.size(), 1u);
  const PreviewSheetPlacement& place = layout.sheets[0];
  EXPECT_EQ(place.drawn_width, 200);
  EXPECT_EQ(place.drawn_height, 100);
  EXPECT_EQ(place.left, (460 + 14 - 474) / 2 + (460 - 200) / 2);
  EXPECT_EQ(place.top, (400 + 14 - (100 + 14)) / 2);
}

TEST(PreviewLayout, SheetsFlowIntoColumnsAndAuthoritativeRastersSetTheirHeight) {
  std::vector<PreviewSheet> sheets{sheet("a", 23, 10), sheet("b", 23, 10), sheet("c", 23, 10)};
  sheets[2].raster_authoritative = true;
  sheets[2].raster_width_px = 230;
  sheets[2].raster_height_px = 46;  // 23 x 4.6 in
  const PreviewLayout layout = preview_fit_layout(sheets, 1500, 300);
  ASSERT_EQ(layout.sheets.size(), 3u);
  EXPECT_DOUBLE_EQ(layout.base_scale, 30.0);  // limited by the 10-inch height
  EXPECT_EQ(layout.sheets[0].top, layout.sheets[1].top);
  EXPECT_GT(layout.sheets[1].left, layout.sheets[0].left);
  EXPECT_DOUBLE_EQ(layout.sheets[2].display_height_in, 4.6);
  EXPECT_EQ(layout.sheets[2].drawn_height, 138);
  // Invalid sizes fall back instead of breaking the layout.
  const PreviewLayout odd = preview_fit_layout({sheet("x", std::nan(""), -1)}, 300, 300);
  EXPECT_GE(odd.sheets[0].drawn_width, 1);
  EXPECT_GE(odd.sheets[0].drawn_height, 1);
}

TEST(PreviewViewKey, LightDetailAndPlainPreviewsOfOneFileShareAKey) {
  EXPECT_EQ(preview_view_sheet_key("file-light:7:page2"), "file:7");
  EXPECT_EQ(preview_view_sheet_key("file-detail:7"), "file:7");
  EXPECT_EQ(preview_view_sheet_key("file:7:x"), "file:7");
  EXPECT_EQ(preview_view_sheet_key("nest:3"), "nest:3");
  EXPECT_EQ(preview_view_sheet_key("plain"), "plain");
}

TEST(PreviewAnchor, FirstItemCentreAndNoAnchorInTinyWidgets) {
  PreviewSheet nest = sheet("nest:1", 23, 10);
  PreviewItem item;
  item.id = "item:a";
  item.x_in = 1;
  item.y_in = 2;
  item.width_in = 4;
  item.height_in = 2;
  nest.items.push_back(item);
  const PreviewAnchor anchor = preview_anchor_for_sheets({nest}, 460, 400, {}, 0.5, 0.5);
  ASSERT_TRUE(anchor.valid);
  const PreviewSheetPlacement place = preview_fit_layout({nest}, 460, 400).sheets[0];
  EXPECT_DOUBLE_EQ(anchor.x, place.left + place.scale * 3);
  EXPECT_DOUBLE_EQ(anchor.y, place.top + place.scale * 3);
  EXPECT_EQ(anchor.key, "item:a");
  EXPECT_FALSE(preview_anchor_for_sheets({nest}, 20, 400, {}, 0.5, 0.5).valid);
  EXPECT_FALSE(preview_anchor_for_sheets({nest}, 460, 400, "item:other", 0.5, 0.5).valid);
}

TEST(PreviewAngles, NormalisationAndRotatedContentSize) {
  EXPECT_DOUBLE_EQ(normalize_preview_angle(450), 90);
  EXPECT_DOUBLE_EQ(normalize_preview_angle(-90), 270);
  EXPECT_DOUBLE_EQ(normalize_preview_angle(359.9999995), 0);
  EXPECT_DOUBLE_EQ(normalize_preview_angle(std::nan("")), 0);
  PreviewItem item;
  item.rotated = true;
  EXPECT_DOUBLE_EQ(preview_item_draw_angle(item), 90);
  item.rotation_degrees = 450;
  EXPECT_DOUBLE_EQ(preview_item_draw_angle(item), 90);

  const QSizeF size = rotated_content_draw_size(2, 1, 100, 200, 0, 0, 90);
  EXPECT_NEAR(size.width(), 200, 1e-6);
  EXPECT_NEAR(size.height(), 100, 1e-6);
  EXPECT_EQ(rotated_content_draw_size(2, 1, 100, 200, 0, 0, 180), QSizeF(100, 200));
  EXPECT_EQ(rotated_content_draw_size(2, 1, 0.4, 200, 0, 0, 90), QSizeF(-1, -1));
}

TEST(PreviewPictures, PixelsMustCoverEveryRowTheStrideReaches) {
  EXPECT_TRUE(preview_pixels_cover(4, 3, 16, 12));
  // A wider stride needs the rows it skips over, except after the last row.
  EXPECT_FALSE(preview_pixels_cover(4, 3, 32, 12));
  EXPECT_TRUE(preview_pixels_cover(4, 3, 32, 8 * 2 + 4));
  EXPECT_FALSE(preview_pixels_cover(4, 3, 12, 100));  // stride below a row
  EXPECT_FALSE(preview_pixels_cover(4, 3, 18, 100));  // not whole words
  EXPECT_FALSE(preview_pixels_cover(0, 3, 0, 100));

  PreviewImage image;
  image.width = 4;
  image.height = 3;
  image.stride = 32;
  image.pixels.assign(12, 0xFF102030u);  // "valid" by count, but too short for its stride
  EXPECT_TRUE(pixmap_from_preview_image(image).isNull());
  image.pixels.assign(20, 0xFF102030u);
  const QPixmap pixmap = pixmap_from_preview_image(image);
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.size(), QSize(4, 3));
  EXPECT_EQ(pixmap.toImage().pixel(3, 2), 0xFF102030u);
  EXPECT_TRUE(pixmap_from_bgra(std::vector<std::uint32_t>(5), 2, 3).isNull());
}

TEST(PreviewPictures, CacheCostsInKibAndOversizedPicturesStayOut) {
  QPixmap large(1000, 1000);
  large.fill(Qt::red);
  EXPECT_EQ(pixmap_cache_cost_kib(large), 3907);
  EXPECT_EQ(pixmap_cache_cost_kib(QPixmap()), 1);
  QCache<QString, QPixmap> small(100);
  const QPixmap kept = insert_bounded_qpixmap_cache(small, QStringLiteral("big"), large);
  EXPECT_FALSE(kept.isNull());
  EXPECT_EQ(small.count(), 0);
  QCache<QString, QPixmap> roomy(10000);
  insert_bounded_qpixmap_cache(roomy, QStringLiteral("big"), large);
  EXPECT_EQ(roomy.count(), 1);
  EXPECT_EQ(roomy.totalCost(), 3907);

  EXPECT_EQ(rgb_from_color(QColor(0x12, 0x34, 0x56)), 0x123456u);
  QPixmap transparent(4, 4);
  transparent.fill(Qt::transparent);
  EXPECT_FALSE(sample_pixmap_rgb(transparent, QRectF(0, 0, 4, 4), QPointF(1, 1)).has_value());
  EXPECT_EQ(sample_pixmap_rgb(large, QRectF(0, 0, 10, 10), QPointF(5000, -3)), 0xFF0000u);
}

}  // namespace
}  // namespace dtf::qtui

namespace dtf::qtui {
namespace {

// Images whose declared size, stride and pixel count disagree, as a broken
// or hostile producer might hand them over: every picture path either
// refuses them or reads only inside the pixels (the sanitizer build checks
// the second half).
TEST(PreviewPicturesRobustness, DeclaredSizesThatDisagreeWithThePixelsAreRefused) {
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((state >> 8) % bound);
  };
  for (int round = 0; round < 400; ++round) {
    PreviewImage image;
    image.width = next(64) - 4;
    image.height = next(64) - 4;
    image.stride = next(600) - 8;
    if (round % 7 == 0) image.width = 1 << 20;  // claims far more than it holds
    const std::size_t words = static_cast<std::size_t>(next(2048));
    if (round % 2 == 0) {
      image.pixels.assign(words, 0xFF808080u);
    } else {
      image.shared_pixels = std::make_shared<const PreviewPixels>(words, 0x80402010u);
    }
    const QPixmap pixmap = pixmap_from_preview_image(image);
    if (!pixmap.isNull()) {
      EXPECT_TRUE(preview_pixels_cover(image.width, image.height, image.stride, image.active_pixels().size()));
    }
    const QPixmap packed = pixmap_from_bgra(image.active_pixels(), image.width, image.height);
    if (!packed.isNull()) {
      EXPECT_GE(image.active_pixels().size(),
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    }
  }
}

}  // namespace
}  // namespace dtf::qtui

// Icons drawn in code: sizes, caching and the pixel-exact powder grains.
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include "ui/main_window/ui_icons.h"

namespace dtf::qtui {
namespace {

bool fully_transparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() != 0) return false;
    }
  }
  return true;
}

TEST(UiIcons, SizesAndUnknownKinds) {
  EXPECT_TRUE(render_ui_icon_pixmap(UiIconKind::Plus, Qt::white, QSize(0, 16)).isNull());
  const QPixmap unknown = render_ui_icon_pixmap(static_cast<UiIconKind>(44), Qt::white, QSize(16, 16));
  ASSERT_FALSE(unknown.isNull());
  EXPECT_EQ(unknown.size(), QSize(16, 16));
  EXPECT_TRUE(fully_transparent(unknown.toImage()));
  for (int kind = 0; kind <= 43; ++kind) {
    const QImage image = render_ui_icon_pixmap(static_cast<UiIconKind>(kind), Qt::white, QSize(24, 24)).toImage();
    EXPECT_FALSE(fully_transparent(image)) << "kind " << kind;
  }
}

TEST(UiIcons, CacheKeyIgnoresAlpha) {
  QColor opaque(0x12, 0x34, 0x56);
  QColor translucent = opaque;
  translucent.setAlpha(40);
  const QIcon first = render_ui_icon(UiIconKind::Delete, opaque);
  const QIcon second = render_ui_icon(UiIconKind::Delete, translucent);
  EXPECT_EQ(first.cacheKey(), second.cacheKey());
}

TEST(UiIcons, DirectPrintIconsOfferTheirSizes) {
  const QList<QSize> powder = direct_print_button_icon(UiIconKind::Powder).availableSizes();
  EXPECT_TRUE(powder.contains(QSize(10, 10)));
  EXPECT_TRUE(powder.contains(QSize(32, 32)));
  const QList<QSize> cancel = direct_print_button_icon(UiIconKind::Cancel).availableSizes();
  EXPECT_FALSE(cancel.contains(QSize(10, 10)));
  EXPECT_TRUE(cancel.contains(QSize(12, 12)));
  EXPECT_TRUE(cancel.contains(QSize(32, 32)));
  EXPECT_FALSE(direct_print_button_icon(UiIconKind::Cancel).availableSizes(QIcon::Disabled).isEmpty());
}

TEST(UiIcons, PowderGrainsStayCrispAtTenPixels) {
  const QImage image = render_ui_icon_pixmap(UiIconKind::Powder, QColor(0xb8, 0xc7, 0xd6), QSize(10, 10)).toImage();
  int grains = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = image.pixelColor(x, y).alpha();
      EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
      if (alpha == 255) ++grains;
    }
  }
  EXPECT_GE(grains, 8);  // ten one-pixel grains, a few may share a pixel
  EXPECT_LE(grains, 10);
}

TEST(UiIcons, LeftAndRightArrowsMirrorEachOther) {
  const QImage left = render_ui_icon_pixmap(UiIconKind::ArrowLeft, Qt::white, QSize(24, 24)).toImage();
  const QImage right = render_ui_icon_pixmap(UiIconKind::ArrowRight, Qt::white, QSize(24, 24)).toImage();
  const QImage mirrored = left.mirrored(true, false);
  int differing = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (std::abs(mirrored.pixelColor(x, y).alpha() - right.pixelColor(x, y).alpha()) > 96) ++differing;
    }
  }
  EXPECT_LT(differing, 24);  // antialiasing differs by a pixel column at most
}

TEST(UiIcons, CleaningIconsDifferOnlyInTheLetter) {
  const QImage small = render_ui_icon_pixmap(UiIconKind::CleanSmall, Qt::white, QSize(48, 48)).toImage();
  for (UiIconKind other : {UiIconKind::CleanMedium, UiIconKind::CleanLarge}) {
    const QImage image = render_ui_icon_pixmap(other, Qt::white, QSize(48, 48)).toImage();
    int outside_letter = 0;
    int inside_letter = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        if (small.pixel(x, y) == image.pixel(x, y)) continue;
        // The letter box is (16, 1) 8 x 8 on the 24 grid.
        (x >= 32 && y < 20 ? inside_letter : outside_letter)++;
      }
    }
    EXPECT_EQ(outside_letter, 0);
    EXPECT_GT(inside_letter, 0);
  }
}

TEST(UiIcons, PaintersLeaveTheTransformAsTheyFoundIt) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(Qt::white));
  const QTransform before = painter.transform();
  draw_rotated_direct_left_arrow(painter, 90);
  draw_direct_clean_icon(painter, QStringLiteral("M"));
  EXPECT_EQ(painter.transform(), before);
}

TEST(UiIcons, MarginDotsStandOnTheLeftEdge) {
  const QImage image = render_ui_icon_pixmap(UiIconKind::Margin, Qt::white, QSize(24, 24)).toImage();
  int left_column = 0;
  int right_column = 0;
  for (int y = 0; y < 24; ++y) {
    left_column += image.pixelColor(1, y).alpha() > 64 ? 1 : 0;
    right_column += image.pixelColor(22, y).alpha() > 64 ? 1 : 0;
  }
  EXPECT_GE(left_column, 5);
  EXPECT_LE(right_column, 2);  // only the shaft reaches the right edge
}

}  // namespace
}  // namespace dtf::qtui

// Draws the images of the embedded resource bundle (":/zuvra/...") at build
// time, so the tree holds no image files: the small ZUVRA logo the sample
// preview places on its sheet. Drawn with paths only, so no font or
// display is needed. Usage: zuvra_make_qt_assets <output folder>.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// The letters "Z" and "U" as filled outlines on a 24-unit-high grid.
QPainterPath logo_letters() {
  QPainterPath z;
  z.moveTo(0, 0);
  z.lineTo(16, 0);
  z.lineTo(16, 4);
  z.lineTo(5.5, 20);
  z.lineTo(16, 20);
  z.lineTo(16, 24);
  z.lineTo(0, 24);
  z.lineTo(0, 20);
  z.lineTo(10.5, 4);
  z.lineTo(0, 4);
  z.closeSubpath();

  QPainterPath u;
  u.moveTo(20, 0);
  u.lineTo(24.5, 0);
  u.lineTo(24.5, 16);
  u.cubicTo(24.5, 19.5, 26, 20.5, 28.5, 20.5);
  u.cubicTo(31, 20.5, 32.5, 19.5, 32.5, 16);
  u.lineTo(32.5, 0);
  u.lineTo(37, 0);
  u.lineTo(37, 16);
  u.cubicTo(37, 22, 34, 24.5, 28.5, 24.5);
  u.cubicTo(23, 24.5, 20, 22, 20, 16);
  u.closeSubpath();
  return z.united(u);
}

bool write_small_logo(const QString& path) {
  QImage image(160, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x34, 0x48));
  painter.drawRoundedRect(QRectF(2, 2, 156, 92), 14, 14);
  painter.setBrush(QColor(0x3f, 0x7f, 0xd6));
  painter.drawRoundedRect(QRectF(2, 76, 156, 18), 8, 8);
  painter.translate(24, 14);
  painter.scale(2.5, 2.3);
  painter.setBrush(QColor(0xee, 0xf4, 0xfb));
  painter.drawPath(logo_letters());
  painter.end();
  return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuvra_make_qt_assets <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "zuvra_make_qt_assets: cannot create %s\n", argv[1]);
    return 1;
  }
  if (!write_small_logo(QDir(folder).filePath(QStringLiteral("ZU-small.png")))) {
    std::fprintf(stderr, "zuvra_make_qt_assets: cannot write the logo\n");
    return 1;
  }
  return 0;
}

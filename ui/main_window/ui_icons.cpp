#include "ui/main_window/ui_icons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/main_window/main_window.h"
#include "ui/main_window/theme_colors.h"

namespace dtf::qtui {
namespace {

constexpr std::array<int, 6> kIconSizes = {12, 14, 16, 20, 24, 32};

QPen pen_of(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::RoundCap,
            Qt::PenJoinStyle join = Qt::RoundJoin, Qt::PenStyle style = Qt::SolidLine) {
  return QPen(QBrush(colour), width, style, cap, join);
}

// The colour of the pen the painter holds now.
QColor pen_colour(const QPainter& painter) { return painter.pen().color(); }

void set_width(QPainter& painter, double width, Qt::PenCapStyle cap = Qt::RoundCap,
               Qt::PenJoinStyle join = Qt::RoundJoin) {
  painter.setPen(pen_of(pen_colour(painter), width, cap, join));
}

void line(QPainter& painter, double x1, double y1, double x2, double y2) { painter.drawLine(QLineF(x1, y1, x2, y2)); }

void lines(QPainter& painter, std::initializer_list<QLineF> segments) {
  for (const QLineF& segment : segments) painter.drawLine(segment);
}

void filled_ellipse(QPainter& painter, const QColor& colour, const QRectF& box) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(box);
  painter.restore();
}

// A closed four-pointed star with concave sides around (a, b).
void draw_star(QPainter& painter, double a, double b, double c, double d) {
  const double k = 0.3 * d;
  QPainterPath path;
  path.moveTo(a, b - c);
  path.cubicTo(a + k, b - k, a + k, b - k, a + c, b);
  path.cubicTo(a + k, b + k, a + k, b + k, a, b + c);
  path.cubicTo(a - k, b + k, a - k, b + k, a - c, b);
  path.cubicTo(a - k, b - k, a - k, b - k, a, b - c);
  path.closeSubpath();
  painter.drawPath(path);
}

void draw_drop(QPainter& painter, const QColor& colour) {
  painter.setPen(pen_of(colour, 1.8));
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(12, 1.5);
  path.cubicTo(10, 6, 4, 10, 4, 15);
  path.cubicTo(4, 24, 20, 24, 20, 15);
  path.cubicTo(20, 10, 14, 6, 12, 1.5);
  path.closeSubpath();
  painter.drawPath(path);
}

// Ten square grains drawn pixel-exact, so they stay crisp at 10 x 10.
void draw_powder(QPainter& painter, const QColor& colour, const QSize& size) {
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour.lighter(115));
  const double sx = size.width() / 24.0;
  const double sy = size.height() / 24.0;
  const int side = std::max(1, static_cast<int>(std::lround(1.6 * std::min(sx, sy))));
  const int drawn = side < 2 ? 1 : side;
  static constexpr std::array<std::array<double, 2>, 10> kGrains = {{
      {12, 7},
      {9, 11},
      {15, 11},
      {6, 15},
      {12, 15},
      {18, 15},
      {3, 19},
      {9, 19},
      {15, 19},
      {21, 19},
  }};
  for (const auto& grain : kGrains) {
    const int x = static_cast<int>(std::lround(grain[0] * sx - side / 2.0));
    const int y = static_cast<int>(std::lround(grain[1] * sy - side / 2.0));
    painter.fillRect(QRect(x, y, drawn, drawn), colour.lighter(115));
  }
}

void draw_fit_preview(QPainter& painter, const QColor& colour) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(14.5, 4, 4, 4));
  QPainterPath mountain;
  mountain.moveTo(4, 18.6);
  mountain.lineTo(7.7, 12.4);
  mountain.cubicTo(8.5, 11, 10, 10.9, 11.2, 12.1);
  mountain.lineTo(20, 20);
  mountain.lineTo(5.1, 20);
  mountain.cubicTo(4.5, 20, 4, 19.5, 4, 18.9);
  mountain.closeSubpath();
  painter.drawPath(mountain);
  painter.restore();
  painter.drawPolyline(QPolygonF({QPointF(2, 8), QPointF(2, 3), QPointF(7, 3)}));
  painter.drawPolyline(QPolygonF({QPointF(17, 3), QPointF(22, 3), QPointF(22, 8)}));
  painter.drawPolyline(QPolygonF({QPointF(2, 16), QPointF(2, 21), QPointF(7, 21)}));
  line(painter, 17, 21, 22, 21);
  line(painter, 22, 16, 22, 21);
}

void draw_x_reset(QPainter& painter) {
  set_width(painter, 1.25);
  QPainterPath path;
  path.moveTo(0.5, 10);
  path.cubicTo(0.5, 9.3, 0.8, 8.7, 1.4, 8.2);
  path.lineTo(10.5, 1);
  path.cubicTo(11.4, 0.3, 12.6, 0.3, 13.5, 1);
  path.lineTo(19.5, 5.7);
  path.lineTo(19.5, 2);
  path.lineTo(20.5, 2);
  path.lineTo(20.5, 6.5);
  path.lineTo(22.6, 8.2);
  path.cubicTo(23.2, 8.7, 23.5, 9.3, 23.5, 10);
  path.lineTo(23.5, 23.5);
  path.lineTo(16, 23.5);
  path.lineTo(16, 14.5);
  path.cubicTo(16, 13.7, 15.3, 13, 14.5, 13);
  path.lineTo(9.5, 13);
  path.cubicTo(8.7, 13, 8, 13.7, 8, 14.5);
  path.lineTo(8, 23.5);
  path.lineTo(0.5, 23.5);
  path.closeSubpath();
  painter.drawPath(path);
}

void draw_kind(QPainter& painter, UiIconKind kind, const QColor& colour, const QSize& size) {
  switch (kind) {
    case UiIconKind::SortAmountDown:
      draw_sort_amount_icon(painter, false);
      break;
    case UiIconKind::SortAmountUp:
      draw_sort_amount_icon(painter, true);
      break;
    case UiIconKind::Ungroup:
      painter.drawRect(QRectF(2.5, 7.5, 13, 13));
      line(painter, 9, 15, 21, 3);
      line(painter, 14.5, 3, 21, 3);
      line(painter, 21, 3, 21, 9.5);
      break;
    case UiIconKind::Crop:
      lines(painter,
            {{5, 1.5, 5, 15}, {1.5, 5, 15, 5}, {5, 15, 20, 15}, {15, 5, 15, 20}, {19, 15, 22, 15}, {15, 19, 15, 22}});
      break;
    case UiIconKind::FitPreview:
      draw_fit_preview(painter, colour);
      break;
    case UiIconKind::CheckerboardBackground:
      set_width(painter, 1.2, Qt::SquareCap, Qt::BevelJoin);
      painter.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      painter.save();
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      for (const QPointF corner : {QPointF(5, 5), QPointF(15, 5), QPointF(10, 10), QPointF(5, 15), QPointF(15, 15)}) {
        painter.drawRect(QRectF(corner, QSizeF(5, 5)));
      }
      painter.restore();
      break;
    case UiIconKind::SolidBackground:
      painter.setBrush(colour);
      painter.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
      break;
    case UiIconKind::PickColor:
      line(painter, 5, 19, 17.5, 6.5);
      line(painter, 14, 4, 20, 10);
      line(painter, 12.2, 5.8, 18.2, 11.8);
      painter.drawRoundedRect(QRectF(3.5, 17, 6, 3), 1, 1);
      line(painter, 7, 15, 10, 18);
      break;
    case UiIconKind::Delete:
      line(painter, 4, 6, 20, 6);
      line(painter, 8, 3, 16, 3);
      painter.drawRoundedRect(QRectF(6, 6, 12, 15), 2, 2);
      line(painter, 10, 10, 10, 17);
      line(painter, 14, 10, 14, 17);
      break;
    case UiIconKind::BoxNesting:
      set_width(painter, 1.7);
      for (const QRectF box : {QRectF(1.8, 1.8, 12, 8.4), QRectF(17, 1.8, 5.2, 8.4), QRectF(1.8, 13.8, 5.2, 8.4),
                               QRectF(10.2, 13.8, 12, 8.4)}) {
        painter.drawRoundedRect(box, 1.4, 1.4);
      }
      break;
    case UiIconKind::VectorNesting:
      set_width(painter, 1.7);
      painter.drawRoundedRect(QRectF(13, 3, 8.5, 8.5), 1.4, 1.4);
      painter.drawPolygon(QPolygonF({QPointF(7.7, 3), QPointF(2, 13), QPointF(13.2, 13)}));
      painter.drawEllipse(QRectF(7, 11.4, 10, 10));
      break;
    case UiIconKind::GroupedVectorNesting:
      set_width(painter, 1.6);
      painter.drawRoundedRect(QRectF(2, 3, 20, 18), 2.2, 2.2);
      for (const QRectF box : {QRectF(5, 6, 5, 5), QRectF(12, 6, 7, 5), QRectF(5, 13, 9, 5)}) {
        painter.drawRoundedRect(box, 1.1, 1.1);
      }
      line(painter, 16, 14, 19, 17);
      line(painter, 19, 17, 16, 20);
      break;
    case UiIconKind::EditCopy:
      painter.drawPolygon(QPolygonF(
          {QPointF(5, 18.5), QPointF(6.8, 13.5), QPointF(15.5, 4.8), QPointF(19.2, 8.5), QPointF(10.5, 17.2)}));
      line(painter, 14.2, 6.1, 17.9, 9.8);
      break;
    case UiIconKind::Minus:
      set_width(painter, 2.4);
      line(painter, 6, 12, 18, 12);
      break;
    case UiIconKind::Plus:
      set_width(painter, 2.2);
      line(painter, 6, 12, 18, 12);
      line(painter, 12, 6, 12, 18);
      break;
    case UiIconKind::AiUpscale:
      draw_star(painter, 9, 14, 6.6, 3.0);
      draw_star(painter, 17, 6.5, 3.8, 1.8);
      painter.drawPoint(QPointF(18.8, 18.2));
      break;
    case UiIconKind::RemoveBackground:
      painter.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
      line(painter, 7, 17, 17, 7);
      line(painter, 7, 7, 17, 17);
      painter.setPen(pen_of(colour, 1.3, Qt::RoundCap, Qt::RoundJoin, Qt::DashLine));
      painter.drawRect(QRectF(7, 8, 10, 8));
      break;
    case UiIconKind::Halftone:
      set_width(painter, 1.2);
      painter.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          const double diameter = 1.6 + 0.64 * (i + j);
          const QPointF centre(6 + 4 * i, 6 + 4 * j);
          filled_ellipse(painter, colour,
                         QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
        }
      }
      break;
    case UiIconKind::Knockout:
      painter.drawRoundedRect(QRectF(4, 5, 16, 14), 2.5, 2.5);
      line(painter, 6, 18, 18, 6);
      line(painter, 8, 8, 16, 16);
      filled_ellipse(painter, colour, QRectF(9, 9, 6, 6));
      break;
    case UiIconKind::SavePng:
      set_width(painter, 1.9);
      line(painter, 12, 3.5, 12, 14);
      line(painter, 7.5, 9.5, 12, 14);
      line(painter, 16.5, 9.5, 12, 14);
      painter.drawRoundedRect(QRectF(4.5, 16, 15, 4.5), 1.2, 1.2);
      line(painter, 6.2, 16, 6.2, 12.8);
      line(painter, 17.8, 16, 17.8, 12.8);
      break;
    case UiIconKind::Busy:
      for (int i = 0; i < 12; ++i) {
        QColor spoke = colour;
        spoke.setAlphaF(static_cast<float>(0.22 + 0.78 * i / 11.0));
        painter.setPen(pen_of(spoke, 2));
        const double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
        line(painter, 12 + 7 * std::cos(angle), 12 + 7 * std::sin(angle), 12 + 10 * std::cos(angle),
             12 + 10 * std::sin(angle));
      }
      break;
    case UiIconKind::ArrowLeft:
      draw_rotated_direct_left_arrow(painter, 0);
      break;
    case UiIconKind::ArrowRight:
      draw_rotated_direct_left_arrow(painter, 180);
      break;
    case UiIconKind::ArrowUp:
      draw_rotated_direct_left_arrow(painter, 90);
      break;
    case UiIconKind::ArrowDown:
      draw_rotated_direct_left_arrow(painter, -90);
      break;
    case UiIconKind::Pause:
      set_width(painter, 1.25, Qt::SquareCap, Qt::MiterJoin);
      painter.drawRect(QRectF(3.5, 0.5, 6, 23));
      painter.drawRect(QRectF(14.5, 0.5, 6, 23));
      break;
    case UiIconKind::Resume: {
      set_width(painter, 1.25);
      QPainterPath path;
      path.moveTo(4.5, 1);
      path.lineTo(20, 10.7);
      path.cubicTo(21, 11.3, 21, 12.7, 20, 13.3);
      path.lineTo(4.5, 23);
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case UiIconKind::Cancel:
      set_width(painter, 1.25);
      painter.drawPolygon(
          QPolygonF({QPointF(7, 1), QPointF(17, 1), QPointF(23, 12), QPointF(17, 23), QPointF(7, 23), QPointF(1, 12)}));
      line(painter, 8, 8, 16, 16);
      line(painter, 16, 8, 8, 16);
      break;
    case UiIconKind::NozzleCheck:
      set_width(painter, 1.25, Qt::SquareCap, Qt::MiterJoin);
      line(painter, 0.5, 1, 23.5, 1);
      painter.drawRect(QRectF(0.5, 3.5, 23, 4));
      painter.drawRect(QRectF(0.5, 10.5, 23, 5));
      painter.drawRect(QRectF(0.5, 18.5, 23, 5));
      break;
    case UiIconKind::CleanSmall:
      draw_direct_clean_icon(painter, QStringLiteral("S"));
      break;
    case UiIconKind::CleanMedium:
      draw_direct_clean_icon(painter, QStringLiteral("M"));
      break;
    case UiIconKind::CleanLarge:
      draw_direct_clean_icon(painter, QStringLiteral("L"));
      break;
    case UiIconKind::XReset:
      draw_x_reset(painter);
      break;
    case UiIconKind::Margin:
      painter.save();
      painter.translate(12, 12);
      painter.rotate(-90);
      painter.translate(-12, -12);
      draw_direct_margin_base(painter);
      painter.restore();
      break;
    case UiIconKind::MediaRoll:
      set_width(painter, 1.5);
      painter.drawPolyline(
          QPolygonF({QPointF(7.5, 9), QPointF(12.5, 4), QPointF(22, 4), QPointF(17, 19.5), QPointF(7, 19.5)}));
      painter.drawEllipse(QRectF(1.5, 8, 11, 11));
      painter.drawEllipse(QRectF(4.8, 11.3, 4.4, 4.4));
      break;
    case UiIconKind::InkCyan:
      draw_drop(painter, QColor(0x47, 0x90, 0xa3));
      break;
    case UiIconKind::InkMagenta:
      draw_drop(painter, QColor(0xa1, 0x6b, 0x8d));
      break;
    case UiIconKind::InkYellow:
      draw_drop(painter, QColor(0xa7, 0x99, 0x4f));
      break;
    case UiIconKind::InkBlack:
      draw_drop(painter, colour.darker(145));
      break;
    case UiIconKind::InkWhite:
      draw_drop(painter, colour.lighter(115));
      break;
    case UiIconKind::Powder:
      draw_powder(painter, colour, size);
      break;
    case UiIconKind::Settings:
      set_width(painter, 1.25);
      painter.drawEllipse(QRectF(4, 4, 16, 16));
      painter.drawEllipse(QRectF(8, 8, 8, 8));
      for (int tooth = 0; tooth < 8; ++tooth) {
        painter.save();
        painter.translate(12, 12);
        painter.rotate(45.0 * tooth);
        painter.drawRect(QRectF(-1.5, -11.5, 3, 4));
        painter.restore();
      }
      break;
    case UiIconKind::Calibrations:
      set_width(painter, 1.4, Qt::RoundCap, Qt::BevelJoin);
      lines(painter, {{3, 5, 16, 5},
                      {10, 7, 21, 7},
                      {3, 12, 16, 12},
                      {10, 14, 21, 14},
                      {3, 19, 16, 19},
                      {10, 21, 21, 21},
                      {7, 2, 7, 22}});
      break;
    case UiIconKind::Retry:
      set_width(painter, 1.9);
      painter.drawArc(QRectF(4, 4, 16, 16), 35 * 16, 285 * 16);
      line(painter, 4.6, 5.1, 10, 4.2);
      line(painter, 4.6, 5.1, 6, 10.2);
      break;
  }
}

QHash<QString, QIcon>& icon_cache() {
  static QHash<QString, QIcon> cache;
  return cache;
}

}  // namespace

void draw_sort_amount_icon(QPainter& painter, bool up) {
  painter.setPen(pen_of(pen_colour(painter), 1.8));
  painter.setBrush(Qt::NoBrush);
  const std::array<double, 4> ends = {22, 19.5, 17, 14.5};
  const std::array<double, 4> rows = up ? std::array<double, 4>{8, 13, 18, 22} : std::array<double, 4>{2, 7, 12, 17};
  for (std::size_t i = 0; i < ends.size(); ++i) line(painter, 10, rows[i], ends[i], rows[i]);
  if (up) {
    line(painter, 5, 22, 5, 3);
    line(painter, 5, 3, 1.8, 6.3);
    line(painter, 5, 3, 8.2, 6.3);
  } else {
    line(painter, 5, 2, 5, 21);
    line(painter, 5, 21, 1.8, 17.7);
    line(painter, 5, 21, 8.2, 17.7);
  }
}

void draw_rotated_direct_left_arrow(QPainter& painter, double angle) {
  painter.save();
  painter.translate(12, 12);
  painter.rotate(angle);
  painter.translate(-12, -12);
  painter.setPen(pen_of(pen_colour(painter), 1.25));
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(10.5, 23);
  path.lineTo(1.2, 14);
  path.cubicTo(0.4, 13.2, 0, 12.6, 0, 12);
  path.cubicTo(0, 11.4, 0.4, 10.8, 1.2, 10);
  path.lineTo(10.5, 1);
  path.lineTo(10.5, 7);
  path.lineTo(24, 7);
  path.lineTo(24, 17);
  path.lineTo(10.5, 17);
  path.closeSubpath();
  painter.drawPath(path);
  painter.restore();
}

void draw_direct_clean_icon(QPainter& painter, const QString& letter) {
  const QColor colour = pen_colour(painter);
  painter.save();
  painter.setPen(pen_of(colour, 1.25));
  painter.setBrush(Qt::NoBrush);
  QPainterPath drop;
  drop.moveTo(12, 1.2);
  drop.lineTo(15.2, 4.4);
  drop.cubicTo(16.1, 5.3, 16.6, 6.5, 16.6, 7.7);
  drop.cubicTo(16.6, 10.2, 14.5, 12.2, 12, 12.2);
  drop.cubicTo(9.5, 12.2, 7.4, 10.2, 7.4, 7.7);
  drop.cubicTo(7.4, 6.5, 7.9, 5.3, 8.8, 4.4);
  drop.closeSubpath();
  painter.drawPath(drop);
  line(painter, 0.5, 14, 23.5, 14);
  QPainterPath wave;
  wave.moveTo(0.5, 16.5);
  wave.cubicTo(2.5, 14.8, 4.5, 14.8, 6.5, 16.5);
  wave.cubicTo(8.5, 18.2, 10.5, 18.2, 12.5, 16.5);
  wave.cubicTo(14.5, 14.8, 16.5, 14.8, 18.5, 16.5);
  wave.cubicTo(20.2, 17.9, 21.8, 18.1, 23.5, 16.9);
  painter.drawPath(wave);
  for (const QPointF corner : {QPointF(3.1, 19.3), QPointF(8.1, 21.1), QPointF(13.1, 19.3), QPointF(18.1, 21.1)}) {
    filled_ellipse(painter, colour, QRectF(corner, QSizeF(1.8, 1.8)));
  }
  painter.setPen(QPen(colour));
  QFont font = painter.font();
  font.setWeight(QFont::Bold);
  font.setPixelSize(7);
  painter.setFont(font);
  painter.drawText(QRectF(16, 1, 8, 8), Qt::AlignCenter, letter);
  painter.restore();
}

void draw_direct_margin_base(QPainter& painter) {
  const QColor colour = pen_colour(painter);
  for (int k = 0; k < 6; ++k) filled_ellipse(painter, colour, QRectF(1.1 + 4 * k, 0.6, 1.8, 1.8));
  painter.setPen(pen_of(colour, 1.25));
  painter.setBrush(Qt::NoBrush);
  line(painter, 12, 4.5, 12, 24);
  line(painter, 12, 4.5, 6.5, 10);
  line(painter, 12, 4.5, 17.5, 10);
}

QPixmap render_ui_icon_pixmap(UiIconKind kind, const QColor& colour, const QSize& size) {
  if (size.width() < 1 || size.height() < 1) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  const int index = static_cast<int>(kind);
  if (index < 0 || index > static_cast<int>(UiIconKind::Retry)) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(size.width() / 24.0, size.height() / 24.0);
  painter.setPen(pen_of(colour, 1.8));
  painter.setBrush(Qt::NoBrush);
  draw_kind(painter, kind, colour, size);
  painter.end();
  return pixmap;
}

QIcon render_ui_icon(UiIconKind kind, const QColor& colour) {
  const QString key = QString::number(static_cast<int>(kind)) + QLatin1Char('|') + colour.name();
  QHash<QString, QIcon>& cache = icon_cache();
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return found.value();
  QIcon icon;
  for (const int side : kIconSizes) {
    icon.addPixmap(render_ui_icon_pixmap(kind, colour, QSize(side, side)), QIcon::Normal, QIcon::Off);
  }
  cache.insert(key, icon);
  return icon;
}

QIcon direct_print_button_icon(UiIconKind kind) {
  const QColor normal = zu_theme_color(ZuThemeColor::IdleToggleIcon);
  const QColor disabled = zu_theme_color(ZuThemeColor::DisabledToolButtonText);
  QIcon icon = render_ui_icon(kind, normal);
  if (kind == UiIconKind::Powder) {
    icon.addPixmap(render_ui_icon_pixmap(kind, normal, QSize(10, 10)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(render_ui_icon_pixmap(kind, disabled, QSize(10, 10)), QIcon::Disabled, QIcon::Off);
  }
  for (const int side : kIconSizes) {
    icon.addPixmap(render_ui_icon_pixmap(kind, disabled, QSize(side, side)), QIcon::Disabled, QIcon::Off);
  }
  return icon;
}

QToolButton* make_direct_icon_button(QtMainWindowPreview& window, QWidget* parent, UiTextKey text_key,
                                     const char* object_name, UiIconKind kind) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(object_name));
  const QString caption = window.localized_text(text_key);
  button->setText(caption);
  button->setToolTip(caption);
  button->setAccessibleName(caption);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIcon(direct_print_button_icon(kind));
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(30, 30);
  return button;
}

}  // namespace dtf::qtui

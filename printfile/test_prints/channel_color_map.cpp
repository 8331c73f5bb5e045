#include "printfile/test_prints/channel_color_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "rip/board_file/hoson_writer.h"

namespace dtf {
namespace {

using A = OutputChannelAssignment;

constexpr std::array<A, 12> kSlotAssignments = {A::C,     A::M,     A::Y,     A::K,     A::W,     A::Spot1,
                                                A::Spot2, A::Spot3, A::Spot4, A::Spot5, A::Spot6, A::Spot7};

constexpr std::uint8_t kLargeDrop = 3;

// Digit glyphs in glyph units: each digit lives in a box 0.82 wide and 1.45
// high, y growing downwards; digits advance by 0.96. Lines cut out of the
// square are 0.13 units wide (0.065 either side of a segment).
constexpr double kGlyphWidth = 0.82;
constexpr double kGlyphHeight = 1.45;
constexpr double kGlyphAdvance = 0.96;
constexpr double kGlyphSpacing = kGlyphAdvance - kGlyphWidth;
constexpr double kStrokeHalfWidth = 0.065;

struct Point {
  double x, y;
};

struct Stroke {
  enum Kind { line, ellipse_arc, curve } kind;
  // line: x0 y0 x1 y1; ellipse_arc: cx cy rx ry start span (in units of pi);
  // curve: quadratic Bezier x0 y0 x1 y1 x2 y2.
  std::array<double, 6> v;
  int steps = 1;
};

const std::vector<Stroke>& digit_strokes(int digit) {
  static const std::array<std::vector<Stroke>, 10> glyphs = {{
      {{Stroke::ellipse_arc, {0.41, 0.73, 0.28, 0.57, 0.0, 2.0}, 36}},
      {{Stroke::line, {0.30, 0.35, 0.48, 0.17}},
       {Stroke::line, {0.48, 0.17, 0.48, 1.30}},
       {Stroke::line, {0.27, 1.30, 0.66, 1.30}}},
      {{Stroke::ellipse_arc, {0.41, 0.43, 0.28, 0.25, 1.05, 1.03}, 18},
       {Stroke::curve, {0.66, 0.50, 0.68, 0.78, 0.18, 1.23}, 12},
       {Stroke::line, {0.18, 1.23, 0.67, 1.23}}},
      {{Stroke::ellipse_arc, {0.38, 0.45, 0.27, 0.27, 1.15, 1.40}, 18},
       {Stroke::ellipse_arc, {0.39, 1.02, 0.29, 0.30, 1.45, 1.41}, 18},
       {Stroke::line, {0.35, 0.73, 0.57, 0.73}}},
      {{Stroke::line, {0.61, 0.17, 0.61, 1.30}},
       {Stroke::line, {0.18, 0.82, 0.65, 0.82}},
       {Stroke::line, {0.18, 0.82, 0.54, 0.18}}},
      {{Stroke::line, {0.64, 0.18, 0.20, 0.18}},
       {Stroke::line, {0.20, 0.18, 0.17, 0.72}},
       {Stroke::line, {0.17, 0.72, 0.51, 0.72}},
       {Stroke::curve, {0.51, 0.72, 0.76, 0.88, 0.59, 1.17}, 12},
       {Stroke::curve, {0.59, 1.17, 0.42, 1.40, 0.18, 1.22}, 12}},
      {{Stroke::curve, {0.61, 0.21, 0.18, 0.32, 0.17, 0.86}, 14},
       {Stroke::ellipse_arc, {0.40, 1.02, 0.25, 0.31, 0.0, 2.0}, 28}},
      {{Stroke::line, {0.16, 0.19, 0.68, 0.19}}, {Stroke::line, {0.68, 0.19, 0.35, 1.30}}},
      {{Stroke::ellipse_arc, {0.41, 0.43, 0.24, 0.27, 0.0, 2.0}, 28},
       {Stroke::ellipse_arc, {0.41, 1.03, 0.27, 0.32, 0.0, 2.0}, 30}},
      {{Stroke::ellipse_arc, {0.42, 0.47, 0.25, 0.31, 0.0, 2.0}, 28},
       {Stroke::curve, {0.65, 0.58, 0.68, 1.08, 0.24, 1.27}, 14}},
  }};
  return glyphs[static_cast<std::size_t>(digit)];
}

// The polyline a stroke stands for.
std::vector<Point> stroke_points(const Stroke& s) {
  std::vector<Point> points;
  const auto& v = s.v;
  switch (s.kind) {
    case Stroke::line:
      points = {{v[0], v[1]}, {v[2], v[3]}};
      break;
    case Stroke::ellipse_arc:
      for (int k = 0; k <= s.steps; ++k) {
        const double t = (v[4] + v[5] * k / s.steps) * std::numbers::pi;
        points.push_back({v[0] + v[2] * std::cos(t), v[1] + v[3] * std::sin(t)});
      }
      break;
    case Stroke::curve:
      for (int k = 0; k <= s.steps; ++k) {
        const double t = static_cast<double>(k) / s.steps;
        const double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
        points.push_back({a * v[0] + b * v[2] + c * v[4], a * v[1] + b * v[3] + c * v[5]});
      }
      break;
  }
  return points;
}

std::uint32_t cm_to_px(double cm, std::uint32_t dpi, const char* name) {
  if (!std::isfinite(cm) || !(cm > 0.0)) throw std::invalid_argument(std::string("Channel color map: invalid ") + name);
  const double px = std::round(cm / 2.54 * dpi);
  if (!(px >= 1.0) || px > 4294967295.0) throw std::overflow_error(std::string("Channel color map: ") + name + " overflow");
  return static_cast<std::uint32_t>(px);
}

// Where the number of a square lies, in pixels per glyph unit and the pixel
// position of glyph (0, 0) of the mirrored text.
struct NumberPlacement {
  double unit_px_x, unit_px_y;
  double text_left, glyph_top;
  double text_units;  // T: the width of the whole number in glyph units
};

// Clears (sets to no drop) every pixel of the square whose centre lies within
// the stroke half-width of segment p-q (glyph units).
void cut_segment(DropMap& map, const ChannelColorMapSquare& square, const NumberPlacement& at, Point p, Point q) {
  const double reach = kStrokeHalfWidth;
  const double min_x = at.text_left + (std::min(p.x, q.x) - reach) * at.unit_px_x;
  const double max_x = at.text_left + (std::max(p.x, q.x) + reach) * at.unit_px_x;
  const double min_y = at.glyph_top + (std::min(p.y, q.y) - reach) * at.unit_px_y;
  const double max_y = at.glyph_top + (std::max(p.y, q.y) + reach) * at.unit_px_y;
  const double square_right = static_cast<double>(square.left) + square.width - 1;
  const double square_bottom = static_cast<double>(square.top) + square.height - 1;
  const double c0 = std::max<double>(square.left, std::floor(min_x) - 1);
  const double c1 = std::min(square_right, std::ceil(max_x) + 1);
  const double r0 = std::max<double>(square.top, std::floor(min_y) - 1);
  const double r1 = std::min(square_bottom, std::ceil(max_y) + 1);
  if (c0 > c1 || r0 > r1) return;

  const double dx = q.x - p.x, dy = q.y - p.y;
  const double length_sq = dx * dx + dy * dy;
  for (auto row = static_cast<std::uint32_t>(r0); row <= static_cast<std::uint32_t>(r1); ++row) {
    const double gy = (row + 0.5 - at.glyph_top) / at.unit_px_y;
    std::uint8_t* line = map.row(row);
    for (auto col = static_cast<std::uint32_t>(c0); col <= static_cast<std::uint32_t>(c1); ++col) {
      const double gx = (col + 0.5 - at.text_left) / at.unit_px_x;
      double nx = p.x, ny = p.y;
      if (length_sq > 1e-12) {
        const double t = std::clamp(((gx - p.x) * dx + (gy - p.y) * dy) / length_sq, 0.0, 1.0);
        nx = p.x + t * dx;
        ny = p.y + t * dy;
      }
      const double ex = gx - nx, ey = gy - ny;
      if (ex * ex + ey * ey <= reach * reach) line[col] = 0;
    }
  }
}

// Draws number `value` mirrored left to right as a whole (the print is seen
// through the transfer film), centred in the square.
void cut_number(DropMap& map, const ChannelColorMapSquare& square, std::uint32_t value, double square_cm,
                std::uint32_t x_dpi, std::uint32_t y_dpi) {
  const std::string digits = std::to_string(value);
  const auto d = static_cast<double>(digits.size());
  NumberPlacement at;
  at.text_units = d * kGlyphWidth + (d - 1) * kGlyphSpacing;
  // At most 80 % of the square's height and 82 % of its width.
  const double unit_cm = std::min(0.8 * square_cm / kGlyphHeight, 0.82 * square_cm / at.text_units);
  at.unit_px_x = unit_cm / 2.54 * x_dpi;
  at.unit_px_y = unit_cm / 2.54 * y_dpi;
  at.glyph_top = square.top + (square.height - kGlyphHeight * at.unit_px_y) / 2;
  at.text_left = square.left + (square.width - at.text_units * at.unit_px_x) / 2;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    const double advance = kGlyphAdvance * static_cast<double>(k);
    for (const Stroke& stroke : digit_strokes(digits[k] - '0')) {
      std::vector<Point> points = stroke_points(stroke);
      for (Point& p : points) p.x = at.text_units - (advance + p.x);
      for (std::size_t i = 0; i + 1 < points.size(); ++i) cut_segment(map, square, at, points[i], points[i + 1]);
    }
  }
}

}  // namespace

std::vector<OutputChannelAssignment> channel_color_map_physical_slot_map(const DeviceSpec& device) {
  const std::size_t slots = device_output_channel_slot_count(device);
  if (device.board == DeviceBoard::WellPrintM1630) {
    if (device.head != PrintHead::QX300 || slots != 5) {
      throw std::runtime_error(
          "Channel color map: WellPrint / Lancelot M1630 QX300 protocol requires exactly 5 physical slots");
    }
  } else if (device.board == DeviceBoard::Senyang) {
    if (device.head != PrintHead::QX300 || slots != 8) {
      throw std::runtime_error("Channel color map: Senyang QX300 protocol requires exactly 8 physical slots");
    }
  } else {
    if (device.board == DeviceBoard::Hoson && device.head == PrintHead::QX300 && slots != 7) {
      throw std::runtime_error("Channel color map: Hoson QX300 protocol requires exactly 7 physical slots");
    }
    if (slots > kSlotAssignments.size()) {
      throw std::runtime_error("Channel color map: device has more physical slots than supported assignments");
    }
  }
  return {kSlotAssignments.begin(), kSlotAssignments.begin() + static_cast<std::ptrdiff_t>(slots)};
}

ChannelColorMapData build_channel_color_map_data(const JobSettings& job, const ChannelColorMapOptions& options) {
  const PrintMode mode = normalize_print_mode_for_device(job.device, job.print_mode);
  if (mode.x_dpi == 0 || mode.y_dpi == 0) throw std::invalid_argument("Channel color map: print mode DPI must be > 0");

  ChannelColorMapData data;
  data.slot_assignments = channel_color_map_physical_slot_map(job.device);
  if (data.slot_assignments.empty()) throw std::runtime_error("Channel color map: device has no output channels");
  const std::uint64_t n = data.slot_assignments.size();

  const std::uint32_t sw = cm_to_px(options.square_size_cm, mode.x_dpi, "square width");
  const std::uint32_t sh = cm_to_px(options.square_size_cm, mode.y_dpi, "square height");
  const std::uint32_t g = cm_to_px(options.gap_cm, mode.x_dpi, "horizontal gap");
  const std::uint32_t mx = cm_to_px(options.margin_cm, mode.x_dpi, "horizontal margin");
  const std::uint32_t my = cm_to_px(options.margin_cm, mode.y_dpi, "vertical margin");

  const std::uint64_t width = n * sw + (n - 1) * g + 2 * std::uint64_t{mx};
  const std::uint64_t height = std::uint64_t{sh} + 2 * std::uint64_t{my};
  if (width > std::numeric_limits<std::uint32_t>::max() || height > std::numeric_limits<std::uint32_t>::max()) {
    throw std::overflow_error("Channel color map: output dimensions overflow");
  }

  data.drop_maps.resize(n);
  for (DropMap& map : data.drop_maps) {
    map.width = static_cast<std::uint32_t>(width);
    map.height = static_cast<std::uint32_t>(height);
    map.allocate();
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    ChannelColorMapSquare square;
    square.slot = i;
    square.left = static_cast<std::uint32_t>(mx + std::uint64_t{i} * (sw + std::uint64_t{g}));
    square.top = my;
    square.width = sw;
    square.height = sh;
    DropMap& map = data.drop_maps[i];
    for (std::uint32_t row = my; row < my + sh; ++row) std::fill_n(map.row(row) + square.left, sw, kLargeDrop);
    cut_number(map, square, i + 1, options.square_size_cm, mode.x_dpi, mode.y_dpi);
    data.squares.push_back(square);
  }
  return data;
}

void write_channel_color_map_print_file(const JobSettings& job, const std::string& target_path,
                                        const ChannelColorMapOptions& options) {
  const ChannelColorMapData data = build_channel_color_map_data(job, options);
  HosonWriter writer;
  writer.set_device(job.device);
  writer.set_mode(job.print_mode);
  // Drop map i is slot i's own square, so the maps are in physical-slot order.
  writer.channel_map = normalize_output_channel_map(job.device, data.slot_assignments);
  writer.explicit_slot_map = true;
  writer.write_dropmaps(data.drop_maps, target_path);
}

}  // namespace dtf

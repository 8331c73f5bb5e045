#include "rip/driver/sheet_rip_setup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace dtf {
namespace {

constexpr double kU32Max = 4294967295.0;

}  // namespace

void validate_nonnegative_finite_dimension(double value, std::string_view label) {
  if (!std::isfinite(value) || value < 0.0) {
    throw std::runtime_error("StreamRip: invalid " + std::string(label) + " dimension");
  }
}

void validate_finite_coordinate(double value, std::string_view label) {
  if (!std::isfinite(value)) throw std::runtime_error("StreamRip: invalid " + std::string(label) + " coordinate");
}

std::uint32_t checked_device_px_from_source(std::uint32_t source_px, std::uint32_t source_dpi,
                                            std::uint32_t device_dpi, std::string_view label) {
  const double v = std::round(static_cast<double>(source_px) * device_dpi / source_dpi);
  if (!std::isfinite(v) || v > kU32Max) {
    throw std::runtime_error("StreamRip: " + std::string(label) + " device pixels exceed uint32 limit");
  }
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(v), 1u);
}

std::uint32_t checked_source_px_from_inches(double inches, std::uint32_t dpi, std::string_view label) {
  const double v = std::ceil(inches * dpi - 0.0001);
  if (!std::isfinite(v) || v > kU32Max) {
    throw std::runtime_error("StreamRip: " + std::string(label) + " source pixels exceed uint32 limit");
  }
  return v <= 0.0 ? 0u : static_cast<std::uint32_t>(v);
}

PrintMode resolve_sheet_print_mode(const StreamRipConfig& config) {
  const DeviceSpec& device = config.job.device;
  PrintMode mode = normalize_print_mode_for_device(device, config.job.print_mode);
  if (mode.x_dpi == 0 || mode.y_dpi == 0 || mode.passes == 0) {
    const PrintMode& fallback = default_print_mode(device);
    mode.id = fallback.id;
    mode.display_name = fallback.display_name;
    mode.x_dpi = fallback.x_dpi;
    mode.y_dpi = fallback.y_dpi;
    mode.passes = fallback.passes;
  }
  if (config.job.print_mode.id.empty() && config.x_dpi != 0 && config.y_dpi != 0) {
    mode.x_dpi = config.x_dpi;
    mode.y_dpi = config.y_dpi;
    if (config.passes != 0) mode.passes = config.passes;
    mode.id = "legacy_explicit_xy";
    mode.display_name = std::to_string(mode.x_dpi) + "x" + std::to_string(mode.y_dpi) + " " +
                        std::to_string(mode.passes) + "PASS";
  }
  if (mode.id.empty()) {
    for (const PrintMode& known : supported_print_modes()) {
      if (known.x_dpi == mode.x_dpi && known.y_dpi == mode.y_dpi && known.passes == mode.passes) {
        mode.id = known.id;
        mode.display_name = known.display_name;
        break;
      }
    }
  }
  mode.bit_depth = 2;
  return mode;
}

SheetContentPlacement place_sheet_content(Sheet& sheet, const JobSettings& job, float sheet_width_in) {
  SheetContentPlacement result;
  if (sheet.items.empty()) return result;
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  for (const PlacedItem& item : sheet.items) {
    x0 = std::min<double>(x0, item.x_in);
    y0 = std::min<double>(y0, item.y_in);
    x1 = std::max<double>(x1, item.x_in + std::max(item.width_in, 0.0f));
    y1 = std::max<double>(y1, item.y_in + std::max(item.height_in, 0.0f));
  }
  // NaN coordinates leave no valid box; the geometry validation refuses them.
  if (!(x0 <= x1) || !(y0 <= y1)) return result;
  if (!(sheet_width_in > 0.0f)) {
    result.placed_width_in = x1;
    result.placed_height_in = y1;
    return result;
  }
  const double left = std::max(job.sheet_margin_left_in, 0.0f);
  const double right = std::max(job.sheet_margin_right_in, 0.0f);
  const double top = std::max(job.sheet_margin_top_in, 0.0f);
  const double bottom = std::max(job.sheet_margin_bottom_in, 0.0f);
  const double available = std::max(sheet_width_in - left - right, 0.0);
  const double content = std::max(x1 - x0, 0.0);
  // Image columns run against the film's direction of travel: AlignLeft
  // ends the content `left` inches before the right edge of the image.
  double new_left = left;
  if (content <= available + 0.0001) {
    switch (job.sheet_placement_mode) {
      case SheetPlacementMode::AlignLeft: new_left = sheet_width_in - left - content; break;
      case SheetPlacementMode::AlignCenter: new_left = right + (available - content) * 0.5; break;
      case SheetPlacementMode::AlignRight: new_left = right; break;
    }
  }
  const double dx = new_left - x0;
  const double dy = top - y0;
  for (PlacedItem& item : sheet.items) {
    item.x_in = static_cast<float>(item.x_in + dx);
    item.y_in = static_cast<float>(item.y_in + dy);
  }
  result.placed_width_in = x1 + dx;
  result.placed_height_in = y1 + dy;
  sheet.used_length = static_cast<float>(std::max(sheet.used_length + dy, result.placed_height_in + bottom));
  return result;
}

}  // namespace dtf

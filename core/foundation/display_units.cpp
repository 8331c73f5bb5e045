#include "core/foundation/display_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/foundation/logger.h"

namespace dtf {

namespace {

struct UnitRow {
  const char* token;
  double per_inch;
  int decimals;
  double step;
};

constexpr UnitRow kUnits[] = {
    {"in", 1.0, 3, 0.001},
    {"mm", 25.4, 1, 0.1},
    {"cm", 2.54, 2, 0.01},
    {"m", 0.0254, 4, 0.0001},
};

const UnitRow& row(DisplayUnits units) {
  const auto index = static_cast<std::uint32_t>(units);
  return kUnits[index <= 3 ? index : 0];
}

constexpr int kDefaultLayoutDpi = 300;
constexpr int kHighLayoutDpi = 600;
// Sources above this density are laid out at the high layout DPI.
constexpr float kHighLayoutThresholdDpi = 350.0f;

bool positive(float value) { return value > 0.0f; }  // false for NaN

}  // namespace

bool try_parse_display_units(const std::string& text, DisplayUnits& units) {
  std::string key;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) != 0 || c == '-' || c == '_') continue;
    key += static_cast<char>(std::tolower(byte));
  }
  struct Spelling {
    const char* text;
    DisplayUnits units;
  };
  static constexpr Spelling kSpellings[] = {
      {"in", DisplayUnits::Inches},
      {"inch", DisplayUnits::Inches},
      {"inches", DisplayUnits::Inches},
      {"mm", DisplayUnits::Millimeters},
      {"millimeter", DisplayUnits::Millimeters},
      {"millimeters", DisplayUnits::Millimeters},
      {"cm", DisplayUnits::Centimeters},
      {"centimeter", DisplayUnits::Centimeters},
      {"centimeters", DisplayUnits::Centimeters},
      {"m", DisplayUnits::Meters},
      {"meter", DisplayUnits::Meters},
      {"meters", DisplayUnits::Meters},
  };
  for (const auto& spelling : kSpellings) {
    if (key == spelling.text) {
      units = spelling.units;
      return true;
    }
  }
  return false;
}

DisplayUnits display_units_from_string(const std::string& text) {
  DisplayUnits units = DisplayUnits::Inches;
  if (try_parse_display_units(text, units)) return units;
  Logger::instance().log(LogLevel::WARN, "DisplayUnits: unknown display_units token '", text, "'; using in.");
  return DisplayUnits::Inches;
}

const char* display_units_to_string(DisplayUnits units) { return row(units).token; }
const char* unit_suffix_for_display(DisplayUnits units) { return row(units).token; }

double inches_to_display(double inches, DisplayUnits units) { return inches * row(units).per_inch; }
double display_to_inches(double value, DisplayUnits units) { return value / row(units).per_inch; }
int display_length_decimals(DisplayUnits units) { return row(units).decimals; }
double display_length_step(DisplayUnits units) { return row(units).step; }

std::string format_length_for_display(double inches, DisplayUnits units, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", std::clamp(decimals, 0, 6), inches_to_display(inches, units),
                row(units).token);
  return text;
}

std::string format_size_pair_for_display(double width_in, double height_in, DisplayUnits units, int decimals) {
  const int d = std::clamp(decimals, 0, 6);
  char text[96];
  std::snprintf(text, sizeof text, "%.*f x %.*f %s", d, inches_to_display(width_in, units), d,
                inches_to_display(height_in, units), row(units).token);
  return text;
}

float effective_source_dpi(float dpi_x, float dpi_y, float fallback_dpi) {
  if (positive(dpi_x) && positive(dpi_y)) return std::max(dpi_x, dpi_y);
  if (positive(dpi_x)) return dpi_x;
  if (positive(dpi_y)) return dpi_y;
  if (positive(fallback_dpi)) return fallback_dpi;
  return static_cast<float>(kDefaultLayoutDpi);
}

int select_layout_src_dpi_for_effective(float effective_dpi) {
  return effective_dpi > kHighLayoutThresholdDpi ? kHighLayoutDpi : kDefaultLayoutDpi;
}

int select_layout_src_dpi_for_effective_sources(const std::vector<float>& effective_dpis) {
  for (const float dpi : effective_dpis) {
    if (dpi > kHighLayoutThresholdDpi) return kHighLayoutDpi;
  }
  return kDefaultLayoutDpi;
}

int default_layout_src_dpi() { return kDefaultLayoutDpi; }

float normalize_source_dpi_for_layout(float source_dpi, float layout_dpi) {
  const float reference =
      std::isfinite(layout_dpi) && layout_dpi > 0.0f ? layout_dpi : static_cast<float>(kDefaultLayoutDpi);
  if (!std::isfinite(source_dpi) || source_dpi <= 0.0f) return reference;
  if (std::fabs(source_dpi - reference) <= 0.5f) return reference;
  const float whole = std::round(source_dpi);
  if (std::fabs(source_dpi - whole) <= 0.01f) return whole;
  return source_dpi;
}

}  // namespace dtf

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

// The unit lengths are shown and typed in. Lengths are held in inches
// everywhere; any value outside 1..3 behaves as Inches.
enum class DisplayUnits : std::uint32_t { Inches = 0, Millimeters = 1, Centimeters = 2, Meters = 3 };

// Lower-cased, without white space, "-" and "_": in/inch/inches,
// mm/millimeter(s), cm/centimeter(s), m/meter(s).
bool try_parse_display_units(const std::string& text, DisplayUnits& units);
// Lenient: an unrecognised token logs a warning and gives Inches.
DisplayUnits display_units_from_string(const std::string& text);
// "in", "mm", "cm", "m".
const char* display_units_to_string(DisplayUnits units);
const char* unit_suffix_for_display(DisplayUnits units);

double inches_to_display(double inches, DisplayUnits units);
double display_to_inches(double value, DisplayUnits units);
// Decimals and spin step that numeric editors use for the unit.
int display_length_decimals(DisplayUnits units);
double display_length_step(DisplayUnits units);

// "58.42 cm": fixed-point with `decimals` (clamped to 0..6) and the token.
std::string format_length_for_display(double inches, DisplayUnits units, int decimals);
// "23.000 x 120.000 in".
std::string format_size_pair_for_display(double width_in, double height_in, DisplayUnits units, int decimals);

// The larger of two positive DPIs, else the positive one, else the
// fallback when positive, else 300.
float effective_source_dpi(float dpi_x, float dpi_y, float fallback_dpi);
// 600 above 350 dpi, else 300.
int select_layout_src_dpi_for_effective(float effective_dpi);
int select_layout_src_dpi_for_effective_sources(const std::vector<float>& effective_dpis);
int default_layout_src_dpi();
// Snaps a file's DPI within half a dot of the layout DPI onto it, and one
// within 0.01 of a whole number onto that number.
float normalize_source_dpi_for_layout(float source_dpi, float layout_dpi);

}  // namespace dtf

#include "core/foundation/display_units.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

TEST(DisplayUnits, TokenSpellings) {
  struct Case {
    const char* text;
    bool ok;
    DisplayUnits units;
  };
  const Case cases[] = {
      {"INCHES", true, DisplayUnits::Inches},
      {" inch ", true, DisplayUnits::Inches},
      {"milli-meters", true, DisplayUnits::Millimeters},
      {"Centi_Meter", true, DisplayUnits::Centimeters},
      {"m", true, DisplayUnits::Meters},
      {"mm2", false, DisplayUnits::Inches},
      {"metre", false, DisplayUnits::Inches},
      {"", false, DisplayUnits::Inches},
      {"c.m", false, DisplayUnits::Inches},
  };
  for (const auto& c : cases) {
    DisplayUnits units = DisplayUnits::Meters;
    EXPECT_EQ(try_parse_display_units(c.text, units), c.ok) << c.text;
    EXPECT_EQ(units, c.ok ? c.units : DisplayUnits::Meters) << c.text;
  }
}

TEST(DisplayUnits, LenientParseWarnsOnceAndGivesInches) {
  testing::LogCapture log;
  EXPECT_EQ(display_units_from_string("furlongs"), DisplayUnits::Inches);
  EXPECT_EQ(log.single_message(), "DisplayUnits: unknown display_units token 'furlongs'; using in.");
  EXPECT_EQ(display_units_from_string("cm"), DisplayUnits::Centimeters);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(DisplayUnits, ConversionsAndEditorSettings) {
  EXPECT_DOUBLE_EQ(inches_to_display(1.0, DisplayUnits::Millimeters), 25.4);
  EXPECT_DOUBLE_EQ(display_to_inches(25.4, DisplayUnits::Millimeters), 1.0);
  EXPECT_DOUBLE_EQ(inches_to_display(1.0, DisplayUnits::Meters), 0.0254);
  const auto odd = static_cast<DisplayUnits>(7);
  EXPECT_EQ(display_length_decimals(odd), 3);
  EXPECT_DOUBLE_EQ(display_length_step(odd), 0.001);
  EXPECT_STREQ(display_units_to_string(odd), "in");
  EXPECT_STREQ(unit_suffix_for_display(DisplayUnits::Centimeters), "cm");
  EXPECT_EQ(display_length_decimals(DisplayUnits::Meters), 4);
}

TEST(DisplayUnits, Formatting) {
  EXPECT_EQ(format_length_for_display(23.0, DisplayUnits::Centimeters, 2), "58.42 cm");
  EXPECT_EQ(format_length_for_display(1.0, DisplayUnits::Millimeters, 9), "25.400000 mm");
  EXPECT_EQ(format_length_for_display(1.0, DisplayUnits::Millimeters, -2), "25 mm");
  EXPECT_EQ(format_size_pair_for_display(23.0, 120.0, DisplayUnits::Inches, 3), "23.000 x 120.000 in");
}

TEST(DisplayUnits, SourceDpiChoices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(effective_source_dpi(72, 300, 0), 300.0f);
  EXPECT_EQ(effective_source_dpi(0, 150, 300), 150.0f);
  EXPECT_EQ(effective_source_dpi(0, 0, 0), 300.0f);
  EXPECT_EQ(effective_source_dpi(nan, nan, 72), 72.0f);
  EXPECT_EQ(select_layout_src_dpi_for_effective_sources({}), 300);
  EXPECT_EQ(select_layout_src_dpi_for_effective_sources({300.0f, 350.5f}), 600);
  EXPECT_EQ(select_layout_src_dpi_for_effective_sources({350.0f}), 300);
  EXPECT_EQ(select_layout_src_dpi_for_effective(nan), 300);
  EXPECT_EQ(default_layout_src_dpi(), 300);

  EXPECT_EQ(normalize_source_dpi_for_layout(299.6f, 300), 300.0f);
  EXPECT_EQ(normalize_source_dpi_for_layout(299.4f, 300), 299.4f);
  EXPECT_EQ(normalize_source_dpi_for_layout(72.005f, 300), 72.0f);
  EXPECT_EQ(normalize_source_dpi_for_layout(-1, 600), 600.0f);
  EXPECT_EQ(normalize_source_dpi_for_layout(150, 0), 150.0f);
  EXPECT_EQ(normalize_source_dpi_for_layout(300.3f, nan), 300.0f);
  EXPECT_EQ(normalize_source_dpi_for_layout(std::numeric_limits<float>::infinity(), 600), 600.0f);
}

}  // namespace
}  // namespace dtf

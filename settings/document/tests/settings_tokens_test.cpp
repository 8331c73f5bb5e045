#include "settings/document/settings_tokens.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

using Normaliser = bool (*)(const std::string&, std::string&);

struct TokenCase {
  Normaliser normalise;
  const char* token;
  const char* canonical;  // null: refused
};

TEST(SettingsTokenNormalisers, EnumerationTokensNormaliseToCanonicalForms) {
  const TokenCase cases[] = {
      {normalize_output_file_extension_mode, "", "auto"},
      {normalize_output_file_extension_mode, "  ", "auto"},
      {normalize_output_file_extension_mode, "Tif", "bigtiff"},
      {normalize_output_file_extension_mode, "Big-TIFF", "bigtiff"},
      {normalize_output_file_extension_mode, " .tif", "bigtiff"},
      {normalize_output_file_extension_mode, ".PNG", "png"},
      {normalize_output_file_extension_mode, "User", "custom"},
      {normalize_output_file_extension_mode, "jpeg", nullptr},
      {normalize_default_nesting_mode, "Contour", "vector"},
      {normalize_default_nesting_mode, "GROUP_NEST", "vector_grouped"},
      {normalize_default_nesting_mode, " box", nullptr},
      {normalize_default_nesting_mode, "vector-grouped", nullptr},
      {normalize_output_target, "Direct_Print", "hoson_direct"},
      {normalize_output_target, "Network", "tcp"},
      {normalize_output_target, "TAVIK", "tavik"},
      {normalize_output_target, "", nullptr},
      {normalize_sheet_annotation_placement, "Top+Bottom", "both"},
      {normalize_sheet_annotation_placement, "Above", "top"},
      {normalize_sheet_annotation_placement, "below", nullptr},
      {normalize_autotune_input_workload_token, "SYNTHETIC MIX", "synthetic_mix"},
      {normalize_autotune_input_workload_token, "synthetic-small", "synthetic_small"},
      {normalize_autotune_input_workload_token, "", nullptr},
      {normalize_autotune_input_preset_token, "f.u.l.l", "full"},
      {normalize_autotune_input_preset_token, "medium", nullptr},
      {normalize_autotune_input_preset_token, "", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(c.normalise(c.token, out), c.canonical != nullptr) << '"' << c.token << '"';
    EXPECT_EQ(out, c.canonical != nullptr ? c.canonical : "unchanged") << '"' << c.token << '"';
  }
}

TEST(SettingsTokenNormalisers, NormaliserMayWriteIntoItsOwnInput) {
  std::string token = "Contour";
  ASSERT_TRUE(normalize_default_nesting_mode(token, token));
  EXPECT_EQ(token, "vector");
}

TEST(SettingsTokenNormalisers, CustomExtensionCleaningAndMessages) {
  constexpr const char* kEmpty = "Custom output file extension must not be empty.";
  constexpr const char* kChar =
      "Custom output file extension contains a character that is not allowed in a filename extension.";
  constexpr const char* kDot = "Custom output file extension must not end with a dot.";
  struct Case {
    const char* text;
    const char* cleaned;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {" ..tif ", "tif", nullptr}, {". jpg", "jpg", nullptr},
      {"TIF", "TIF", nullptr},     {"\xC3\xA9xt", "\xC3\xA9xt", nullptr},
      {".", "", kEmpty},           {"a/b", "a/b", kChar},
      {"tar.", "tar.", kDot},      {"a\tb", "a\tb", kChar},
      {"a|b.", "a|b.", kChar},
  };
  for (const auto& c : cases) {
    std::string out;
    std::string error = "untouched";
    EXPECT_EQ(normalize_custom_output_file_extension(c.text, out, &error), c.error == nullptr) << c.text;
    EXPECT_EQ(out, c.cleaned) << c.text;
    EXPECT_EQ(error, c.error != nullptr ? c.error : "untouched") << c.text;
  }
  std::string out;
  EXPECT_FALSE(normalize_custom_output_file_extension("", out, nullptr));
}

}  // namespace
}  // namespace dtf

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/colour/icc_settings.h"

namespace dtf {

// Settings files store these as canonical tokens and read them leniently:
// case is ignored and blanks, control characters, "-", "." and "_" are
// dropped before the accepted texts are compared, so hand-edited and older
// files still load. An unaccepted token falls back to a documented value.

enum class WhiteChokeAlgorithm : std::int32_t {
  Baseline = 0,
  LegacySameGridDistanceMask = 1,
  Production = 2,
  Adaptive = 3,
  Hybrid = 4,
};

// How colour and white planes are brought to device resolution.
enum class ResamplingMode : std::int32_t { Smooth = 0, Hard = 1 };

// How the white underbase is produced. Its tokens match exactly.
enum class WhiteGenerationMode : std::int32_t { Auto = 0, SpotOnly = 1, Alpha = 2, None = 3 };

// Horizontal placement of the nested content on the sheet.
enum class SheetPlacementMode : std::int32_t { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

// Where the screening pattern's phase is anchored.
enum class ScreeningPhasePolicy : std::uint8_t { SheetLockedLegacy = 0, PrintLocked = 1 };

const char* white_choke_algorithm_to_string(WhiteChokeAlgorithm algorithm);
WhiteChokeAlgorithm white_choke_algorithm_from_string(const std::string& text);
WhiteChokeAlgorithm production_white_choke_algorithm();

const char* resampling_mode_to_string(ResamplingMode mode);
ResamplingMode resampling_mode_from_string(const std::string& text, ResamplingMode fallback);

const char* white_generation_mode_to_string(WhiteGenerationMode mode);
// Exact tokens only (the legacy "SourceCoverage", "SolidUnderbase" and
// "InkBudget" read as Auto); anything else gives the fallback silently.
WhiteGenerationMode white_generation_mode_from_string(const std::string& text, WhiteGenerationMode fallback);
bool white_generation_mode_allows_adjustments(WhiteGenerationMode mode);
// For the job settings loader: true and the mode for an accepted token,
// false and Auto otherwise; legacy_ink_budget tells whether the text was the
// legacy "InkBudget".
bool parse_white_generation_mode_for_settings(const std::string& text, WhiteGenerationMode& mode,
                                              bool& legacy_ink_budget);

const char* sheet_placement_mode_to_string(SheetPlacementMode mode);
SheetPlacementMode sheet_placement_mode_from_string(const std::string& text);

const char* screening_phase_policy_to_string(ScreeningPhasePolicy policy);
ScreeningPhasePolicy screening_phase_policy_from_string(const std::string& text);

// The white choke amount is measured in pixels at 300 dpi in half-pixel
// levels 0 to 5.
std::int32_t clamp_white_choke_level(std::int32_t level);
std::int32_t white_choke_level_from_amount(float amount, bool enabled);
float white_choke_amount_from_level(std::int32_t level);
float clamp_white_choke_amount(float amount);  // to [0, 2.5]; NaN unchanged
std::int32_t clamp_white_choke_adaptive_min_width_dots(std::int32_t width);
float clamp_white_choke_adaptive_lightness_threshold(float threshold);  // 85 when not finite

// |a - b| <= tolerance; false when any is NaN.
bool is_near(float a, float b, float tolerance);

// Field by field, exactly: no tolerance, no path normalisation.
bool icc_equals(const IccSettings& a, const IccSettings& b);

// The lenient grammar, shared by the catalogue, the channel maps and the job
// settings loader and validator.
std::string normalize_text_token(const std::string& text);

// One accepted text of an enumeration, already in normalised form.
template <typename Enum>
struct SettingsTokenText {
  std::string_view normalised;
  Enum value;
};

// Takes the value of the first table entry equal to an already normalised
// text; an unaccepted text leaves the value as it was.
template <typename Enum, std::size_t N>
bool match_normalised_token(std::string_view normalised, const SettingsTokenText<Enum> (&table)[N], Enum& value) {
  for (const auto& entry : table) {
    if (entry.normalised == normalised) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

template <typename Enum, std::size_t N>
bool match_settings_token(const std::string& text, const SettingsTokenText<Enum> (&table)[N], Enum& value) {
  return match_normalised_token(normalize_text_token(text), table, value);
}

bool try_parse_white_choke_algorithm_token(const std::string& text, WhiteChokeAlgorithm& value);
bool try_parse_resampling_mode_token(const std::string& text, ResamplingMode& value);
bool try_parse_sheet_placement_mode_token(const std::string& text, SheetPlacementMode& value);
bool try_parse_screening_phase_policy_token(const std::string& text, ScreeningPhasePolicy& value);
// One WARN line: the field, the text exactly as given and the fallback token.
void warn_unknown_settings_token(const std::string& field, const std::string& text, const std::string& fallback_token);

}  // namespace dtf

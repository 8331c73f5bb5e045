#include "settings/document/settings_enums.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/logger.h"

namespace dtf {
namespace {

using WCA = WhiteChokeAlgorithm;
constexpr SettingsTokenText<WCA> kWhiteChokeAlgorithmTexts[] = {
    {"baseline", WCA::Baseline},
    {"legacysamegriddistancemask", WCA::LegacySameGridDistanceMask},
    {"distancemask", WCA::LegacySameGridDistanceMask},
    {"distancemaskexperimental", WCA::LegacySameGridDistanceMask},
    {"experimentaldistancemask", WCA::LegacySameGridDistanceMask},
    {"experimental", WCA::LegacySameGridDistanceMask},
    {"distmask", WCA::LegacySameGridDistanceMask},
    {"samegrid", WCA::LegacySameGridDistanceMask},
    {"samegriddistancemask", WCA::LegacySameGridDistanceMask},
    {"distancemasksamegrid", WCA::LegacySameGridDistanceMask},
    {"distancemaskexperimentalsamegrid", WCA::LegacySameGridDistanceMask},
    {"production", WCA::Production},
    {"prod", WCA::Production},
    {"default", WCA::Production},
    {"devicedomain", WCA::Production},
    {"devicedomainexperimental", WCA::Production},
    {"device", WCA::Production},
    {"deviceexperimental", WCA::Production},
    {"devicedomainchoke", WCA::Production},
    {"ripdomain", WCA::Production},
    {"ripdomainexperimental", WCA::Production},
    {"adaptive", WCA::Adaptive},
    {"adaptivewhite", WCA::Adaptive},
    {"adaptivechoke", WCA::Adaptive},
    {"adaptivewhitechoke", WCA::Adaptive},
    {"hybrid", WCA::Hybrid},
    {"hybridwhite", WCA::Hybrid},
    {"hybridchoke", WCA::Hybrid},
    {"hybridwhitechoke", WCA::Hybrid},
};

constexpr SettingsTokenText<ResamplingMode> kResamplingModeTexts[] = {
    {"smooth", ResamplingMode::Smooth},        {"bilinear", ResamplingMode::Smooth},
    {"area", ResamplingMode::Smooth},          {"box", ResamplingMode::Smooth},
    {"soft", ResamplingMode::Smooth},          {"hard", ResamplingMode::Hard},
    {"nearest", ResamplingMode::Hard},         {"nearestneighbor", ResamplingMode::Hard},
    {"nearestneighbour", ResamplingMode::Hard}, {"hardedge", ResamplingMode::Hard},
    {"edge", ResamplingMode::Hard},
};

constexpr SettingsTokenText<SheetPlacementMode> kSheetPlacementModeTexts[] = {
    {"left", SheetPlacementMode::AlignLeft},          {"alignleft", SheetPlacementMode::AlignLeft},
    {"center", SheetPlacementMode::AlignCenter},      {"centre", SheetPlacementMode::AlignCenter},
    {"aligncenter", SheetPlacementMode::AlignCenter}, {"aligncentre", SheetPlacementMode::AlignCenter},
    {"right", SheetPlacementMode::AlignRight},        {"alignright", SheetPlacementMode::AlignRight},
};

constexpr SettingsTokenText<ScreeningPhasePolicy> kScreeningPhasePolicyTexts[] = {
    {"sheetlockedlegacy", ScreeningPhasePolicy::SheetLockedLegacy},
    {"legacysheetphase", ScreeningPhasePolicy::SheetLockedLegacy},
    {"printlocked", ScreeningPhasePolicy::PrintLocked},
    {"perprintdeterministicphase", ScreeningPhasePolicy::PrintLocked},
};

}  // namespace

std::string normalize_text_token(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || c == '-' || c == '.' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

void warn_unknown_settings_token(const std::string& field, const std::string& text, const std::string& fallback_token) {
  Logger::instance().log(LogLevel::WARN, "JobSettings: unknown ", field, " token '", text, "'; using ", fallback_token,
                         ".");
}

bool try_parse_white_choke_algorithm_token(const std::string& text, WhiteChokeAlgorithm& value) {
  return match_settings_token(text, kWhiteChokeAlgorithmTexts, value);
}

bool try_parse_resampling_mode_token(const std::string& text, ResamplingMode& value) {
  return match_settings_token(text, kResamplingModeTexts, value);
}

bool try_parse_sheet_placement_mode_token(const std::string& text, SheetPlacementMode& value) {
  return match_settings_token(text, kSheetPlacementModeTexts, value);
}

bool try_parse_screening_phase_policy_token(const std::string& text, ScreeningPhasePolicy& value) {
  return match_settings_token(text, kScreeningPhasePolicyTexts, value);
}

const char* white_choke_algorithm_to_string(WhiteChokeAlgorithm algorithm) {
  switch (algorithm) {
    case WCA::Baseline: return "baseline";
    case WCA::LegacySameGridDistanceMask: return "legacy_same_grid_distance_mask";
    case WCA::Adaptive: return "adaptive";
    case WCA::Hybrid: return "hybrid";
    case WCA::Production: break;
  }
  return "production";
}

WhiteChokeAlgorithm white_choke_algorithm_from_string(const std::string& text) {
  WhiteChokeAlgorithm value = WCA::Baseline;
  if (!try_parse_white_choke_algorithm_token(text, value)) {
    warn_unknown_settings_token("white_choke_algorithm", text, "baseline");
  }
  return value;
}

WhiteChokeAlgorithm production_white_choke_algorithm() { return WCA::Production; }

const char* resampling_mode_to_string(ResamplingMode mode) {
  return mode == ResamplingMode::Hard ? "hard" : "smooth";
}

ResamplingMode resampling_mode_from_string(const std::string& text, ResamplingMode fallback) {
  ResamplingMode value = fallback;
  if (!try_parse_resampling_mode_token(text, value)) {
    warn_unknown_settings_token("resampling_mode", text, resampling_mode_to_string(fallback));
  }
  return value;
}

const char* white_generation_mode_to_string(WhiteGenerationMode mode) {
  switch (mode) {
    case WhiteGenerationMode::SpotOnly: return "SpotOnly";
    case WhiteGenerationMode::Alpha: return "Alpha";
    case WhiteGenerationMode::None: return "None";
    case WhiteGenerationMode::Auto: break;
  }
  return "Auto";
}

WhiteGenerationMode white_generation_mode_from_string(const std::string& text, WhiteGenerationMode fallback) {
  if (text == "Auto" || text == "SourceCoverage" || text == "SolidUnderbase" || text == "InkBudget") {
    return WhiteGenerationMode::Auto;
  }
  if (text == "SpotOnly") return WhiteGenerationMode::SpotOnly;
  if (text == "Alpha") return WhiteGenerationMode::Alpha;
  if (text == "None") return WhiteGenerationMode::None;
  return fallback;
}

bool white_generation_mode_allows_adjustments(WhiteGenerationMode mode) {
  return mode == WhiteGenerationMode::Auto || mode == WhiteGenerationMode::Alpha;
}

bool parse_white_generation_mode_for_settings(const std::string& text, WhiteGenerationMode& mode,
                                              bool& legacy_ink_budget) {
  legacy_ink_budget = text == "InkBudget";
  for (const char* accepted : {"Auto", "SpotOnly", "Alpha", "None", "SourceCoverage", "SolidUnderbase", "InkBudget"}) {
    if (text == accepted) {
      mode = white_generation_mode_from_string(text, WhiteGenerationMode::Auto);
      return true;
    }
  }
  mode = WhiteGenerationMode::Auto;
  return false;
}

const char* sheet_placement_mode_to_string(SheetPlacementMode mode) {
  switch (mode) {
    case SheetPlacementMode::AlignLeft: return "AlignLeft";
    case SheetPlacementMode::AlignRight: return "AlignRight";
    case SheetPlacementMode::AlignCenter: break;
  }
  return "AlignCenter";
}

SheetPlacementMode sheet_placement_mode_from_string(const std::string& text) {
  SheetPlacementMode value = SheetPlacementMode::AlignCenter;
  if (!try_parse_sheet_placement_mode_token(text, value)) {
    warn_unknown_settings_token("sheet_placement_mode", text, "AlignCenter");
  }
  return value;
}

const char* screening_phase_policy_to_string(ScreeningPhasePolicy policy) {
  return policy == ScreeningPhasePolicy::PrintLocked ? "PrintLocked" : "SheetLockedLegacy";
}

ScreeningPhasePolicy screening_phase_policy_from_string(const std::string& text) {
  ScreeningPhasePolicy value = ScreeningPhasePolicy::SheetLockedLegacy;
  if (!try_parse_screening_phase_policy_token(text, value)) {
    warn_unknown_settings_token("screening_phase_policy", text, "SheetLockedLegacy");
  }
  return value;
}

std::int32_t clamp_white_choke_level(std::int32_t level) { return std::clamp(level, 0, 5); }

std::int32_t white_choke_level_from_amount(float amount, bool enabled) {
  if (!enabled || !(amount > 0.0f)) return 0;
  // Capped before rounding so huge and infinite amounts stay in range of
  // the integer conversion; 2.5 px is level 5 anyway.
  const double doubled = std::min(2.0 * static_cast<double>(amount), 5.0);
  return clamp_white_choke_level(static_cast<std::int32_t>(std::lround(doubled)));
}

float white_choke_amount_from_level(std::int32_t level) {
  return static_cast<float>(clamp_white_choke_level(level)) * 0.5f;
}

float clamp_white_choke_amount(float amount) {
  if (amount < 0.0f) return 0.0f;
  if (amount > 2.5f) return 2.5f;
  return amount;
}

std::int32_t clamp_white_choke_adaptive_min_width_dots(std::int32_t width) { return std::clamp(width, 1, 16); }

float clamp_white_choke_adaptive_lightness_threshold(float threshold) {
  if (!std::isfinite(threshold)) return 85.0f;
  return std::clamp(threshold, 0.0f, 100.0f);
}

bool is_near(float a, float b, float tolerance) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(tolerance)) return false;
  // In double the difference of two floats is exact, so the tolerance is
  // compared with the true distance rather than a rounded one.
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= static_cast<double>(tolerance);
}

bool icc_equals(const IccSettings& a, const IccSettings& b) {
  return a.enabled == b.enabled && a.input_rgb_profile == b.input_rgb_profile &&
         a.input_cmyk_profile == b.input_cmyk_profile && a.output_profile == b.output_profile &&
         a.output_profile_extra_channel_map == b.output_profile_extra_channel_map && a.intent == b.intent &&
         a.use_bpc == b.use_bpc && a.preserved_extension_fields == b.preserved_extension_fields;
}

}  // namespace dtf

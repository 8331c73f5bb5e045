#pragma once

// The set-up of one sheet run, before any memory is planned: the print mode
// in force, the argument checks, the placement of the nested content on the
// sheet, the geometry validation and the source and device pixel sizes.

#include <cstdint>
#include <string_view>

#include "core/types/sheet.h"
#include "rip/compositor/color_choke.h"
#include "rip/driver/rip_job_config.h"
#include "rip/engine/rip_engine.h"
#include "settings/job/job_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// Accepts finite values that are positive or zero (either sign); anything
// else throws std::runtime_error "StreamRip: invalid <label> dimension".
void validate_nonnegative_finite_dimension(double value, std::string_view label);
// Throws std::runtime_error "StreamRip: invalid <label> coordinate" for an
// infinite or NaN value.
void validate_finite_coordinate(double value, std::string_view label);
// round(source_px x device_dpi / source_dpi), at least 1; std::runtime_error
// "StreamRip: <label> device pixels exceed uint32 limit" past 2^32 - 1.
std::uint32_t checked_device_px_from_source(std::uint32_t source_px, std::uint32_t source_dpi,
                                            std::uint32_t device_dpi, std::string_view label);
// ceil(inches x dpi - 0.0001), 0 when not positive; std::runtime_error
// "StreamRip: <label> source pixels exceed uint32 limit" past 2^32 - 1.
std::uint32_t checked_source_px_from_inches(double inches, std::uint32_t dpi, std::string_view label);

// The job's print mode as its device supports it, the configuration's
// explicit x/y resolution for a mode without id, and bit depth 2.
PrintMode resolve_sheet_print_mode(const StreamRipConfig& config);

// Where the nested content ended up on the sheet: the right and bottom of
// the content box after placement, in inches.
struct SheetContentPlacement {
  double placed_width_in = 0.0;
  double placed_height_in = 0.0;
};

// Moves every placement so that the content box sits between the job's
// margins as its placement mode asks (sheet_width_in > 0 only) and grows
// the sheet's length to hold the content and the bottom margin.
SheetContentPlacement place_sheet_content(Sheet& sheet, const JobSettings& job, float sheet_width_in);

// The white-choke decisions a sheet run takes once from its configuration
// and uses in every stage.
struct WhiteChokeDecisions {
  bool adjustable = false;  // the white generation mode allows adjustments
  bool choke_on = false;
  RipWhiteChokeAlgorithm rip_algorithm = RipWhiteChokeAlgorithm::production;
  ColorChokeStrategy color_strategy = ColorChokeStrategy::production;
  bool device_domain_choke = false;
  bool occupancy_needed = false;
  bool light_protection = false;
  std::uint32_t min_width_dots = 1;
  float lightness_threshold = 85.0f;
  float runtime_radius_px = 0.0f;
  const char* insertion_stage = "rip_pre_threshold_device_domain";
};

WhiteChokeDecisions derive_white_choke_decisions(const StreamRipConfig& config, bool file_export);

// "auto", "spot_only", "alpha" or "none", as the RIP's log and probe name
// the white generation modes.
const char* white_generation_mode_log_name(WhiteGenerationMode mode);

}  // namespace dtf

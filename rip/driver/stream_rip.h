#pragma once

// One nested sheet (or one image file) to one output file: a Hoson or BYHX
// print file of 2-bit drop maps, a Tavik PRN file, or a continuous-tone PNG
// or BigTIFF export. The run validates and places the sheet, reserves its
// working memory in the process-wide pool, plans its strip height within
// the grant, and composes, screens and writes the sheet strip by strip (or
// screens repeated artwork once through the print-locked pipeline). Output
// appears only complete: a failed or cancelled run leaves no partial file
// and an existing target untouched.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/types/sheet.h"
#include "core/types/source_crop_rect.h"
#include "rip/common/drop_map.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/rip_job_config.h"
#include "settings/document/rip_settings.h"

namespace dtf {

struct ProgressInfo {
  std::int32_t current = 0;  // ordinal of the step in progress, 0 when not counted
  std::int32_t total = 0;    // steps, 0 when not counted
  float percent = 0.0f;      // 0 to 100
  std::string message;
};

class StreamRip {
 public:
  StreamRip() = default;
  explicit StreamRip(StreamRipConfig config) : config(std::move(config)) {}

  StreamRipConfig config;
  // May be empty; may be called from the run's worker threads.
  std::function<void(const ProgressInfo&)> progress;
  // May be empty; called from the run's thread and its workers.
  std::function<bool()> cancel_requested;

  // Every out-of-memory leaves as RipAllocationFailure naming the phase
  // and the sheet's sizes.
  void rip_nesting(const Sheet& sheet, const std::string& output_path, const StreamRipConfig& config,
                   const RipSettings& settings);
  void rip_nesting_impl(const Sheet& sheet, const std::string& output_path, const StreamRipConfig& config,
                        const RipSettings& settings, RipAllocationContext& context);
  // One image file as a one-item sheet at its own resolution.
  void rip_single(const std::string& input_path, const std::string& output_path, const RipSettings& settings,
                  float print_width_in, float print_height_in, const std::optional<SourceCropRect>& crop);
};

}  // namespace dtf

#pragma once

// Continuous-tone export of a composed sheet, instead of a printer file: a
// PNG with straight RGBA at the sheet's resolution, or a BigTIFF with RGB, a
// White spot channel and alpha that image editors show as a spot channel
// named "White". The sheet is pulled from the compositor strip by strip into
// a uniquely named temporary file beside the target, which is checked and
// only then moved over the target atomically: a failed or cancelled export
// leaves the target as it was and no temporary file behind.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rip/compositor/strip_compositor.h"
#include "rip/driver/rip_job_config.h"

namespace dtf {

struct RasterFileExportCallbacks {
  std::function<bool()> is_cancelled;  // polled before each strip and each row; may be empty
  std::function<void(std::uint32_t rows_done, std::uint32_t total_rows)> on_progress;  // after each strip
};

// The compositor must deliver srgb and alpha (emit_srgb, emit_alpha) and,
// for BigTIFF, C, M, Y, K and W planes. Throws std::invalid_argument for a
// bad request and std::runtime_error for every failure; a cancellation is
// the RipCancelledError "File export cancelled".
void export_composed_raster(const StripCompositor& compositor, RasterFileExportFormat format, std::uint32_t width,
                            std::uint32_t height, std::uint32_t dpi, const std::string& path,
                            const RasterFileExportCallbacks& callbacks);

// The three Photoshop image resources (1006, 1045, 1077) that name the
// fourth sample "White" and mark it as a spot channel: 142 bytes.
std::vector<std::uint8_t> photoshop_white_spot_resources();

}  // namespace dtf

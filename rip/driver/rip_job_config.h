#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "rip/engine/rip_engine.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/performance_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// What a sheet run writes instead of a print file, if anything.
enum class RasterFileExportFormat : std::uint8_t { none = 0, png = 1, bigtiff = 2 };

// The configuration one streaming sheet RIP works from.
struct StreamRipConfig {
  std::uint32_t strip_h_px = 1024;  // requested strip height in source rows; the memory plan may lower it
  std::uint32_t overlap_depth = 3;  // above 1 asks for overlapping strip stages
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  std::uint32_t passes = 0;
  std::uint32_t src_dpi = 300;  // the driver replaces it by the layout source DPI
  float sheet_width_in = 0.0f;  // 0: none configured
  bool parallel_channels = true;
  std::uint64_t parallel_channels_min_pixels = 1000000;
  RipWhiteChokeAlgorithm rip_white_choke_algorithm = RipWhiteChokeAlgorithm::production;
  std::int32_t adaptive_white_choke_min_width_dots = 1;
  bool adaptive_white_choke_protect_light_enabled = true;
  float adaptive_white_choke_lightness_threshold = 85.0f;
  RipPerformanceSettings performance;
  bool repeated_artwork_reuse = true;
  RasterFileExportFormat raster_export_format = RasterFileExportFormat::none;
  IccSettings icc;
  JobSettings job;
};

StreamRipConfig make_default_stream_rip_config(const JobSettings& job);
// The job make_job_settings makes of them, with the settings' performance.
StreamRipConfig make_default_stream_rip_config(const RipSettings& settings, const IccSettings& icc);

// 600 when any source's effective DPI is above 350, else 300; probe
// failures pass through.
std::uint32_t select_layout_src_dpi_for_input_paths(const std::vector<std::string>& paths);
// The same over the distinct (path, page) sources of the sheets; 300 when
// there are none.
std::uint32_t select_layout_src_dpi_for_sheets(const std::vector<Sheet>& sheets);

// PNG or BigTIFF when the output target is a file and the extension mode
// asks for one; none otherwise.
RasterFileExportFormat raster_file_export_format(const RipSettings& settings);

// Empty when a RIP may start; otherwise the sentence that says why the
// printer output ICC profile forbids it.
std::string printer_output_profile_rejection(const RipSettings& settings, const IccSettings& icc);

// `path` with its extension replaced by the device's print-file extension.
std::string default_print_output_path(const std::string& path, const DeviceSpec& device);

}  // namespace dtf

#include "rip/driver/rip_job_config.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/foundation/display_units.h"
#include "core/foundation/string_util.h"
#include "imaging/colour/icc_converter.h"
#include "imaging/sources/image_meta_probe.h"
#include "settings/document/settings_tokens.h"

namespace dtf {
namespace {

constexpr const char* kSelectProfile =
    "Select a CMYK printer profile or a CMYK profile with explicitly identified additional color channels.";

RipWhiteChokeAlgorithm engine_white_choke_algorithm(WhiteChokeAlgorithm job) {
  switch (job) {
    case WhiteChokeAlgorithm::Adaptive: return RipWhiteChokeAlgorithm::adaptive;
    case WhiteChokeAlgorithm::Hybrid: return RipWhiteChokeAlgorithm::hybrid;
    default: return RipWhiteChokeAlgorithm::production;
  }
}

}  // namespace

StreamRipConfig make_default_stream_rip_config(const JobSettings& job) {
  StreamRipConfig c;
  c.src_dpi = static_cast<std::uint32_t>(default_layout_src_dpi());
  c.job = job;
  c.icc = job.icc;
  c.x_dpi = job.print_mode.x_dpi;
  c.y_dpi = job.print_mode.y_dpi;
  c.passes = job.print_mode.passes;
  c.rip_white_choke_algorithm = engine_white_choke_algorithm(job.white_choke_algorithm);
  c.adaptive_white_choke_min_width_dots = clamp_white_choke_adaptive_min_width_dots(job.white_choke_adaptive_min_width_dots);
  c.adaptive_white_choke_protect_light_enabled = job.white_choke_adaptive_protect_light_enabled;
  c.adaptive_white_choke_lightness_threshold =
      clamp_white_choke_adaptive_lightness_threshold(job.white_choke_adaptive_lightness_threshold);
  return c;
}

StreamRipConfig make_default_stream_rip_config(const RipSettings& settings, const IccSettings& icc) {
  StreamRipConfig c = make_default_stream_rip_config(make_job_settings(settings, icc));
  c.performance = settings.rip_performance;
  return c;
}

RasterFileExportFormat raster_file_export_format(const RipSettings& settings) {
  if (lower_ascii(settings.output_target) != "file") return RasterFileExportFormat::none;
  std::string mode;
  if (!normalize_output_file_extension_mode(settings.output_file_extension_mode, mode)) {
    return RasterFileExportFormat::none;
  }
  if (mode == "png") return RasterFileExportFormat::png;
  if (mode == "bigtiff") return RasterFileExportFormat::bigtiff;
  return RasterFileExportFormat::none;
}

std::uint32_t select_layout_src_dpi_for_input_paths(const std::vector<std::string>& paths) {
  std::vector<float> dpis;
  dpis.reserve(paths.size());
  for (const std::string& path : paths) dpis.push_back(ImageMetaProbe::probe(path).effective_dpi);
  return static_cast<std::uint32_t>(select_layout_src_dpi_for_effective_sources(dpis));
}

std::uint32_t select_layout_src_dpi_for_sheets(const std::vector<Sheet>& sheets) {
  std::set<std::pair<std::string, std::int32_t>> sources;
  for (const Sheet& sheet : sheets) {
    for (const PlacedItem& item : sheet.items) {
      if (!item.source_path.empty()) sources.emplace(item.source_path, item.page_index);
    }
  }
  if (sources.empty()) return static_cast<std::uint32_t>(default_layout_src_dpi());
  std::vector<float> dpis;
  dpis.reserve(sources.size());
  for (const auto& [path, page] : sources) {
    dpis.push_back(ImageMetaProbe::probe(path, static_cast<std::uint32_t>(std::max(page, 0))).effective_dpi);
  }
  return static_cast<std::uint32_t>(select_layout_src_dpi_for_effective_sources(dpis));
}

std::string printer_output_profile_rejection(const RipSettings& settings, const IccSettings& icc) {
  if (!icc.enabled || raster_file_export_format(settings) != RasterFileExportFormat::none) return {};
  const bool blank = std::all_of(icc.output_profile.begin(), icc.output_profile.end(),
                                 [](unsigned char c) { return std::isspace(c) != 0; });
  if (blank) {
    return std::string("RIP was not started because ICC is enabled but no printer output ICC profile is selected. ") +
           kSelectProfile;
  }
  IccOutputProfileInfo info;
  std::string reason;
  if (IccConverter::inspect_output_profile(icc.output_profile, info, &reason)) return {};
  return "RIP was not started because the selected printer output ICC profile is invalid. " +
         (reason.empty() ? std::string(kSelectProfile) : reason);
}

std::string default_print_output_path(const std::string& path, const DeviceSpec& device) {
  const std::size_t name_start = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && dot >= name_start ? path.substr(0, dot) : path;
  return stem + output_file_extension(device);
}

}  // namespace dtf

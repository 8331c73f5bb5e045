#include "rip/driver/sheet_rip_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/foundation/logger.h"
#include "rip/annotations/sheet_annotations.h"
#include "rip/compositor/color_choke.h"
#include "rip/compositor/output_env_override.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/pre_rip_upscale.h"
#include "rip/driver/sheet_rip_run.h"
#include "rip/driver/tavik_prn_standin.h"
#include "settings/document/settings_enums.h"
#include "settings/job/output_channels.h"

namespace dtf {
namespace {

constexpr double kU32Max = 4294967295.0;

}  // namespace

void validate_nonnegative_finite_dimension(double value, std::string_view label) {
  if (!std::isfinite(value) || value < 0.0) {
    throw std::runtime_error("StreamRip: invalid " + std::string(label) + " dimension");
  }
}

void validate_finite_coordinate(double value, std::string_view label) {
  if (!std::isfinite(value)) throw std::runtime_error("StreamRip: invalid " + std::string(label) + " coordinate");
}

std::uint32_t checked_device_px_from_source(std::uint32_t source_px, std::uint32_t source_dpi,
                                            std::uint32_t device_dpi, std::string_view label) {
  const double v = std::round(static_cast<double>(source_px) * device_dpi / source_dpi);
  if (!std::isfinite(v) || v > kU32Max) {
    throw std::runtime_error("StreamRip: " + std::string(label) + " device pixels exceed uint32 limit");
  }
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(v), 1u);
}

std::uint32_t checked_source_px_from_inches(double inches, std::uint32_t dpi, std::string_view label) {
  const double v = std::ceil(inches * dpi - 0.0001);
  if (!std::isfinite(v) || v > kU32Max) {
    throw std::runtime_error("StreamRip: " + std::string(label) + " source pixels exceed uint32 limit");
  }
  return v <= 0.0 ? 0u : static_cast<std::uint32_t>(v);
}

PrintMode resolve_sheet_print_mode(const StreamRipConfig& config) {
  const DeviceSpec& device = config.job.device;
  PrintMode mode = normalize_print_mode_for_device(device, config.job.print_mode);
  if (mode.x_dpi == 0 || mode.y_dpi == 0 || mode.passes == 0) {
    const PrintMode& fallback = default_print_mode(device);
    mode.id = fallback.id;
    mode.display_name = fallback.display_name;
    mode.x_dpi = fallback.x_dpi;
    mode.y_dpi = fallback.y_dpi;
    mode.passes = fallback.passes;
  }
  if (config.job.print_mode.id.empty() && config.x_dpi != 0 && config.y_dpi != 0) {
    mode.x_dpi = config.x_dpi;
    mode.y_dpi = config.y_dpi;
    if (config.passes != 0) mode.passes = config.passes;
    mode.id = "legacy_explicit_xy";
    mode.display_name = std::to_string(mode.x_dpi) + "x" + std::to_string(mode.y_dpi) + " " +
                        std::to_string(mode.passes) + "PASS";
  }
  if (mode.id.empty()) {
    for (const PrintMode& known : supported_print_modes()) {
      if (known.x_dpi == mode.x_dpi && known.y_dpi == mode.y_dpi && known.passes == mode.passes) {
        mode.id = known.id;
        mode.display_name = known.display_name;
        break;
      }
    }
  }
  mode.bit_depth = 2;
  return mode;
}

SheetContentPlacement place_sheet_content(Sheet& sheet, const JobSettings& job, float sheet_width_in) {
  SheetContentPlacement result;
  if (sheet.items.empty()) return result;
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  for (const PlacedItem& item : sheet.items) {
    x0 = std::min<double>(x0, item.x_in);
    y0 = std::min<double>(y0, item.y_in);
    x1 = std::max<double>(x1, item.x_in + std::max(item.width_in, 0.0f));
    y1 = std::max<double>(y1, item.y_in + std::max(item.height_in, 0.0f));
  }
  // NaN coordinates leave no valid box; the geometry validation refuses them.
  if (!(x0 <= x1) || !(y0 <= y1)) return result;
  if (!(sheet_width_in > 0.0f)) {
    result.placed_width_in = x1;
    result.placed_height_in = y1;
    return result;
  }
  const double left = std::max(job.sheet_margin_left_in, 0.0f);
  const double right = std::max(job.sheet_margin_right_in, 0.0f);
  const double top = std::max(job.sheet_margin_top_in, 0.0f);
  const double bottom = std::max(job.sheet_margin_bottom_in, 0.0f);
  const double available = std::max(sheet_width_in - left - right, 0.0);
  const double content = std::max(x1 - x0, 0.0);
  // Image columns run against the film's direction of travel: AlignLeft
  // ends the content `left` inches before the right edge of the image.
  double new_left = left;
  if (content <= available + 0.0001) {
    switch (job.sheet_placement_mode) {
      case SheetPlacementMode::AlignLeft: new_left = sheet_width_in - left - content; break;
      case SheetPlacementMode::AlignCenter: new_left = right + (available - content) * 0.5; break;
      case SheetPlacementMode::AlignRight: new_left = right; break;
    }
  }
  const double dx = new_left - x0;
  const double dy = top - y0;
  for (PlacedItem& item : sheet.items) {
    item.x_in = static_cast<float>(item.x_in + dx);
    item.y_in = static_cast<float>(item.y_in + dy);
  }
  result.placed_width_in = x1 + dx;
  result.placed_height_in = y1 + dy;
  sheet.used_length = static_cast<float>(std::max(sheet.used_length + dy, result.placed_height_in + bottom));
  return result;
}


const char* white_generation_mode_log_name(WhiteGenerationMode mode) {
  switch (mode) {
    case WhiteGenerationMode::SpotOnly: return "spot_only";
    case WhiteGenerationMode::Alpha: return "alpha";
    case WhiteGenerationMode::None: return "none";
    default: return "auto";
  }
}

WhiteChokeDecisions derive_white_choke_decisions(const StreamRipConfig& config, bool file_export) {
  const JobSettings& job = config.job;
  WhiteChokeDecisions d;
  d.adjustable = white_generation_mode_allows_adjustments(job.white_generation_mode);
  d.choke_on = job.white_choke_enabled && d.adjustable;
  const bool job_adaptive = job.white_choke_algorithm == WhiteChokeAlgorithm::Adaptive;
  const bool job_hybrid = job.white_choke_algorithm == WhiteChokeAlgorithm::Hybrid;
  d.rip_algorithm = job_adaptive ? RipWhiteChokeAlgorithm::adaptive
                                 : (job_hybrid ? RipWhiteChokeAlgorithm::hybrid : config.rip_white_choke_algorithm);
  d.color_strategy = resolve_color_choke_strategy_for_runtime(false);
  d.device_domain_choke = !file_export && d.choke_on && job.white_choke_amount_px_at_300dpi > 0.0f;
  d.occupancy_needed = d.device_domain_choke || job.color_resampling_mode != ResamplingMode::Hard;
  const bool job_owns_adaptive = job_adaptive || job_hybrid;
  const bool protect = job_owns_adaptive ? job.white_choke_adaptive_protect_light_enabled
                                         : config.adaptive_white_choke_protect_light_enabled;
  d.light_protection = d.rip_algorithm != RipWhiteChokeAlgorithm::production && d.adjustable && protect;
  d.min_width_dots = 1;
  if (d.rip_algorithm == RipWhiteChokeAlgorithm::adaptive) {
    d.min_width_dots = static_cast<std::uint32_t>(clamp_white_choke_adaptive_min_width_dots(
        job_adaptive ? job.white_choke_adaptive_min_width_dots : config.adaptive_white_choke_min_width_dots));
  }
  d.lightness_threshold = clamp_white_choke_adaptive_lightness_threshold(
      job_owns_adaptive ? job.white_choke_adaptive_lightness_threshold
                        : config.adaptive_white_choke_lightness_threshold);
  d.runtime_radius_px = choke_amount_runtime_px(config.src_dpi, job.white_choke_amount_px_at_300dpi);
  d.insertion_stage = file_export ? "continuous_tone_source_grid" : "rip_pre_threshold_device_domain";
  return d;
}

void SheetRipRun::set_up() {
  const JobSettings& job = config_.job;
  perf_.enabled = stream_rip_profile_enabled_from_env();
  perf_.start = std::chrono::steady_clock::now();

  mode_ = resolve_sheet_print_mode(config_);
  file_export_ = config_.raster_export_format != RasterFileExportFormat::none;
  const bool job_icc = job.icc.enabled || !job.icc.input_rgb_profile.empty() ||
                       !job.icc.input_cmyk_profile.empty() || !job.icc.output_profile.empty();
  icc_ = job_icc ? job.icc : config_.icc;
  if (file_export_) {
    mode_.id = "continuous_file_export";
    mode_.display_name = "Continuous-tone file export";
    mode_.x_dpi = mode_.y_dpi = config_.src_dpi;
    mode_.passes = 1;
  } else if (is_tavik_device(job.device)) {
    tavik_ = true;
    const tavik::Model model = tavik_model(job.device);
    tavik::validate_job(job.tavik, model, config_.sheet_width_in);
    if (icc_.enabled) tavik::validate_output_icc_profile(icc_.output_profile);
    tavik::verify_profile_for_job(job.tavik_profile, model, job.tavik, icc_.output_profile, icc_.enabled);
    if (config_.src_dpi != job.tavik.input_dpi) {
      throw std::invalid_argument("Tavik input resolution does not match the compositor.");
    }
    mode_.x_dpi = mode_.y_dpi = config_.src_dpi;
  }

  if (config_.src_dpi == 0 || mode_.x_dpi == 0 || mode_.y_dpi == 0) {
    throw std::invalid_argument("StreamRip: src_dpi/x_dpi/y_dpi must be > 0");
  }
  if (config_.strip_h_px == 0) throw std::invalid_argument("StreamRip: strip_h_px must be > 0");

  if (output_env_override_truthy_value(std::getenv("DTF_WHITE_CHOKE_STRATEGY_DEBUG_OVERRIDE"))) {
    log_output_env_override_ignored_once("DTF_WHITE_CHOKE_STRATEGY_DEBUG_OVERRIDE");
  }
  white_ = derive_white_choke_decisions(config_, file_export_);
  const auto yes = [](bool b) { return b ? "true" : "false"; };
  Logger& log = Logger::instance();
  log.log(LogLevel::DEBUG, "White choke: enabled=", yes(white_.choke_on),
          ", generation_mode=", white_generation_mode_log_name(job.white_generation_mode),
          ", strategy=", color_choke_strategy_name(white_.color_strategy),
          ", rip_algorithm=", rip_white_choke_algorithm_name(white_.rip_algorithm),
          ", requested_strategy=", color_choke_strategy_name(production_color_choke_strategy()),
          ", debug_env_override=false, amount_px@300=", job.white_choke_amount_px_at_300dpi,
          ", runtime_radius_px=", white_.runtime_radius_px, ", min_width_dots=", white_.min_width_dots,
          ", light_protection=", yes(white_.light_protection), ", lightness_threshold=", white_.lightness_threshold,
          ", insertion_stage=", white_.insertion_stage);
  log.log(LogLevel::DEBUG, "Resampling: color=", resampling_mode_to_string(job.color_resampling_mode),
          ", color_linear_light=", yes(job.color_resampling_linear_light),
          ", white=", resampling_mode_to_string(job.white_resampling_mode));
  log.log(LogLevel::DEBUG, "source-driven layout dpi selected: ", config_.src_dpi);

  channel_map_ = file_export_ ? std::vector<OutputChannelAssignment>{OutputChannelAssignment::C,
                                                                      OutputChannelAssignment::M,
                                                                      OutputChannelAssignment::Y,
                                                                      OutputChannelAssignment::K,
                                                                      OutputChannelAssignment::W}
                              : normalize_output_channel_map(job.device, job.output_channel_map);
  plane_assignments_ = output_channel_plane_assignments(channel_map_);
  log.log(LogLevel::DEBUG, "Output channels: slots=", channel_map_.size(), ", rip_channels=", plane_assignments_.size());

  CompositorConfig& cc = compositor_config_;
  cc.source_dpi = config_.src_dpi;
  cc.strip_height = config_.strip_h_px;
  cc.channels = static_cast<std::uint32_t>(plane_assignments_.size());
  cc.output_slots = channel_map_;
  cc.white_generation_mode = job.white_generation_mode;
  cc.source_choke_enabled = file_export_ && white_.choke_on;
  cc.source_choke_amount = job.white_choke_amount_px_at_300dpi;
  cc.source_choke_strategy = !file_export_ ? white_.color_strategy
                             : job.white_choke_algorithm == WhiteChokeAlgorithm::LegacySameGridDistanceMask
                                 ? ColorChokeStrategy::legacy_same_grid_distance_mask
                                 : ColorChokeStrategy::baseline;
  cc.color_resampling = job.color_resampling_mode;
  cc.color_linear_light = job.color_resampling_linear_light;
  cc.white_resampling = job.white_resampling_mode;
  cc.white_ink_limit = white_.adjustable && job.white_ink_limit_enabled;
  cc.white_ink_start = job.total_ink_budget_pct;
  cc.white_max = job.max_white_pct;
  cc.white_min = job.min_white_pct;
  cc.emit_alpha = cc.emit_srgb = file_export_;
  cc.annotations = settings_.sheet_annotations;

  const ImageProcessingSettings& ip = settings_.image_processing;
  const auto percent = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 100.0f; };
  if (!percent(ip.alpha_zero_threshold_pct) || !percent(ip.alpha_max_threshold_pct) ||
      !percent(ip.alpha_shift_pct) || ip.alpha_zero_threshold_pct > ip.alpha_max_threshold_pct ||
      (ip.alpha_optimization_enabled && ip.halftone_enabled)) {
    throw std::runtime_error("Invalid alpha optimization settings; RIP stopped.");
  }
  cc.image_processing = ip;

  prepare_sheet();
  validate_and_size_sheet();
}

void SheetRipRun::prepare_sheet() {
  context_.stage = "prepare_sheet_sources";
  sheet_.items = input_sheet_.items;
  sheet_.used_length = input_sheet_.used_length;
  sheet_.label = input_sheet_.label;
  sheet_.sheet_index = input_sheet_.sheet_index;
  sheet_.sheet_count = input_sheet_.sheet_count;
  prepare_sheet_ai_upscale_sources(sheet_, settings_,
                                   [this](const std::string& text) { callbacks_.forward_status_text(text); },
                                   rip_.cancel_requested);
  placed_ = place_sheet_content(sheet_, config_.job, config_.sheet_width_in);

  const JobSettings& job = config_.job;
  pad_in_ = 0.0;
  if (white_.choke_on && job.white_choke_amount_px_at_300dpi > 0.0f && config_.src_dpi != 0 &&
      white_.rip_algorithm != RipWhiteChokeAlgorithm::hybrid) {
    const unsigned r = quantize_choke_radius_px(white_.runtime_radius_px);
    if (r != 0) pad_in_ = static_cast<double>(r) / config_.src_dpi;
  }
  if (pad_in_ > 0.0) {
    for (PlacedItem& item : sheet_.items) {
      item.x_in = static_cast<float>(item.x_in + pad_in_);
      item.y_in = static_cast<float>(item.y_in + pad_in_);
    }
    sheet_.used_length = static_cast<float>(std::max(sheet_.used_length + 2.0 * pad_in_, 0.0));
    Logger::instance().log(LogLevel::DEBUG, "StreamRip: white choke canvas pad applied: ", pad_in_, " in");
  }
  prepare_sheet_for_annotations(sheet_, settings_.sheet_annotations, config_.sheet_width_in, sheet_.label,
                                static_cast<std::uint32_t>(std::max(sheet_.sheet_index, 0)),
                                static_cast<std::uint32_t>(std::max(sheet_.sheet_count, 0)),
                                std::max(job.nesting_gap_in, 0.0f));
}

void SheetRipRun::validate_and_size_sheet() {
  validate_nonnegative_finite_dimension(sheet_.used_length, "sheet height");
  validate_nonnegative_finite_dimension(config_.sheet_width_in, "configured sheet width");
  validate_nonnegative_finite_dimension(placed_.placed_width_in, "placed sheet width");
  validate_nonnegative_finite_dimension(placed_.placed_height_in, "placed sheet height");
  double content_right = std::max(0.0, placed_.placed_width_in);
  double content_bottom = std::max(0.0, placed_.placed_height_in);
  for (const PlacedItem& item : sheet_.items) {
    validate_finite_coordinate(item.x_in, "item x");
    validate_finite_coordinate(item.y_in, "item y");
    validate_nonnegative_finite_dimension(item.width_in, "item width");
    validate_nonnegative_finite_dimension(item.height_in, "item height");
    content_right = std::max(content_right, static_cast<double>(item.x_in) + std::max(item.width_in, 0.0f));
    content_bottom = std::max(content_bottom, static_cast<double>(item.y_in) + std::max(item.height_in, 0.0f));
  }
  if (content_right <= 0.0) {
    throw std::invalid_argument("StreamRip: sheet has no printable width; output generation was stopped");
  }

  context_.stage = "sheet_geometry";
  const double pad = pad_in_ > 0.0 ? pad_in_ : 0.0;
  const double height = std::max<double>(sheet_.used_length, std::max(content_bottom, placed_.placed_height_in) + pad);
  const double width = config_.sheet_width_in <= 0.0f ? content_right + pad
                                                      : std::max(config_.sheet_width_in + 2.0 * pad, content_right + pad);
  compositor_config_.sheet_width_in = static_cast<float>(width);
  compositor_config_.sheet_height_in = static_cast<float>(height);
  validate_nonnegative_finite_dimension(width, "sheet width");

  source_width_ = checked_source_px_from_inches(compositor_config_.sheet_width_in, config_.src_dpi, "sheet width");
  compositor_ = std::make_unique<StripCompositor>(compositor_config_);
  compositor_->set_sheet(sheet_);
  source_height_ = compositor_->image_h_px();
  if (source_height_ == 0) {
    throw std::invalid_argument("StreamRip: sheet has no printable height; output generation was stopped");
  }
  device_width_ = checked_device_px_from_source(source_width_, config_.src_dpi, mode_.x_dpi, "width");
  device_height_ = checked_device_px_from_source(source_height_, config_.src_dpi, mode_.y_dpi, "height");
  context_.source_width_px = source_width_;
  context_.source_height_px = source_height_;
  context_.device_width_px = device_width_;
  context_.device_height_px = device_height_;
  context_.stage = "plan_working_memory";
}

}  // namespace dtf

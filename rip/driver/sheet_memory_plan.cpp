#include "rip/driver/sheet_memory_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "rip/driver/stream_memory_plan.h"

#include <limits>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/logger.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/memory_budget_pool.h"
#include "rip/driver/memory_observation_json.h"
#include "rip/driver/memory_snapshot.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/sheet_rip_run.h"

namespace dtf {
namespace {

constexpr double kU32Max = 4294967295.0;

}  // namespace

std::uint32_t streaming_choke_halo_source_rows(std::uint32_t source_dpi, const PrintMode& mode,
                                               float white_choke_amount_px_at_300dpi, std::uint32_t min_width_dots,
                                               bool enabled) {
  // NaN fails the comparison and so counts as no amount.
  if (source_dpi == 0 || mode.y_dpi == 0 || !enabled || !(white_choke_amount_px_at_300dpi > 0.0f)) return 0;
  const double y_dpi = mode.y_dpi;
  const double reach = std::ceil(white_choke_amount_px_at_300dpi / 300.0 * y_dpi + 1.0);
  const double h = std::ceil((reach + std::max<std::uint32_t>(min_width_dots, 1) + 4.0) * source_dpi / y_dpi) + 1.0;
  if (!std::isfinite(h) || h > kU32Max) throw std::runtime_error("StreamRip: adaptive choke halo exceeds uint32 limit");
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(h), 1u);
}

std::uint32_t streaming_resampling_halo_source_rows(std::uint32_t source_dpi, std::uint32_t device_y_dpi,
                                                    bool both_resampling_hard) {
  if (source_dpi != 0 && device_y_dpi % source_dpi == 0) return both_resampling_hard ? 0 : 1;
  if (both_resampling_hard) return 1;
  const double h = std::ceil(static_cast<double>(source_dpi) / device_y_dpi) + 2.0;
  if (!std::isfinite(h) || h > kU32Max) throw std::runtime_error("StreamRip: resampling halo exceeds uint32 limit");
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(h), 1u);
}

std::uint64_t estimate_full_buffer_memory_bytes(const FullBufferMemoryRequest& r) {
  const std::uint64_t s = checked_mul_u64(r.source_width, r.source_height, "full-buffer source pixel");
  const std::uint64_t d = checked_mul_u64(r.device_width, r.device_height, "full-buffer device pixel");
  const std::uint64_t g = std::max<std::uint32_t>(r.planes, 1);
  const std::uint64_t extra = !r.occupancy_needed ? 1 : (r.light_protection ? 3 : 2);
  const std::uint64_t base = checked_add_u64(checked_mul_u64(s, g + extra, "full-buffer source buffer"),
                                             checked_mul_u64(d, g, "full-buffer device dropmap"),
                                             "full-buffer memory estimate");
  const std::uint64_t density_contexts = r.both_resampling_hard ? 0 : (r.parallel_channels ? g : 1);
  const std::uint64_t g_parallel = r.parallel_channels ? g : 1;
  std::uint64_t scratch =
      checked_mul_u64(checked_mul_u64(r.source_height, r.device_width, "full-buffer horizontal density"),
                      density_contexts, "full-buffer horizontal density contexts");
  if (r.occupancy_needed) {
    scratch = checked_add_u64(scratch, checked_mul_u64(d, g_parallel, "full-buffer density-device contexts"),
                              "full-buffer scratch estimate");
  }
  scratch = checked_add_u64(scratch, checked_mul_u64(r.device_width, g_parallel, "full-buffer density-row contexts"),
                            "full-buffer scratch estimate");
  return checked_add_u64(base, checked_mul_u64(scratch, 4, "full-buffer scratch byte"), "full-buffer memory estimate");
}

void check_full_buffer_memory(const FullBufferMemoryRequest& request) {
  const std::uint64_t estimate = estimate_full_buffer_memory_bytes(request);
  if (estimate > kFullBufferMemoryCapBytes) {
    throw std::runtime_error("StreamRip full-buffer memory cap exceeded: estimate " + format_mib(estimate) +
                             " > cap " + format_mib(kFullBufferMemoryCapBytes));
  }
}


namespace detail {
SystemMemorySnapshot (*sheet_rip_memory_snapshot)() = [] { return read_system_memory_snapshot(); };
}  // namespace detail

void SheetRipRun::plan_working_memory() {
  const JobSettings& job = config_.job;
  const RipHardwareProfile hardware = detect_rip_hardware_profile();
  const RipResourceEnv env = read_rip_resource_env();
  parallel_channels_ = !file_export_ &&
                       rip_parallel_channels_enabled(config_.parallel_channels,
                                                     std::uint64_t{device_width_} * device_height_,
                                                     config_.parallel_channels_min_pixels, hardware, env,
                                                     config_.performance);
  overlap_strips_ = config_.overlap_depth > 1;
  streaming_ = !file_export_ && mode_.y_dpi >= config_.src_dpi;
  if (streaming_) {
    const bool both_hard =
        job.color_resampling_mode == ResamplingMode::Hard && job.white_resampling_mode == ResamplingMode::Hard;
    halo_rows_ = std::max(streaming_resampling_halo_source_rows(config_.src_dpi, mode_.y_dpi, both_hard),
                          streaming_choke_halo_source_rows(config_.src_dpi, mode_, job.white_choke_amount_px_at_300dpi,
                                                           white_.min_width_dots, white_.device_domain_choke));
  }
  pool_ = &process_rip_cache_budget_pool();
  strip_height_ = config_.strip_h_px;

  if (streaming_) {
    StreamRipMemoryPlanRequest request;
    request.budget_bytes = std::numeric_limits<std::uint64_t>::max();
    request.source_width_px = source_width_;
    request.source_height_px = source_height_;
    request.device_width_px = device_width_;
    request.source_dpi = config_.src_dpi;
    request.device_y_dpi = mode_.y_dpi;
    request.requested_strip_height_px = config_.strip_h_px;
    request.halo_source_rows = halo_rows_;
    request.channels = static_cast<std::uint32_t>(plane_assignments_.size());
    request.device_domain_choke = white_.device_domain_choke;
    request.adaptive_device_domain_choke = white_.rip_algorithm == RipWhiteChokeAlgorithm::adaptive;
    request.smooth_resampling =
        job.color_resampling_mode != ResamplingMode::Hard || job.white_resampling_mode != ResamplingMode::Hard;
    request.parallel_channels = parallel_channels_;
    request.overlap_strips = overlap_strips_;
    const StreamRipMemoryPlan unconstrained = plan_stream_rip_memory(request);
    const bool preserve_repeat_cache_headroom =
        sheet_.items.size() >= 2 &&
        (config_.repeated_artwork_reuse || job.screening_phase_policy == ScreeningPhasePolicy::PrintLocked);

    RipWorkingMemoryObservation observation;
    reserve_working_memory(unconstrained.estimated_peak_bytes, unconstrained.minimum_peak_bytes,
                           preserve_repeat_cache_headroom, observation);
    const std::uint64_t granted = observation.budget_bytes;

    const auto b = [](bool v) { return v ? 1 : 0; };
    Logger::instance().log(
        LogCategory::diagnostics, LogLevel::INFO, "event=rip_memory_budget phase=reserve ",
        rip_working_memory_observation_json(observation).dump(), " sheet_index=", sheet_.sheet_index,
        " sheet_items=", sheet_.items.size(), " source_width_px=", request.source_width_px,
        " source_height_px=", request.source_height_px, " device_width_px=", request.device_width_px,
        " source_dpi=", request.source_dpi, " device_y_dpi=", request.device_y_dpi,
        " requested_strip_height_px=", request.requested_strip_height_px,
        " halo_source_rows=", request.halo_source_rows, " channels=", request.channels,
        " device_domain_choke=", b(request.device_domain_choke),
        " adaptive_device_domain_choke=", b(request.adaptive_device_domain_choke),
        " smooth_resampling=", b(request.smooth_resampling), " parallel_channels=", b(parallel_channels_),
        " overlap_strips=", b(overlap_strips_));

    request.budget_bytes = granted;
    const StreamRipMemoryPlan plan = plan_stream_rip_memory_with_diagnostics(
        request, observation,
        StreamRipMemorySheetIdentity{static_cast<std::uint64_t>(std::max(sheet_.sheet_index, 0)),
                                     sheet_.items.size()});
    pool_->shrink_working(&pool_, plan.estimated_peak_bytes);
    Logger::instance().log(LogCategory::diagnostics, LogLevel::INFO,
                           "event=rip_memory_plan phase=accepted sheet_index=", sheet_.sheet_index,
                           " budget_bytes=", plan.budget_bytes, " estimated_peak_bytes=", plan.estimated_peak_bytes,
                           " strip_height_px=", plan.strip_height_px, " parallel_channels=", b(plan.parallel_channels),
                           " overlap_strips=", b(plan.overlap_strips), " adjusted=", b(plan.adjusted));
    strip_height_ = plan.strip_height_px;
    // A source image is opened against the same grant: one whose decoded
    // size exceeds what this sheet may use is refused before it is decoded.
    compositor_config_.source_memory_limit_bytes = granted;
    parallel_channels_ = plan.parallel_channels;
    overlap_strips_ = plan.overlap_strips;
    perf_.working_memory_peak_bytes = plan.estimated_peak_bytes;
    perf_.working_memory_budget_bytes = plan.budget_bytes;
    if (plan.adjusted) {
      Logger::instance().log(LogLevel::WARN, "StreamRip: bounded streaming memory plan selected: strip=",
                             plan.strip_height_px, " px, parallel_channels=", plan.parallel_channels ? "true" : "false",
                             ", overlap_strips=", plan.overlap_strips ? "true" : "false",
                             ", estimated_peak=", format_mib(plan.estimated_peak_bytes),
                             ", cap=", format_mib(plan.budget_bytes));
    }
  }
  hand_over_to_compositor();
}

void SheetRipRun::reserve_working_memory(std::uint64_t demand, std::uint64_t minimum,
                                         bool preserve_repeat_cache_headroom,
                                         RipWorkingMemoryObservation& observation) {
  bool reported = false;
  for (;;) {
    if (rip_.cancel_requested && rip_.cancel_requested()) throw RipCancelledError("RIP cancelled");
    const SystemMemorySnapshot snapshot = detail::sheet_rip_memory_snapshot();
    observation = RipWorkingMemoryObservation{};
    const std::uint64_t granted =
        pool_->reserve_working(&pool_, demand, snapshot, rip_live_print_resource_reservation_active(),
                               preserve_repeat_cache_headroom, &observation, minimum);
    observation.budget_bytes = granted;
    if (!observation.blocked_by_other_working && !observation.blocked_by_live_print) return;
    // Hold no claim while waiting, so the sheets ahead can finish.
    pool_->release_working(&pool_);
    if (!reported) {
      reported = true;
      Logger::instance().log(LogCategory::diagnostics, LogLevel::INFO,
                             "event=rip_memory_budget phase=waiting sheet_index=", sheet_.sheet_index, " ",
                             rip_working_memory_observation_json(observation).dump());
      report(0, 0, 0.0f, "Waiting for RIP memory");
    }
    pool_->wait_for_working_release(observation.working_reserved_before_bytes);
  }
}

void SheetRipRun::hand_over_to_compositor() {
  compositor_config_.strip_height = strip_height_;
  compositor_->set_config(compositor_config_);
  if (file_export_) {
    IccSettings off;
    off.enabled = false;
    off.input_rgb_profile.clear();
    off.input_cmyk_profile.clear();
    off.output_profile.clear();
    off.intent = 1;
    off.use_bpc = true;
    compositor_->set_icc(off);
  } else {
    compositor_->set_icc(icc_);
  }
  compositor_->set_profile_enabled(profiling());
  compositor_->reset_profile_stats();
  if (file_export_) return;

  Logger& log = Logger::instance();
  log.log(LogLevel::DEBUG, "StreamRip: ", source_width_, "x", source_height_, " px @ ", config_.src_dpi, " dpi   ",
          log_line_text(output_path_));
  log.log(LogLevel::DEBUG, "StreamRip: physical ", static_cast<float>(source_width_) / config_.src_dpi, "x",
          static_cast<float>(source_height_) / config_.src_dpi, " in -> dev ", device_width_, "x", device_height_,
          " @ ", mode_.x_dpi, "x", mode_.y_dpi, " dpi, ", mode_.passes, "pass");
  const std::uint64_t count = (std::uint64_t{source_height_} + strip_height_ - 1) / strip_height_;
  if (count >= 2147483648ull) throw std::runtime_error("StreamRip: strip count exceeds progress counter limit");
  strip_count_ = static_cast<std::uint32_t>(count);
  log.log(LogLevel::DEBUG, "StreamRip: ", strip_count_, " strips x ", strip_height_, " px");
}

}  // namespace dtf

#include "rip/driver/pre_rip_upscale.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "imaging/effects/ai_upscale_cache.h"
#include "imaging/effects/ai_upscale_policy.h"
#include "imaging/effects/ai_upscale_runner.h"
#include "imaging/sources/image_meta_probe.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/stage_timing.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

const char* refusal_text(RipSourceUpscaleAssessment a, const ProbedImageMeta& meta) {
  switch (a) {
    case RipSourceUpscaleAssessment::unsupported_channels:
      return meta.is_cmyk && !meta.has_extra_channels ? "AI upscale pre-RIP cannot preserve CMYK source channels for '"
                                                      : "AI upscale pre-RIP cannot preserve spot or extra source "
                                                        "channels for '";
    case RipSourceUpscaleAssessment::unsupported_page: return "AI upscale pre-RIP supports page index 0 only for '";
    case RipSourceUpscaleAssessment::unsupported_format: return "AI upscale pre-RIP does not support source format for '";
    case RipSourceUpscaleAssessment::not_single_page_raster:
      return "AI upscale pre-RIP requires a single-page raster source at page index 0 for '";
    default: return "AI upscale pre-RIP output would be too large for '";
  }
}

const char* refusal_hint(RipSourceUpscaleAssessment a) {
  switch (a) {
    case RipSourceUpscaleAssessment::unsupported_page: return " or use page 0";
    case RipSourceUpscaleAssessment::unsupported_format:
    case RipSourceUpscaleAssessment::not_single_page_raster: return " or convert the source";
    default: return "";
  }
}

std::uint32_t scaled_crop_value(std::uint32_t value, std::uint64_t scale) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value * scale, std::numeric_limits<std::uint32_t>::max()));
}

// One preparation: the probes and the runner it found, for this call only.
class SheetUpscalePreparation {
 public:
  SheetUpscalePreparation(const RipSettings& settings, const std::function<void(const std::string&)>& progress,
                          const std::function<bool()>& cancel_requested)
      : progress_(progress), cancel_requested_(cancel_requested) {
    settings_ = normalize_image_processing_settings(settings.image_processing);
    // Alpha optimisation works on the original alpha; a cleaned-up upscale
    // would optimise twice.
    if (settings_.alpha_optimization_enabled) {
      settings_.alpha_optimization_enabled = false;
      settings_.post_upscale_alpha_cleanup_enabled = false;
    }
  }

  RipSourceUpscaleStats run(Sheet& sheet) {
    check_cancel();
    if (!settings_.ai_upscale_enabled || !settings_.ai_upscale_pre_rip_enabled || sheet.items.empty()) {
      Logger::instance().log(LogLevel::DEBUG, "AI upscale pre-RIP: disabled/no items, enabled=",
                             settings_.ai_upscale_enabled ? "true" : "false", ", pre_rip=",
                             settings_.ai_upscale_pre_rip_enabled ? "true" : "false", ", items=", sheet.items.size());
      return {};
    }
    const auto start = std::chrono::steady_clock::now();
    for (PlacedItem& item : sheet.items) prepare_item(item);
    stats_.elapsed_ms = elapsed_ns(start) / 1000000;
    Logger::instance().log(LogLevel::DEBUG, "AI upscale pre-RIP: candidates=", stats_.candidates,
                           ", replaced=", stats_.replaced, ", cache_hits=", stats_.cache_hits,
                           ", skipped=", stats_.skipped, ", failed=", stats_.failed,
                           ", elapsed_ms=", stats_.elapsed_ms);
    return stats_;
  }

 private:
  void check_cancel() const {
    if (cancel_requested_ && cancel_requested_()) throw RipCancelledError("RIP cancelled");
  }

  [[noreturn]] void fail(const std::string& message) {
    ++stats_.failed;
    Logger::instance().log(LogLevel::ERROR, log_line_text(message));
    throw std::runtime_error(message);
  }

  [[noreturn]] void fail_optional(const std::string& message, const std::string& path, bool gpu_pinned,
                                  bool has_alpha) {
    ++stats_.failed;
    Logger::instance().log(LogLevel::ERROR, log_line_text(message));
    throw OptionalPreRipUpscaleError(message, path, gpu_pinned,
                                     settings_.post_upscale_alpha_cleanup_enabled && has_alpha);
  }

  const ProbedImageMeta& probe(const PlacedItem& item) {
    const std::uint32_t page = static_cast<std::uint32_t>(std::max(item.page_index, 0));
    const std::string key = item.source_path + "#" + std::to_string(item.page_index);
    auto found = probes_.find(key);
    if (found == probes_.end()) {
      try {
        found = probes_.emplace(key, ImageMetaProbe::probe(item.source_path, page)).first;
      } catch (const std::exception& e) {
        fail("AI upscale pre-RIP cannot inspect source '" + item.source_path + "': " + e.what());
      }
    }
    return found->second;
  }

  void prepare_item(PlacedItem& item) {
    check_cancel();
    const std::string path = item.source_path;
    if (path.empty()) fail("AI upscale pre-RIP cannot process an item with an empty source path.");
    if (item.skip_pre_rip_upscale) {
      ++stats_.skipped;
      return;
    }
    const ProbedImageMeta meta = probe(item);
    if (meta.width == 0 || meta.height == 0) fail("AI upscale pre-RIP requires a non-empty source for '" + path + "'.");

    const RipSourceUpscaleAssessment assessment = assess_pre_rip_upscale(item, meta, settings_);
    if (assessment == RipSourceUpscaleAssessment::none) {
      ++stats_.skipped;
      return;
    }
    if (assessment != RipSourceUpscaleAssessment::upscale) {
      const std::string message = refusal_text(assessment, meta) + path + "'. Disable AI upscale before RIP" +
                                  refusal_hint(assessment) + ".";
      check_cancel();
      fail_optional(message, path, false, meta.has_alpha);
    }

    const auto [print_w, print_h] = ai_upscale_policy_print_size_for_placed_item(item);
    const AiUpscaleScalePlan plan = ai_upscale_select_scale_for_output(meta.width, meta.height, 4, 4, 0, 0);
    if (!plan.ok) fail("AI upscale pre-RIP cannot prepare source '" + path + "': " + plan.message);
    ++stats_.candidates;
    if (progress_) progress_("AI upscaling " + std::to_string(stats_.candidates));

    std::error_code size_error;
    std::error_code time_error;
    const std::uintmax_t size = fs::file_size(path, size_error);
    const fs::file_time_type time = fs::last_write_time(path, time_error);
    if (size_error || time_error) fail("AI upscale pre-RIP cannot read source identity for '" + path + "'");

    AiUpscaleCacheRequest cache;
    cache.source_path = path;
    cache.source_file_size = size;
    cache.source_modified_time = static_cast<std::uint64_t>(time.time_since_epoch().count());
    cache.source_width_px = meta.width;
    cache.source_height_px = meta.height;
    cache.print_width_in = print_w;
    cache.print_height_in = print_h;
    cache.settings = settings_;
    cache.model = plan.model;
    cache.scale = plan.scale;
    const std::string cache_path = ai_upscale_cache_path(cache);
    if (cache_path.empty()) {
      throw std::runtime_error(
          "AI upscale storage is unavailable. Reconnect the working drive or change the working folder in Settings.");
    }
    check_cancel();

    std::string reason;
    if (ai_upscale_cached_output_ready(cache_path, &reason)) {
      ++stats_.cache_hits;
    } else {
      if (!reason.empty() && reason != "missing or empty cache file") {
        Logger::instance().log(LogLevel::WARN, "AI upscale pre-RIP cache ignored for '", log_line_text(path), "': ",
                               log_line_text(reason));
      }
      if (!runtime_) runtime_ = ai_upscale_discover_runtime();
      AiUpscaleRunRequest request;
      request.runtime = *runtime_;
      request.input_path = path;
      request.output_path = cache_path;
      request.settings = settings_;
      request.model = plan.model;
      request.scale = plan.scale;
      request.known_source_width = meta.width;
      request.known_source_height = meta.height;
      request.cancel_requested = cancel_requested_;
      const AiUpscaleRunResult run = ai_upscale_run(request);
      if (run.cancelled) throw RipCancelledError("RIP cancelled");
      check_cancel();
      if (!run.ok) {
        fail_optional("AI upscale pre-RIP failed for '" + path + "': " + run.message, path, run.gpu_pinned,
                      meta.has_alpha);
      }
    }
    check_cancel();

    item.source_path = cache_path;
    item.page_index = 0;
    item.page_count = 1;
    if (item.crop.width != 0 && item.crop.height != 0) {
      const std::uint64_t s = plan.scale < 2 ? 1u : static_cast<std::uint64_t>(plan.scale);
      item.crop = SourceCropRect{scaled_crop_value(item.crop.x, s), scaled_crop_value(item.crop.y, s),
                                 scaled_crop_value(item.crop.width, s), scaled_crop_value(item.crop.height, s)};
    } else {
      item.crop = SourceCropRect{};
    }
    ++stats_.replaced;
  }

  const std::function<void(const std::string&)>& progress_;
  const std::function<bool()>& cancel_requested_;
  ImageProcessingSettings settings_;
  std::map<std::string, ProbedImageMeta> probes_;
  std::optional<AiUpscaleRuntime> runtime_;
  RipSourceUpscaleStats stats_;
};

}  // namespace

std::pair<float, float> ai_upscale_policy_print_size_for_placed_item(const PlacedItem& item) {
  if (positive_finite(item.source_width_in) && positive_finite(item.source_height_in)) {
    return {item.source_width_in, item.source_height_in};
  }
  if (item.rotated && positive_finite(item.width_in) && positive_finite(item.height_in)) {
    return {item.height_in, item.width_in};
  }
  return {item.width_in, item.height_in};
}

RipSourceUpscaleAssessment assess_pre_rip_upscale(const PlacedItem& item, const ProbedImageMeta& meta,
                                                  const ImageProcessingSettings& settings) {
  if (item.skip_pre_rip_upscale || !settings.ai_upscale_pre_rip_enabled) return RipSourceUpscaleAssessment::none;
  const bool cropped = item.crop.width != 0 && item.crop.height != 0;
  const auto [print_w, print_h] = ai_upscale_policy_print_size_for_placed_item(item);
  AiUpscalePolicyInput policy;
  policy.settings = settings;
  policy.source_width_px = cropped ? item.crop.width : meta.width;
  policy.source_height_px = cropped ? item.crop.height : meta.height;
  policy.print_width_in = print_w;
  policy.print_height_in = print_h;
  if (!ai_upscale_should_run(policy).run) return RipSourceUpscaleAssessment::none;
  if (meta.has_extra_channels || meta.is_cmyk) return RipSourceUpscaleAssessment::unsupported_channels;
  if (item.page_index != 0) return RipSourceUpscaleAssessment::unsupported_page;
  const std::string ext = lower_ascii(fs::path(item.source_path).extension().string());
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".bmp" && ext != ".webp") {
    return RipSourceUpscaleAssessment::unsupported_format;
  }
  if (meta.kind == static_cast<std::uint8_t>(SourceKind::pdf) || meta.page_index != 0 || meta.page_count > 1) {
    return RipSourceUpscaleAssessment::not_single_page_raster;
  }
  return ai_upscale_select_scale_for_output(meta.width, meta.height, 4, 4, 0, 0).ok
             ? RipSourceUpscaleAssessment::upscale
             : RipSourceUpscaleAssessment::output_too_large;
}

RipSourceUpscaleStats prepare_sheet_ai_upscale_sources(Sheet& sheet, const RipSettings& settings,
                                                       const std::function<void(const std::string&)>& progress,
                                                       const std::function<bool()>& cancel_requested) {
  return SheetUpscalePreparation(settings, progress, cancel_requested).run(sheet);
}

}  // namespace dtf

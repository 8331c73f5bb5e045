#include "runtime/workspace/file_metadata_probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/foundation/display_units.h"
#include "core/foundation/logger.h"
#include "imaging/effects/alpha_crop.h"
#include "imaging/sources/image_meta_probe.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/source_identity_capture.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t whole_ms(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

void copy_probed(const ProbedImageMeta& probed, RuntimeFilePreviewMeta& meta) {
  meta.page_index = probed.page_index;
  meta.page_count = probed.page_count < 2 ? 1 : probed.page_count;
  meta.width = probed.width;
  meta.height = probed.height;
  meta.probe_flag = probed.is_cmyk;
  meta.probe_value = probed.channel_count;
  meta.has_alpha = probed.has_alpha;
  meta.layered = false;  // the probe does not report layers
  meta.white_or_extra_channels = probed.has_white || probed.has_extra_channels;
  meta.effects_unavailable = meta.white_or_extra_channels;
  // Alpha optimisation rewrites RGBA alpha; a CMYK source has none to rewrite.
  meta.alpha_optimization_excluded = probed.is_cmyk;
}

// Layout DPI: near-standard values snap to the layout DPI (300, or 600 for
// sources above 350 DPI), near-whole values to the whole number.
void apply_dpi_rules(const ProbedImageMeta& probed, RuntimeFilePreviewMeta& meta) {
  const float dx = positive_finite(probed.dpi_x) ? probed.dpi_x : 96.0f;
  const float raw_y = probed.dpi_y > 0.0f ? probed.dpi_y : probed.dpi_x;
  const float dy = positive_finite(raw_y) ? raw_y : 96.0f;
  const float layout = static_cast<float>(select_layout_src_dpi_for_effective(effective_source_dpi(dx, dy, 300.0f)));
  meta.dpi_x = normalize_source_dpi_for_layout(dx, layout);
  meta.dpi_y = normalize_source_dpi_for_layout(dy, layout);
  meta.print_width_in = meta.width == 0 ? 0.0f : static_cast<float>(meta.width) / meta.dpi_x;
  meta.print_height_in = meta.height == 0 ? 0.0f : static_cast<float>(meta.height) / meta.dpi_y;
}

}  // namespace

RuntimeFilePreviewMeta runtime_probe_file_preview_meta(const std::string& path, std::uint32_t page_index,
                                                       const ImageProcessingSettings& settings) {
  const Clock::time_point started = Clock::now();
  RuntimeFilePreviewMeta meta;
  meta.path = path;
  meta.page_index = page_index;

  const Clock::time_point identity_started = Clock::now();
  meta.source_identity = capture_product_gui_source_identity(path);
  const Clock::duration identity_time = Clock::now() - identity_started;

  Clock::duration probe_time{};
  Clock::duration crop_time{};
  bool crop_ran = false;
  bool probe_ok = false;
  bool crop_failed = false;
  const Clock::time_point probe_started = Clock::now();
  try {
    const ProbedImageMeta probed = ImageMetaProbe::probe(path, page_index);
    probe_time = Clock::now() - probe_started;
    probe_ok = true;
    copy_probed(probed, meta);
    apply_dpi_rules(probed, meta);

    if (settings.auto_crop_enabled || probed.has_alpha || probed.has_white) {
      crop_ran = true;
      const Clock::time_point crop_started = Clock::now();
      try {
        const SourceCropRect bounds = analyze_source_alpha_crop_file(ImageSourceRef{path, page_index});
        if (bounds.width != 0 && bounds.height != 0 && bounds.x < meta.width && bounds.y < meta.height) {
          SourceCropRect clipped = bounds;
          clipped.width = std::min<std::uint64_t>(std::uint64_t{bounds.x} + bounds.width, meta.width) - bounds.x;
          clipped.height = std::min<std::uint64_t>(std::uint64_t{bounds.y} + bounds.height, meta.height) - bounds.y;
          const bool whole = clipped.x == 0 && clipped.y == 0 && clipped.width == meta.width &&
                             clipped.height == meta.height;
          if (!whole) {
            meta.detected_crop = clipped;
            if (settings.auto_crop_enabled) {
              meta.active_crop = clipped;
              meta.print_width_in = static_cast<float>(clipped.width) / meta.dpi_x;
              meta.print_height_in = static_cast<float>(clipped.height) / meta.dpi_y;
            }
          }
        }
      } catch (const std::exception& e) {
        crop_failed = true;
        meta.error = e.what();
        Logger::instance().log(LogCategory::general, LogLevel::WARN,
                               "ProductGuiRuntimeMain: alpha-crop probe failed for ", path, ": ", meta.error);
      }
      crop_time = Clock::now() - crop_started;
    }
  } catch (const std::exception& e) {
    probe_time = Clock::now() - probe_started;
    Logger::instance().log(LogCategory::general, LogLevel::WARN, "ProductGuiRuntimeMain: metadata probe failed for ",
                           path, ": ", e.what());
  }
  meta.probed = probe_ok && !crop_failed;
  meta.valid = meta.print_width_in > 0.0f && meta.print_height_in > 0.0f;

  const Clock::duration total = Clock::now() - started;
  if (total > std::chrono::nanoseconds(74'999'999) || probe_time >= std::chrono::milliseconds(50) ||
      crop_time >= std::chrono::milliseconds(50)) {
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    append_runtime_perf_telemetry_line(
        "event=preview_metadata_breakdown total_ms=" + std::to_string(whole_ms(total)) +
        " identity_ms=" + std::to_string(whole_ms(identity_time)) + " probe_ms=" + std::to_string(whole_ms(probe_time)) +
        " crop_ms=" + std::to_string(crop_ran ? whole_ms(crop_time) : 0) +
        " crop_requested=" + flag(settings.auto_crop_enabled) + " crop_detected=" + flag(!meta.detected_crop.empty()) +
        " crop_active=" + flag(!meta.active_crop.empty()) + " valid=" + flag(meta.valid) +
        " source=" + std::to_string(meta.width) + "x" + std::to_string(meta.height) +
        " file=" + runtime_perf_name_for_path(path));
  }
  return meta;
}

}  // namespace dtf::gui::runtime

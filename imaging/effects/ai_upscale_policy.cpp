#include "imaging/effects/ai_upscale_policy.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace dtf {
namespace {

std::string format_output_pixels(std::uint64_t pixels) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(1);
  out << static_cast<double>(pixels) / 1000000.0 << " MP";
  return out.str();
}

}  // namespace

std::uint64_t ai_upscale_default_max_output_pixels() { return 1024000000ull; }
std::uint32_t ai_upscale_default_max_output_dimension_px() { return 65535u; }
std::string ai_upscale_model_name_for_scale(int) { return kAiUpscaleDefaultModel; }
bool ai_upscale_supported_in_this_build() { return true; }

AiUpscaleOutputEstimate ai_upscale_estimate_output(std::uint32_t source_width, std::uint32_t source_height, int scale,
                                                   std::uint64_t max_output_pixels,
                                                   std::uint32_t max_output_dimension) {
  AiUpscaleOutputEstimate e;
  e.max_output_pixels = max_output_pixels == 0 ? ai_upscale_default_max_output_pixels() : max_output_pixels;
  e.max_output_dimension =
      max_output_dimension == 0 ? ai_upscale_default_max_output_dimension_px() : max_output_dimension;
  if (source_width == 0 || source_height == 0) {
    e.message = "AI upscale source dimensions are missing.";
    return e;
  }
  const std::uint64_t s = scale < 2 ? 1u : static_cast<std::uint64_t>(scale);
  const std::uint64_t w = std::uint64_t{source_width} * s;
  const std::uint64_t h = std::uint64_t{source_height} * s;
  if (w > std::numeric_limits<std::uint32_t>::max() || h > std::numeric_limits<std::uint32_t>::max()) {
    e.message = "AI upscale output dimensions overflow the supported range.";
    return e;
  }
  e.output_width = static_cast<std::uint32_t>(w);
  e.output_height = static_cast<std::uint32_t>(h);
  e.output_pixels = w * h;
  e.ok = e.output_width <= e.max_output_dimension && e.output_height <= e.max_output_dimension &&
         e.output_pixels <= e.max_output_pixels;
  if (!e.ok) {
    e.message = "AI upscale output would be too large: " + std::to_string(e.output_width) + "x" +
                std::to_string(e.output_height) + " (" + format_output_pixels(e.output_pixels) +
                ") exceeds the safe limit of " + std::to_string(e.max_output_dimension) + " px per side and " +
                format_output_pixels(e.max_output_pixels) + ".";
  }
  return e;
}

AiUpscaleScalePlan ai_upscale_select_scale_for_output(std::uint32_t source_width, std::uint32_t source_height,
                                                      int requested_scale, int minimum_scale,
                                                      std::uint64_t max_output_pixels,
                                                      std::uint32_t max_output_dimension) {
  AiUpscaleScalePlan plan;
  const int requested = requested_scale < 2 ? 1 : std::min(requested_scale, 4);
  const int minimum = minimum_scale <= 0 ? 1 : std::min(minimum_scale, requested);
  for (int scale = requested; scale >= minimum; --scale) {
    AiUpscaleOutputEstimate e =
        ai_upscale_estimate_output(source_width, source_height, scale, max_output_pixels, max_output_dimension);
    if (e.ok) {
      plan.ok = true;
      plan.scale = scale;
      plan.model = ai_upscale_model_name_for_scale(scale);
      plan.scale_reduced = scale < requested;
      plan.estimate = std::move(e);
      plan.message.clear();
      return plan;
    }
    plan.message = e.message;
  }
  return plan;
}

AiUpscalePolicyDecision ai_upscale_should_run(const AiUpscalePolicyInput& input) {
  const ImageProcessingSettings settings = normalize_image_processing_settings(input.settings);
  AiUpscalePolicyDecision d;
  if (!settings.ai_upscale_enabled && !input.forced) {
    d.reason = "AI upscale disabled.";
    return d;
  }
  if (input.source_width_px == 0 || input.source_height_px == 0 || input.print_width_in <= 0.0 ||
      input.print_height_in <= 0.0) {
    d.reason = "Missing source pixels or print size.";
    return d;
  }
  const double by_width = input.source_width_px / input.print_width_in;
  const double by_height = input.source_height_px / input.print_height_in;
  // A NaN on either side must not be hidden by the comparison in min.
  d.effective_dpi = std::isnan(by_width) || std::isnan(by_height) ? std::nan("") : std::min(by_width, by_height);
  if (!std::isfinite(d.effective_dpi) || !(d.effective_dpi > 0.0)) {
    d.reason = "Invalid effective DPI.";
    return d;
  }
  if (input.forced) {
    d.run = true;
    d.reason = "Forced AI upscale.";
  } else if (d.effective_dpi < static_cast<double>(settings.ai_upscale_below_dpi)) {
    d.run = true;
    d.reason = "Effective DPI is below threshold.";
  } else {
    d.reason = "Effective DPI is at or above threshold.";
  }
  return d;
}

}  // namespace dtf

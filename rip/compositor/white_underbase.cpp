#include "rip/compositor/white_underbase.h"

#include <algorithm>
#include <cmath>

namespace dtf {
namespace {

float percent(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 100.0f) : 0.0f; }

bool is_colour_assignment_plane(const StripBuffer& strip, std::size_t plane) {
  if (plane >= strip.assignments.size()) return plane < 4;
  return output_channel_assignment_is_color(strip.assignments[plane]);
}

}  // namespace

WhiteUnderbaseOptions make_white_underbase_options(const JobSettings& job) {
  WhiteUnderbaseOptions o;
  o.mode = job.white_generation_mode;
  const bool adjustable = white_generation_mode_allows_adjustments(o.mode);
  o.choke_enabled = job.white_choke_enabled && adjustable;
  o.choke_amount_px_at_300dpi =
      std::isnan(job.white_choke_amount_px_at_300dpi) ? 0.0f : std::max(job.white_choke_amount_px_at_300dpi, 0.0f);
  o.color_choke_strategy = ColorChokeStrategy::production;
  o.ink_limit_enabled = job.white_ink_limit_enabled && adjustable;
  o.total_ink_budget_pct = percent(job.total_ink_budget_pct);
  o.max_white_pct = percent(job.max_white_pct);
  o.min_white_pct = std::min(percent(job.min_white_pct), o.max_white_pct);
  o.color_density_max_pct = 0.0f;
  return o;
}

void synthesize_white_underbase_strip(StripBuffer& strip, unsigned dpi, const WhiteUnderbaseOptions& options,
                                      WhiteUnderbaseDebugPlanes* debug) {
  const int w_index = strip_white_plane_index(strip);
  if (w_index < 0) return;
  const std::size_t n = static_cast<std::size_t>(strip.width) * strip.height;
  std::vector<std::uint8_t>& white = strip.planes[static_cast<std::size_t>(w_index)];
  if (n == 0 || white.size() < n) return;
  const bool adjustable = white_generation_mode_allows_adjustments(options.mode);
  const bool choke = adjustable && options.choke_enabled && options.choke_amount_px_at_300dpi > 0.0f &&
                     options.color_choke_strategy != ColorChokeStrategy::production;
  const bool limit = adjustable && options.ink_limit_enabled;
  if (!choke && !limit && debug == nullptr) return;

  const std::vector<std::uint8_t> incoming(white.begin(), white.begin() + static_cast<std::ptrdiff_t>(n));
  strip.white_before_adjust = incoming;

  std::vector<const std::uint8_t*> colour;
  std::size_t colour_plane_count = 0;
  for (std::size_t p = 0; p < strip.planes.size(); ++p) {
    if (!is_colour_assignment_plane(strip, p)) continue;
    ++colour_plane_count;
    if (strip.planes[p].size() >= n) colour.push_back(strip.planes[p].data());
  }
  std::vector<std::uint8_t> color_max(n, 0);
  std::vector<float> density;
  if (limit) density.assign(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t m = 0;
    float sum = 0.0f;
    for (const std::uint8_t* plane : colour) {
      m = std::max(m, plane[i]);
      if (limit) sum += static_cast<float>(plane[i]) * 0.39215687f;  // 100 / 255: a full plane is 100
    }
    color_max[i] = m;
    if (limit) density[i] = sum;
  }
  std::vector<std::uint8_t> mask(n, 0);
  if (strip.explicit_white.size() >= n) std::copy_n(strip.explicit_white.begin(), n, mask.begin());
  std::vector<std::uint8_t> occupancy(n, 0);
  for (std::size_t i = 0; i < n; ++i) occupancy[i] = (incoming[i] != 0 || color_max[i] > 2) ? 255 : 0;

  if (limit) {
    const float d_max = options.color_density_max_pct > 0.0f
                            ? options.color_density_max_pct
                            : 100.0f * static_cast<float>(std::max<std::size_t>(colour_plane_count, 1));
    const float budget = std::min(percent(options.total_ink_budget_pct), 99.999f);
    const float hi = percent(options.max_white_pct);
    const float lo = percent(options.min_white_pct);
    const float drop = std::min(lo, hi) - hi;
    for (std::size_t i = 0; i < n; ++i) {
      if (mask[i] != 0) {
        white[i] = incoming[i];
        continue;
      }
      if (occupancy[i] == 0) {
        white[i] = 0;
        continue;
      }
      float pct = hi;
      if (d_max > 0.0f) {
        float p = density[i] * 100.0f / d_max;
        p = std::isfinite(p) ? std::clamp(p, 0.0f, 100.0f) : 0.0f;
        if (p > budget) pct = hi + drop * std::clamp((p - budget) / (100.0f - budget), 0.0f, 1.0f);
      }
      const float wv = static_cast<float>(incoming[i]) / 255.0f * pct;
      if (!std::isfinite(wv)) {
        white[i] = 0;
        continue;
      }
      const float scaled = std::clamp(wv, 0.0f, 100.0f) * 255.0f / 100.0f + 0.5f;
      white[i] = static_cast<std::uint8_t>(std::clamp(std::trunc(scaled), 0.0f, 255.0f));
    }
  }

  if (choke) {
    std::vector<std::uint8_t> scratch;
    apply_color_choke_outward_with_strategy(strip, dpi, options.choke_amount_px_at_300dpi, options.color_choke_strategy,
                                            nullptr, &scratch);
  }

  if (debug != nullptr) {
    debug->color_max = std::move(color_max);
    debug->color_sum_pct = std::move(density);
    debug->occupancy = std::move(occupancy);
    debug->source_white_mask = std::move(mask);
  }
}

}  // namespace dtf

// The continuous stage: the vendor's head driver does its own halftoning,
// so a channel strip only goes through its density curve and the same
// device-domain choke screening would apply, and back to bytes.

#include <cmath>
#include <stdexcept>

#include "rip/engine/rip_engine.h"

namespace dtf {

std::vector<std::uint8_t> RipEngine::prepare_continuous_strip(const std::uint8_t* strip, std::uint32_t width,
                                                              std::uint32_t rows, std::uint32_t first_row,
                                                              std::uint32_t total_rows, std::int32_t channel,
                                                              const std::uint8_t* occupancy,
                                                              const DeviceDomainChokeContext* ctx) const {
  if (!(first_row < total_rows) || rows == 0 || width == 0 || strip == nullptr || stage_ != Stage::continuous ||
      rows > total_rows - first_row || channel < 0 || channel >= config_.n_channels) {
    throw std::invalid_argument("Invalid continuous ink strip or engine stage.");
  }
  if (ctx != nullptr && (ctx->width != width || ctx->height != rows)) {
    throw std::invalid_argument("Continuous ink choke geometry does not match the strip.");
  }
  const std::size_t cells = std::size_t{width} * rows;
  const bool white = is_white_channel_index(channel);
  const auto a = config_.white_choke_algorithm;
  const bool adaptive = a == RipWhiteChokeAlgorithm::adaptive;
  const bool hybrid = a == RipWhiteChokeAlgorithm::hybrid;
  const bool white_choke = choke_active() && white && (adaptive || hybrid);
  const bool color_choke = choke_active() && !white &&
                           (adaptive || (!hybrid && config_.color_choke_strategy == ColorChokeStrategy::production));
  if ((white_choke || color_choke) && (ctx == nullptr || occupancy == nullptr)) {
    throw std::invalid_argument("Continuous ink preparation requires occupancy and a complete choke context.");
  }
  if (white_choke && !((ctx->adaptive_white || ctx->hybrid_white) && ctx->white_keep.size() == cells &&
                       ctx->adaptive_white == adaptive && ctx->hybrid_white == hybrid)) {
    throw std::invalid_argument("Continuous white choke context is incomplete or uses a different algorithm.");
  }
  if (color_choke) {
    const bool complete =
        ctx->color_occupancy.size() == cells &&
        (adaptive ? ctx->adaptive_white && ctx->adaptive_color_area.size() == cells &&
                        ctx->nearest_color_index.size() == cells
                  : !ctx->adaptive_white && !ctx->hybrid_white && ctx->explicit_white.size() == cells &&
                        ctx->coverage.size() == cells);
    if (!complete) {
      throw std::invalid_argument("Continuous color choke context is incomplete or uses a different algorithm.");
    }
  }

  const float* curve = lut(channel);
  std::vector<float> density(cells);
  for (std::size_t i = 0; i < cells; ++i) density[i] = curve[strip[i]];
  if (color_choke) apply_device_domain_choke_to_density(density, *ctx);
  if (white_choke) apply_device_domain_white_choke_to_density(density, *ctx);
  std::vector<std::uint8_t> out(cells);
  for (std::size_t i = 0; i < cells; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::round(density[i]), 0.0f, 255.0f));
  return out;
}

}  // namespace dtf

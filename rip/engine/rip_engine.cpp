#include "rip/engine/rip_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {
namespace {

// 21760 = 85 x 256 is one drop level in q8; 5548800 = 255 x 21760.
constexpr std::array<std::uint8_t, 65281> make_q8_lut() {
  std::array<std::uint8_t, 65281> t{};
  for (std::uint32_t v = 0; v < 65280; ++v) t[v] = static_cast<std::uint8_t>(v / 21760);
  t[65280] = 3;
  return t;
}

constexpr std::array<std::uint16_t, 65281> make_q8_limit() {
  std::array<std::uint16_t, 65281> t{};
  for (std::uint32_t v = 0; v < 65280; ++v) {
    if (v % 21760 == 0) {
      t[v] = 256;
    } else {
      const std::uint32_t limit = (255 * v - 1 - 5548800 * (v / 21760)) / 21760;
      t[v] = static_cast<std::uint16_t>(std::min<std::uint32_t>(255, limit));
    }
  }
  t[65280] = 256;
  return t;
}

constexpr std::array<std::uint16_t, 65281> make_q8_pairs() {
  const auto lut = make_q8_lut();
  const auto limit = make_q8_limit();
  std::array<std::uint16_t, 65281> t{};
  for (std::uint32_t v = 0; v <= 65280; ++v) {
    // The limit never exceeds 254, so limit + 1 fits a byte.
    const std::uint32_t below = lut[v] <= 2 && limit[v] < 256 ? limit[v] + 1u : 0u;
    t[v] = static_cast<std::uint16_t>(lut[v] | (below << 8));
  }
  return t;
}

std::vector<float> identity_lut() {
  std::vector<float> lut(256);
  for (int v = 0; v < 256; ++v) lut[v] = static_cast<float>(v);
  return lut;
}

bool continuous_lut_ok(const std::vector<float>& lut) {
  if (lut.size() != 256) return false;
  for (const float v : lut) {
    if (!std::isfinite(v) || v < 0.0f || v > 255.0f) return false;  // -0.0 is not below 0
  }
  return true;
}

std::uint32_t mask_count_for_channels(std::uint32_t requested, std::int32_t channels) {
  const std::uint32_t n = std::max(requested, static_cast<std::uint32_t>(channels));
  if (n <= 6) return 6;
  if (n <= 9) return 9;
  if (n <= 12) return 12;
  return n;
}

RipEngine::WhiteDensityPalette build_white_palette(const std::vector<float>& lut) {
  RipEngine::WhiteDensityPalette palette;
  palette.densities.assign(lut.begin(), lut.end());
  palette.densities.push_back(0.0f);
  std::sort(palette.densities.begin(), palette.densities.end());
  palette.densities.erase(std::unique(palette.densities.begin(), palette.densities.end()), palette.densities.end());
  for (int v = 0; v < 256; ++v) {
    const auto it = std::lower_bound(palette.densities.begin(), palette.densities.end(), lut[v]);
    palette.density_index[v] = static_cast<std::uint16_t>(it - palette.densities.begin());
  }
  palette.drop_tables.resize(palette.densities.size());
  for (std::size_t k = 0; k < palette.densities.size(); ++k) {
    for (int m = 0; m < 256; ++m) {
      palette.drop_tables[k][m] = detail::drop_level_float(palette.densities[k], static_cast<std::uint8_t>(m));
    }
  }
  return palette;
}

}  // namespace

constinit const std::array<std::uint8_t, 65281> kFractionalThresholdQ8Lut = make_q8_lut();
constinit const std::array<std::uint16_t, 65281> kFractionalThresholdQ8Limit = make_q8_limit();

namespace detail {
constinit const std::array<std::uint16_t, 65281> kThresholdPairQ8 = make_q8_pairs();
}  // namespace detail

const char* rip_white_choke_algorithm_name(RipWhiteChokeAlgorithm algorithm) {
  switch (algorithm) {
    case RipWhiteChokeAlgorithm::hybrid: return "hybrid";
    case RipWhiteChokeAlgorithm::adaptive: return "adaptive";
    default: return "production";
  }
}

std::vector<std::vector<float>> get_linear_lut() {
  struct Curve {
    float a;
    float g;
  };
  const Curve curves[4] = {{220.0f, 1.2f}, {220.0f, 1.2f}, {190.0f, 1.4f}, {150.0f, 1.5f}};
  std::vector<std::vector<float>> luts;
  for (const Curve c : curves) {
    std::vector<float> lut(256);
    for (int v = 0; v < 256; ++v) lut[v] = c.a * std::pow(static_cast<float>(v) / 255.0f, c.g);
    luts.push_back(std::move(lut));
  }
  return luts;
}

RipEngine::RipEngine(const RipConfig& config, Stage stage) : config_(config), stage_(stage) {
  if (config_.src_dpi == 0 || config_.x_dpi == 0 || config_.y_dpi == 0) {
    throw std::invalid_argument("RipEngine: src_dpi/x_dpi/y_dpi must be > 0");
  }
  if (config_.n_channels <= 0) throw std::invalid_argument("RipEngine: n_channels must be > 0");
  const auto channels = static_cast<std::size_t>(config_.n_channels);

  if (stage_ == Stage::continuous) {
    if (config_.src_dpi != config_.x_dpi || config_.src_dpi != config_.y_dpi) {
      throw std::invalid_argument("Continuous ink preparation requires the compositor grid resolution.");
    }
    if (config_.linear_lut.size() != channels || config_.channel_inks.size() != channels) {
      throw std::invalid_argument(
          "Continuous ink preparation requires an explicit LUT and ink assignment for every channel.");
    }
    for (const auto& lut : config_.linear_lut) {
      if (!continuous_lut_ok(lut)) {
        throw std::invalid_argument("Continuous ink preparation requires finite 256-entry LUTs in the range 0..255.");
      }
    }
    if (!std::isfinite(config_.choke_amount_px_300) || config_.choke_amount_px_300 < 0.0f) {
      throw std::invalid_argument("Continuous ink preparation has an invalid choke amount.");
    }
    return;
  }

  if (config_.linear_lut.empty()) config_.linear_lut = get_linear_lut();
  while (config_.linear_lut.size() < channels) config_.linear_lut.push_back(identity_lut());
  for (std::size_t c = 0; c < channels; ++c) {
    auto& lut = config_.linear_lut[c];
    if (lut.size() != 256) {
      Logger::instance().log(LogLevel::WARN, "RipEngine: linear_lut channel ", c, " has ", lut.size(),
                             " values; replacing with identity 256-entry LUT");
      lut = identity_lut();
      continue;
    }
    for (float& v : lut) {
      if (!std::isfinite(v) || (v < 0.0f)) v = 0.0f;  // -0.0 compares equal to 0 and stays
      else if (v > 255.0f) v = 255.0f;
    }
  }

  MaskParams params = config_.mask_params;
  params.n_masks = mask_count_for_channels(params.n_masks, config_.n_channels);
  masks_.load_or_generate(params, config_.mask_dir);

  palettes_.resize(channels);
  if (config_.white_resampling == ResamplingMode::Hard) {
    for (std::size_t c = 0; c < channels; ++c) {
      if (is_white_channel_index(static_cast<std::int32_t>(c))) palettes_[c] = build_white_palette(config_.linear_lut[c]);
    }
  }
}

bool RipEngine::is_white_channel_index(std::int32_t ch) const {
  const auto& inks = config_.channel_inks;
  if (ch >= 0 && static_cast<std::size_t>(ch) < inks.size()) return inks[static_cast<std::size_t>(ch)] == OutputChannelAssignment::W;
  if (inks.empty()) return ch >= 4 && ch < config_.n_channels && config_.n_channels >= 5;
  return false;
}

}  // namespace dtf

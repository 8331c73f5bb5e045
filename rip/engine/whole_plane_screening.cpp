// Screening of one complete channel plane in one call, the mask anchored
// at the plane's device pixel (0, 0). Float densities throughout; the
// device plane is held as floats only when a choke or an observation needs
// neighbouring pixels.

#include <stdexcept>

#include "core/foundation/logger.h"
#include "rip/engine/choke_samplers.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/screening_kernels.h"

namespace dtf {

DropMap RipEngine::process(const std::uint8_t* plane, std::uint32_t width, std::uint32_t height, std::int32_t channel,
                           const std::uint8_t* occupancy, ChokeDebugInfo* debug, const DeviceDomainChokeContext* ctx,
                           ProcessScratch* scratch) const {
  if (stage_ == Stage::continuous) throw std::logic_error("Continuous preparation cannot produce a screened DropMap.");
  if (plane == nullptr || width == 0 || height == 0) {
    throw std::invalid_argument("RipEngine::process: invalid source buffer");
  }
  if (channel < 0 || channel >= config_.n_channels) {
    throw std::invalid_argument("RipEngine::process: channel out of range");
  }
  if (debug != nullptr) *debug = ChokeDebugInfo{};

  const bool white = is_white_channel_index(channel);
  if (white && config_.white_resampling == ResamplingMode::Hard) {
    Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " using white-special nearest-like sampling path");
    return process_white_special(plane, width, height, channel, debug, ctx);
  }
  const bool nearest = !white && config_.color_resampling == ResamplingMode::Hard;
  const std::uint8_t* edge_plane = nearest ? nullptr : (white ? plane : occupancy);

  const float ry = static_cast<float>(config_.src_dpi) / static_cast<float>(config_.y_dpi);
  const detail::StripGeometry g = detail::strip_geometry(config_, width, height, 0, height);
  const std::uint32_t w = g.width;
  const std::uint32_t h = g.image_height;
  Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " src=", width, "x", height, " dev=", w, "x", h);
  prepare_x_table(width, w);

  std::vector<float> local_x_rows;
  std::vector<float> local_row;
  std::vector<float> local_plane;
  std::vector<float>& x_rows = scratch != nullptr ? scratch->x_rows : local_x_rows;
  std::vector<float>& row = scratch != nullptr ? scratch->density_row : local_row;
  std::vector<float>& densities = scratch != nullptr ? scratch->density_plane : local_plane;
  std::vector<std::uint32_t> x_map;
  if (nearest) {
    x_map = build_nearest_x_map(width, w);
  } else {
    x_rows.resize(std::size_t{height} * w);
    for (std::uint32_t y = 0; y < height; ++y) {
      map_row_x(plane + std::size_t{y} * width, x_rows.data() + std::size_t{y} * w, w, channel);
    }
  }

  const bool color_choke = should_apply_device_domain_color_choke(channel, occupancy);
  const bool white_choke = should_apply_device_domain_white_choke(channel, ctx);

  DropMap out;
  out.width = w;
  out.height = h;
  out.allocate();

  auto density_row = [&](std::uint32_t y, float* o) {
    if (nearest) {
      sample_nearest_density_row(plane, width, height, w, h, y, channel, x_map, o);
      return;
    }
    area_sample_row_y(x_rows.data(), height, w, y, ry, o);
    if (edge_plane != nullptr) apply_hard_edge_nearest_density_row(plane, edge_plane, width, height, w, h, y, channel, o);
  };
  auto progress = [&](std::uint32_t y) {
    if (y % 2000 == 1999) Logger::instance().log(LogLevel::DEBUG, "  ch=", channel, " row ", y + 1, "/", h);
  };
  const detail::MaskAddressing<false> mask(masks_, channel, MaskPhase{});

  if (debug == nullptr && !color_choke && !white_choke) {
    row.resize(w);
    for (std::uint32_t y = 0; y < h; ++y) {
      density_row(y, row.data());
      const std::uint8_t* mask_row = mask.row(y);
      std::uint8_t* levels = out.row(y);
      for (std::uint32_t x = 0; x < w; ++x) {
        levels[x] = detail::drop_level_float(row[x], mask_row != nullptr ? mask_row[mask.column(x)] : 0);
      }
      progress(y);
    }
    Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " done.");
    return out;
  }

  densities.resize(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) density_row(y, densities.data() + std::size_t{y} * w);

  DeviceDomainChokeContext local_ctx;
  const DeviceDomainChokeContext* observed_ctx = nullptr;
  const DeviceDomainChokeContext* color_ctx = nullptr;
  if (color_choke) {
    const DeviceDomainChokeContext* c = ctx;
    if (c == nullptr) {
      local_ctx = build_device_domain_choke_context(occupancy, width, height, 0, height, nullptr, nullptr,
                                                    static_cast<const std::uint8_t*>(nullptr));
      c = &local_ctx;
    }
    observed_ctx = c;
    if (c->width == w && c->height == h) {
      Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " applying device-domain choke pre-threshold",
                             " amount_px@300=", config_.choke_amount_px_300, " radius_in=", c->radius_in,
                             " radius_px_x=", c->radius_px_x, " radius_px_y=", c->radius_px_y);
      color_ctx = c;
    }
  }
  const DeviceDomainChokeContext* white_ctx = nullptr;
  if (white_choke) {
    observed_ctx = ctx;
    if (ctx->width == w && ctx->height == h) {
      if (ctx->hybrid_white) apply_device_domain_white_choke_to_density(densities, *ctx);
      Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " applying ",
                             rip_white_choke_algorithm_name(config_.white_choke_algorithm),
                             " white choke pre-threshold", " amount_px@300=", config_.choke_amount_px_300,
                             " radius_in=", ctx->radius_in, " min_width_dots=", ctx->min_width_dots);
      white_ctx = ctx;
    }
  }
  detail::initialize_choke_observation(debug, w, h, color_choke, white_choke, observed_ctx);

  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* mask_row = mask.row(y);
    std::uint8_t* levels = out.row(y);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t{y} * w + x;
      float d = densities[p];
      std::uint8_t m = mask_row != nullptr ? mask_row[mask.column(x)] : 0;
      if (color_ctx != nullptr) {
        const auto s = detail::sample_device_choke_shifted_float(densities, mask, w, h, 0, x, y, *color_ctx);
        d = s.density;
        m = s.mask_value;
      }
      if (white_ctx != nullptr && white_ctx->white_keep[p] == 0) d = 0.0f;
      if (debug != nullptr) {
        debug->pre_threshold_density[p] =
            static_cast<std::uint8_t>(std::trunc(std::clamp(d, 0.0f, 255.0f) + 0.5f));
      }
      levels[x] = detail::drop_level_float(d, m);
    }
    progress(y);
  }
  Logger::instance().log(LogLevel::INFO, "RipEngine ch=", channel, " done.");
  return out;
}

}  // namespace dtf

// The image-buffer write: an 8-bit tiled image screened by the RIP engine and
// written as a whole print file. A path for tools and tests; sheets go
// through the RIP driver and strip writes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "imaging/sources/image_types.h"
#include "rip/board_file/hoson_writer.h"
#include "rip/engine/rip_engine.h"

namespace dtf {
namespace {

constexpr int kWritePlanes = 5;  // C, M, Y, K, W: channel roles 0 to 4

// The first channel of `role`, gathered from the tiles into one plane; a
// role the buffer lacks gives a plane of zeros.
std::vector<std::uint8_t> gather_plane(const ImageBuffer& buffer, ChannelRole role) {
  const std::uint32_t width = buffer.meta.width;
  std::vector<std::uint8_t> plane(std::size_t{width} * buffer.meta.height, 0);
  const ChannelInfo* channel = nullptr;
  for (const ChannelInfo& c : buffer.meta.channels) {
    if (c.channel_role() == role) {
      channel = &c;
      break;
    }
  }
  if (channel == nullptr) return plane;
  const std::size_t bytes_per_pixel = buffer.meta.samples_per_pixel;
  if (channel->index >= bytes_per_pixel) throw std::invalid_argument("HosonWriter::write: channel index outside pixel");
  for (std::uint32_t ty = 0; ty < buffer.tiles_y; ++ty) {
    for (std::uint32_t tx = 0; tx < buffer.tiles_x; ++tx) {
      const Tile& tile = buffer.tile(tx, ty);
      if (tile.pixels.size() < std::size_t{tile.width} * tile.height * bytes_per_pixel) {
        throw std::invalid_argument("HosonWriter::write: tile pixels missing");
      }
      for (std::uint32_t y = 0; y < tile.height; ++y) {
        const std::uint8_t* src = tile.pixels.data() + std::size_t{y} * tile.width * bytes_per_pixel + channel->index;
        std::uint8_t* dst = plane.data() + (std::size_t{tile.y} + y) * width + tile.x;
        for (std::uint32_t x = 0; x < tile.width; ++x) dst[x] = src[x * bytes_per_pixel];
      }
    }
  }
  return plane;
}

}  // namespace

void HosonWriter::write(const ImageBuffer& buffer, const std::string& target_path, float source_dpi) {
  if (!std::isfinite(source_dpi) || !(source_dpi > 0.0f)) {
    throw std::invalid_argument("HosonWriter::write: source_dpi must be > 0");
  }
  const std::uint32_t width = buffer.meta.width;
  const std::uint32_t height = buffer.meta.height;
  if (width == 0 || height == 0) throw std::invalid_argument("HosonWriter::write: empty buffer");

  const PrtParams params = calc_params(width, height, source_dpi);
  const std::uint64_t megabytes = (std::uint64_t{params.height} * params.cycle_len + 48) >> 20;
  Logger::instance().log(LogLevel::INFO, "HosonWriter::write: ", width, "x", height, " @", source_dpi, "dpi -> dev ",
                         params.width, "x", params.height, " stride=", params.stride, " ~", megabytes, "MB");

  const PrintMode mode = normalize_print_mode_for_device(device_, mode_);
  RipConfig config;
  const double rounded_dpi = std::round(static_cast<double>(source_dpi));
  config.src_dpi = rounded_dpi < 1.0 ? 1u
                   : rounded_dpi > 4294967295.0 ? 4294967295u
                                                : static_cast<std::uint32_t>(rounded_dpi);
  config.x_dpi = mode.x_dpi;
  config.y_dpi = mode.y_dpi;
  config.n_channels = kWritePlanes;
  config.linear_lut = channel_curves;
  const RipEngine engine(config, RipEngine::Stage::screened);

  std::vector<DropMap> drop_maps;
  drop_maps.reserve(kWritePlanes);
  for (int i = 0; i < kWritePlanes; ++i) {
    const std::vector<std::uint8_t> plane = gather_plane(buffer, static_cast<ChannelRole>(i));
    drop_maps.push_back(engine.process(plane.data(), width, height, i));
  }
  write_dropmaps(drop_maps, target_path);
}

}  // namespace dtf

#include "imaging/sources/image_types.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "imaging/sources/checked_size.h"

namespace dtf {
namespace {

// Tile records beyond 2 GiB: 53,687,092 × sizeof(Tile) of the reference layout.
constexpr std::uint64_t kMaxTileCount = 53687092ULL;

std::uint64_t buffer_mul(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t product = 0;
  if (!checked_mul_u64(a, b, product)) {
    throw std::length_error(std::string("ImageBuffer: ") + what + " size overflow");
  }
  return product;
}

std::uint32_t ceil_div(std::uint32_t value, std::uint32_t divisor) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) + divisor - 1) / divisor);
}

}  // namespace

ImageBuffer::ImageBuffer(ImageMeta meta_in, std::uint32_t tile_w, std::uint32_t tile_h)
    : meta(std::move(meta_in)), tile_width(tile_w), tile_height(tile_h) {
  if (meta.width == 0 || meta.height == 0) throw std::invalid_argument("ImageBuffer: zero image dimensions");
  if (tile_width == 0 || tile_height == 0) throw std::invalid_argument("ImageBuffer: zero tile dimensions");
  if (meta.samples_per_pixel == 0) throw std::invalid_argument("ImageBuffer: zero samples_per_pixel");
  if (meta.samples_per_pixel >= 256) {
    throw std::invalid_argument("ImageBuffer: samples_per_pixel exceeds Tile::pixel uint8_t limit");
  }
  tiles_x = ceil_div(meta.width, tile_width);
  tiles_y = ceil_div(meta.height, tile_height);
  const std::uint64_t count = buffer_mul(tiles_x, tiles_y, "tile count");
  if (count > tiles.max_size()) throw std::length_error("ImageBuffer: tile count exceeds vector capacity");
  if (count >= kMaxTileCount) throw std::length_error("ImageBuffer: tile metadata exceeds 2 GiB cap");
  tiles.resize(static_cast<std::size_t>(count));
  for (std::uint32_t ty = 0; ty < tiles_y; ++ty) {
    for (std::uint32_t tx = 0; tx < tiles_x; ++tx) {
      Tile& t = tiles[static_cast<std::size_t>(ty) * tiles_x + tx];
      t.x = tx * tile_width;
      t.y = ty * tile_height;
      t.width = std::min(tile_width, meta.width - t.x);
      t.height = std::min(tile_height, meta.height - t.y);
    }
  }
}

void ImageBuffer::allocate() {
  const std::uint64_t pixels = buffer_mul(meta.width, meta.height, "image pixel count");
  const std::uint64_t bytes = buffer_mul(pixels, meta.samples_per_pixel, "image byte count");
  if (bytes > kMaxPixelBytes) throw std::length_error("ImageBuffer: allocation exceeds 2 GiB cap");
  for (Tile& t : tiles) {
    const std::uint64_t tile_pixels = buffer_mul(t.width, t.height, "tile pixel count");
    const std::uint64_t tile_bytes = buffer_mul(tile_pixels, meta.samples_per_pixel, "tile byte count");
    t.pixels.assign(static_cast<std::size_t>(tile_bytes), 0);
  }
}

Tile& ImageBuffer::tile(std::uint32_t tx, std::uint32_t ty) {
  if (tx >= tiles_x || ty >= tiles_y) throw std::out_of_range("ImageBuffer::tile   index out of range");
  return tiles[static_cast<std::size_t>(ty) * tiles_x + tx];
}

const Tile& ImageBuffer::tile(std::uint32_t tx, std::uint32_t ty) const {
  if (tx >= tiles_x || ty >= tiles_y) throw std::out_of_range("ImageBuffer::tile   index out of range");
  return tiles[static_cast<std::size_t>(ty) * tiles_x + tx];
}

std::uint64_t ImageBuffer::memory_bytes() const {
  std::uint64_t total = 0;
  for (const Tile& t : tiles) total += t.pixels.size();
  return total;
}

}  // namespace dtf

#pragma once

// The records every image reader fills and every consumer of images reads:
// source references, channel descriptions, file and source descriptions,
// whole decoded images and the tiled 8-bit image buffer.
//
// Pixels are interleaved everywhere: one pixel is a run of samples, one per
// channel, pixels left to right, rows top to bottom, no padding between
// rows. Samples are 8-bit except for 16-bit RGBA from PNG, whose pixel is
// 8 bytes (see png_colour_transform.h for that layout).

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

struct ImageSourceRef {
  std::string path;
  std::uint32_t page = 0;  // PDF pages only; every other kind takes 0
};

// What one channel carries, stored in one byte.
enum class ChannelRole : std::uint8_t {
  cyan = 0,
  magenta = 1,
  yellow = 2,
  black = 3,
  white = 4,
  spot = 5,
  alpha = 6,
  opacity = 7,
  colour = 255,
};

struct ChannelInfo {
  std::uint8_t role = static_cast<std::uint8_t>(ChannelRole::colour);
  std::string name;
  std::uint8_t index = 0;  // sample position within one pixel

  ChannelRole channel_role() const { return static_cast<ChannelRole>(role); }
};

inline ChannelInfo make_channel(ChannelRole role, std::string name, std::uint8_t index) {
  return ChannelInfo{static_cast<std::uint8_t>(role), std::move(name), index};
}

// A TIFF (or Photoshop document) as its reader sees it.
struct ImageMeta {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples_per_pixel = 0;
  std::uint16_t bits_per_sample = 8;
  float x_resolution = 0.0f;
  float y_resolution = 0.0f;
  std::uint16_t resolution_unit = 0;
  float dpi_x = 0.0f;
  float dpi_y = 0.0f;
  bool is_bigtiff = false;
  bool is_rgb = false;
  bool is_grayscale = false;
  bool min_is_white = false;
  bool inverse_spot = false;
  std::uint8_t alpha_association = 0;  // 0 not stated, 1 straight, 2 premultiplied
  std::vector<ChannelInfo> channels;
};

enum class SourceKind : std::uint8_t { none = 0, tiff = 1, raster = 2, pdf = 3, photoshop = 4 };

struct RasterSourceMeta {
  std::string path;
  std::string normalized_path;
  std::string file_name;
  std::string safe_name;
  std::uint8_t kind = 0;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 96.0f;
  float dpi_y = 96.0f;
  std::uint16_t bytes_per_pixel = 0;
  bool is_rgb = false;
  bool is_cmyk = false;
  bool is_grayscale = false;
  bool has_alpha = false;
  std::uint8_t alpha_association = 0;
  bool inverse_spot = false;
  std::uint32_t pdf_spot_white_status = 0;
  std::string pdf_spot_white_detail;
  std::vector<ChannelInfo> channels;
};

struct LoadedImage {
  std::string path;
  std::string normalized_path;
  std::string file_name;
  std::string safe_name;
  std::uint8_t kind = 0;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 96.0f;
  float dpi_y = 96.0f;
  std::uint16_t bytes_per_pixel = 0;
  bool is_rgb = false;
  bool is_cmyk = false;
  bool is_grayscale = false;
  bool has_alpha = false;
  std::uint8_t alpha_association = 0;
  std::uint32_t pdf_spot_white_status = 0;
  std::string pdf_spot_white_detail;
  std::vector<ChannelInfo> channels;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> white_coverage;  // 255 = full white underbase
  std::vector<std::string> warnings;
};

struct RasterSourceRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct RasterSourceStats {
  std::uint64_t row_reads = 0;
  std::uint64_t region_reads = 0;
  std::uint64_t full_decodes = 0;
};

struct Tile {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A tiled 8-bit image. The whole image is capped at 2 GiB of pixels and the
// tile list at 2 GiB of records.
class ImageBuffer {
 public:
  static constexpr std::uint64_t kMaxPixelBytes = 2147483648ULL;

  ImageBuffer(ImageMeta meta, std::uint32_t tile_width, std::uint32_t tile_height);

  void allocate();
  Tile& tile(std::uint32_t tx, std::uint32_t ty);
  const Tile& tile(std::uint32_t tx, std::uint32_t ty) const;
  std::uint64_t memory_bytes() const;

  ImageMeta meta;
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::uint32_t tiles_x = 0;
  std::uint32_t tiles_y = 0;
  std::vector<Tile> tiles;
};

}  // namespace dtf

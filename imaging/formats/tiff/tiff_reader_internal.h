#pragma once

// Private to the TIFF reader's translation units (tiff_reader.cpp and
// tiff_channel_roles.cpp).

#include <tiffio.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/formats/tiff/tiff_reader.h"
#include "imaging/sources/checked_size.h"

namespace dtf {

inline std::uint64_t checked_mul_size(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t product = 0;
  if (!checked_mul_u64(a, b, product)) {
    throw std::runtime_error(std::string("TiffReader: size overflow computing ") + what);
  }
  return product;
}

inline std::uint64_t checked_add_size(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    throw std::runtime_error(std::string("TiffReader: size overflow computing ") + what);
  }
  return sum;
}

// Displayed position of stored pixel (x, y) of a W × H stored image.
inline void map_oriented_pixel(std::uint16_t orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                               std::uint32_t h, std::uint32_t& out_x, std::uint32_t& out_y) {
  switch (orientation) {
    case 1: out_x = x; out_y = y; return;
    case 2: out_x = w - 1 - x; out_y = y; return;
    case 3: out_x = w - 1 - x; out_y = h - 1 - y; return;
    case 4: out_x = x; out_y = h - 1 - y; return;
    case 5: out_x = y; out_y = x; return;
    case 6: out_x = h - 1 - y; out_y = x; return;
    case 7: out_x = h - 1 - y; out_y = w - 1 - x; return;
    case 8: out_x = y; out_y = w - 1 - x; return;
    default: throw std::logic_error("TiffReader: unvalidated orientation");
  }
}

inline bool orientation_transposes(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

class TiffReader::Impl {
 public:
  ~Impl() { close(); }

  void open(const std::string& path, std::uint64_t max_decoded_bytes);
  void close();

  const ImageMeta& read_meta() const;
  ImageMeta read_meta_uncached() const;
  std::uint16_t orientation() const;
  // Refuses, once per file and before the first pixel is decoded, strips or
  // tiles whose data cannot hold what they claim.
  void check_data_claim();
  ImageMeta oriented_meta() const;

  std::unique_ptr<ImageBuffer> oriented_pixels();
  std::vector<std::uint8_t> oriented_rows(std::uint32_t first_row, std::uint32_t row_count);
  std::vector<std::uint8_t> oriented_sampled_rows(const std::vector<std::uint32_t>& rows);

  std::unique_ptr<ImageBuffer> read_pixels(const ImageMeta& meta);
  std::vector<std::uint8_t> read_rows_pixels(const ImageMeta& meta, std::uint32_t first_row,
                                             std::uint32_t row_count);
  std::vector<std::uint8_t> read_sampled_rows_pixels(const ImageMeta& meta, const std::vector<std::uint32_t>& rows);

  // Channel roles and Photoshop extras.
  void build_channels(ImageMeta& meta, std::uint16_t photometric) const;
  // For a Separated file of exactly CMYK + alpha: whether that alpha is
  // premultiplied.
  void apply_cmyk_alpha_association(ImageMeta& meta) const;
  std::vector<std::string> read_photoshop_extra_channel_names(std::uint16_t samples_per_pixel) const;
  bool read_photoshop_image_resources_tag(std::vector<std::uint8_t>& bytes) const;
  bool read_photoshop_layer_rgba(const ImageMeta& meta, std::vector<std::uint8_t>& rgba) const;

  TIFF* handle = nullptr;
  std::string path;
  std::uint64_t max_decoded_bytes = 0;  // 0: the default limit
  // libtiff's first error since the last read began: the reason a read
  // failed, added to its message.
  std::string libtiff_error;
  mutable bool meta_cached = false;
  mutable ImageMeta cached_meta;
  // The displayed image of a transposed file, decoded once (see
  // TiffReader::holds_oriented_image).
  std::vector<std::uint8_t> oriented_image;

 private:
  // Refuses a whole-image read whose result would exceed the memory limit.
  void require_whole_image(const ImageMeta& meta, std::uint64_t bytes_per_pixel) const;
  // Stored row `row` of a stripped file, decoded as a scanline into dst.
  void read_stored_row(const ImageMeta& meta, std::uint32_t row, std::uint8_t* dst);
  // Tile at (x, y) into `tile` (tile_size bytes); the decoded byte count.
  std::uint64_t read_tile_at(std::uint32_t x, std::uint32_t y, std::uint8_t* tile, std::uint64_t tile_size);
  [[noreturn]] void fail_read(const std::string& what) const;

  void read_tiled(ImageBuffer& buffer);
  void read_stripped(ImageBuffer& buffer);
  void read_rows_tiled_partial(const ImageMeta& meta, std::uint32_t first, std::uint32_t count,
                               std::vector<std::uint8_t>& out);
  void read_rows_stripped_partial(const ImageMeta& meta, std::uint32_t first, std::uint32_t count,
                                  std::vector<std::uint8_t>& out);
  void read_sampled_rows_tiled_partial(const ImageMeta& meta, const std::vector<std::uint32_t>& rows,
                                       std::vector<std::uint8_t>& out);
  void read_sampled_rows_stripped_partial(const ImageMeta& meta, const std::vector<std::uint32_t>& rows,
                                          std::vector<std::uint8_t>& out);
  void normalize_grayscale_miniswhite_rows(const ImageMeta& meta, std::uint64_t row_count,
                                           std::vector<std::uint8_t>& rows) const;
  std::vector<std::uint8_t> transposed_rows(const ImageMeta& stored, std::uint16_t orientation,
                                            const std::vector<std::uint32_t>& rows);
  void tile_geometry(std::uint32_t& tile_width, std::uint32_t& tile_length) const;
  std::uint32_t rows_per_strip(std::uint32_t height) const;

  bool claim_checked_ = false;
  // Set while a scanline decodes and left set when it fails: a failed
  // decoder's state is not to be trusted, so the next read starts its strip
  // over.
  bool strip_restart_ = true;
  std::vector<std::uint8_t> scratch_row_;
};

}  // namespace dtf

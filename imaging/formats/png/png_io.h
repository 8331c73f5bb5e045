#pragma once

// The system's only path to PNG files, all through libpng: probing,
// whole-image, scaled and streamed decodes, alpha auto-crop, HDR thumbnails,
// and writing 8-bit RGBA with resolution from a buffer or from rows.
//
// Every use of libpng sits in one guarded routine per operation: it gets a
// context prepared by its caller and a 256-byte error buffer, libpng's error
// callback copies the message and jumps back to the routine's recovery
// point, and no object with a destructor lives in the routine's frame across
// that jump. The routine returns a LibPngOperationStatus that the caller
// turns into one sentence. Every function is reentrant.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/png/png_colour_transform.h"
#include "platform/decode/image_decode.h"

namespace dtf {

enum class LibPngOperationStatus : std::uint32_t {
  success = 0,
  cannot_create_reader = 1,
  cannot_create_writer = 2,
  cannot_create_info = 3,
  libpng_error = 4,
  empty_dimensions = 5,
  row_too_wide = 6,
  exceeds_pixel_cap = 7,
  exceeds_rgba_cap = 8,
  not_rgba8 = 9,
  metadata_changed = 10,
  interlaced_too_large = 11,
  allocation_failed = 12,
};

struct LibPngScaledTarget {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t pixel_cap = 0;
};

enum class PngWriteCompression : std::uint32_t { normal = 0, fast = 1 };

// Fills `row` (resized by the source) with row `index` as straight RGBA;
// false with a sentence in `error`.
using PngRowSource = std::function<bool(std::uint32_t index, std::vector<std::uint8_t>& row, std::string& error)>;

bool is_png_extension(const std::string& path);

// The prefix, ": ", the status text, libpng's message in parentheses for
// status 4, and ": " + path when there is a path.
std::string libpng_failure_message(const std::string& prefix, LibPngOperationStatus status,
                                   const char* libpng_message, const std::string& path);
// Row size (width × 4) and total size of an RGBA image within the caps;
// throws a sentence that begins with `context`.
std::pair<std::uint64_t, std::uint64_t> checked_rgba_copy_layout_generic(std::uint32_t width, std::uint32_t height,
                                                                          std::uint64_t pixel_cap,
                                                                          std::uint64_t byte_cap,
                                                                          const std::string& context);

// What the header of a PNG file declares, with the file's size.
struct PngDeclaration {
  PngImageMeta meta;
  int colour_type = 0;
  std::uint64_t file_bytes = 0;
};

PngImageMeta probe_png_libpng_meta(const std::string& path);
PngDeclaration probe_png_declaration(const std::string& path);
// Refuses, before any pixel memory is taken, a declaration whose file is too
// short to hold its image data, and (bytes_per_pixel not 0) one whose decoded
// size exceeds max_decoded_bytes (0: the default limit). The texts name the
// file, the claim and the limit (platform/decode/image_decode_limit.h).
void require_png_declaration_within(const std::string& path, const PngDeclaration& declaration,
                                    std::uint64_t bytes_per_pixel, std::uint64_t max_decoded_bytes);
// The whole image; rows of a non-interlaced file are taken as they decode.
RgbaRaster read_png_libpng(const std::string& path, PngRgbUse use = PngRgbUse::standard,
                           std::uint64_t max_decoded_bytes = 0);
RgbaRaster read_png_libpng_scaled(const std::string& path, int target_edge, PngImageMeta* meta,
                                  WicScaledPreviewMode mode);
RgbaRaster read_png_libpng_scaled_streaming(const std::string& path, const PngImageMeta& meta,
                                            const LibPngScaledTarget& target, bool hdr_thumbnail);
bool try_read_png_hdr_thumbnail(const std::string& path, std::uint32_t source_width, std::uint32_t source_height,
                                std::uint32_t target_width, std::uint32_t target_height,
                                std::vector<std::uint8_t>& out);
SourceCropRect analyze_png_alpha_crop_streaming(const std::string& path);

bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                      const std::vector<std::uint8_t>& rgba, std::string* error = nullptr);
bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                      const std::vector<std::uint8_t>& rgba, std::string* error = nullptr);
bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                      const std::vector<std::uint8_t>& rgba, std::string* error, PngWriteCompression compression);
// Writes rows pulled from `source` into a file it creates exclusively; it
// refuses to overwrite an existing file and never leaves a partial one.
bool write_png_libpng_rows(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x,
                           float dpi_y, const PngRowSource& source, std::string* error = nullptr,
                           PngWriteCompression compression = PngWriteCompression::normal);

// Forms kept for callers written against the platform decode service; each
// handles PNG only.
PngImageMeta probe_png_wic_meta(const std::string& path);
RgbaRaster read_png_wic(const std::string& path);
RgbaRaster read_png_wic_scaled(const std::string& path, int target_edge, PngImageMeta* meta,
                               WicScaledPreviewMode mode);
SourceCropRect analyze_wic_alpha_crop_streaming(const std::string& path);
bool write_png_wic(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                   const std::vector<std::uint8_t>& rgba, std::string* error = nullptr);

}  // namespace dtf

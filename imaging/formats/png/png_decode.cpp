// PNG probing and decoding (see png_io.h).

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/formats/png/png_guard.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/sources/path_extension.h"
#include "platform/decode/image_decode_limit.h"
#include "platform/files/source_file_version.h"

namespace dtf {
namespace {

constexpr std::uint64_t kWholeDecodePixelCap = 512000000ULL;
constexpr std::uint64_t kWholeDecodeByteCap = 2048000000ULL;
constexpr std::uint32_t kMaxRowWidth = 1u << 30;
constexpr std::uint64_t kSmallPreviewPixels = 2000000ULL;
constexpr std::uint64_t kLargePreviewPixels = 64000000ULL;
constexpr double kMetresPerInch = 0.0254;

const char* status_text(LibPngOperationStatus status) {
  switch (status) {
    case LibPngOperationStatus::cannot_create_reader: return "cannot create reader";
    case LibPngOperationStatus::cannot_create_writer: return "cannot create writer";
    case LibPngOperationStatus::cannot_create_info: return "cannot create info";
    case LibPngOperationStatus::libpng_error: return "libpng reported an error";
    case LibPngOperationStatus::empty_dimensions: return "empty image dimensions";
    case LibPngOperationStatus::row_too_wide: return "image row is too wide";
    case LibPngOperationStatus::exceeds_pixel_cap: return "image exceeds pixel cap";
    case LibPngOperationStatus::exceeds_rgba_cap: return "image exceeds RGBA buffer cap";
    case LibPngOperationStatus::not_rgba8: return "image did not normalize to RGBA8";
    case LibPngOperationStatus::metadata_changed: return "metadata changed while reading";
    case LibPngOperationStatus::interlaced_too_large: return "interlaced PNG exceeds safe full-decode cap";
    case LibPngOperationStatus::allocation_failed: return "pixel buffer allocation failed";
    default: return "unknown libpng operation failure";
  }
}

using Status = LibPngOperationStatus;

// libpng's error callback: the message into the routine's buffer, then back
// to the routine's recovery point.

// The common start of every reading routine.
void begin_read(png_structp png, png_infop info, PngReadFile& file) {
  png_set_read_fn(png, file.file, png_read_from_file);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  PngColorTransform::prepare_metadata(png);
  png_read_info(png, info);
}

bool png_has_alpha(png_structp png, png_infop info) {
  return (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// pHYs in pixels per metre as dots per inch; `fallback` without one.
void png_resolution(png_structp png, png_infop info, float fallback, float& dpi_x, float& dpi_y) {
  dpi_x = dpi_y = fallback;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x != 0) {
    dpi_x = static_cast<float>(x * kMetresPerInch);
    dpi_y = y != 0 ? static_cast<float>(y * kMetresPerInch) : dpi_x;
  }
}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Creates the read and info structures; 0 or the failure status.
Status create_reader(ReadStructs& s, char* error) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, png_error_to_buffer, PngColorTransform::warning);
  if (!s.png) return Status::cannot_create_reader;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_read_struct(&s.png, nullptr, nullptr);
    return Status::cannot_create_info;
  }
  return Status::success;
}

void destroy_reader(ReadStructs& s) { png_destroy_read_struct(&s.png, &s.info, nullptr); }

// ---------------------------------------------------------------------------
// Guarded routines

Status guarded_probe(PngReadFile& file, PngImageMeta& meta, int& colour_type, char* error) {
  ReadStructs s;
  if (Status st = create_reader(s, error); st != Status::success) return st;
  if (setjmp(png_jmpbuf(s.png))) {
    destroy_reader(s);
    return Status::libpng_error;
  }
  begin_read(s.png, s.info, file);
  meta.bit_depth = static_cast<std::uint8_t>(png_get_bit_depth(s.png, s.info));
  meta.width = png_get_image_width(s.png, s.info);
  meta.height = png_get_image_height(s.png, s.info);
  if (meta.width == 0 || meta.height == 0) {
    destroy_reader(s);
    return Status::empty_dimensions;
  }
  meta.has_alpha = png_has_alpha(s.png, s.info);
  meta.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
  colour_type = png_get_color_type(s.png, s.info);
  png_resolution(s.png, s.info, 72.0f, meta.dpi_x, meta.dpi_y);
  destroy_reader(s);
  return Status::success;
}

struct FullDecode {
  PngReadFile* file = nullptr;
  PngColorTransform* transform = nullptr;
  PngRgbUse use = PngRgbUse::standard;
  RgbaRaster* raster = nullptr;
  std::vector<png_bytep>* rows = nullptr;
  ReadStructs* reader = nullptr;  // created and destroyed by the caller
  PngDeclaration* declared = nullptr;
};

// The header, refused when it breaks the whole-decode caps; what it
// declares goes to the context for the caller's checks.
Status guarded_full_header(FullDecode& ctx, char* /*error*/) {
  ReadStructs& s = *ctx.reader;
  if (setjmp(png_jmpbuf(s.png))) return Status::libpng_error;
  begin_read(s.png, s.info, *ctx.file);
  const std::uint64_t w = png_get_image_width(s.png, s.info);
  const std::uint64_t h = png_get_image_height(s.png, s.info);
  const std::uint64_t sample = ctx.use != PngRgbUse::standard && png_get_bit_depth(s.png, s.info) == 16 ? 2 : 1;
  if (w == 0 || h == 0) return Status::empty_dimensions;
  if (w >= kMaxRowWidth) return Status::row_too_wide;
  if (w * h > kWholeDecodePixelCap) return Status::exceeds_pixel_cap;
  if (4 * w * h * sample > kWholeDecodeByteCap) return Status::exceeds_rgba_cap;
  ctx.declared->meta.width = static_cast<std::uint32_t>(w);
  ctx.declared->meta.height = static_cast<std::uint32_t>(h);
  ctx.declared->meta.bit_depth = static_cast<std::uint8_t>(png_get_bit_depth(s.png, s.info));
  ctx.declared->colour_type = png_get_color_type(s.png, s.info);
  return Status::success;
}

// The pixels of a file whose header guarded_full_header has read.
Status guarded_full_pixels(FullDecode& ctx, char* error) {
  ReadStructs& s = *ctx.reader;
  if (setjmp(png_jmpbuf(s.png))) return Status::libpng_error;
  const std::uint64_t w = png_get_image_width(s.png, s.info);
  const std::uint64_t h = png_get_image_height(s.png, s.info);
  const std::uint64_t sample = ctx.use != PngRgbUse::standard && png_get_bit_depth(s.png, s.info) == 16 ? 2 : 1;
  ctx.raster->has_alpha = png_has_alpha(s.png, s.info);
  if (!ctx.transform->configure(s.png, s.info, ctx.use, *ctx.file, error, kPngErrorBufferSize)) {
    return Status::libpng_error;
  }
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const std::uint64_t row_bytes = w * 4 * sample;
  if (png_get_rowbytes(s.png, s.info) != row_bytes) return Status::not_rgba8;
  ctx.raster->width = static_cast<std::uint32_t>(w);
  ctx.raster->height = static_cast<std::uint32_t>(h);
  float dpi_y = 0.0f;
  png_resolution(s.png, s.info, 72.0f, ctx.raster->dpi, dpi_y);
  const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
  try {
    std::vector<std::uint8_t>& pixels = ctx.raster->pixels;
    pixels.clear();
    if (interlaced) {
      // Every pass writes into rows all over the image.
      pixels.assign(static_cast<std::size_t>(row_bytes * h), 0);
      ctx.rows->resize(static_cast<std::size_t>(h));
    } else {
      // Address space only: pages are taken as rows decode, so a file
      // that ends early has cost no more than what it held.
      pixels.reserve(static_cast<std::size_t>(row_bytes * h));
    }
  } catch (...) {
    return Status::allocation_failed;
  }
  if (interlaced) {
    for (std::uint64_t y = 0; y < h; ++y) (*ctx.rows)[y] = ctx.raster->pixels.data() + y * row_bytes;
    png_read_image(s.png, ctx.rows->data());
  } else {
    for (std::uint64_t y = 0; y < h; ++y) {
      // Within the reserved capacity: no reallocation, nothing thrown.
      ctx.raster->pixels.resize(static_cast<std::size_t>((y + 1) * row_bytes));
      png_read_row(s.png, ctx.raster->pixels.data() + y * row_bytes, nullptr);
    }
  }
  png_read_end(s.png, nullptr);
  return Status::success;
}

struct StreamingDecode {
  PngReadFile* file = nullptr;
  PngColorTransform* transform = nullptr;
  const PngImageMeta* meta = nullptr;
  LibPngScaledTarget target;
  bool hdr_thumbnail = false;
  const std::string* generation = nullptr;
  RgbaRaster* raster = nullptr;
  std::vector<std::uint8_t>* row = nullptr;
  const std::vector<std::uint32_t>* columns = nullptr;  // source column of each output column
};

Status guarded_streaming_scaled(StreamingDecode& ctx, char* error) {
  ReadStructs s;
  if (Status st = create_reader(s, error); st != Status::success) return st;
  if (setjmp(png_jmpbuf(s.png))) {
    destroy_reader(s);
    return Status::libpng_error;
  }
  begin_read(s.png, s.info, *ctx.file);
  const std::uint32_t w = png_get_image_width(s.png, s.info);
  const std::uint32_t h = png_get_image_height(s.png, s.info);
  if (w != ctx.meta->width || h != ctx.meta->height) {
    destroy_reader(s);
    return Status::metadata_changed;
  }
  if (ctx.hdr_thumbnail) {
    const bool ok = ctx.transform->read_hdr_thumbnail(s.png, s.info, *ctx.file, *ctx.generation, ctx.target.width,
                                                      ctx.target.height, ctx.raster->pixels, error, kPngErrorBufferSize);
    destroy_reader(s);
    return ok ? Status::success : Status::libpng_error;
  }
  if (png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE) {
    destroy_reader(s);
    return Status::interlaced_too_large;
  }
  ctx.raster->has_alpha = png_has_alpha(s.png, s.info);
  if (!ctx.transform->configure(s.png, s.info, PngRgbUse::standard, *ctx.file, error, kPngErrorBufferSize)) {
    destroy_reader(s);
    return Status::libpng_error;
  }
  png_read_update_info(s.png, s.info);
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
  if (png_get_rowbytes(s.png, s.info) != row_bytes) {
    destroy_reader(s);
    return Status::not_rgba8;
  }
  const std::uint32_t tw = ctx.target.width, th = ctx.target.height;
  ctx.raster->width = tw;
  ctx.raster->height = th;
  ctx.raster->dpi = ctx.meta->dpi_x > 0.0f ? ctx.meta->dpi_x : 72.0f;
  try {
    ctx.raster->pixels.assign(static_cast<std::size_t>(tw) * th * 4, 0);
    ctx.row->resize(row_bytes);
  } catch (...) {
    destroy_reader(s);
    return Status::allocation_failed;
  }
  std::uint32_t next_out = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    png_read_row(s.png, ctx.row->data(), nullptr);
    while (next_out < th && static_cast<std::uint64_t>(next_out) * h / th == y) {
      std::uint8_t* dst = ctx.raster->pixels.data() + static_cast<std::size_t>(next_out) * tw * 4;
      for (std::uint32_t x = 0; x < tw; ++x) std::memcpy(dst + x * 4, ctx.row->data() + (*ctx.columns)[x] * 4, 4);
      ++next_out;
    }
  }
  png_read_end(s.png, nullptr);
  destroy_reader(s);
  return Status::success;
}

struct AlphaScan {
  PngReadFile* file = nullptr;
  std::vector<std::uint8_t>* row = nullptr;
  bool has_alpha = false;
  std::uint32_t width = 0, height = 0;
  std::uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
};

Status guarded_alpha_scan(AlphaScan& ctx, char* error) {
  ReadStructs s;
  if (Status st = create_reader(s, error); st != Status::success) return st;
  if (setjmp(png_jmpbuf(s.png))) {
    destroy_reader(s);
    return Status::libpng_error;
  }
  begin_read(s.png, s.info, *ctx.file);
  ctx.width = png_get_image_width(s.png, s.info);
  ctx.height = png_get_image_height(s.png, s.info);
  ctx.has_alpha = png_has_alpha(s.png, s.info);
  if (ctx.width == 0 || ctx.height == 0 || !ctx.has_alpha) {
    ctx.has_alpha = false;
    destroy_reader(s);
    return Status::success;
  }
  png_set_scale_16(s.png);
  png_set_palette_to_rgb(s.png);
  png_set_expand_gray_1_2_4_to_8(s.png);
  png_set_tRNS_to_alpha(s.png);
  png_set_gray_to_rgb(s.png);
  png_read_update_info(s.png, s.info);
  const std::size_t row_bytes = png_get_rowbytes(s.png, s.info);
  if (row_bytes < static_cast<std::size_t>(ctx.width) * 4) {
    destroy_reader(s);
    return Status::not_rgba8;
  }
  try {
    ctx.row->resize(row_bytes);
  } catch (...) {
    destroy_reader(s);
    return Status::allocation_failed;
  }
  for (std::uint32_t y = 0; y < ctx.height; ++y) {
    png_read_row(s.png, ctx.row->data(), nullptr);
    const std::uint8_t* p = ctx.row->data();
    for (std::uint32_t x = 0; x < ctx.width; ++x) {
      if (p[4 * x + 3] == 0) continue;
      if (!ctx.any) {
        ctx.min_x = ctx.max_x = x;
        ctx.min_y = ctx.max_y = y;
        ctx.any = true;
      } else {
        ctx.min_x = std::min(ctx.min_x, x);
        ctx.max_x = std::max(ctx.max_x, x);
        ctx.max_y = y;
      }
    }
  }
  png_read_end(s.png, nullptr);
  destroy_reader(s);
  return Status::success;
}

// The header's claim is checked against the caps, the memory limit and the
// file's size before the pixels are read.
RgbaRaster full_decode(const std::string& path, PngRgbUse use, std::uint64_t max_decoded_bytes) {
  PngReadFile file;
  if (!file.open(path)) throw std::runtime_error("libpng cannot open: " + path);
  PngColorTransform transform;
  RgbaRaster raster;
  std::vector<png_bytep> rows;
  ReadStructs reader;
  struct Release {
    ReadStructs& reader;
    ~Release() { destroy_reader(reader); }
  } release{reader};
  PngDeclaration declared;
  declared.file_bytes = file.size();
  FullDecode ctx{&file, &transform, use, &raster, &rows, &reader, &declared};
  char error[kPngErrorBufferSize] = {};
  Status status = create_reader(reader, error);
  if (status == Status::success) status = guarded_full_header(ctx, error);
  if (status != Status::success) throw std::runtime_error(libpng_failure_message("libpng decode failed", status, error, path));
  const std::uint64_t sample = use != PngRgbUse::standard && declared.meta.bit_depth == 16 ? 2 : 1;
  require_png_declaration_within(path, declared, 4 * sample, max_decoded_bytes);
  status = guarded_full_pixels(ctx, error);
  if (status != Status::success) throw std::runtime_error(libpng_failure_message("libpng decode failed", status, error, path));
  return raster;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

bool is_png_extension(const std::string& path) { return lower_extension(path) == "png"; }

std::string libpng_failure_message(const std::string& prefix, LibPngOperationStatus status, const char* libpng_message,
                                   const std::string& path) {
  std::string message = prefix + ": " + status_text(status);
  if (status == Status::libpng_error && libpng_message && *libpng_message) {
    message += std::string(" (") + libpng_message + ")";
  }
  if (!path.empty()) message += ": " + path;
  return message;
}

std::pair<std::uint64_t, std::uint64_t> checked_rgba_copy_layout_generic(std::uint32_t width, std::uint32_t height,
                                                                          std::uint64_t pixel_cap,
                                                                          std::uint64_t byte_cap,
                                                                          const std::string& context) {
  if (width == 0 || height == 0) throw std::runtime_error(context + ": empty image dimensions");
  if (width > kMaxRowWidth - 1) throw std::runtime_error(context + ": image row is too wide");
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels > pixel_cap) {
    throw std::runtime_error(context + ": image exceeds pixel cap (" + std::to_string(pixels) + " > " +
                             std::to_string(pixel_cap) + ")");
  }
  const std::uint64_t total = pixels * 4;
  if (pixels >= (1ULL << 30) || total > byte_cap) throw std::runtime_error(context + ": image exceeds RGBA buffer cap");
  return {static_cast<std::uint64_t>(width) * 4, total};
}

// ---------------------------------------------------------------------------
// Probing and decoding

PngImageMeta probe_png_libpng_meta(const std::string& path) { return probe_png_declaration(path).meta; }

PngDeclaration probe_png_declaration(const std::string& path) {
  PngReadFile file;
  if (!file.open(path)) throw std::runtime_error("libpng cannot open: " + path);
  PngDeclaration declaration;
  char error[kPngErrorBufferSize] = {};
  const Status status = guarded_probe(file, declaration.meta, declaration.colour_type, error);
  if (status != Status::success) {
    throw std::runtime_error(libpng_failure_message("libpng metadata probe failed", status, error, path));
  }
  declaration.file_bytes = file.size();
  return declaration;
}

void require_png_declaration_within(const std::string& path, const PngDeclaration& declaration,
                                    std::uint64_t bytes_per_pixel, std::uint64_t max_decoded_bytes) {
  const PngImageMeta& meta = declaration.meta;
  if (bytes_per_pixel != 0) require_decoded_size_within(path, meta.width, meta.height, bytes_per_pixel, max_decoded_bytes);
  if (declaration.file_bytes != 0) {
    require_png_data_for_claim(path, meta.width, meta.height, meta.bit_depth, declaration.colour_type,
                               declaration.file_bytes);
  }
}

RgbaRaster read_png_libpng(const std::string& path, PngRgbUse use, std::uint64_t max_decoded_bytes) {
  return full_decode(path, use, max_decoded_bytes);
}

RgbaRaster read_png_libpng_scaled(const std::string& path, int target_edge, PngImageMeta* meta_out,
                                  WicScaledPreviewMode mode) {
  const PngImageMeta meta = probe_png_libpng_meta(path);
  if (meta_out) *meta_out = meta;
  const double w = meta.width, h = meta.height;
  if (meta.width == 0 || meta.height == 0) throw std::runtime_error("libpng scaled decode: empty source dimensions");
  const bool small = mode == WicScaledPreviewMode::small;
  double s = 1.0;
  if (target_edge >= 1 && target_edge < std::min(w, h)) s = target_edge / std::min(w, h);
  const double pixel_cap = small ? static_cast<double>(kSmallPreviewPixels) : static_cast<double>(kLargePreviewPixels);
  if (s * s * w * h > pixel_cap) s *= std::sqrt(pixel_cap / (s * s * w * h));
  double edge_cap = 512.0;
  if (target_edge >= 1) edge_cap = std::min(std::max(512.0, 4.0 * target_edge), small ? 4096.0 : 16384.0);
  if (s * std::max(w, h) > edge_cap) s *= edge_cap / (s * std::max(w, h));
  const auto out_w = static_cast<std::uint32_t>(std::max(1.0, std::round(s * w)));
  const auto out_h = static_cast<std::uint32_t>(std::max(1.0, std::round(s * h)));

  const auto cap = static_cast<std::uint64_t>(pixel_cap);
  if (static_cast<std::uint64_t>(meta.width) * meta.height > kWholeDecodePixelCap) {
    return read_png_libpng_scaled_streaming(path, meta, LibPngScaledTarget{out_w, out_h, cap}, false);
  }
  RgbaRaster full = read_png_libpng(path, PngRgbUse::standard);
  if (full.width == out_w && full.height == out_h) return full;
  checked_rgba_copy_layout_generic(out_w, out_h, cap, 4 * cap, "libpng scaled decode");
  if (full.pixels.size() != static_cast<std::size_t>(meta.width) * meta.height * 4) {
    throw std::runtime_error("libpng scaled decode: source RGBA size mismatch");
  }
  RgbaRaster out;
  out.width = out_w;
  out.height = out_h;
  out.dpi = full.dpi;
  out.has_alpha = full.has_alpha;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    const std::uint64_t sy = std::min<std::uint64_t>(static_cast<std::uint64_t>(y) * meta.height / out_h, meta.height - 1);
    const std::uint8_t* src_row = full.pixels.data() + sy * meta.width * 4;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out_w * 4;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint64_t sx = std::min<std::uint64_t>(static_cast<std::uint64_t>(x) * meta.width / out_w, meta.width - 1);
      std::memcpy(dst + x * 4, src_row + sx * 4, 4);
    }
  }
  return out;
}

RgbaRaster read_png_libpng_scaled_streaming(const std::string& path, const PngImageMeta& meta,
                                            const LibPngScaledTarget& target, bool hdr_thumbnail) {
  checked_rgba_copy_layout_generic(target.width, target.height, target.pixel_cap, 4 * target.pixel_cap,
                                   "libpng streaming scaled decode");
  // Only rows are held here; what is checked is that the data could hold
  // the rows at all.
  require_png_declaration_within(path, probe_png_declaration(path), 0, 0);
  PngReadFile file;
  if (!file.open(path)) throw std::runtime_error("libpng streaming scaled decode cannot open: " + path);
  RgbaRaster raster;
  raster.width = raster.height = 0;
  raster.dpi = 96.0f;
  std::string generation;
  if (hdr_thumbnail) capture_open_source_read_generation(file.file, generation, nullptr);
  std::vector<std::uint32_t> columns(target.width);
  for (std::uint32_t x = 0; x < target.width; ++x) {
    columns[x] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(x) * meta.width / target.width, meta.width - 1));
  }
  PngColorTransform transform;
  std::vector<std::uint8_t> row;
  StreamingDecode ctx;
  ctx.file = &file;
  ctx.transform = &transform;
  ctx.meta = &meta;
  ctx.target = target;
  ctx.hdr_thumbnail = hdr_thumbnail;
  ctx.generation = &generation;
  ctx.raster = &raster;
  ctx.row = &row;
  ctx.columns = &columns;
  char error[kPngErrorBufferSize] = {};
  const Status status = guarded_streaming_scaled(ctx, error);
  if (status != Status::success) {
    throw std::runtime_error(libpng_failure_message("libpng streaming scaled decode failed", status, error, path));
  }
  return raster;
}

bool try_read_png_hdr_thumbnail(const std::string& path, std::uint32_t source_width, std::uint32_t source_height,
                                std::uint32_t target_width, std::uint32_t target_height,
                                std::vector<std::uint8_t>& out) {
  if (target_width == 0 || target_width > source_width || target_height == 0 || target_height > source_height ||
      (target_width == source_width && target_height == source_height) ||
      static_cast<std::uint64_t>(target_width) * target_height > kSmallPreviewPixels) {
    return false;
  }
  PngImageMeta meta;
  meta.width = source_width;
  meta.height = source_height;
  meta.dpi_x = meta.dpi_y = 96.0f;
  RgbaRaster raster = read_png_libpng_scaled_streaming(
      path, meta, LibPngScaledTarget{target_width, target_height, kSmallPreviewPixels}, true);
  if (raster.pixels.empty()) return false;
  out = std::move(raster.pixels);
  return true;
}

SourceCropRect analyze_png_alpha_crop_streaming(const std::string& path) {
  const PngDeclaration declaration = probe_png_declaration(path);
  const PngImageMeta& meta = declaration.meta;
  if (!meta.has_alpha) return {};
  require_png_declaration_within(path, declaration, 0, 0);
  if (meta.interlaced) {
    const RgbaRaster full = read_png_libpng(path, PngRgbUse::standard);
    if (!full.has_alpha || full.width == 0 || full.height == 0) return {};
    if (full.pixels.size() != static_cast<std::size_t>(full.width) * full.height * 4) {
      throw std::runtime_error("libpng alpha crop scan: complete RGBA size mismatch");
    }
    return find_alpha_crop(full.width, full.height, full.pixels.data());
  }
  PngReadFile file;
  if (!file.open(path)) throw std::runtime_error("libpng alpha crop scan cannot open: " + path);
  std::vector<std::uint8_t> row;
  AlphaScan ctx;
  ctx.file = &file;
  ctx.row = &row;
  char error[kPngErrorBufferSize] = {};
  const Status status = guarded_alpha_scan(ctx, error);
  if (status != Status::success) {
    throw std::runtime_error(libpng_failure_message("libpng alpha crop scan failed", status, error, path));
  }
  if (!ctx.has_alpha || !ctx.any) return {};
  SourceCropRect rect{ctx.min_x, ctx.min_y, ctx.max_x - ctx.min_x + 1, ctx.max_y - ctx.min_y + 1};
  if (rect.x == 0 && rect.y == 0 && rect.width == ctx.width && rect.height == ctx.height) return {};
  return rect;
}

// ---------------------------------------------------------------------------
// Platform-service forms

PngImageMeta probe_png_wic_meta(const std::string& path) {
  if (!is_png_extension(path)) throw std::runtime_error("Non-PNG raster metadata requires a platform image service: " + path);
  return probe_png_libpng_meta(path);
}

RgbaRaster read_png_wic(const std::string& path) {
  if (!is_png_extension(path)) throw std::runtime_error("Non-PNG raster decode requires a platform image service: " + path);
  return read_png_libpng(path, PngRgbUse::standard);
}

RgbaRaster read_png_wic_scaled(const std::string& path, int target_edge, PngImageMeta* meta,
                               WicScaledPreviewMode mode) {
  if (!is_png_extension(path)) {
    throw std::runtime_error("Non-PNG scaled raster decode requires a platform image service: " + path);
  }
  return read_png_libpng_scaled(path, target_edge, meta, mode);
}

SourceCropRect analyze_wic_alpha_crop_streaming(const std::string& path) {
  if (!is_png_extension(path)) throw std::runtime_error("Non-PNG alpha crop requires a platform image service: " + path);
  return analyze_png_alpha_crop_streaming(path);
}

}  // namespace dtf

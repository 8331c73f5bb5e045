#include "imaging/formats/tiff/tiff_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "core/foundation/logger.h"
#include "imaging/formats/tiff/tiff_reader_internal.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf {
namespace {

// Rows decoded per step when a whole stored image is walked to reorient it:
// memory stays at one band plus the result.
constexpr std::uint32_t kOrientBandRows = 128;

int tiff_warn_handler_ext(TIFF*, void*, const char*, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof(text), fmt, ap);
  Logger::instance().log(LogLevel::WARN, "libtiff: ", text);
  return 1;
}

// Logs libtiff's error and keeps the first since the last read began (the
// reader's libtiff_error, the user data) as the reason of the failure.
int tiff_error_handler_ext(TIFF* tif, void* user_data, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof(text), fmt, ap);
  Logger::instance().log(LogLevel::ERROR, "libtiff: ", text);
  auto* reason = static_cast<std::string*>(user_data);
  if (reason && reason->empty()) *reason = libtiff_message(tif, module, text);
  return 1;
}

std::uint64_t checked_tiff_buffer_size(tmsize_t size, const char* what) {
  if (size <= 0) throw std::runtime_error(std::string("TiffReader: invalid ") + what + " size reported by libtiff");
  return static_cast<std::uint64_t>(size);
}

float resolution_to_dpi(float value, std::uint16_t unit) {
  if (!(value > 0.0f)) return 0.0f;
  return unit == 3 ? value * 2.54f : value;
}

const char* unit_name(std::uint16_t unit) {
  switch (unit) {
    case 1: return "none";
    case 2: return "inch";
    case 3: return "centimeter";
    default: return "unknown";
  }
}

// Copies `pixels` pixels of one stored row into the buffer at (x, y),
// splitting the run where it crosses buffer tile columns.
void copy_into_buffer(ImageBuffer& buffer, std::uint32_t x, std::uint32_t y, const std::uint8_t* src,
                      std::uint32_t pixels) {
  const std::uint32_t spp = buffer.meta.samples_per_pixel;
  while (pixels > 0) {
    Tile& tile = buffer.tile(x / buffer.tile_width, y / buffer.tile_height);
    const std::uint32_t lx = x - tile.x;
    const std::uint32_t ly = y - tile.y;
    const std::uint32_t n = std::min(pixels, tile.width - lx);
    const std::uint64_t bytes = checked_mul_size(n, spp, "TIFF tile segment copy bytes");
    std::memcpy(tile.pixels.data() + (static_cast<std::size_t>(ly) * tile.width + lx) * spp, src, bytes);
    src += bytes;
    x += n;
    pixels -= n;
  }
}

std::uint8_t* buffer_pixel(ImageBuffer& buffer, std::uint32_t x, std::uint32_t y) {
  Tile& tile = buffer.tile(x / buffer.tile_width, y / buffer.tile_height);
  return tile.pixels.data() +
         (static_cast<std::size_t>(y - tile.y) * tile.width + (x - tile.x)) * buffer.meta.samples_per_pixel;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and metadata

void TiffReader::Impl::open(const std::string& file_path, std::uint64_t limit) {
  close();
  path = file_path;
  max_decoded_bytes = limit;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options) {
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warn_handler_ext, nullptr);
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error_handler_ext, &libtiff_error);
    limit_libtiff_allocations(options, limit);
  }
  handle = TIFFOpenExt(file_path.c_str(), "r", options);
  if (options) TIFFOpenOptionsFree(options);
  if (!handle) throw std::runtime_error("TiffReader: cannot open '" + file_path + "'");
}

void TiffReader::Impl::close() {
  if (handle) TIFFClose(handle);
  handle = nullptr;
  meta_cached = false;
  cached_meta = ImageMeta{};
  std::vector<std::uint8_t>().swap(oriented_image);
  claim_checked_ = false;
  strip_restart_ = true;
  libtiff_error.clear();
}

void TiffReader::Impl::check_data_claim() {
  if (claim_checked_) return;
  require_tiff_data_for_claim(handle, path);
  claim_checked_ = true;
}

void TiffReader::Impl::require_whole_image(const ImageMeta& meta, std::uint64_t bytes_per_pixel) const {
  require_decoded_size_within(path, meta.width, meta.height, bytes_per_pixel, max_decoded_bytes);
}

void TiffReader::Impl::fail_read(const std::string& what) const {
  throw std::runtime_error("TiffReader: error reading " + what + (libtiff_error.empty() ? "" : ": " + libtiff_error));
}

void TiffReader::Impl::read_stored_row(const ImageMeta& meta, std::uint32_t row, std::uint8_t* dst) {
  const std::uint32_t rps = rows_per_strip(meta.height);
  const std::uint32_t strip = row / rps;
  // A compressed strip decodes only forward from its start: rows before the
  // wanted one are decoded into scratch, from where the decoder stands when
  // it is in this strip and not past the row, else from the strip's start.
  std::uint32_t next = TIFFCurrentRow(handle);
  if (strip_restart_ || TIFFCurrentStrip(handle) != strip || next > row) next = strip * rps;
  const tmsize_t scanline = TIFFScanlineSize(handle);
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(meta.width) * meta.samples_per_pixel;
  if (scanline <= 0 || static_cast<std::uint64_t>(scanline) != row_bytes) {
    throw std::runtime_error("TiffReader: unexpected TIFF scanline size " + std::to_string(scanline));
  }
  if (next < row) scratch_row_.resize(static_cast<std::size_t>(row_bytes));
  libtiff_error.clear();
  for (; next <= row; ++next) {
    strip_restart_ = true;
    if (TIFFReadScanline(handle, next == row ? dst : scratch_row_.data(), next, 0) < 0) {
      fail_read("strip " + std::to_string(strip));
    }
    strip_restart_ = false;
  }
}

std::uint64_t TiffReader::Impl::read_tile_at(std::uint32_t x, std::uint32_t y, std::uint8_t* tile,
                                             std::uint64_t tile_size) {
  libtiff_error.clear();
  const tmsize_t got = TIFFReadEncodedTile(handle, TIFFComputeTile(handle, x, y, 0, 0), tile,
                                           static_cast<tmsize_t>(tile_size));
  if (got < 0) fail_read("tile at " + std::to_string(x) + "," + std::to_string(y));
  return static_cast<std::uint64_t>(got);
}

const ImageMeta& TiffReader::Impl::read_meta() const {
  if (!handle) throw std::logic_error("TiffReader::read_meta called before open()");
  if (!meta_cached) {
    cached_meta = read_meta_uncached();
    meta_cached = true;
  }
  return cached_meta;
}

ImageMeta TiffReader::Impl::read_meta_uncached() const {
  if (!handle) throw std::logic_error("TiffReader::read_meta called before open()");
  ImageMeta meta;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height);
  std::uint16_t spp = 1, bps = 1, planar = 1, sample_format = 1;
  TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(handle, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &sample_format);

  if (width == 0 || height == 0) throw std::runtime_error("TiffReader: invalid TIFF image size (width/height is zero)");
  if (spp == 0) throw std::runtime_error("TiffReader: invalid TIFF samples-per-pixel=0");
  if (spp > 64) {
    throw std::runtime_error("TiffReader: unsupported TIFF samples-per-pixel=" + std::to_string(spp) +
                             ". Maximum supported channel count is 64.");
  }
  if (bps != 8) {
    throw std::runtime_error("TiffReader: unsupported TIFF bits-per-sample=" + std::to_string(bps) +
                             ". Only 8-bit TIFF is supported.");
  }
  if (planar != PLANARCONFIG_CONTIG) {
    const std::string name = planar == PLANARCONFIG_SEPARATE ? "PLANARCONFIG_SEPARATE" : std::to_string(planar);
    throw std::runtime_error("TiffReader: unsupported TIFF planar configuration (" + name +
                             "). Only interleaved PLANARCONFIG_CONTIG is supported.");
  }
  if (sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID) {
    throw std::runtime_error("TiffReader: unsupported TIFF sample format=" + std::to_string(sample_format) +
                             ". Only unsigned integer 8-bit samples are supported.");
  }
  meta.width = width;
  meta.height = height;
  meta.samples_per_pixel = spp;
  meta.bits_per_sample = bps;

  float xres = 0.0f, yres = 0.0f;
  std::uint16_t unit = 1;
  TIFFGetField(handle, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(handle, TIFFTAG_YRESOLUTION, &yres);
  TIFFGetField(handle, TIFFTAG_RESOLUTIONUNIT, &unit);
  meta.x_resolution = xres;
  meta.y_resolution = yres;
  meta.resolution_unit = unit;
  float x = resolution_to_dpi(xres, unit);
  float y = resolution_to_dpi(yres, unit);
  if (x == 0.0f && y != 0.0f) x = y;
  if (y == 0.0f && x != 0.0f) y = x;
  meta.dpi_x = x != 0.0f ? x : 300.0f;
  meta.dpi_y = y != 0.0f ? y : meta.dpi_x;
  meta.is_bigtiff = TIFFIsBigTIFF(handle) != 0;

  std::uint16_t photometric = 0;
  TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometric);
  switch (photometric) {
    case PHOTOMETRIC_RGB:
      meta.is_rgb = true;
      if (spp < 3) {
        throw std::runtime_error("TiffReader: unsupported TIFF samples-per-pixel=" + std::to_string(spp) +
                                 ". Expected at least 3 channels (RGB).");
      }
      break;
    case PHOTOMETRIC_SEPARATED:
      meta.is_rgb = false;
      if (spp < 4) {
        throw std::runtime_error("TiffReader: unsupported TIFF samples-per-pixel=" + std::to_string(spp) +
                                 ". Expected at least 4 channels (CMYK).");
      }
      break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      meta.is_rgb = true;
      meta.is_grayscale = true;
      meta.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    default:
      throw std::runtime_error("TiffReader: unsupported TIFF photometric=" + std::to_string(photometric));
  }

  build_channels(meta, photometric);
  apply_cmyk_alpha_association(meta);

  Logger& log = Logger::instance();
  if (log.enabled(LogCategory::general, LogLevel::DEBUG)) {
    const char* gray = meta.is_grayscale ? (meta.min_is_white ? " [Gray/min-white]" : " [Gray]") : "";
    log.log(LogLevel::DEBUG, "TIFF meta: ", meta.width, "x", meta.height, " spp=", meta.samples_per_pixel,
            " bps=", meta.bits_per_sample, " res_raw=", xres, "x", yres, " unit=", unit_name(unit),
            " dpi_norm=", meta.dpi_x, "x", meta.dpi_y, gray, meta.is_bigtiff ? " [BigTIFF]" : " [TIFF]");
    for (const ChannelInfo& c : meta.channels) {
      log.log(LogLevel::DEBUG, "  channel[", static_cast<int>(c.index), "] '", c.name,
              "' role=", static_cast<int>(c.role));
    }
  }
  return meta;
}

std::uint16_t TiffReader::Impl::orientation() const {
  if (!handle) throw std::logic_error("TiffReader: orientation requested before open()");
  std::uint16_t value = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(handle, TIFFTAG_ORIENTATION, &value);
  if (value == 0 || value > 8) throw std::runtime_error("TiffReader: invalid TIFF Orientation=" + std::to_string(value));
  return value;
}

ImageMeta TiffReader::Impl::oriented_meta() const {
  ImageMeta meta = read_meta();
  if (orientation_transposes(orientation())) {
    std::swap(meta.width, meta.height);
    std::swap(meta.dpi_x, meta.dpi_y);
  }
  return meta;
}

// ---------------------------------------------------------------------------
// Whole image

std::unique_ptr<ImageBuffer> TiffReader::Impl::oriented_pixels() {
  const ImageMeta& stored = read_meta();
  const std::uint16_t o = orientation();
  if (o == 1) return read_pixels(stored);

  check_data_claim();
  require_whole_image(stored, stored.samples_per_pixel);
  auto buffer = std::make_unique<ImageBuffer>(oriented_meta(), kBufferTileSize, kBufferTileSize);
  buffer->allocate();
  const std::uint32_t spp = stored.samples_per_pixel;
  const std::size_t row_bytes = static_cast<std::size_t>(stored.width) * spp;
  for (std::uint32_t band = 0; band < stored.height; band += kOrientBandRows) {
    const std::uint32_t rows = std::min(kOrientBandRows, stored.height - band);
    const std::vector<std::uint8_t> pixels = read_rows_pixels(stored, band, rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint8_t* src = pixels.data() + r * row_bytes;
      for (std::uint32_t x = 0; x < stored.width; ++x) {
        std::uint32_t dx = 0, dy = 0;
        map_oriented_pixel(o, x, band + r, stored.width, stored.height, dx, dy);
        std::memcpy(buffer_pixel(*buffer, dx, dy), src + static_cast<std::size_t>(x) * spp, spp);
      }
    }
  }
  return buffer;
}

std::unique_ptr<ImageBuffer> TiffReader::Impl::read_pixels(const ImageMeta& meta) {
  check_data_claim();
  require_whole_image(meta, meta.samples_per_pixel);
  auto buffer = std::make_unique<ImageBuffer>(meta, kBufferTileSize, kBufferTileSize);
  buffer->allocate();
  if (TIFFIsTiled(handle)) {
    read_tiled(*buffer);
  } else {
    read_stripped(*buffer);
  }
  if (meta.is_grayscale && meta.min_is_white) {
    const std::size_t spp = meta.samples_per_pixel;
    for (Tile& tile : buffer->tiles) {
      for (std::size_t i = 0; i < tile.pixels.size(); i += spp) tile.pixels[i] = 255 - tile.pixels[i];
    }
  }
  return buffer;
}

void TiffReader::Impl::tile_geometry(std::uint32_t& tile_width, std::uint32_t& tile_length) const {
  tile_width = 0;
  tile_length = 0;
  TIFFGetField(handle, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(handle, TIFFTAG_TILELENGTH, &tile_length);
  if (tile_width == 0 || tile_length == 0) throw std::runtime_error("TiffReader: invalid tile dimensions in TIFF");
}

std::uint32_t TiffReader::Impl::rows_per_strip(std::uint32_t height) const {
  std::uint32_t rps = std::numeric_limits<std::uint32_t>::max();
  TIFFGetFieldDefaulted(handle, TIFFTAG_ROWSPERSTRIP, &rps);
  // A zero count cannot describe any strip; read it as one strip per image.
  return rps == 0 ? height : rps;
}

void TiffReader::Impl::read_tiled(ImageBuffer& buffer) {
  Logger::instance().log(LogLevel::DEBUG, "Reading tiled TIFF...");
  const ImageMeta& meta = buffer.meta;
  std::uint32_t tw = 0, tl = 0;
  tile_geometry(tw, tl);
  const std::uint64_t tile_size = checked_tiff_buffer_size(TIFFTileSize(handle), "tile");
  // Not cleared: the decoder touches what it decodes, and only that is read.
  const std::unique_ptr<std::uint8_t[]> tile(new std::uint8_t[tile_size]);
  const std::uint32_t spp = meta.samples_per_pixel;
  const std::uint64_t tile_row_bytes = checked_mul_size(tw, spp, "TIFF row bytes");
  for (std::uint64_t y = 0; y < meta.height; y += tl) {
    for (std::uint64_t x = 0; x < meta.width; x += tw) {
      const std::uint64_t got =
          read_tile_at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), tile.get(), tile_size);
      const std::uint32_t cols = static_cast<std::uint32_t>(std::min<std::uint64_t>(tw, meta.width - x));
      const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(tl, meta.height - y));
      const std::uint64_t useful = static_cast<std::uint64_t>(cols) * spp;
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t offset = checked_mul_size(r, tile_row_bytes, "TIFF tile row offset");
        const std::uint64_t end = checked_add_size(offset, useful, "TIFF tile row end");
        if (end > got) {
          throw std::runtime_error("TiffReader: truncated tile at " + std::to_string(x) + "," + std::to_string(y));
        }
        copy_into_buffer(buffer, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y + r),
                         tile.get() + offset, cols);
      }
    }
  }
  Logger::instance().log(LogLevel::DEBUG, "Tile read complete.");
}

void TiffReader::Impl::read_stripped(ImageBuffer& buffer) {
  Logger::instance().log(LogLevel::DEBUG, "Reading stripped TIFF...");
  const ImageMeta& meta = buffer.meta;
  const std::uint64_t row_bytes = checked_mul_size(meta.width, meta.samples_per_pixel, "TIFF row bytes");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes));
  for (std::uint32_t y = 0; y < meta.height; ++y) {
    read_stored_row(meta, y, row.data());
    copy_into_buffer(buffer, 0, y, row.data(), meta.width);
  }
  Logger::instance().log(LogLevel::DEBUG, "Strip read complete. ", TIFFNumberOfStrips(handle), " strips.");
}

// ---------------------------------------------------------------------------
// Row ranges

std::vector<std::uint8_t> TiffReader::Impl::oriented_rows(std::uint32_t first_row, std::uint32_t row_count) {
  const ImageMeta& stored = read_meta();
  if (row_count == 0) return {};
  const std::uint16_t o = orientation();
  const std::uint32_t height = orientation_transposes(o) ? stored.width : stored.height;
  if (first_row >= height || row_count > height - first_row) {
    throw std::runtime_error("TiffReader: row-range request is out of bounds");
  }
  if (o == 1) return read_rows_pixels(stored, first_row, row_count);
  std::vector<std::uint32_t> rows(row_count);
  std::iota(rows.begin(), rows.end(), first_row);
  // The whole displayed image at once is a single walk; holding a second
  // copy of it for later reads would only double the peak.
  if (orientation_transposes(o) && oriented_image.empty() && row_count == height) {
    return transposed_rows(stored, o, rows);
  }
  return oriented_sampled_rows(rows);
}

std::vector<std::uint8_t> TiffReader::Impl::read_rows_pixels(const ImageMeta& meta, std::uint32_t first_row,
                                                             std::uint32_t row_count) {
  if (row_count == 0) return {};
  if (first_row >= meta.height || row_count > meta.height - first_row) {
    throw std::runtime_error("TiffReader: row-range request is out of bounds");
  }
  check_data_claim();
  const std::uint64_t row_bytes = checked_mul_size(meta.width, meta.samples_per_pixel, "TIFF row bytes");
  const std::uint64_t total = checked_mul_size(row_count, row_bytes, "TIFF row buffer size");
  require_memory_within(path, meta.width, meta.height, total, effective_decoded_image_limit_bytes(max_decoded_bytes));
  // Address space only: the rows take memory as they decode.
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  if (TIFFIsTiled(handle)) {
    read_rows_tiled_partial(meta, first_row, row_count, out);
  } else {
    read_rows_stripped_partial(meta, first_row, row_count, out);
  }
  normalize_grayscale_miniswhite_rows(meta, row_count, out);
  return out;
}

void TiffReader::Impl::read_rows_tiled_partial(const ImageMeta& meta, std::uint32_t first, std::uint32_t count,
                                               std::vector<std::uint8_t>& out) {
  Logger::instance().log(LogLevel::DEBUG, "TiffReader: partial tiled read y=", first, " rows=", count);
  std::uint32_t tw = 0, tl = 0;
  tile_geometry(tw, tl);
  const std::uint64_t tile_size = checked_tiff_buffer_size(TIFFTileSize(handle), "tile");
  const std::unique_ptr<std::uint8_t[]> tile(new std::uint8_t[tile_size]);
  const std::uint32_t spp = meta.samples_per_pixel;
  const std::uint64_t tile_row_bytes = checked_mul_size(tw, spp, "TIFF row bytes");
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(meta.width) * spp;
  const std::uint64_t end_row = static_cast<std::uint64_t>(first) + count;
  for (std::uint64_t ty = static_cast<std::uint64_t>(tl) * (first / tl); ty < end_row; ty += tl) {
    const std::uint64_t r0 = std::max<std::uint64_t>(ty, first);
    const std::uint64_t r1 = std::min<std::uint64_t>(ty + tl, end_row);
    for (std::uint64_t x = 0; x < meta.width; x += tw) {
      const std::uint64_t got =
          read_tile_at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(ty), tile.get(), tile_size);
      // The band's rows are added once its first tile has decoded.
      if (x == 0) out.resize(static_cast<std::size_t>((r1 - first) * row_bytes));
      const std::uint64_t useful = std::min<std::uint64_t>(meta.width - x, tw) * spp;
      for (std::uint64_t r = r0; r < r1; ++r) {
        const std::uint64_t offset = checked_mul_size(r - ty, tile_row_bytes, "TIFF tile row offset");
        const std::uint64_t end = checked_add_size(offset, useful, "TIFF tile row end");
        if (end > got) {
          throw std::runtime_error("TiffReader: truncated tile at " + std::to_string(x) + "," + std::to_string(ty));
        }
        std::memcpy(out.data() + (r - first) * row_bytes + x * spp, tile.get() + offset, useful);
      }
    }
  }
}

void TiffReader::Impl::read_rows_stripped_partial(const ImageMeta& meta, std::uint32_t first, std::uint32_t count,
                                                  std::vector<std::uint8_t>& out) {
  Logger::instance().log(LogLevel::DEBUG, "TiffReader: partial stripped read y=", first, " rows=", count);
  const std::size_t row_bytes = static_cast<std::size_t>(meta.width) * meta.samples_per_pixel;
  for (std::uint32_t i = 0; i < count; ++i) {
    out.resize(out.size() + row_bytes);
    read_stored_row(meta, first + i, out.data() + out.size() - row_bytes);
  }
}

// ---------------------------------------------------------------------------
// Sampled rows

std::vector<std::uint8_t> TiffReader::Impl::oriented_sampled_rows(const std::vector<std::uint32_t>& rows) {
  const ImageMeta& stored = read_meta();
  if (rows.empty()) return {};
  const std::uint16_t o = orientation();
  const bool transposed = orientation_transposes(o);
  const std::uint32_t height = transposed ? stored.width : stored.height;
  for (std::uint32_t row : rows) {
    if (row >= height) throw std::runtime_error("TiffReader: sampled row request is out of bounds");
  }

  if (transposed) {
    // Every displayed row of a transposed file draws on every stored row, so
    // the stored image is decoded once and its displayed copy kept for later
    // reads, unless it is too large to hold.
    if (oriented_image.empty()) {
      const std::uint64_t pixels = checked_mul_size(stored.width, stored.height, "TIFF oriented sampled rows");
      const std::uint64_t bytes = checked_mul_size(pixels, stored.samples_per_pixel, "TIFF oriented sampled rows");
      if (bytes > ImageBuffer::kMaxPixelBytes) return transposed_rows(stored, o, rows);
      std::vector<std::uint32_t> all(height);
      std::iota(all.begin(), all.end(), 0u);
      oriented_image = transposed_rows(stored, o, all);
    }
    const std::size_t row_bytes = static_cast<std::size_t>(stored.height) * stored.samples_per_pixel;
    std::vector<std::uint8_t> out(rows.size() * row_bytes);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      std::memcpy(out.data() + j * row_bytes, oriented_image.data() + rows[j] * row_bytes, row_bytes);
    }
    return out;
  }

  std::vector<std::uint32_t> mapped(rows);
  if (o == 3 || o == 4) {
    for (std::uint32_t& r : mapped) r = stored.height - 1 - r;
  }
  std::vector<std::uint8_t> out = read_sampled_rows_pixels(stored, mapped);
  if (o == 2 || o == 3) {
    const std::size_t spp = stored.samples_per_pixel;
    const std::size_t row_bytes = static_cast<std::size_t>(stored.width) * spp;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      std::uint8_t* row = out.data() + j * row_bytes;
      for (std::size_t k = 0, m = stored.width - 1; k < m; ++k, --m) {
        std::swap_ranges(row + k * spp, row + (k + 1) * spp, row + m * spp);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> TiffReader::Impl::transposed_rows(const ImageMeta& stored, std::uint16_t o,
                                                            const std::vector<std::uint32_t>& rows) {
  const std::uint32_t spp = stored.samples_per_pixel;
  const std::uint64_t out_row_bytes = checked_mul_size(stored.height, spp, "TIFF row bytes");
  const std::uint64_t total = checked_mul_size(rows.size(), out_row_bytes, "TIFF oriented sampled rows");
  require_memory_within(path, stored.width, stored.height, total, effective_decoded_image_limit_bytes(max_decoded_bytes));
  std::vector<std::uint8_t> out;
  const bool mirror_x = o == 6 || o == 7;
  const bool mirror_c = o == 7 || o == 8;
  const std::size_t in_row_bytes = static_cast<std::size_t>(stored.width) * spp;
  std::vector<std::size_t> columns(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) {
    columns[j] = static_cast<std::size_t>(mirror_c ? stored.width - 1 - rows[j] : rows[j]) * spp;
  }
  for (std::uint32_t band = 0; band < stored.height; band += kOrientBandRows) {
    const std::uint32_t count = std::min(kOrientBandRows, stored.height - band);
    const std::vector<std::uint8_t> pixels = read_rows_pixels(stored, band, count);
    // Taken once the first band has decoded.
    if (out.empty()) out.assign(static_cast<std::size_t>(total), 0);
    for (std::uint32_t r = 0; r < count; ++r) {
      const std::uint32_t y = band + r;
      const std::size_t dst_x = static_cast<std::size_t>(mirror_x ? stored.height - 1 - y : y) * spp;
      const std::uint8_t* src = pixels.data() + r * in_row_bytes;
      std::uint8_t* dst = out.data() + dst_x;
      for (std::size_t j = 0; j < rows.size(); ++j, dst += out_row_bytes) {
        std::memcpy(dst, src + columns[j], spp);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> TiffReader::Impl::read_sampled_rows_pixels(const ImageMeta& meta,
                                                                     const std::vector<std::uint32_t>& rows) {
  if (rows.empty()) return {};
  for (std::uint32_t row : rows) {
    if (row >= meta.height) throw std::runtime_error("TiffReader: sampled row request is out of bounds");
  }
  check_data_claim();
  const std::uint64_t row_bytes = checked_mul_size(meta.width, meta.samples_per_pixel, "TIFF row bytes");
  const std::uint64_t total = checked_mul_size(rows.size(), row_bytes, "TIFF sampled row buffer size");
  require_memory_within(path, meta.width, meta.height, total, effective_decoded_image_limit_bytes(max_decoded_bytes));
  std::vector<std::uint8_t> out(total, 0);
  if (TIFFIsTiled(handle)) {
    read_sampled_rows_tiled_partial(meta, rows, out);
  } else {
    read_sampled_rows_stripped_partial(meta, rows, out);
  }
  normalize_grayscale_miniswhite_rows(meta, rows.size(), out);
  return out;
}

namespace {

// (row, position in the request), sorted by row so that each strip or tile
// band is decoded at most once per call.
std::vector<std::pair<std::uint32_t, std::size_t>> sorted_requests(const std::vector<std::uint32_t>& rows) {
  std::vector<std::pair<std::uint32_t, std::size_t>> pairs(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) pairs[i] = {rows[i], i};
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

void TiffReader::Impl::read_sampled_rows_stripped_partial(const ImageMeta& meta,
                                                          const std::vector<std::uint32_t>& rows,
                                                          std::vector<std::uint8_t>& out) {
  Logger::instance().log(LogLevel::DEBUG, "TiffReader: sampled stripped read rows=", rows.size());
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(meta.width) * meta.samples_per_pixel;
  for (const auto& [row, position] : sorted_requests(rows)) {
    read_stored_row(meta, row, out.data() + position * row_bytes);
  }
}

void TiffReader::Impl::read_sampled_rows_tiled_partial(const ImageMeta& meta, const std::vector<std::uint32_t>& rows,
                                                       std::vector<std::uint8_t>& out) {
  Logger::instance().log(LogLevel::DEBUG, "TiffReader: sampled tiled read rows=", rows.size());
  std::uint32_t tw = 0, tl = 0;
  tile_geometry(tw, tl);
  const std::uint64_t tile_size = checked_tiff_buffer_size(TIFFTileSize(handle), "tile");
  const std::unique_ptr<std::uint8_t[]> tile(new std::uint8_t[tile_size]);
  const std::uint32_t spp = meta.samples_per_pixel;
  const std::uint64_t tile_row_bytes = checked_mul_size(tw, spp, "TIFF row bytes");
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(meta.width) * spp;
  const auto pairs = sorted_requests(rows);
  std::size_t i = 0;
  while (i < pairs.size()) {
    const std::uint64_t ty = static_cast<std::uint64_t>(tl) * (pairs[i].first / tl);
    if (ty > std::numeric_limits<std::uint32_t>::max()) {
      throw std::runtime_error("TiffReader: sampled tile row offset overflow");
    }
    const std::uint64_t band_end = std::min<std::uint64_t>(ty + tl, meta.height);
    std::size_t group_end = i;
    while (group_end < pairs.size() && pairs[group_end].first < band_end) ++group_end;
    for (std::uint64_t x = 0; x < meta.width; x += tw) {
      const std::uint64_t got =
          read_tile_at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(ty), tile.get(), tile_size);
      const std::uint64_t useful = std::min<std::uint64_t>(meta.width - x, tw) * spp;
      for (std::size_t k = i; k < group_end; ++k) {
        const std::uint64_t offset = checked_mul_size(pairs[k].first - ty, tile_row_bytes,
                                                      "TIFF sampled tile row offset");
        const std::uint64_t end = checked_add_size(offset, useful, "TIFF sampled tile row end");
        if (end > got) {
          throw std::runtime_error("TiffReader: truncated tile at " + std::to_string(x) + "," + std::to_string(ty));
        }
        std::memcpy(out.data() + pairs[k].second * row_bytes + x * spp, tile.get() + offset, useful);
      }
    }
    i = group_end;
  }
}

void TiffReader::Impl::normalize_grayscale_miniswhite_rows(const ImageMeta& meta, std::uint64_t row_count,
                                                           std::vector<std::uint8_t>& rows) const {
  if (!meta.is_grayscale || !meta.min_is_white || meta.samples_per_pixel == 0 || rows.empty()) return;
  const std::uint64_t pixels = checked_mul_size(meta.width, row_count, "TIFF grayscale row pixel count");
  const std::uint64_t bytes = checked_mul_size(pixels, meta.samples_per_pixel, "TIFF grayscale row byte count");
  if (rows.size() < bytes) throw std::runtime_error("TiffReader: grayscale row buffer is shorter than expected");
  for (std::uint64_t i = 0; i < bytes; i += meta.samples_per_pixel) rows[i] = 255 - rows[i];
}

// ---------------------------------------------------------------------------
// Public face

TiffReader::TiffReader() : impl_(std::make_unique<Impl>()) {}
TiffReader::~TiffReader() = default;

void TiffReader::open(const std::string& path, std::uint64_t max_decoded_bytes) { impl_->open(path, max_decoded_bytes); }
void TiffReader::close() { impl_->close(); }

ImageMeta TiffReader::read_meta() const {
  impl_->read_meta();
  return impl_->oriented_meta();
}

void TiffReader::require_data_for_claim() {
  impl_->read_meta();
  impl_->check_data_claim();
}

std::unique_ptr<ImageBuffer> TiffReader::read() {
  impl_->read_meta();
  return impl_->oriented_pixels();
}

std::vector<std::uint8_t> TiffReader::read_all() {
  const ImageMeta meta = read_meta();
  return impl_->oriented_rows(0, meta.height);
}

std::vector<std::uint8_t> TiffReader::read_rows(std::uint32_t first_row, std::uint32_t row_count) {
  return impl_->oriented_rows(first_row, row_count);
}

std::vector<std::uint8_t> TiffReader::read_sampled_rows(const std::vector<std::uint32_t>& rows) {
  return impl_->oriented_sampled_rows(rows);
}

bool TiffReader::holds_oriented_image() const { return !impl_->oriented_image.empty(); }

bool TiffReader::read_photoshop_layer_rgba(const ImageMeta& meta, std::vector<std::uint8_t>& rgba) {
  const ImageMeta& stored = impl_->read_meta();
  const ImageMeta oriented = impl_->oriented_meta();
  if (meta.width != oriented.width || meta.height != oriented.height) {
    throw std::runtime_error("TiffReader: Photoshop layer metadata dimensions do not match TIFF");
  }
  std::vector<std::uint8_t> stored_rgba;
  if (!impl_->read_photoshop_layer_rgba(stored, stored_rgba)) return false;
  const std::uint16_t o = impl_->orientation();
  if (o != 1) {
    std::vector<std::uint8_t> displayed(stored_rgba.size());
    for (std::uint32_t y = 0; y < stored.height; ++y) {
      for (std::uint32_t x = 0; x < stored.width; ++x) {
        std::uint32_t dx = 0, dy = 0;
        map_oriented_pixel(o, x, y, stored.width, stored.height, dx, dy);
        std::memcpy(displayed.data() + (static_cast<std::size_t>(dy) * oriented.width + dx) * 4,
                    stored_rgba.data() + (static_cast<std::size_t>(y) * stored.width + x) * 4, 4);
      }
    }
    stored_rgba.swap(displayed);
  }
  rgba.swap(stored_rgba);
  return true;
}

}  // namespace dtf

#include "platform/decode/image_decode_limit.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/memory/memory_stats.h"

namespace dtf {
namespace {

constexpr std::uint64_t kFallbackLimit = 4ULL << 30;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// Deflate's best case: a 258-byte match in two one-bit codes.
constexpr std::uint64_t kDeflateMaxRatio = 1032;
// TIFF LZW emits at most i bytes for the i-th code after a clear, in codes
// of 9 to 12 bits: about 1360 bytes per byte over a whole table.
constexpr std::uint64_t kLzwMaxRatio = 2048;

std::string dimensions(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMax : product;
}

}  // namespace

std::uint64_t default_decoded_image_limit_bytes() {
  const platform::MemoryStatsSources sources;
  platform::SystemMemoryInfo system;
  std::string error;
  std::uint64_t memory = platform::read_system_memory_info(sources, system, error) ? system.total_bytes : 0;
  const platform::CgroupMemoryLimit cgroup = platform::read_cgroup_memory_limit(sources);
  if (cgroup.limited && cgroup.limit_bytes != 0) memory = memory ? std::min(memory, cgroup.limit_bytes) : cgroup.limit_bytes;
  return memory ? memory / 2 : kFallbackLimit;
}

std::uint64_t effective_decoded_image_limit_bytes(std::uint64_t limit) {
  return limit != 0 ? limit : default_decoded_image_limit_bytes();
}

std::string format_memory_size(std::uint64_t bytes) {
  char text[64];
  if (bytes >= (1ULL << 30)) {
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1ULL << 30));
  } else if (bytes >= (1ULL << 20)) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1ULL << 20));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

DecodedImageTooLarge::DecodedImageTooLarge(const std::string& path, std::uint32_t width, std::uint32_t height,
                                           std::uint64_t decoded, std::uint64_t limit)
    : std::runtime_error("'" + path + "' declares " + dimensions(width, height) + " (" +
                         (decoded == kMax ? std::string("beyond 16 EiB") : format_memory_size(decoded)) +
                         " decoded), more than the " + format_memory_size(limit) +
                         " of memory an image may use here"),
      decoded_bytes(decoded),
      limit_bytes(limit) {}

std::uint64_t decoded_image_bytes(std::uint32_t width, std::uint32_t height, std::uint64_t bytes_per_pixel) {
  return saturating_mul(saturating_mul(width, height), bytes_per_pixel);
}

void require_memory_within(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint64_t bytes,
                           std::uint64_t limit) {
  if (bytes > limit) throw DecodedImageTooLarge(path, width, height, bytes, limit);
}

std::uint64_t require_decoded_size_within(const std::string& path, std::uint32_t width, std::uint32_t height,
                                          std::uint64_t bytes_per_pixel, std::uint64_t limit) {
  const std::uint64_t decoded = decoded_image_bytes(width, height, bytes_per_pixel);
  require_memory_within(path, width, height, decoded, effective_decoded_image_limit_bytes(limit));
  return decoded;
}

void refuse_short_image_data(const std::string& path, std::uint32_t width, std::uint32_t height,
                             std::uint64_t needed_bytes, std::uint64_t available_bytes) {
  throw std::runtime_error("'" + path + "' declares " + dimensions(width, height) + ", which needs at least " +
                           format_memory_size(needed_bytes) + " of image data; the file holds " +
                           format_memory_size(available_bytes) + " (truncated or damaged)");
}

void require_png_data_for_claim(const std::string& path, std::uint32_t width, std::uint32_t height, int bit_depth,
                                int colour_type, std::uint64_t file_bytes) {
  int channels = 1;
  switch (colour_type) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
  }
  const std::uint64_t row_bits = saturating_mul(width, static_cast<std::uint64_t>(channels) * std::max(bit_depth, 1));
  // Each row starts with its filter byte.
  const std::uint64_t filtered = saturating_mul(height, row_bits / 8 + (row_bits % 8 != 0) + 1);
  const std::uint64_t least = filtered / kDeflateMaxRatio;
  if (file_bytes < least) refuse_short_image_data(path, width, height, least, file_bytes);
}

void require_tiff_data_for_claim(struct tiff* tif, const std::string& path) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  std::uint64_t ratio = 0;
  switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_PACKBITS: ratio = 64; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = kDeflateMaxRatio; break;
    case COMPRESSION_LZW: ratio = kLzwMaxRatio; break;
    default: return;
  }
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  struct stat st {};
  const std::uint64_t file_bytes =
      ::fstat(TIFFFileno(tif), &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : kMax;
  const bool tiled = TIFFIsTiled(tif) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t decoded = 0, stored = 0;
  if (tiled) {
    decoded = saturating_mul(pieces, static_cast<std::uint64_t>(std::max<tmsize_t>(TIFFTileSize64(tif), 0)));
  } else {
    std::uint32_t rows_per_strip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, std::max<std::uint32_t>(height, 1));
    const std::uint32_t per_plane = static_cast<std::uint32_t>((static_cast<std::uint64_t>(height) + rows_per_strip - 1) / rows_per_strip);
    for (std::uint32_t i = 0; i < pieces && per_plane != 0; ++i) {
      const std::uint32_t first = (i % per_plane) * rows_per_strip;
      const std::uint32_t rows = std::min(rows_per_strip, height - std::min(height, first));
      const std::uint64_t size = TIFFVStripSize64(tif, rows);
      decoded = decoded > kMax - size ? kMax : decoded + size;
    }
  }
  // Strips that share bytes share them: the data can be no more than the
  // file.
  for (std::uint32_t i = 0; i < pieces && stored < file_bytes; ++i) {
    stored += std::min(TIFFGetStrileByteCount(tif, i), file_bytes);
  }
  stored = std::min(stored, file_bytes);
  const std::uint64_t least = decoded / ratio;
  if (stored < least) refuse_short_image_data(path, width, height, least, stored);
}

void limit_libtiff_allocations(TIFFOpenOptions* options, std::uint64_t limit) {
  constexpr std::uint64_t kFloor = 16ULL << 20;
  const std::uint64_t cap = std::max(effective_decoded_image_limit_bytes(limit), kFloor);
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options, static_cast<tmsize_t>(std::min<std::uint64_t>(cap, std::numeric_limits<tmsize_t>::max())));
}

std::string libtiff_message(struct tiff* tif, const char* module, const char* text) {
  const char* name = tif ? TIFFFileName(tif) : nullptr;
  if (!module || !*module || (name && std::string(module) == name)) return text;
  return std::string(module) + ": " + text;
}

}  // namespace dtf

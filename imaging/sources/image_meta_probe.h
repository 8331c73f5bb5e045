#pragma once

// What a source file is (kind, pages, pixel size, resolution, channels),
// answered cheaply and many times over without decoding pixels. Results
// are cached process-wide by normalised path and page and reused while the
// file's size, modification time and fast content signature stay the same;
// concurrent probes of one source merge into one.

#include <cstdint>
#include <string>

#include "imaging/sources/image_types.h"

namespace dtf {

struct ProbedImageMeta {
  std::string path;
  std::string normalized_path;
  std::string file_name;
  std::string safe_name;
  std::uint8_t kind = 0;  // SourceKind
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 0.0f;
  float dpi_y = 0.0f;
  float effective_dpi = 0.0f;
  std::uint16_t channel_count = 0;  // samples of one pixel as the loaders deliver it
  bool has_alpha = false;
  bool is_cmyk = false;
  bool has_white = false;
  bool has_extra_channels = false;
  std::uint8_t alpha_association = 0;

  bool operator==(const ProbedImageMeta&) const = default;
};

struct ImageMetaProbeStats {
  std::uint64_t cache_hits = 0;
  std::uint64_t cache_misses = 0;
  std::uint64_t tiff_probes = 0;
  std::uint64_t raster_probes = 0;
  std::uint64_t pdf_probes = 0;
  std::uint64_t psd_probes = 0;
};

class ImageMetaProbe {
 public:
  // The cache keeps this many sources, dropping the least recently used.
  static constexpr std::size_t kCacheEntries = 64;

  static bool is_supported_file(const std::string& path);
  // Throws std::runtime_error on every failure; failures are never cached.
  static ProbedImageMeta probe(const ImageSourceRef& ref);
  static ProbedImageMeta probe(const std::string& path);
  static ProbedImageMeta probe(const std::string& path, std::uint32_t page);
  // Empties the cache; the counters are kept.
  static void clear_cache();
  static ImageMetaProbeStats stats_snapshot();
  static void reset_stats_for_tests();
};

}  // namespace dtf

#include "imaging/sources/image_meta_probe.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/foundation/display_units.h"
#include "core/foundation/source_identity.h"
#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/formats/psd/psd_reader.h"
#include "imaging/formats/tiff/tiff_reader.h"
#include "imaging/sources/channel_layout.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_input_formats_internal.h"
#include "imaging/sources/image_loader.h"
#include "imaging/sources/raster_sources.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

// One version of a file: a cached result is reused only for the same one.
struct ProbeFileStamp {
  std::uint64_t size_bytes = 0;
  std::int64_t last_write_unix_seconds = 0;
  std::string content_signature;
  bool valid = false;

  bool same_version(const ProbeFileStamp& other) const {
    return valid && other.valid && size_bytes == other.size_bytes &&
           last_write_unix_seconds == other.last_write_unix_seconds && content_signature == other.content_signature;
  }
};

struct CacheEntry {
  ProbeFileStamp stamp;
  ProbedImageMeta meta;
  std::uint64_t last_used = 0;
};

// Where the callers of one key meet while its probe runs.
struct InflightProbe {
  ProbeFileStamp stamp;
  ProbedImageMeta result;
  std::string error;
  bool done = false;
  bool succeeded = false;
  std::condition_variable finished;
};

// Everything below is guarded by g_probe_mutex, which is never held while
// a file is stamped or read.
std::mutex g_probe_mutex;
std::unordered_map<std::string, CacheEntry> g_cache = [] {
  std::unordered_map<std::string, CacheEntry> cache;
  cache.max_load_factor(1.0f);
  return cache;
}();
std::unordered_map<std::string, std::shared_ptr<InflightProbe>> g_inflight;
std::uint64_t g_use_tick = 0;
ImageMetaProbeStats g_stats;

// Absolute, and canonical when the file exists, so that every spelling of
// one file shares its cache entry. No case folding.
std::string normalize_probe_path(const std::string& path) {
  fs::path p = path;
  std::error_code ec;
  if (!p.has_root_directory()) {
    fs::path absolute = fs::absolute(p, ec);
    if (!ec) p = absolute;
  }
  const fs::file_status status = fs::status(p, ec);
  if (!ec && fs::exists(status)) {
    fs::path canonical = fs::canonical(p, ec);
    if (!ec) return canonical.string();
    canonical = fs::weakly_canonical(p, ec);
    if (!ec) return canonical.string();
  }
  fs::path weak = fs::weakly_canonical(p, ec);
  if (ec || weak.empty()) weak = p;
  return weak.lexically_normal().string();
}

ProbeFileStamp take_stamp(const std::string& normalized) {
  ProbeFileStamp stamp;
  try {
    std::error_code ec;
    if (!fs::exists(normalized, ec) || ec) return stamp;
    const std::uintmax_t size = fs::file_size(normalized, ec);
    if (ec) return stamp;
    const fs::file_time_type time = fs::last_write_time(normalized, ec);
    if (ec) return stamp;
    std::string signature;
    if (!compute_fast_content_signature_for_path(normalized, signature)) return stamp;
    // The file clock converted exactly, so one file version always gives
    // the same whole second.
    const auto system_time = std::chrono::file_clock::to_sys(time);
    stamp.size_bytes = size;
    stamp.last_write_unix_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(system_time.time_since_epoch()).count();
    stamp.content_signature = std::move(signature);
    stamp.valid = true;
  } catch (...) {
    return ProbeFileStamp{};
  }
  return stamp;
}

std::string cache_key(const std::string& normalized, const ImageSourceRef& ref) {
  const ImageInputFormat* format = find_image_input_format(ref.path);
  const std::uint32_t page = format != nullptr && format->paged ? ref.page : 0;
  return normalized + "\npage=" + std::to_string(page);
}

// Size, declared resolution and channels, from a reader's metadata.
void describe_image(ProbedImageMeta& meta, const ImageMeta& image) {
  meta.width = image.width;
  meta.height = image.height;
  meta.dpi_x = image.dpi_x;
  meta.dpi_y = image.dpi_y;
  meta.channel_count = image.samples_per_pixel;
  meta.has_alpha = has_channel_role(image.channels, ChannelRole::alpha);
  meta.is_cmyk = !image.is_rgb && has_channel_role(image.channels, ChannelRole::cyan);
  meta.has_white = has_channel_role(image.channels, ChannelRole::white);
  meta.has_extra_channels =
      meta.has_white || has_channel_role(image.channels, ChannelRole::spot) || meta.channel_count > 4;
}

// The reader work of one probe, without the cache.
ProbedImageMeta read_meta(const ImageSourceRef& ref, const std::string& normalized) {
  const std::string& path = ref.path;
  ProbedImageMeta meta;
  meta.path = path;
  meta.normalized_path = normalized;
  try {
    meta.file_name = file_name_from_path(path);
  } catch (...) {
    const std::size_t slash = path.find_last_of("/\\");
    meta.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  meta.safe_name = make_safe_name(meta.file_name);
  meta.page_count = 1;
  const ImageInputFormat* format = find_image_input_format(path);
  if (format == nullptr) throw std::runtime_error("ImageMetaProbe: unsupported image extension: " + path);
  format->probe(ref, meta);
  meta.kind = static_cast<std::uint8_t>(format->kind);
  if (!(meta.dpi_x > 0.0f)) meta.dpi_x = format->fallback_dpi;
  if (!(meta.dpi_y > 0.0f)) meta.dpi_y = meta.dpi_x;
  meta.effective_dpi = effective_source_dpi(meta.dpi_x, meta.dpi_y, 300.0f);

  if (meta.width == 0 || meta.height == 0) throw std::runtime_error("ImageMetaProbe: empty image metadata for " + path);
  if (!(meta.dpi_x > 0.0f)) meta.dpi_x = 300.0f;
  if (!(meta.dpi_y > 0.0f)) meta.dpi_y = meta.dpi_x;
  if (!(meta.effective_dpi > 0.0f)) meta.effective_dpi = effective_source_dpi(meta.dpi_x, meta.dpi_y, 300.0f);
  return meta;
}

void count_kind(std::uint8_t kind) {
  switch (static_cast<SourceKind>(kind)) {
    case SourceKind::tiff: ++g_stats.tiff_probes; break;
    case SourceKind::raster: ++g_stats.raster_probes; break;
    case SourceKind::pdf: ++g_stats.pdf_probes; break;
    case SourceKind::photoshop: ++g_stats.psd_probes; break;
    default: break;
  }
}

void evict_least_recently_used() {
  while (g_cache.size() > ImageMetaProbe::kCacheEntries) {
    auto oldest = g_cache.begin();
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
      if (it->second.last_used < oldest->second.last_used) oldest = it;
    }
    g_cache.erase(oldest);
  }
}

// The key leaves the in-flight map only if it still names this probe:
// clear_cache may have dropped it, and a newer probe may have taken it.
void leave_inflight(const std::string& key, const std::shared_ptr<InflightProbe>& probe) {
  const auto it = g_inflight.find(key);
  if (it != g_inflight.end() && it->second == probe) g_inflight.erase(it);
}

}  // namespace

void probe_tiff_meta(const ImageSourceRef& ref, ProbedImageMeta& meta) {
  TiffReader reader;
  reader.open(ref.path);
  const ImageMeta image = reader.read_meta();
  reader.close();
  describe_image(meta, image);
  meta.alpha_association = image.alpha_association;
}

void probe_decoded_raster_meta(const ImageSourceRef& ref, ProbedImageMeta& meta) {
  const PngImageMeta image = default_image_decode_service().probe_raster_meta(ref.path);
  meta.width = image.width;
  meta.height = image.height;
  meta.dpi_x = image.dpi_x;
  meta.dpi_y = image.dpi_y;
  meta.has_alpha = image.has_alpha;
  meta.channel_count = image.has_alpha ? 4 : 3;
}

void probe_pdf_page_meta(const ImageSourceRef& ref, ProbedImageMeta& meta) {
  const PdfPageMeta page = default_pdf_render_service().probe_page(ref.path, ref.page, ImageLoader::kPdfDpi);
  meta.page_count = std::max<std::uint32_t>(page.page_count, 1);
  meta.page_index = page.page_index;
  meta.width = page.width;
  meta.height = page.height;
  meta.dpi_x = page.dpi_x;
  meta.dpi_y = page.dpi_y;
  meta.channel_count = 4;
  meta.has_alpha = true;
  if (inspect_pdf_spot_white_support(ref.path, ref.page).status == PdfSpotWhiteStatus::supported) {
    meta.channel_count = 5;
    meta.has_white = meta.has_extra_channels = true;
  }
}

void probe_photoshop_meta(const ImageSourceRef& ref, ProbedImageMeta& meta) {
  describe_image(meta, PsdReader().read_meta(ref.path));
}

bool ImageMetaProbe::is_supported_file(const std::string& path) { return ImageLoader::is_supported_file(path); }

ProbedImageMeta ImageMetaProbe::probe(const ImageSourceRef& ref) {
  const std::string normalized = normalize_probe_path(ref.path);
  const std::string key = cache_key(normalized, ref);
  const ProbeFileStamp stamp = take_stamp(normalized);

  std::shared_ptr<InflightProbe> mine;
  {
    std::unique_lock<std::mutex> lock(g_probe_mutex);
    while (true) {
      const auto cached = g_cache.find(key);
      if (cached != g_cache.end() && cached->second.stamp.same_version(stamp)) {
        cached->second.last_used = ++g_use_tick;
        ++g_stats.cache_hits;
        return cached->second.meta;
      }
      const auto running = g_inflight.find(key);
      if (running == g_inflight.end()) break;
      const std::shared_ptr<InflightProbe> other = running->second;
      other->finished.wait(lock, [&] { return other->done; });
      // The file changed while we waited: what the prober read is not the
      // version we stamped. Its entry is gone from the in-flight map, so
      // the next round finds its cache entry, joins a newer probe or
      // starts one.
      if (stamp.valid && !other->stamp.same_version(stamp)) continue;
      if (!other->succeeded) {
        throw std::runtime_error(other->error.empty() ? "ImageMetaProbe: metadata probe failed" : other->error);
      }
      ++g_stats.cache_hits;
      return other->result;
    }
    mine = std::make_shared<InflightProbe>();
    mine->stamp = stamp;
    g_inflight[key] = mine;
    ++g_stats.cache_misses;
  }

  try {
    ProbedImageMeta meta = read_meta(ref, normalized);
    std::lock_guard<std::mutex> lock(g_probe_mutex);
    count_kind(meta.kind);
    if (stamp.valid) {
      g_cache[key] = CacheEntry{stamp, meta, ++g_use_tick};
      evict_least_recently_used();
    } else {
      g_cache.erase(key);
    }
    mine->result = meta;
    mine->done = mine->succeeded = true;
    leave_inflight(key, mine);
    mine->finished.notify_all();
    return meta;
  } catch (...) {
    std::string error;
    try {
      throw;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "ImageMetaProbe: metadata probe failed with unknown exception";
    }
    {
      std::lock_guard<std::mutex> lock(g_probe_mutex);
      g_cache.erase(key);
      mine->error = error;
      mine->done = true;
      leave_inflight(key, mine);
      mine->finished.notify_all();
    }
    throw;
  }
}

ProbedImageMeta ImageMetaProbe::probe(const std::string& path) { return probe(ImageSourceRef{path, 0}); }

ProbedImageMeta ImageMetaProbe::probe(const std::string& path, std::uint32_t page) {
  return probe(ImageSourceRef{path, page});
}

void ImageMetaProbe::clear_cache() {
  std::lock_guard<std::mutex> lock(g_probe_mutex);
  g_cache.clear();
  g_inflight.clear();
  g_use_tick = 0;
}

ImageMetaProbeStats ImageMetaProbe::stats_snapshot() {
  std::lock_guard<std::mutex> lock(g_probe_mutex);
  return g_stats;
}

void ImageMetaProbe::reset_stats_for_tests() {
  std::lock_guard<std::mutex> lock(g_probe_mutex);
  g_stats = ImageMetaProbeStats{};
  g_cache.clear();
  g_inflight.clear();
  g_use_tick = 0;
}

}  // namespace dtf

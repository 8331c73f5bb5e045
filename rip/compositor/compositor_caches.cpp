// Source identity and the compositor's caches: decoded images, shared and
// per-worker raster sources, per-source use mutexes, prepared rasters and
// white-kind answers, with their entry and byte bounds.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/foundation/source_identity.h"
#include "imaging/effects/transparency_postprocess.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/sources/image_loader.h"
#include "imaging/sources/raster_sources.h"
#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {
namespace {

constexpr std::size_t kImageCacheEntries = 32;
constexpr std::size_t kRasterSourceCacheEntries = 16;
constexpr std::size_t kUseMutexSweepAbove = 64;
constexpr std::size_t kPreparedCacheEntries = 64;
constexpr std::size_t kWhiteKindCacheEntries = 64;
constexpr const char* kAlphaOptimizedSuffix = "|alpha_optimization_v1";

// name "=" byte length ":" value "|": free texts cannot run into the next part.
void append_source_key_part(std::string& key, const char* name, const std::string& value) {
  key += name;
  key += '=';
  key += std::to_string(value.size());
  key += ':';
  key += value;
  key += '|';
}

// Evicts down to the entry count and byte cap, never the entry just
// inserted. Which entry goes is the hash table's first: the bounds matter,
// the order does not.
template <typename Map, typename BytesOf>
void prune_after_insert(Map& map, const std::string& inserted, std::size_t capacity, std::uint64_t byte_cap,
                        std::uint64_t& bytes, BytesOf bytes_of) {
  while (map.size() > capacity || bytes > byte_cap) {
    auto victim = map.begin();
    if (victim != map.end() && victim->first == inserted) ++victim;
    if (victim == map.end()) break;
    bytes -= std::min(bytes, bytes_of(victim->second));
    map.erase(victim);
  }
}

std::uint64_t loaded_image_bytes(const LoadedImage& image) {
  return image.pixels.capacity() + image.white_coverage.capacity();
}

// What a source holds of its image while it is cached: the whole decoded
// image once it has materialised one, else only its row buffers.
std::uint64_t raster_source_bytes(const RasterSource& source) {
  if (!source.has_materialized_full_image()) return 0;
  const RasterSourceMeta& m = source.meta();
  return static_cast<std::uint64_t>(m.width) * m.height * m.bytes_per_pixel;
}

}  // namespace

PngRgbUse png_rgb_use_for(const IccSettings& icc, const std::string& path) {
  if (!icc.enabled || icc.output_profile.empty() || !is_png_extension(path)) return PngRgbUse::standard;
  return icc.input_rgb_profile.empty() ? PngRgbUse::declared_colour : PngRgbUse::input_profile;
}

std::uint64_t StripCompositor::PreparedItemRaster::memory_bytes() const {
  std::uint64_t n = coverage.capacity() + row_full.capacity() + alpha.capacity() +
                    (row_begin.capacity() + row_end.capacity()) * sizeof(std::uint32_t);
  for (const auto& plane : planes) n += plane.capacity();
  return n;
}

StripCompositor::SourceCacheKey StripCompositor::make_source_cache_key(const ImageSourceRef& ref,
                                                                       bool allow_alpha_optimization) const {
  SourceCacheKey key;
  const std::string path = normalize_path_utf8(ref.path);
  append_source_key_part(key.text, "path", path);
  key.text += "page_index=" + std::to_string(ref.page) + "|";
  if (is_png_extension(ref.path)) {
    key.text +=
        "png_color_v1=" + std::to_string(static_cast<std::uint32_t>(png_rgb_use_for(icc_settings(), ref.path))) + "|";
  }
  if (!allow_alpha_optimization) key.text += "preserve_source_alpha=1|";

  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    append_source_key_part(key.text, "probe_error", ec.message());
    return key;
  }
  if (!fs::exists(status)) {
    append_source_key_part(key.text, "missing", "1");
    return key;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    append_source_key_part(key.text, "size_error", ec.message());
    return key;
  }
  const fs::file_time_type mtime = fs::last_write_time(path, ec);
  if (ec) {
    append_source_key_part(key.text, "mtime_error", ec.message());
    return key;
  }
  key.text += "size=" + std::to_string(size) + "|";
  key.text += "mtime=" + std::to_string(mtime.time_since_epoch().count()) + "|";
  std::string signature;
  std::string error;
  if (compute_fast_content_signature_for_path(path, signature, &error)) {
    append_source_key_part(key.text, "fast_sig", signature);
  } else {
    append_source_key_part(key.text, "fast_sig_unavailable", error);
  }
  key.cacheable = true;
  return key;
}

bool optimize_rip_source_alpha(std::vector<std::uint8_t>& pixels, std::uint32_t channels, int alpha_index,
                               int coverage_index, const ImageProcessingSettings& settings, std::string& error,
                               std::uint8_t cmyk_tiff_alpha_kind) {
  if (cmyk_tiff_alpha_kind == 2) {
    // Associated (premultiplied) CMYK TIFF alpha: straight ink first, so
    // that the compositor's own multiplication by alpha is not applied twice.
    if (channels != 5 || alpha_index != 4 || pixels.size() % 5 != 0) {
      error = "Invalid associated CMYK TIFF sample layout.";
      return false;
    }
    for (std::size_t p = 0; p < pixels.size(); p += 5) {
      const std::uint32_t a = pixels[p + 4];
      if (a == 255) continue;
      for (std::size_t c = 0; c < 4; ++c) {
        std::uint32_t v = pixels[p + c];
        if (a == 0) {
          v = 0;
        } else if (v > a) {
          error = "A premultiplied CMYK TIFF ink sample exceeds its alpha.";
          return false;
        } else {
          v = (v * 255 + a / 2) / a;
        }
        pixels[p + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  if (coverage_index < 0) {
    if (alpha_index < 0) return true;
    return optimize_image_alpha(pixels, channels, static_cast<std::uint32_t>(alpha_index), settings, &error);
  }
  if (alpha_index < 0 || static_cast<std::uint32_t>(alpha_index) >= channels ||
      static_cast<std::uint32_t>(coverage_index) >= channels || channels == 0 || pixels.size() % channels != 0) {
    error = "Invalid separated PDF coverage channel layout";
    return false;
  }
  // A separated PDF keeps its opacity in two channels; both take the same
  // ramp, built once over the 256 byte values.
  std::vector<std::uint8_t> table(256);
  for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  if (!optimize_image_alpha(table, 1, 0, settings, &error)) return false;
  table[0] = 0;
  for (std::size_t p = 0; p < pixels.size(); p += channels) {
    pixels[p + static_cast<std::size_t>(alpha_index)] = table[pixels[p + static_cast<std::size_t>(alpha_index)]];
    pixels[p + static_cast<std::size_t>(coverage_index)] = table[pixels[p + static_cast<std::size_t>(coverage_index)]];
  }
  return true;
}

std::shared_ptr<const LoadedImage> StripCompositor::get_or_load_image(const ImageSourceRef& ref,
                                                                      const SourceCacheKey& key,
                                                                      bool allow_alpha_optimization) const {
  const bool optimize = allow_alpha_optimization && config_.image_processing.alpha_optimization_enabled;
  const std::string image_key = optimize ? key.text + kAlphaOptimizedSuffix : key.text;
  std::optional<BuildOnce::Claim> claim;
  if (key.cacheable) {
    std::unique_lock<std::mutex> lock(cache_mutex_);
    for (;;) {
      if (auto it = image_cache_.find(image_key); it != image_cache_.end()) return it->second.value;
      if (image_loads_.claim_or_wait(lock, image_key)) break;
    }
    lock.unlock();
    claim.emplace(image_loads_, cache_mutex_, image_key);
  }
  auto image = std::make_shared<LoadedImage>(ImageLoader::load_for_rip(ref, png_rgb_use_for(icc_settings(), ref.path),
                                                                       config_.source_memory_limit_bytes));
  if (optimize && image->has_alpha) {
    const int alpha = channel_index_of(image->channels, ChannelRole::alpha);
    std::string error;
    if (alpha < 0 || !optimize_rip_source_alpha(image->pixels, image->bytes_per_pixel, alpha,
                                                channel_index_of(image->channels, ChannelRole::opacity),
                                                config_.image_processing, error, image->alpha_association)) {
      throw std::runtime_error("Alpha optimization failed: " + error);
    }
  }
  std::shared_ptr<const LoadedImage> result = image;
  if (!key.cacheable) return result;
  std::lock_guard<std::mutex> lock(cache_mutex_);
  auto [it, inserted] = image_cache_.try_emplace(image_key, CacheEntry<std::shared_ptr<const LoadedImage>>{result, 0});
  if (!inserted) return it->second.value;  // another thread loaded it first
  it->second.bytes = loaded_image_bytes(*result);
  image_cache_bytes_ += it->second.bytes;
  prune_image_cache_after_insert_locked(image_key);
  return result;
}

std::shared_ptr<RasterSource> StripCompositor::get_or_open_raster_source(const ImageSourceRef& ref,
                                                                         const SourceCacheKey& key,
                                                                         WorkerRasterSourceCache* worker) const {
  if (worker != nullptr && key.cacheable) {
    if (auto it = worker->sources.find(key.text); it != worker->sources.end()) {
      add_profile_count(&StripCompositorProfileStats::source_cache_hits, 1);
      return it->second;
    }
    if (worker->rows_unavailable.count(key.text) != 0) {
      add_profile_count(&StripCompositorProfileStats::source_cache_hits, 1);
      return nullptr;
    }
  }
  if (key.cacheable) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    if (worker != nullptr &&
        (image_cache_.count(key.text) != 0 || image_cache_.count(key.text + kAlphaOptimizedSuffix) != 0)) {
      return nullptr;  // the decoded image is here already
    }
    if (auto it = raster_source_cache_.find(key.text); it != raster_source_cache_.end()) return it->second.value;
  }
  std::shared_ptr<RasterSource> source = open_raster_source_for_rip(ref, png_rgb_use_for(icc_settings(), ref.path),
                                                                    config_.source_memory_limit_bytes);
  add_profile_count(&StripCompositorProfileStats::source_opens, 1);
  if (!key.cacheable || source == nullptr) return source;
  if (source->is_shareable_across_threads()) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto [it, inserted] =
        raster_source_cache_.try_emplace(key.text, CacheEntry<std::shared_ptr<RasterSource>>{source, 0});
    if (!inserted) return it->second.value;
    it->second.bytes = raster_source_bytes(*source);
    raster_source_cache_bytes_ += it->second.bytes;
    prune_raster_source_cache_after_insert_locked(key.text);
    return source;
  }
  if (worker == nullptr) return source;
  if (source->supports_native_row_reads()) {
    if (worker->sources.size() >= WorkerRasterSourceCache::kCapacity) worker->sources.erase(worker->sources.begin());
    worker->sources[key.text] = source;
    return source;
  }
  if (worker->rows_unavailable.size() >= WorkerRasterSourceCache::kCapacity &&
      worker->rows_unavailable.count(key.text) == 0) {
    worker->rows_unavailable.erase(worker->rows_unavailable.begin());
  }
  worker->rows_unavailable.insert(key.text);
  return nullptr;
}

void StripCompositor::evict_raster_source(const SourceCacheKey& key, const RasterSource* source,
                                          WorkerRasterSourceCache* worker, bool remember_full_load) const {
  if (!key.cacheable) return;
  if (worker != nullptr) {
    if (auto it = worker->sources.find(key.text); it != worker->sources.end() && it->second.get() == source) {
      worker->sources.erase(it);
    }
  }
  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    if (auto it = raster_source_cache_.find(key.text);
        it != raster_source_cache_.end() && it->second.value.get() == source) {
      raster_source_cache_bytes_ -= std::min(raster_source_cache_bytes_, it->second.bytes);
      raster_source_cache_.erase(it);
    }
  }
  if (remember_full_load && worker != nullptr) {
    if (worker->rows_unavailable.size() >= WorkerRasterSourceCache::kCapacity &&
        worker->rows_unavailable.count(key.text) == 0) {
      worker->rows_unavailable.erase(worker->rows_unavailable.begin());
    }
    worker->rows_unavailable.insert(key.text);
  }
}

std::shared_ptr<std::mutex> StripCompositor::get_raster_source_use_mutex(const SourceCacheKey& key) const {
  if (!key.cacheable) return std::make_shared<std::mutex>();
  std::lock_guard<std::mutex> lock(cache_mutex_);
  std::weak_ptr<std::mutex>& slot = source_use_mutexes_[key.text];
  std::shared_ptr<std::mutex> mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  if (source_use_mutexes_.size() > kUseMutexSweepAbove) {
    for (auto it = source_use_mutexes_.begin(); it != source_use_mutexes_.end();) {
      if (it->first != key.text && it->second.expired()) {
        it = source_use_mutexes_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return mutex;
}

void StripCompositor::prune_image_cache_after_insert_locked(const std::string& key) const {
  prune_after_insert(image_cache_, key, kImageCacheEntries, byte_caps_.images, image_cache_bytes_,
                     [](const auto& e) { return e.bytes; });
}

void StripCompositor::prune_raster_source_cache_after_insert_locked(const std::string& key) const {
  prune_after_insert(raster_source_cache_, key, kRasterSourceCacheEntries, byte_caps_.raster_sources,
                     raster_source_cache_bytes_, [](const auto& e) { return e.bytes; });
}

void StripCompositor::prune_prepared_item_cache_after_insert_locked(const std::string& key) const {
  prune_after_insert(prepared_cache_, key, kPreparedCacheEntries, byte_caps_.prepared_rasters, prepared_cache_bytes_,
                     [](const auto& e) { return e.bytes; });
}

void StripCompositor::prune_white_kind_cache_after_insert_locked(const std::string& key) const {
  std::uint64_t no_bytes = 0;
  prune_after_insert(white_kind_cache_, key, kWhiteKindCacheEntries, ~std::uint64_t{0}, no_bytes,
                     [](bool) { return std::uint64_t{0}; });
}

void StripCompositor::clear_image_cache() const {
  clear_private_worker_lanes();
  std::lock_guard<std::mutex> lock(cache_mutex_);
  image_cache_.clear();
  image_cache_bytes_ = 0;
  raster_source_cache_.clear();
  raster_source_cache_bytes_ = 0;
  source_use_mutexes_.clear();
  prepared_cache_.clear();
  prepared_cache_bytes_ = 0;
  white_kind_cache_.clear();
  std::lock_guard<std::mutex> text_lock(annotation_text_mutex_);
  annotation_text_cache_.clear();
  annotation_text_bytes_ = 0;
}

// Runs `use` on the shared source cached for the path (page 0, alpha
// optimisation allowed) under its use mutex; `fallback` when none is cached.
template <typename Result, typename Use>
Result with_cached_source(const StripCompositor& compositor, const std::string& path, Result fallback, Use use) {
  const StripCompositor::SourceCacheKey key = compositor.make_source_cache_key(ImageSourceRef{path, 0}, true);
  if (!key.cacheable) return fallback;
  std::shared_ptr<RasterSource> source = compositor.cached_raster_source(key);
  if (!source) return fallback;
  const auto use_mutex = compositor.get_raster_source_use_mutex(key);
  std::lock_guard<std::mutex> lock(*use_mutex);
  return use(*source);
}

std::shared_ptr<RasterSource> StripCompositor::cached_raster_source(const SourceCacheKey& key) const {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  auto it = raster_source_cache_.find(key.text);
  return it == raster_source_cache_.end() ? nullptr : it->second.value;
}

RasterSourceStats StripCompositor::debug_raster_source_stats(const std::string& path) const {
  return with_cached_source(*this, path, RasterSourceStats{}, [](RasterSource& s) { return s.stats(); });
}

std::string StripCompositor::debug_raster_source_mode(const std::string& path) const {
  return with_cached_source(*this, path, std::string(), [](RasterSource& s) { return s.row_read_mode(); });
}

}  // namespace dtf

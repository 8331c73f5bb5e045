#include "imaging/formats/png/png_hdr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/foundation/source_identity.h"

namespace dtf {
namespace {

// ITU-R BT.2100 HLG inverse OETF.
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.559910729529562;
// SMPTE ST 2084 (PQ).
constexpr double kPqM1 = 0.1593017578125;
constexpr double kPqM2 = 78.84375;
constexpr double kPqC1 = 0.8359375;
constexpr double kPqC2 = 18.8515625;
constexpr double kPqC3 = 18.6875;
constexpr double kPqInvM2 = 0.012683313515655966;
constexpr double kPqInvM1 = 6.277394636015326;
constexpr double kPq100 = 0.508078421517399;  // PQ(100 cd/m²)
// BT.2100 HLG OOTF for a 1000 cd/m² display, system gamma 1.2.
constexpr double kHlgDisplayPeak = 1000.0;
constexpr double kHlgOotfExponent = 0.2;
constexpr double kSdrReference = 100.0;
constexpr double kLinearGain = 0.01;  // 1 / 100 cd/m²
constexpr std::size_t kPeakCacheEntries = 64;

std::atomic<std::uint64_t> g_peak_measurements{0};

double pq_encode(double light) {
  const double y = std::pow(light / 10000.0, kPqM1);
  return std::pow((kPqC1 + kPqC2 * y) / (1.0 + kPqC3 * y), kPqM2);
}

double pq_decode(double e) {
  const double p = std::pow(e, kPqInvM2);
  return 10000.0 * std::pow(std::max(p - kPqC1, 0.0) / (kPqC2 - kPqC3 * p), kPqInvM1);
}

double hlg_ootf_scale(const HdrSignal& s, double r, double g, double b) {
  const double ys = std::fabs(s.weights[0] * r + s.weights[1] * g + s.weights[2] * b);
  return kHlgDisplayPeak * std::pow(ys, kHlgOotfExponent);
}

// ---------------------------------------------------------------------------
// Whole-file scans

struct PeakScan {
  const HdrSignal* signal = nullptr;
  ThumbnailSamples* samples = nullptr;
  const HdrSignal* check = nullptr;
  bool measure = false;
  std::uint32_t max_code = 0;
  double max_value = 0.0;
  char message[256] = {};
  std::jmp_buf jump;
  png_bytep row = nullptr;  // libpng's allocation, freed on every exit

  [[noreturn]] static void on_error(png_structp png, png_const_charp text) {
    auto* scan = static_cast<PeakScan*>(png_get_error_ptr(png));
    std::strncpy(scan->message, text && *text ? text : "unknown libpng error", sizeof(scan->message) - 1);
    scan->message[sizeof(scan->message) - 1] = '\0';
    std::longjmp(scan->jump, 1);
  }

  static void read_row(png_structp png, png_row_infop row_info, png_bytep row);
};

void PeakScan::read_row(png_structp png, png_row_infop row_info, png_bytep row) {
  auto* scan = static_cast<PeakScan*>(png_get_user_transform_ptr(png));
  const HdrSignal& signal = *scan->signal;
  if (row_info->channels != 4 || row_info->bit_depth != signal.bit_depth) {
    png_error(png, "unexpected sample layout during HDR measurement");
  }
  const bool wide = signal.bit_depth == 16;
  const std::size_t bpp = wide ? 8 : 4;
  if (ThumbnailSamples* t = scan->samples) {
    if (t->rows_taken < t->height &&
        t->rows_seen == (2ULL * t->rows_taken + 1) * t->source_height / (2ULL * t->height)) {
      std::uint8_t* dst = t->pixels.data() + static_cast<std::size_t>(t->rows_taken) * t->width * bpp;
      for (std::size_t offset : t->columns) {
        std::memcpy(dst, row + offset, bpp);
        dst += bpp;
      }
      ++t->rows_taken;
    }
    ++t->rows_seen;
  }
  if (!scan->measure && !scan->check) return;
  for (std::uint32_t x = 0; x < row_info->width; ++x) {
    const png_byte* p = row + x * bpp;
    std::uint32_t r, g, b, a;
    if (wide) {
      r = static_cast<std::uint32_t>(p[0]) << 8 | p[1];
      g = static_cast<std::uint32_t>(p[2]) << 8 | p[3];
      b = static_cast<std::uint32_t>(p[4]) << 8 | p[5];
      a = static_cast<std::uint32_t>(p[6]) << 8 | p[7];
    } else {
      r = p[0];
      g = p[1];
      b = p[2];
      a = p[3];
    }
    if (a == 0) continue;
    if (scan->measure) {
      if (signal.hlg) {
        const double lr = signal.decode[r], lg = signal.decode[g], lb = signal.decode[b];
        const double scale = hlg_ootf_scale(signal, lr, lg, lb);
        scan->max_value = std::max({scan->max_value, lr * scale, lg * scale, lb * scale});
      } else {
        scan->max_code = std::max({scan->max_code, r, g, b});
      }
    }
    if (scan->check && scan->check->declared_peak != 0.0 && !hdr_pixel_within_declared_peak(*scan->check, r, g, b)) {
      png_error(png, "PNG cLLI: visible samples exceed the declared content light level");
    }
  }
}

// Reads every row of every pass through the scan, keeping none. No object
// with a destructor lives in this frame: libpng errors leave through the
// scan's jump buffer.
bool read_peak_rows(std::FILE* file, PeakScan& scan) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &scan, PeakScan::on_error,
                                           PngColorTransform::warning);
  if (!png) {
    std::strcpy(scan.message, "cannot create reader");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::strcpy(scan.message, "cannot create info");
    return false;
  }
  if (setjmp(scan.jump)) {
    if (scan.row) png_free(png, scan.row);
    scan.row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, file, png_read_from_file);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  PngColorTransform::prepare_metadata(png);
  png_read_info(png, info);
  if (const ThumbnailSamples* t = scan.samples) {
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_image_width(png, info) != t->source_width ||
        png_get_image_height(png, info) != t->source_height) {
      png_error(png, "PNG: thumbnail source geometry changed");
    }
  }
  expand_straight_rgba(png, info);
  png_set_read_user_transform_fn(png, PeakScan::read_row);
  png_set_user_transform_info(png, &scan, static_cast<int>(scan.signal->bit_depth), 4);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  scan.row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, scan.row, nullptr);
  }
  png_read_end(png, nullptr);
  png_free(png, scan.row);
  scan.row = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The generation of an open file, empty when it cannot be taken.
std::string generation_of(const PngReadFile& file) {
  try {
    return file.file ? file.read_generation() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string fresh_generation(const std::string& path) {
  PngReadFile fresh;
  fresh.open(path);
  return generation_of(fresh);
}

void scan_hdr_source(PngReadFile& file, const std::string& key, PeakScan& scan) {
  PngReadFile again;
  again.open(file.path);
  if (generation_of(again) != key) throw std::runtime_error("PNG: source changed before HDR measurement");
  if (!read_peak_rows(again.file, scan)) {
    throw std::runtime_error(std::string("PNG: HDR measurement failed: ") + scan.message);
  }
  if (generation_of(again) != key || fresh_generation(file.path) != key) {
    throw std::runtime_error("PNG: source changed during HDR measurement");
  }
}

// ---------------------------------------------------------------------------
// Peak cache: most recently used first, at most 64 entries, keyed by the
// file's read generation. A measurement runs outside the lock; concurrent
// decodes of one generation wait on the same future.

struct PeakCache {
  std::mutex mutex;
  std::list<std::pair<std::string, std::shared_future<double>>> entries;
};

PeakCache& peak_cache() {
  static PeakCache cache;
  return cache;
}

double cached_peak(const HdrSignal& signal, PngReadFile& file, ThumbnailSamples* samples) {
  const std::string key = file.read_generation();
  if (samples && samples->key != key) throw std::runtime_error("PNG: source changed while reading thumbnail metadata");
  PeakCache& cache = peak_cache();
  std::shared_future<double> future;
  std::promise<double> promise;
  bool measure = false;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto hit = std::find_if(cache.entries.begin(), cache.entries.end(),
                            [&](const auto& entry) { return entry.first == key; });
    if (hit != cache.entries.end()) {
      cache.entries.splice(cache.entries.begin(), cache.entries, hit);
      future = hit->second;
    } else {
      if (cache.entries.size() >= kPeakCacheEntries) {
        for (auto it = cache.entries.rbegin(); it != cache.entries.rend(); ++it) {
          if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            cache.entries.erase(std::next(it).base());
            break;
          }
        }
      }
      future = promise.get_future().share();
      if (cache.entries.size() < kPeakCacheEntries) cache.entries.emplace_front(key, future);
      measure = true;
    }
  }
  if (measure) {
    ++g_peak_measurements;
    try {
      PeakScan scan;
      scan.signal = &signal;
      scan.samples = samples;
      scan.measure = true;
      scan_hdr_source(file, key, scan);
      promise.set_value(signal.hlg ? scan.max_value : signal.decode[scan.max_code]);
    } catch (...) {
      promise.set_exception(std::current_exception());
      std::lock_guard<std::mutex> lock(cache.mutex);
      cache.entries.remove_if([&](const auto& entry) { return entry.first == key; });
    }
  }
  const double peak = future.get();
  if (file.read_generation() != key) throw std::runtime_error("PNG: source changed while obtaining its HDR range");
  return peak;
}

// ---------------------------------------------------------------------------
// Provenance registry

struct DerivedRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<const PngDerivedColour>> records;
};

DerivedRegistry& derived_registry() {
  static DerivedRegistry registry;
  return registry;
}

}  // namespace

// ---------------------------------------------------------------------------
// Signal

std::unique_ptr<HdrSignal> build_hdr_signal(png_structp png, png_infop info, const HdrMetadata& metadata,
                                            const Chromaticities& chromaticities, bool narrow_range,
                                            PngReadFile& file, ThumbnailSamples* samples) {
  auto signal = std::make_unique<HdrSignal>();
  HdrSignal& s = *signal;
  s.hlg = metadata.transfer == 18;
  s.bit_depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  s.weights = luma_weights(chromaticities);

  const std::size_t codes = s.bit_depth == 16 ? 65536 : 256;
  const double scale = s.bit_depth == 16 ? 256.0 : 1.0;
  s.decode.resize(codes);
  for (std::size_t c = 0; c < codes; ++c) {
    const double v = narrow_range ? (static_cast<double>(c) - 16.0 * scale) / (219.0 * scale)
                                  : static_cast<double>(c) / static_cast<double>(codes - 1);
    const double a = std::fabs(v);
    const double light = s.hlg ? (a <= 0.5 ? a * a / 3.0 : (std::exp((a - kHlgC) / kHlgA) + kHlgB) / 12.0)
                               : pq_decode(a);
    s.decode[c] = std::copysign(light, v);
  }

  std::shared_ptr<const PngDerivedColour> record = reference_for_path(normalize_path_utf8(file.path));
  const double cll_limit = s.hlg ? 1000.0 : 10000.0;
  if (record && record->generation == file.read_generation()) {
    s.peak = record->hdr_reference;
  } else if (metadata.max_cll > 0.0 && metadata.max_cll <= cll_limit && metadata.max_fall <= metadata.max_cll &&
             (metadata.mastering_max_luminance == 0.0 ||
              (metadata.max_cll <= metadata.mastering_max_luminance &&
               metadata.mastering_min_luminance < metadata.mastering_max_luminance))) {
    s.peak = s.declared_peak = metadata.max_cll;
  } else {
    s.peak = cached_peak(s, file, samples);
  }

  if (!s.hlg && s.peak > kSdrReference) {
    s.gain.resize(codes);
    for (std::size_t c = 0; c < codes; ++c) s.gain[c] = eetf_gain(s.decode[c], s.peak);
  }
  return signal;
}

double eetf_gain(double light, double peak) {
  if (light <= 0.0 || peak <= kSdrReference) return kLinearGain;
  const double pw = pq_encode(peak);
  const double max_lum = kPq100 / pw;
  const double ks = 1.5 * max_lum - 0.5;
  const double e1 = std::min(pq_encode(light) / pw, 1.0);
  if (e1 <= ks) return kLinearGain;
  const double t = (e1 - ks) / (1.0 - ks);
  const double t2 = t * t, t3 = t2 * t;
  const double e2 = (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1.0 - ks) + (-2 * t3 + 3 * t2) * max_lum;
  const double out = pq_decode(e2 * pw);
  return out / (kSdrReference * light);
}

void hdr_convert_pixel(const HdrSignal& s, std::uint32_t r, std::uint32_t g, std::uint32_t b, float out[3]) {
  double lr = s.decode[r], lg = s.decode[g], lb = s.decode[b];
  if (s.hlg) {
    const double scale = hlg_ootf_scale(s, lr, lg, lb);
    lr *= scale;
    lg *= scale;
    lb *= scale;
  }
  const std::uint32_t i = std::max({r, g, b});
  const double gain = !s.gain.empty() ? s.gain[i] : eetf_gain(std::max({lr, lg, lb}), s.peak);
  out[0] = static_cast<float>(lr * gain);
  out[1] = static_cast<float>(lg * gain);
  out[2] = static_cast<float>(lb * gain);
}

bool hdr_pixel_within_declared_peak(const HdrSignal& s, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  const std::uint32_t i = std::max({r, g, b});
  double m = 0.0, step = 0.0;
  if (s.hlg) {
    const double lr = s.decode[r], lg = s.decode[g], lb = s.decode[b];
    const double scale = hlg_ootf_scale(s, lr, lg, lb);
    m = std::max({lr, lg, lb}) * scale;
    if (i != 0 && s.decode[i] > 0.0) step = m * (1.0 - std::pow(s.decode[i - 1] / s.decode[i], 1.2));
  } else {
    m = s.decode[i];
    step = s.decode[i] - s.decode[i == 0 ? 0 : i - 1];
  }
  return m <= s.declared_peak + 0.0001 + 0.51 * step;
}

void collect_hdr_samples(PngReadFile& file, const std::string& key, const HdrSignal& signal,
                         ThumbnailSamples& samples, const HdrSignal* check) {
  PeakScan scan;
  scan.signal = &signal;
  scan.samples = &samples;
  scan.check = check;
  scan.measure = false;
  scan_hdr_source(file, key, scan);
}

std::shared_ptr<const PngDerivedColour> reference_for_path(const std::string& normal_path) {
  DerivedRegistry& registry = derived_registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.records.find(normal_path);
  return it == registry.records.end() ? nullptr : it->second.lock();
}

std::shared_ptr<const PngDerivedColour> bind_png_derived_colour(const std::string& normal_path,
                                                                const std::shared_ptr<const PngDerivedColour>& record) {
  DerivedRegistry& registry = derived_registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto it = registry.records.begin(); it != registry.records.end();) {
    it = it->second.expired() ? registry.records.erase(it) : std::next(it);
  }
  const auto found = registry.records.find(normal_path);
  if (found != registry.records.end()) {
    if (auto bound = found->second.lock(); bound && bound->generation == record->generation) {
      if (bound->source_generation == record->source_generation && bound->hdr_reference == record->hdr_reference) {
        return bound;
      }
      throw std::runtime_error("The processed PNG generation has conflicting source colour provenance.");
    }
  }
  registry.records[normal_path] = record;
  return record;
}

std::uint64_t png_hdr_peak_measurements() { return g_peak_measurements.load(); }

}  // namespace dtf

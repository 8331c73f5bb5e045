#include "imaging/formats/png/png_device_colour.h"

#include <list>
#include <mutex>
#include <stdexcept>

#include "imaging/formats/png/png_hdr.h"
#include "imaging/formats/png/png_processed_colour.h"
#include "imaging/formats/png/png_source_alpha.h"

namespace dtf {
namespace {

constexpr std::uint32_t kRunPixels = 256;
constexpr std::size_t kCacheEntries = 4;

// A coded sample as an index into a decode table sized for the file's own
// depth (256 or 65536 entries), whichever depth the caller delivers.
inline std::uint32_t table_code(std::uint32_t v, bool wide_input, std::size_t table_size) {
  if (table_size > 256) return wide_input ? v : v * 257u;
  return wide_input ? v >> 8 : v;
}

struct DeviceColourEntry {
  std::string generation;
  std::string source_generation;
  double hdr_reference = 0.0;
  std::shared_ptr<const PngDeviceColour> model;
};

// Most recently used first. The mutex is never held while a file is read.
struct DeviceColourCache {
  std::mutex mutex;
  std::list<DeviceColourEntry> entries;
};

DeviceColourCache& device_colour_cache() {
  static DeviceColourCache cache;
  return cache;
}

std::shared_ptr<const PngDeviceColour>* find_entry(DeviceColourCache& cache, const std::string& generation,
                                                   const std::string& source_generation, double hdr_reference) {
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->generation == generation && it->source_generation == source_generation &&
        it->hdr_reference == hdr_reference) {
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return &cache.entries.front().model;
    }
  }
  return nullptr;
}

}  // namespace

cmsHTRANSFORM PngDeviceColourModel::create_transform(cmsContext context, cmsHPROFILE output_profile,
                                                     cmsUInt32Number output_format, cmsUInt32Number intent,
                                                     cmsUInt32Number flags, bool has_16bit_input) const {
  std::lock_guard<std::mutex> lock(state_.lock);
  cmsUInt32Number input_format = 0;
  if (state_.hdr || !state_.narrow_decode.empty()) {
    input_format = TYPE_RGB_FLT;
  } else if (state_.gray_profile) {
    input_format = has_16bit_input ? TYPE_GRAY_16 : TYPE_GRAY_8;
  } else {
    input_format = has_16bit_input ? TYPE_RGB_16 : TYPE_RGB_8;
  }
  return cmsCreateTransformTHR(context, state_.declared_profile, input_format, output_profile, output_format, intent,
                               flags);
}

void PngDeviceColourModel::convert(cmsHTRANSFORM transform, const std::uint8_t* rgb8, const std::uint16_t* rgb16,
                                   std::uint8_t* out, std::uint32_t count, std::uint32_t out_stride) const {
  const PngColorTransform::State& s = state_;
  const bool wide = rgb16 != nullptr;
  if (!s.gray_profile && !s.hdr && s.narrow_decode.empty()) {
    cmsDoTransform(transform, wide ? static_cast<const void*>(rgb16) : static_cast<const void*>(rgb8), out, count);
    return;
  }
  float floats[kRunPixels * 3];
  std::uint16_t gray16[kRunPixels];
  std::uint8_t gray8[kRunPixels];
  for (std::uint32_t start = 0; start < count; start += kRunPixels) {
    const std::uint32_t n = std::min(kRunPixels, count - start);
    const void* input = floats;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t k = (static_cast<std::size_t>(start) + i) * 3;
      const std::uint32_t r = wide ? rgb16[k] : rgb8[k];
      const std::uint32_t g = wide ? rgb16[k + 1] : rgb8[k + 1];
      const std::uint32_t b = wide ? rgb16[k + 2] : rgb8[k + 2];
      if (s.hdr) {
        const std::size_t size = s.hdr->decode.size();
        hdr_convert_pixel(*s.hdr, table_code(r, wide, size), table_code(g, wide, size), table_code(b, wide, size),
                          floats + 3 * i);
      } else if (!s.narrow_decode.empty()) {
        const std::size_t size = s.narrow_decode.size();
        floats[3 * i] = s.narrow_decode[table_code(r, wide, size)];
        floats[3 * i + 1] = s.narrow_decode[table_code(g, wide, size)];
        floats[3 * i + 2] = s.narrow_decode[table_code(b, wide, size)];
      } else if (wide) {
        gray16[i] = static_cast<std::uint16_t>(r);
        input = gray16;
      } else {
        gray8[i] = static_cast<std::uint8_t>(r);
        input = gray8;
      }
    }
    cmsDoTransform(transform, input, out + static_cast<std::size_t>(start) * out_stride, n);
  }
}

std::shared_ptr<const PngDeviceColour> PngColorTransform::device_colour(png_structp png, png_infop info,
                                                                        PngReadFile& file) {
  auto model = std::make_shared<PngDeviceColourModel>();
  State& s = model->state();
  s.device_mode = true;
  s.open(png, info, false, file, nullptr);
  if (!s.declared_profile) return nullptr;
  return model;
}

std::string png_source_generation(const std::string& path) {
  PngReadFile file;
  file.open(path);
  return file.read_generation();
}

std::shared_ptr<const PngDeviceColour> read_png_device_colour(const std::string& path) {
  const std::string generation = png_source_generation(path);
  const std::shared_ptr<const PngDerivedColour> record = find_processed_png_colour(path);
  const std::string source_generation = record ? record->source_generation : std::string();
  const double hdr_reference = record ? record->hdr_reference : 0.0;
  DeviceColourCache& cache = device_colour_cache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto* hit = find_entry(cache, generation, source_generation, hdr_reference)) return *hit;
  }

  SourceAlpha original(path);
  original.begin(false, false);
  if (original.generation() != generation) throw std::runtime_error("PNG changed before reading its device colour.");
  std::shared_ptr<const PngDeviceColour> model =
      PngColorTransform::device_colour(original.png(), original.info(), original.original());
  original.check_source();

  std::lock_guard<std::mutex> lock(cache.mutex);
  // Another thread may have built the same model meanwhile; its copy wins.
  if (auto* hit = find_entry(cache, generation, source_generation, hdr_reference)) return *hit;
  if (cache.entries.size() >= kCacheEntries) cache.entries.pop_back();
  cache.entries.push_front(DeviceColourEntry{generation, source_generation, hdr_reference, model});
  return model;
}

}  // namespace dtf

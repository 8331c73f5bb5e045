// What each sample of a TIFF pixel means (colour, process ink, alpha, white
// or spot ink, and its name), from the photometric interpretation, the TIFF
// 6.0 ExtraSamples, InkSet, InkNames, NumberOfInks and DotRange fields, and
// the data Photoshop stores in a TIFF: the image resource block (tag 34377,
// "8BIM" resources 1006 and 1045, alpha channel names) and the layer and
// mask data (tag 37724, ImageSourceData), from which the transparency of a
// flattened RGB file is recovered.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/logger.h"
#include "imaging/formats/tiff/tiff_reader_internal.h"

namespace dtf {
namespace {

constexpr ttag_t kPhotoshopResourcesTag = 34377;
constexpr ttag_t kPhotoshopSourceDataTag = 37724;

// libtiff may know neither tag; registering them again is harmless.
const TIFFFieldInfo photoshop_field[] = {
    {kPhotoshopResourcesTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("PhotoshopImageResources")}};
const TIFFFieldInfo photoshop_source_field[] = {
    {kPhotoshopSourceDataTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("PhotoshopImageSourceData")}};

constexpr char kLayerDataHeader[] = "Adobe Photoshop Document Data Block";  // 35 characters and its NUL
constexpr std::size_t kLayerDataHeaderSize = 36;
constexpr std::size_t kMaxAlphaNames = 64;

bool read_custom_tag(TIFF* handle, const TIFFFieldInfo* field, ttag_t tag, std::vector<std::uint8_t>& bytes) {
  TIFFMergeFieldInfo(handle, field, 1);
  std::uint32_t count = 0;
  void* data = nullptr;
  if (!TIFFGetField(handle, tag, &count, &data) || count == 0 || data == nullptr) return false;
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes.assign(begin, begin + count);
  return true;
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::string ink_key(const std::string& name) {
  std::string key;
  for (unsigned char c : name) {
    if (std::isalnum(c) && c < 128) key.push_back(static_cast<char>(std::tolower(c)));
  }
  return key;
}

bool names_white_ink(const std::string& name) {
  const std::string key = ink_key(name);
  return key == "w" || key.find("white") != std::string::npos || key.find("wht") != std::string::npos;
}

// A tagged block of Photoshop's layer data: byte order and length width.
struct BlockFormat {
  bool little_endian = false;
  bool wide = false;  // 8-byte lengths
};

bool psd_fourcc_is(const std::uint8_t* p, const char* code, const BlockFormat& f) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] != static_cast<std::uint8_t>(code[f.little_endian ? 3 - i : i])) return false;
  }
  return true;
}

std::uint64_t read_uint(const std::uint8_t* p, std::size_t width, bool little_endian) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    v = v << 8 | p[little_endian ? width - 1 - i : i];
  }
  return v;
}

bool psd_read_size(const std::vector<std::uint8_t>& data, std::size_t& pos, std::size_t width, bool little_endian,
                   std::uint64_t& value) {
  if (data.size() < width || pos > data.size() - width) return false;
  value = read_uint(data.data() + pos, width, little_endian);
  pos += width;
  return true;
}

bool psd_read_i32(const std::vector<std::uint8_t>& data, std::size_t& pos, bool little_endian, std::int32_t& value) {
  std::uint64_t raw = 0;
  if (!psd_read_size(data, pos, 4, little_endian, raw)) return false;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  return true;
}

// One channel's image data (compression, then a raw or PackBits plane) into
// a w × h plane.
bool psd_decode_channel(const std::vector<std::uint8_t>& data, std::size_t& pos, std::uint64_t declared,
                        std::uint32_t w, std::uint32_t h, const BlockFormat& f, std::vector<std::uint8_t>& plane) {
  if (declared < 2 || pos > data.size() || declared > data.size() - pos) return false;
  const std::size_t end = pos + static_cast<std::size_t>(declared);
  std::uint64_t compression = 0;
  if (!psd_read_size(data, pos, 2, f.little_endian, compression)) return false;
  // The plane is allocated only once the data is known to be able to fill
  // it: layer bounds are outside data like any other.
  const std::uint64_t plane_size = checked_mul_size(w, h, "Photoshop TIFF layer channel");
  if (compression == 0) {
    if (plane_size > end - pos) return false;
    plane.assign(data.data() + pos, data.data() + pos + plane_size);
    pos += plane_size;
    return pos <= end;
  }
  if (compression != 1) return false;

  const std::size_t count_width = f.wide ? 4 : 2;
  if (end - std::min(pos, end) < checked_mul_size(h, count_width, "Photoshop TIFF layer row counts")) return false;
  std::vector<std::uint64_t> counts(h);
  for (std::uint32_t y = 0; y < h; ++y) {
    counts[y] = read_uint(data.data() + pos, count_width, f.little_endian);
    if (counts[y] < packbits_least_bytes(w)) return false;
    pos += count_width;
  }
  plane.assign(static_cast<std::size_t>(plane_size), 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint64_t count = counts[y];
    if (count > end - pos) return false;
    const std::uint8_t* src = data.data() + pos;
    std::uint8_t* row = plane.data() + checked_mul_size(y, w, "Photoshop TIFF layer row");
    std::uint64_t used = 0;
    std::uint32_t x = 0;
    while (used < count) {
      const auto n = static_cast<std::int8_t>(src[used++]);
      if (n == -128) continue;
      if (n < 0) {
        const std::uint32_t run = static_cast<std::uint32_t>(1 - n);
        if (used >= count || run > w - x) return false;
        std::memset(row + x, src[used++], run);
        x += run;
      } else {
        const std::uint32_t run = static_cast<std::uint32_t>(n) + 1;
        if (run > count - used || run > w - x) return false;
        std::memcpy(row + x, src + used, run);
        used += run;
        x += run;
      }
    }
    if (x != w) return false;
    pos += count;
  }
  return pos <= end;
}

}  // namespace

// ---------------------------------------------------------------------------
// Channel roles

void TiffReader::Impl::build_channels(ImageMeta& meta, std::uint16_t photometric) const {
  Logger& log = Logger::instance();
  const std::uint16_t spp = meta.samples_per_pixel;
  // libtiff completes a missing or short ExtraSamples list with 0 for every
  // sample beyond the colour ones, but only its defaulted read reports it.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_values = nullptr;
  TIFFGetFieldDefaulted(handle, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_values);
  auto extra = [&](std::size_t i) -> std::uint16_t {
    return i < extra_count && extra_values ? extra_values[i] : 0;
  };
  auto alpha_name = [](std::uint16_t v) { return v == 1 ? "Alpha(assoc)" : "Alpha(unassoc)"; };
  std::vector<ChannelInfo>& channels = meta.channels;
  channels.clear();

  if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
    channels.push_back(make_channel(ChannelRole::colour, photometric == 1 ? "Gray" : "Gray(min-is-white)", 0));
    bool have_alpha = false;
    for (std::size_t i = 0; i + 1 < spp; ++i) {
      const auto index = static_cast<std::uint8_t>(i + 1);
      const std::uint16_t v = extra(i);
      if ((v == 1 || v == 2) && !have_alpha) {
        channels.push_back(make_channel(ChannelRole::alpha, alpha_name(v), index));
        have_alpha = true;
        log.log(LogLevel::DEBUG, "Grayscale ExtraSample[", i, "] -> Alpha (type=", v, ")");
      } else if (v == 0 && !have_alpha) {
        channels.push_back(make_channel(ChannelRole::alpha, "Alpha(inferred)", index));
        have_alpha = true;
        log.log(LogLevel::DEBUG, "Grayscale ExtraSample[", i, "] -> Alpha (inferred)");
      } else {
        channels.push_back(make_channel(ChannelRole::spot, "Spot_" + std::to_string(i), index));
        log.log(LogLevel::WARN, "Grayscale ExtraSample[", i, "] -> Spot (ignored)");
      }
    }
    return;
  }

  if (photometric == PHOTOMETRIC_RGB) {
    channels.push_back(make_channel(ChannelRole::colour, "Red", 0));
    channels.push_back(make_channel(ChannelRole::colour, "Green", 1));
    channels.push_back(make_channel(ChannelRole::colour, "Blue", 2));
    bool photoshop = false;
    if (spp == 4 && extra_count == 1 && extra(0) == 0) {
      std::vector<std::uint8_t> resources;
      photoshop = read_photoshop_image_resources_tag(resources);
    }
    bool have_alpha = false, have_white = false;
    for (std::size_t i = 0; i + 3 < spp; ++i) {
      const auto index = static_cast<std::uint8_t>(i + 3);
      const std::uint16_t v = extra(i);
      if ((v == 1 || v == 2) && !have_alpha) {
        channels.push_back(make_channel(ChannelRole::alpha, alpha_name(v), index));
        have_alpha = true;
        log.log(LogLevel::DEBUG, "RGB ExtraSample[", i, "] -> Alpha (type=", v, ")");
      } else if (v == 0 && !have_alpha && photoshop) {
        channels.push_back(make_channel(ChannelRole::alpha, "Alpha(Photoshop)", index));
        have_alpha = true;
        log.log(LogLevel::DEBUG, "RGB ExtraSample[", i, "] -> Alpha (Photoshop resources)");
      } else if (v == 0 && !have_white) {
        channels.push_back(make_channel(ChannelRole::white, "White", index));
        have_white = true;
        log.log(LogLevel::DEBUG, "RGB ExtraSample[", i, "] -> White (unspecified)");
      } else if (v == 0 && !have_alpha) {
        channels.push_back(make_channel(ChannelRole::alpha, "Alpha(inferred)", index));
        have_alpha = true;
        log.log(LogLevel::DEBUG, "RGB ExtraSample[", i, "] -> Alpha (inferred)");
      } else {
        channels.push_back(make_channel(ChannelRole::spot, "Spot_" + std::to_string(i), index));
        log.log(LogLevel::WARN, "RGB ExtraSample[", i, "] -> Spot (ignored)");
      }
    }
    return;
  }

  // Separated.
  std::vector<std::optional<ChannelInfo>> slots(spp);
  slots[0] = make_channel(ChannelRole::cyan, "Cyan", 0);
  slots[1] = make_channel(ChannelRole::magenta, "Magenta", 1);
  slots[2] = make_channel(ChannelRole::yellow, "Yellow", 2);
  slots[3] = make_channel(ChannelRole::black, "Black", 3);
  if (spp > 4) {
    const std::vector<std::string> ps_names = read_photoshop_extra_channel_names(spp);

    std::vector<std::string> ink_names;
    std::uint16_t ink_count = 0;
    const char* ink_text = nullptr;
    TIFFGetField(handle, TIFFTAG_NUMBEROFINKS, &ink_count);
    if (ink_count > 0 && TIFFGetField(handle, TIFFTAG_INKNAMES, &ink_text) && ink_text) {
      const std::size_t limit = std::min<std::size_t>(spp, ink_count);
      const std::uint64_t bound = checked_mul_size(limit, 256, "TIFF InkNames scan bound");
      // libtiff keeps InkNames only when it holds exactly NumberOfInks
      // NUL-terminated names, so scanning `limit` names stays in the value.
      std::size_t pos = 0;
      for (std::size_t k = 0; k < limit; ++k) {
        const std::size_t start = pos;
        while (pos < bound && ink_text[pos] != '\0') ++pos;
        if (pos >= bound) {
          log.log(LogLevel::WARN, "TiffReader: TIFF InkNames is not NUL-terminated within ", bound,
                  " bytes; ignoring remaining names");
          break;
        }
        ink_names.emplace_back(ink_text + start, pos - start);
        ++pos;
      }
      if (ink_count > spp) {
        log.log(LogLevel::WARN, "TiffReader: TIFF NumberOfInks=", ink_count, " exceeds samples-per-pixel=", spp,
                "; ignoring extra ink names");
      }
    }
    for (std::size_t k = 0; k < std::min<std::size_t>(4, ink_names.size()); ++k) slots[k]->name = ink_names[k];
    for (std::size_t k = 4; k < ink_names.size() && k < spp; ++k) {
      const std::string& name = ink_names[k];
      if (names_white_ink(name)) {
        slots[k] = make_channel(ChannelRole::white, name, static_cast<std::uint8_t>(k));
        log.log(LogLevel::DEBUG, "Spot channel '", name, "' -> White");
      } else {
        slots[k] = make_channel(ChannelRole::spot, name, static_cast<std::uint8_t>(k));
        log.log(LogLevel::DEBUG, "Spot channel '", name, "' at index ", k, " -> Spot");
      }
    }

    auto has_role = [&](ChannelRole role) {
      return std::any_of(slots.begin(), slots.end(),
                         [&](const auto& c) { return c && c->channel_role() == role; });
    };
    auto extra_spot_name = [&](std::size_t i) {
      return i < ps_names.size() && !ps_names[i].empty() ? ps_names[i] : "Spot_" + std::to_string(i);
    };
    if (extra_count > 0) {
      bool have_white = has_role(ChannelRole::white);
      bool have_alpha = has_role(ChannelRole::alpha);
      for (std::size_t i = 0; i < extra_count; ++i) {
        const std::size_t s = i + 4;
        if (s >= spp) {
          log.log(LogLevel::WARN, "TiffReader: ignoring ExtraSamples entry ", i, " beyond samples-per-pixel=", spp);
          break;
        }
        const std::uint16_t v = extra(i);
        const auto index = static_cast<std::uint8_t>(s);
        if (slots[s]) {
          if (v == 0 && slots[s]->channel_role() == ChannelRole::spot) meta.inverse_spot = true;
        } else if ((v == 1 || v == 2) && !have_alpha) {
          slots[s] = make_channel(ChannelRole::alpha, alpha_name(v), index);
          have_alpha = true;
          log.log(LogLevel::DEBUG, "ExtraSample[", i, "] -> Alpha (type=", v, ")");
        } else if (v == 0 && !have_white && (spp == 5 || (s == 8 && spp == 9))) {
          slots[s] = make_channel(ChannelRole::white, "White", index);
          have_white = true;
          log.log(LogLevel::DEBUG, "Separated ExtraSample[", i, "] -> White (legacy/positional)");
        } else if (v == 0) {
          const std::string name = extra_spot_name(i);
          slots[s] = make_channel(ChannelRole::spot, name, index);
          meta.inverse_spot = true;
          log.log(LogLevel::DEBUG, "Separated ExtraSample[", i, "] '", name, "' -> Spot (unspecified ink)");
        } else {
          slots[s] = make_channel(ChannelRole::spot, extra_spot_name(i), index);
          log.log(LogLevel::WARN, "ExtraSample[", i, "] -> Spot (ignored)");
        }
      }
      for (std::size_t s = 4; s < spp; ++s) {
        if (slots[s]) continue;
        slots[s] = make_channel(ChannelRole::spot, "Spot_" + std::to_string(s - 4), static_cast<std::uint8_t>(s));
        log.log(LogLevel::WARN, "Extra channel ", s - 4, " has no name/type; treating as Spot (ignored)");
      }
    } else if (!ink_names.empty()) {
      for (std::size_t s = 4; s < spp; ++s) {
        if (slots[s]) continue;
        slots[s] = make_channel(ChannelRole::spot, "Spot_" + std::to_string(s - 4), static_cast<std::uint8_t>(s));
        log.log(LogLevel::WARN, "Extra channel ", s - 4, " missing InkNames entry; treating as Spot (ignored)");
      }
    } else {
      log.log(LogLevel::WARN, "No InkNames / ExtraSamples tags. Treating ", spp - 4, " extra channel(s) as spot.");
      for (std::size_t s = 4; s < spp; ++s) {
        slots[s] = make_channel(ChannelRole::spot, "Spot_" + std::to_string(s - 4), static_cast<std::uint8_t>(s));
        log.log(LogLevel::WARN, "Extra channel ", s - 4, " has no InkNames/ExtraSamples signal; treating as Spot (ignored)");
      }
    }
  }
  for (auto& slot : slots) channels.push_back(std::move(*slot));
}

void TiffReader::Impl::apply_cmyk_alpha_association(ImageMeta& meta) const {
  if (meta.is_rgb || meta.samples_per_pixel != 5) return;
  const auto first_alpha = std::find_if(meta.channels.begin(), meta.channels.end(),
                                        [](const ChannelInfo& c) { return c.channel_role() == ChannelRole::alpha; });
  if (first_alpha == meta.channels.end() || first_alpha->index != 4) return;
  std::uint16_t ink_set = INKSET_CMYK, sample_format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(handle, TIFFTAG_INKSET, &ink_set);
  TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &sample_format);
  if (ink_set != INKSET_CMYK || sample_format != SAMPLEFORMAT_UINT) return;
  std::uint16_t dot_low = 0, dot_high = 255;
  if (TIFFGetField(handle, TIFFTAG_DOTRANGE, &dot_low, &dot_high) && (dot_low != 0 || dot_high != 255)) return;
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_values = nullptr;
  if (!TIFFGetFieldDefaulted(handle, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_values) || extra_count != 1) return;
  if (extra_values[0] == EXTRASAMPLE_ASSOCALPHA) meta.alpha_association = 2;
  if (extra_values[0] == EXTRASAMPLE_UNASSALPHA) meta.alpha_association = 1;
}

// ---------------------------------------------------------------------------
// Photoshop image resources

bool TiffReader::Impl::read_photoshop_image_resources_tag(std::vector<std::uint8_t>& bytes) const {
  return read_custom_tag(handle, photoshop_field, kPhotoshopResourcesTag, bytes);
}

std::vector<std::string> TiffReader::Impl::read_photoshop_extra_channel_names(std::uint16_t spp) const {
  std::vector<std::uint8_t> res;
  if (!read_photoshop_image_resources_tag(res)) return {};
  std::vector<std::string> pascal_names;
  std::vector<std::string> unicode_names;
  bool have_pascal = false;
  std::size_t pos = 0;
  const std::size_t size = res.size();
  while (size - pos >= 12) {
    const std::uint8_t* p = res.data() + pos;
    if (std::memcmp(p, "8BIM", 4) != 0 && std::memcmp(p, "8B64", 4) != 0) break;
    const std::uint16_t id = be16(p + 4);
    pos += 6;
    const std::size_t name_len = res[pos];
    std::size_t name_field = 1 + name_len;
    name_field += name_field & 1;
    if (name_field > size - pos) break;
    pos += name_field;
    if (size - pos < 4) break;
    const std::uint32_t data_size = be32(res.data() + pos);
    pos += 4;
    if (data_size > size - pos) break;
    const std::uint8_t* data = res.data() + pos;

    if (id == 1006 && !have_pascal) {
      have_pascal = true;
      std::size_t q = 0;
      while (q < data_size && pascal_names.size() < kMaxAlphaNames) {
        const std::size_t n = data[q];
        if (n == 0 && q + 1 == data_size) break;
        ++q;
        if (n > data_size - q) break;
        pascal_names.emplace_back(reinterpret_cast<const char*>(data + q), n);
        q += n;
      }
    } else if (id == 1045) {
      std::vector<std::string> names;
      std::size_t q = 0;
      for (std::size_t entry = 0; entry < kMaxAlphaNames && data_size - q >= 4; ++entry) {
        const std::uint32_t units = be32(data + q);
        if (units > 4096 || static_cast<std::uint64_t>(units) * 2 > data_size - q - 4) break;
        q += 4;
        std::string name;
        for (std::uint32_t u = 0; u < units; ++u, q += 2) {
          const std::uint16_t unit = be16(data + q);
          name.push_back(unit < 128 ? static_cast<char>(unit) : '?');
        }
        while (!name.empty() && name.back() == '\0') name.pop_back();
        if (!name.empty()) names.push_back(std::move(name));
      }
      unicode_names = std::move(names);
    }
    pos += data_size + (data_size & 1);
    if (pos > size) break;
  }
  std::vector<std::string> result = unicode_names.empty() ? pascal_names : unicode_names;
  if (result.size() == spp && spp >= 4) result.erase(result.begin(), result.begin() + 4);
  return result;
}

// ---------------------------------------------------------------------------
// Photoshop layer transparency

bool TiffReader::Impl::read_photoshop_layer_rgba(const ImageMeta& meta, std::vector<std::uint8_t>& rgba) const {
  if (!handle || !meta.is_rgb || meta.is_grayscale || meta.samples_per_pixel != 3) return false;
  if (std::any_of(meta.channels.begin(), meta.channels.end(),
                  [](const ChannelInfo& c) { return c.channel_role() == ChannelRole::alpha; })) {
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_custom_tag(handle, photoshop_source_field, kPhotoshopSourceDataTag, bytes)) return false;
  if (bytes.size() <= 48 || std::memcmp(bytes.data(), kLayerDataHeader, kLayerDataHeaderSize) != 0) return false;

  std::size_t pos = kLayerDataHeaderSize;
  while (bytes.size() - pos >= 12) {
    BlockFormat f;
    const std::uint8_t* sig = bytes.data() + pos;
    if (std::memcmp(sig, "8BIM", 4) == 0) {
    } else if (std::memcmp(sig, "MIB8", 4) == 0) {
      f.little_endian = true;
    } else if (std::memcmp(sig, "8B64", 4) == 0) {
      f.wide = true;
    } else if (std::memcmp(sig, "46B8", 4) == 0) {
      f.little_endian = f.wide = true;
    } else {
      return false;
    }
    const bool is_layer = psd_fourcc_is(bytes.data() + pos + 4, "Layr", f);
    pos += 8;
    std::uint64_t length = 0;
    if (!psd_read_size(bytes, pos, f.wide ? 8 : 4, f.little_endian, length)) return false;
    if (length > bytes.size() - pos) return false;
    if (!is_layer) {
      pos += static_cast<std::size_t>(length + (length & 1));
      if (pos > bytes.size()) return false;
      continue;
    }

    const std::vector<std::uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
    std::size_t p = 0;
    std::uint64_t raw = 0;
    if (!psd_read_size(block, p, 2, f.little_endian, raw)) return false;
    const auto layer_count = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
    if (layer_count != 1 && layer_count != -1) return false;
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    if (!psd_read_i32(block, p, f.little_endian, top) || !psd_read_i32(block, p, f.little_endian, left) ||
        !psd_read_i32(block, p, f.little_endian, bottom) || !psd_read_i32(block, p, f.little_endian, right)) {
      return false;
    }
    if (top < 0 || left < 0 || bottom <= top || right <= left || static_cast<std::uint32_t>(bottom) > meta.height ||
        static_cast<std::uint32_t>(right) > meta.width) {
      return false;
    }
    if (!psd_read_size(block, p, 2, f.little_endian, raw) || raw < 1 || raw > 16) return false;
    const std::size_t channel_count = static_cast<std::size_t>(raw);
    std::vector<std::pair<std::int16_t, std::uint64_t>> channels(channel_count);
    for (auto& [id, length_of_data] : channels) {
      if (!psd_read_size(block, p, 2, f.little_endian, raw)) return false;
      id = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
      if (!psd_read_size(block, p, f.wide ? 8 : 4, f.little_endian, length_of_data)) return false;
    }
    if (block.size() < 12 || p > block.size() - 12) return false;
    const bool blend_ok = psd_fourcc_is(block.data() + p, "8BIM", f);
    const bool normal = psd_fourcc_is(block.data() + p + 4, "norm", f);
    const std::uint8_t opacity = block[p + 8];
    p += 12;
    std::uint64_t extra_length = 0;
    if (!psd_read_size(block, p, 4, f.little_endian, extra_length) || extra_length > block.size() - p) return false;
    p += static_cast<std::size_t>(extra_length);
    if (!blend_ok || !normal || opacity != 255) return false;

    const auto lw = static_cast<std::uint32_t>(right - left);
    const auto lh = static_cast<std::uint32_t>(bottom - top);
    std::vector<std::uint8_t> planes[4];  // R, G, B, A
    for (const auto& [id, declared] : channels) {
      const std::size_t start = p;
      std::vector<std::uint8_t> plane;
      if (!psd_decode_channel(block, p, declared, lw, lh, f, plane)) return false;
      p = start + static_cast<std::size_t>(declared);
      if (id >= 0 && id <= 2) planes[id] = std::move(plane);
      if (id == -1) planes[3] = std::move(plane);
    }
    const std::uint64_t layer_pixels = checked_mul_size(lw, lh, "Photoshop TIFF layer pixels");
    for (const auto& plane : planes) {
      if (plane.size() != layer_pixels) return false;
    }
    require_whole_image(meta, 4);
    const std::uint64_t canvas_pixels = checked_mul_size(meta.width, meta.height, "Photoshop TIFF canvas pixels");
    std::vector<std::uint8_t> canvas(checked_mul_size(canvas_pixels, 4, "Photoshop TIFF RGBA output"), 0);
    for (std::uint32_t y = 0; y < lh; ++y) {
      std::uint8_t* dst = canvas.data() + ((static_cast<std::size_t>(top) + y) * meta.width + left) * 4;
      const std::size_t src = static_cast<std::size_t>(y) * lw;
      for (std::uint32_t x = 0; x < lw; ++x, dst += 4) {
        dst[0] = planes[0][src + x];
        dst[1] = planes[1][src + x];
        dst[2] = planes[2][src + x];
        dst[3] = planes[3][src + x];
      }
    }
    rgba.swap(canvas);
    Logger::instance().log(LogLevel::INFO, "Photoshop TIFF layer transparency restored from private tag 37724: ", path);
    return true;
  }
  return false;
}

}  // namespace dtf

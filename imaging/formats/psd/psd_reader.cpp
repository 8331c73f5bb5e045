#include "imaging/formats/psd/psd_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "imaging/sources/checked_size.h"
#include "imaging/sources/path_extension.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf {
namespace {

constexpr std::uint64_t kAllocationCap = 2147483648ULL;  // 2 GiB of interleaved pixels
constexpr std::uint32_t kMaxUnicodeNameUnits = 4096;
// Raw planes are read in pieces of this many bytes: no second full-size
// buffer next to the interleaved image.
constexpr std::uint64_t kRawChunk = 1 << 20;

[[noreturn]] void truncated(const char* label) {
  throw std::runtime_error(std::string("truncated PSD while reading ") + label);
}

std::uint64_t psd_mul(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t product = 0;
  if (!checked_mul_u64(a, b, product)) throw std::runtime_error(std::string("PsdReader: size overflow computing ") + what);
  return product;
}

// The file, read by seeking: every read is checked against the file size
// first and fails with the field's label.
class PsdFile {
 public:
  explicit PsdFile(const std::string& path) : in_(path, std::ios::binary) {
    if (!in_) throw std::runtime_error("cannot open file");
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    if (end < 0) throw std::runtime_error("cannot determine file size");
    size_ = static_cast<std::uint64_t>(end);
  }

  void need(std::uint64_t length, const char* label) const {
    if (pos_ > size_ || length > size_ - pos_) truncated(label);
  }
  void read(void* dst, std::uint64_t length, const char* label) {
    need(length, label);
    in_.seekg(static_cast<std::streamoff>(pos_));
    if (!in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(length))) {
      throw std::runtime_error("short file read");
    }
    pos_ += length;
  }
  void skip(std::uint64_t length, const char* label) {
    need(length, label);
    pos_ += length;
  }
  std::uint64_t be(std::size_t width, const char* label) {
    std::uint8_t b[8];
    read(b, width, label);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = v << 8 | b[i];
    return v;
  }
  std::uint16_t u16(const char* label) { return static_cast<std::uint16_t>(be(2, label)); }
  std::uint32_t u32(const char* label) { return static_cast<std::uint32_t>(be(4, label)); }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
};

// A bounds-checked view of bytes already read (the image resource section).
class ByteView {
 public:
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t remaining() const { return size_ - pos_; }
  const std::uint8_t* take(std::size_t length, const char* label) {
    if (length > remaining()) truncated(label);
    const std::uint8_t* p = data_ + pos_;
    pos_ += length;
    return p;
  }
  std::uint32_t be(std::size_t width, const char* label) {
    const std::uint8_t* p = take(width, label);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Resource 1045: counted UTF-16BE names reduced to ASCII.
std::vector<std::string> unicode_alpha_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  std::size_t q = 0;
  auto entry_fits = [&](std::size_t at) {
    if (size - at < 4) return false;
    const std::uint32_t count = be32(data + at);
    return count <= kMaxUnicodeNameUnits && 2ULL * count <= size - at - 4;
  };
  while (size - q >= 4) {
    const std::uint32_t count = be32(data + q);
    if (count > kMaxUnicodeNameUnits || 2ULL * count > size - q - 4) break;
    q += 4;
    std::string name;
    for (std::uint32_t u = 0; u < count; ++u, q += 2) {
      const std::uint16_t unit = static_cast<std::uint16_t>(data[q] << 8 | data[q + 1]);
      if (unit == 0) continue;
      name.push_back(unit >= 0x20 && unit <= 0x7E ? static_cast<char>(unit) : '?');
    }
    // A writer that does not count the terminating zero unit leaves it
    // after the name; skip it when what follows is the end or another entry.
    if (size - q >= 2 && data[q] == 0 && data[q + 1] == 0 && (q + 2 == size || entry_fits(q + 2))) q += 2;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Resource 1006: length-prefixed names.
std::vector<std::string> pascal_alpha_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  ByteView view(data, size);
  while (view.remaining() > 0) {
    const std::size_t n = view.be(1, "alpha channel name length");
    if (n == 0 && view.remaining() == 0) break;
    if (n > view.remaining()) break;
    const std::uint8_t* p = view.take(n, "alpha channel name length");
    if (n > 0) names.emplace_back(reinterpret_cast<const char*>(p), n);
  }
  return names;
}

struct Parsed {
  ImageMeta meta;
  std::vector<std::uint8_t> pixels;
};

// Reads one PackBits row of `count` bytes into exactly `width` bytes.
void unpack_row(const std::uint8_t* src, std::size_t count, std::uint8_t* dst, std::uint32_t width) {
  std::size_t used = 0;
  std::uint32_t x = 0;
  while (used < count && x < width) {
    const std::uint8_t h = src[used++];
    if (h < 128) {
      const std::uint32_t run = h + 1u;
      if (run > count - used) throw std::runtime_error("RLE literal row overrun");
      if (run > width - x) throw std::runtime_error("RLE literal row exceeds expected width");
      std::memcpy(dst + x, src + used, run);
      used += run;
      x += run;
    } else if (h > 128) {
      const std::uint32_t run = 257u - h;
      if (used >= count) throw std::runtime_error("RLE repeat row overrun");
      if (run > width - x) throw std::runtime_error("RLE repeat row exceeds expected width");
      std::memset(dst + x, src[used++], run);
      x += run;
    }
  }
  if (x != width) throw std::runtime_error("RLE row did not decode to expected width");
}

Parsed parse(const std::string& path, bool with_pixels, std::uint64_t max_decoded_bytes) {
  PsdFile file(path);
  char signature[4];
  file.read(signature, 4, "PSD signature");
  const std::uint16_t version = file.u16("PSD version");
  file.skip(6, "PSD reserved bytes");
  const std::uint16_t channels = file.u16("PSD channel count");
  const std::uint32_t height = file.u32("PSD height");
  const std::uint32_t width = file.u32("PSD width");
  const std::uint16_t depth = file.u16("PSD bit depth");
  const std::uint16_t mode = file.u16("PSD color mode");
  if (std::memcmp(signature, "8BPS", 4) != 0) throw std::runtime_error("not a Photoshop PSD/PSB file");
  if (version != 1 && version != 2) throw std::runtime_error("unsupported Photoshop file version " + std::to_string(version));
  if (channels < 4 || channels > 64) {
    throw std::runtime_error("unsupported Photoshop channel count " + std::to_string(channels));
  }
  if (width == 0 || height == 0) throw std::runtime_error("empty Photoshop image geometry");
  if (depth != 8) {
    throw std::runtime_error("unsupported Photoshop bit depth " + std::to_string(depth) + " (only 8-bit is supported)");
  }
  if (mode != 4 && mode != 7) {
    throw std::runtime_error("unsupported Photoshop color mode " + std::to_string(mode) +
                             " (only CMYK and Multichannel are supported)");
  }
  const bool psb = version == 2;

  file.skip(file.u32("color mode data size"), "color mode data");

  const std::uint32_t resources_size = file.u32("image resource section size");
  file.need(resources_size, "image resource section");
  std::vector<std::uint8_t> resources(resources_size);
  file.read(resources.data(), resources_size, "image resource section");
  float dpi_x = 0.0f, dpi_y = 0.0f;
  std::vector<std::string> names;
  ByteView view(resources.data(), resources.size());
  while (view.remaining() >= 8) {
    const std::uint8_t* sig = view.take(4, "image resource signature");
    if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0) break;
    const std::uint32_t id = view.be(2, "image resource id");
    const std::size_t name_length = view.be(1, "image resource name");
    view.take(name_length, "image resource name");
    if (name_length % 2 == 0) view.take(1, "Pascal string padding");
    const std::uint32_t data_size = view.be(4, "image resource data size");
    const std::uint8_t* data = view.take(data_size, "image resource data");
    if (data_size % 2 == 1) view.take(1, "image resource data padding");
    if (id == 1005 && data_size >= 16) {
      ByteView res(data, data_size);
      const std::uint32_t h_res = res.be(4, "resolution hRes");
      res.take(4, "resolution hRes units");
      const std::uint32_t v_res = res.be(4, "resolution vRes");
      dpi_x = static_cast<float>(h_res / 65536.0);
      dpi_y = static_cast<float>(v_res / 65536.0);
    } else if (id == 1045) {
      std::vector<std::string> unicode = unicode_alpha_names(data, data_size);
      if (!unicode.empty()) names = std::move(unicode);
    } else if (id == 1006 && names.empty()) {
      names = pascal_alpha_names(data, data_size);
    }
  }

  // The layer and mask section is stepped over, never read.
  std::uint64_t layer_size = file.u32("layer and mask section size");
  if (psb) layer_size = layer_size << 32 | file.u32("layer and mask section size");
  file.skip(layer_size, "layer and mask section");

  Parsed out;
  ImageMeta& meta = out.meta;
  meta.width = width;
  meta.height = height;
  meta.samples_per_pixel = channels;
  meta.bits_per_sample = 8;
  meta.dpi_x = dpi_x > 0.0f ? dpi_x : 300.0f;
  meta.dpi_y = dpi_y > 0.0f ? dpi_y : meta.dpi_x;
  meta.x_resolution = meta.dpi_x;
  meta.y_resolution = meta.dpi_y;
  meta.resolution_unit = 2;
  meta.is_bigtiff = psb;
  static const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  const int white_index = channels == 9 ? 8 : -1;
  for (std::uint16_t i = 0; i < channels; ++i) {
    ChannelInfo c;
    c.index = static_cast<std::uint8_t>(i);
    if (i < 4) {
      c.role = static_cast<std::uint8_t>(i);
      c.name = kProcess[i];
    } else {
      std::string alpha_name;
      if (names.size() == channels) {
        alpha_name = names[i];
      } else if (i - 4u < names.size()) {
        alpha_name = names[i - 4];
      }
      const bool white = i == white_index;
      c.role = static_cast<std::uint8_t>(white ? ChannelRole::white : ChannelRole::spot);
      c.name = !alpha_name.empty() ? alpha_name : white ? "White" : "Spot " + std::to_string(i - 3);
    }
    meta.channels.push_back(std::move(c));
  }
  if (!with_pixels) return out;

  const std::uint16_t compression = file.u16("image compression");
  const std::uint64_t pixels = psd_mul(width, height, "PSD pixel count");
  const std::uint64_t bytes = psd_mul(pixels, channels, "PSD pixel buffer");
  require_decoded_size_within(path, width, height, channels, max_decoded_bytes);
  if (bytes > kAllocationCap) throw std::runtime_error("Photoshop image exceeds internal allocation cap");
  if (compression == 2 || compression == 3) throw std::runtime_error("Photoshop ZIP-compressed image data is not supported yet");
  if (compression > 1) throw std::runtime_error("unsupported Photoshop image compression " + std::to_string(compression));
  // The image data must be in the file before the buffer is allocated, so
  // a damaged header cannot make us reserve gigabytes for nothing.
  const std::uint64_t row_count = psd_mul(channels, height, "PSD RLE row count");
  std::vector<std::uint32_t> counts;
  if (compression == 0) {
    file.need(bytes, "raw channel data");
  } else {
    const std::size_t count_width = psb ? 4 : 2;
    const char* count_label = psb ? "PSB RLE row byte count" : "PSD RLE row byte count";
    file.need(psd_mul(row_count, count_width, "PSD RLE row count"), count_label);
    counts.resize(static_cast<std::size_t>(row_count));
    // PackBits yields at most 128 bytes from two: a row packed into fewer
    // bytes than its width needs cannot decode to it, and the claim is
    // refused before the image is allocated.
    const std::uint64_t least = packbits_least_bytes(width);
    std::uint64_t packed_total = 0;
    std::uint64_t short_rows = 0;
    for (std::uint32_t& count : counts) {
      count = static_cast<std::uint32_t>(file.be(count_width, count_label));
      packed_total += count;
      short_rows += count < least;
    }
    if (packed_total < psd_mul(row_count, least, "PSD RLE least data")) {
      refuse_short_image_data(path, width, height, row_count * least, packed_total);
    }
    if (short_rows != 0) {
      throw std::runtime_error(std::to_string(short_rows) + " RLE rows hold fewer than the " + std::to_string(least) +
                               " bytes a row of " + std::to_string(width) + " pixels needs");
    }
    file.need(packed_total, "RLE row data");
  }
  out.pixels.assign(static_cast<std::size_t>(bytes), 0);

  // Photoshop stores ink coverage inverted (0 = full ink); the White plane
  // of a nine-channel document is kept as stored.
  auto store_plane_bytes = [&](std::uint16_t c, std::uint64_t first_pixel, const std::uint8_t* src, std::size_t n) {
    const bool invert = static_cast<int>(c) != white_index;
    std::uint8_t* dst = out.pixels.data() + first_pixel * channels + c;
    for (std::size_t i = 0; i < n; ++i, dst += channels) *dst = invert ? static_cast<std::uint8_t>(255 - src[i]) : src[i];
  };

  if (compression == 0) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(pixels, kRawChunk)));
    for (std::uint16_t c = 0; c < channels; ++c) {
      for (std::uint64_t done = 0; done < pixels;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), pixels - done));
        file.read(chunk.data(), n, "raw channel data");
        store_plane_bytes(c, done, chunk.data(), n);
        done += n;
      }
    }
    return out;
  }

  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> row(width);
  std::size_t k = 0;
  for (std::uint16_t c = 0; c < channels; ++c) {
    for (std::uint32_t y = 0; y < height; ++y, ++k) {
      packed.resize(counts[k]);
      file.read(packed.data(), counts[k], "RLE row data");
      unpack_row(packed.data(), packed.size(), row.data(), width);
      store_plane_bytes(c, static_cast<std::uint64_t>(y) * width, row.data(), width);
    }
  }
  return out;
}

}  // namespace

bool PsdReader::is_psd_file(const std::string& path) {
  const std::string ext = lower_extension(path);
  return ext == "psd" || ext == "psb";
}

ImageMeta PsdReader::read_meta(const std::string& path) const {
  try {
    return parse(path, false, 0).meta;
  } catch (const std::exception& e) {
    throw std::runtime_error("PsdReader: failed to read Photoshop metadata '" + path + "': " + e.what());
  }
}

PsdImageData PsdReader::read(const std::string& path, std::uint64_t max_decoded_bytes) const {
  try {
    Parsed parsed = parse(path, true, max_decoded_bytes);
    return PsdImageData{std::move(parsed.meta), std::move(parsed.pixels)};
  } catch (const std::exception& e) {
    throw std::runtime_error("PsdReader: failed to read Photoshop file '" + path + "': " + e.what());
  }
}

}  // namespace dtf

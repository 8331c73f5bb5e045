// TIFF (libtiff's RGBA interface), WebP (libwebp), BMP (a small reader of
// our own) and PNG (libpng's simplified API, for PNG data under another
// extension), plus format sniffing.

#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "core/platform/image_decode_codecs.h"

namespace dtf::image_codecs {
namespace {

int quiet_tiff_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
  TIFF* tiff = nullptr;
  ~TiffHandle() {
    if (tiff) TIFFClose(tiff);
  }
};

void open_tiff(TiffHandle& h, const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet_tiff_handler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_tiff_handler, nullptr);
  }
  h.tiff = TIFFOpenExt(path.c_str(), "r", options);
  if (options) TIFFOpenOptionsFree(options);
  if (!h.tiff) throw CodecError("cannot open TIFF");
}

Header tiff_header_of(TIFF* tiff) {
  Header header;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &header.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &header.height);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0) {
    header.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
  }
  float x = 0.0f, y = 0.0f;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_NONE) {
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    // A zero value states nothing.
    header.resolution.has_x = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 0 && x != 0.0f;
    header.resolution.has_y = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 0 && y != 0.0f;
    header.resolution.x = x * scale;
    header.resolution.y = y * scale;
  }
  return header;
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ---------------------------------------------------------------------------
// BMP: BITMAPINFOHEADER and its V4/V5 extensions, uncompressed 1, 4, 8, 16,
// 24 and 32 bits and BI_BITFIELDS.

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

struct BmpLayout {
  Header header;
  std::uint32_t data_offset = 0;
  std::uint32_t info_size = 0;
  std::uint16_t bits = 0;
  std::uint32_t compression = 0;
  bool top_down = false;
  std::uint32_t masks[4] = {};  // R, G, B, A
  std::uint32_t palette_size = 0;
};

BmpLayout bmp_layout(const std::vector<std::uint8_t>& b) {
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw CodecError("not a BMP file");
  BmpLayout l;
  l.data_offset = le32(&b[10]);
  l.info_size = le32(&b[14]);
  if (l.info_size < 40 || b.size() < 14 + static_cast<std::size_t>(l.info_size)) throw CodecError("unsupported BMP header");
  const auto width = static_cast<std::int32_t>(le32(&b[18]));
  const auto height = static_cast<std::int32_t>(le32(&b[22]));
  l.bits = le16(&b[28]);
  l.compression = le32(&b[30]);
  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) {
    throw CodecError("invalid BMP dimensions");
  }
  l.header.width = static_cast<std::uint32_t>(width);
  l.top_down = height < 0;
  l.header.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  const auto ppm_x = static_cast<std::int32_t>(le32(&b[38]));
  const auto ppm_y = static_cast<std::int32_t>(le32(&b[42]));
  if (ppm_x > 0) {
    l.header.resolution.has_x = true;
    l.header.resolution.x = ppm_x * 0.0254;
  }
  if (ppm_y > 0) {
    l.header.resolution.has_y = true;
    l.header.resolution.y = ppm_y * 0.0254;
  }
  l.palette_size = le32(&b[46]);
  if (l.compression == kBiBitfields || l.compression == kBiAlphaBitfields) {
    // The masks follow a 40-byte header, or sit inside a V2+ header.
    const std::size_t at = 54;
    const int count = (l.info_size >= 56 || l.compression == kBiAlphaBitfields) ? 4 : 3;
    if (b.size() < at + 4 * count) throw CodecError("truncated BMP masks");
    for (int i = 0; i < count; ++i) l.masks[i] = le32(&b[at + 4 * i]);
    l.header.alpha = l.masks[3] != 0;
  } else if (l.compression == kBiRgb) {
    if (l.bits == 16) {
      l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    } else if (l.bits == 32) {
      // The fourth byte of an uncompressed 32-bit pixel is unused.
      l.masks[0] = 0x00FF0000, l.masks[1] = 0x0000FF00, l.masks[2] = 0x000000FF;
    }
  } else {
    throw CodecError("compressed BMP is not supported");
  }
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32) {
    throw CodecError("unsupported BMP bit depth");
  }
  return l;
}

std::uint8_t mask_value(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 255;
  const int shift = __builtin_ctz(mask);
  const std::uint32_t max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CodecError("cannot open file");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw CodecError("cannot size file");
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw CodecError("short read");
  return bytes;
}

Format sniff_format(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t h[12] = {};
  if (!in || !in.read(reinterpret_cast<char*>(h), sizeof(h))) {
    // Short files can still be recognised by their first bytes.
    if (!in.eof() || in.gcount() < 2) return Format::unknown;
  }
  if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return Format::jpeg;
  if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::png;
  if ((h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
      (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43))) {
    return Format::tiff;
  }
  if (std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0) return Format::webp;
  if (h[0] == 'B' && h[1] == 'M') return Format::bmp;
  return Format::unknown;
}

Header tiff_header(const std::string& path) {
  TiffHandle h;
  open_tiff(h, path);
  return tiff_header_of(h.tiff);
}

Frame tiff_decode(const std::string& path) {
  TiffHandle h;
  open_tiff(h, path);
  Frame frame;
  frame.header = tiff_header_of(h.tiff);
  const std::uint32_t w = frame.header.width, hgt = frame.header.height;
  if (w == 0 || hgt == 0) throw CodecError("empty TIFF");
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(h.tiff, TIFFTAG_ORIENTATION, &orientation);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * hgt);
  // Asking for the file's own orientation keeps the stored pixel order.
  if (!TIFFReadRGBAImageOriented(h.tiff, w, hgt, raster.data(), orientation, 0)) throw CodecError("TIFF decode failed");
  frame.rgba.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    frame.rgba[4 * i] = static_cast<std::uint8_t>(TIFFGetR(p));
    frame.rgba[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
    frame.rgba[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
    frame.rgba[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
  }
  // libtiff's RGBA interface delivers associated alpha.
  frame.premultiplied = true;
  return frame;
}

Header webp_header(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole_file(path);
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) throw CodecError("invalid WebP");
  Header header;
  header.width = static_cast<std::uint32_t>(features.width);
  header.height = static_cast<std::uint32_t>(features.height);
  header.alpha = features.has_alpha != 0;
  return header;
}

Frame webp_decode(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole_file(path);
  Frame frame;
  frame.header = webp_header(path);
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h), WebPFree);
  if (!pixels) throw CodecError("WebP decode failed");
  frame.header.width = static_cast<std::uint32_t>(w);
  frame.header.height = static_cast<std::uint32_t>(h);
  frame.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
  return frame;
}

Header bmp_header(const std::string& path) { return bmp_layout(read_whole_file(path)).header; }

Frame bmp_decode(const std::string& path) {
  const std::vector<std::uint8_t> b = read_whole_file(path);
  const BmpLayout l = bmp_layout(b);
  Frame frame;
  frame.header = l.header;
  const std::uint32_t w = l.header.width, h = l.header.height;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * l.bits + 31) / 32) * 4;
  if (l.data_offset > b.size() || stride * h > b.size() - l.data_offset) throw CodecError("truncated BMP pixel data");
  std::vector<std::uint8_t> palette;
  if (l.bits <= 8) {
    const std::uint32_t entries = l.palette_size ? l.palette_size : (1u << l.bits);
    const std::size_t at = 14 + l.info_size;
    if (entries > 256 || at + 4 * static_cast<std::size_t>(entries) > b.size()) throw CodecError("invalid BMP palette");
    palette.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at + 4 * entries));
  }
  frame.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = b.data() + l.data_offset + stride * (l.top_down ? y : h - 1 - y);
    std::uint8_t* dst = frame.rgba.data() + static_cast<std::size_t>(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, dst += 4) {
      if (l.bits <= 8) {
        const std::uint32_t per_byte = 8 / l.bits;
        const std::uint32_t shift = 8 - l.bits * (x % per_byte + 1);
        const std::uint32_t index = (row[x / per_byte] >> shift) & ((1u << l.bits) - 1);
        if (4 * static_cast<std::size_t>(index) + 3 >= palette.size()) throw CodecError("BMP palette index out of range");
        dst[0] = palette[4 * index + 2];
        dst[1] = palette[4 * index + 1];
        dst[2] = palette[4 * index];
        dst[3] = 255;
      } else if (l.bits == 24) {
        dst[0] = row[3 * x + 2];
        dst[1] = row[3 * x + 1];
        dst[2] = row[3 * x];
        dst[3] = 255;
      } else {
        const std::uint32_t p = l.bits == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
        dst[0] = mask_value(p, l.masks[0]);
        dst[1] = mask_value(p, l.masks[1]);
        dst[2] = mask_value(p, l.masks[2]);
        dst[3] = l.masks[3] ? mask_value(p, l.masks[3]) : 255;
      }
    }
  }
  return frame;
}

Header png_header(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw CodecError(image.message);
  Header header;
  header.width = image.width;
  header.height = image.height;
  header.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png_image_free(&image);
  return header;
}

Frame png_decode(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw CodecError(image.message);
  Frame frame;
  frame.header.width = image.width;
  frame.header.height = image.height;
  frame.header.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  frame.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw CodecError(message);
  }
  return frame;
}

}  // namespace dtf::image_codecs

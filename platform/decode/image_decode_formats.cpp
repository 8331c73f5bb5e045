// TIFF (libtiff's RGBA interface), WebP (libwebp), BMP (a small reader of
// our own) and PNG (libpng's simplified API, for PNG data under another
// extension), plus format sniffing.

#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "platform/decode/image_decode_codecs_internal.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf::image_codecs {
namespace {

// libtiff's first error of a decode becomes the decode's reason; warnings
// are not reported.
int first_tiff_error(TIFF* tif, void* user_data, const char* module, const char* fmt, va_list ap) {
  auto* error = static_cast<std::string*>(user_data);
  if (error && error->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *error = libtiff_message(tif, module, text);
  }
  return 1;
}

int quiet_tiff_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
  TIFF* tiff = nullptr;
  std::string error;
  ~TiffHandle() {
    if (tiff) TIFFClose(tiff);
  }
};

// `max_allocation` (0: none) caps every single allocation libtiff makes.
void open_tiff(TiffHandle& h, const std::string& path, std::uint64_t max_allocation = 0) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, first_tiff_error, &h.error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_tiff_handler, nullptr);
    if (max_allocation != 0) limit_libtiff_allocations(options, max_allocation);
  }
  h.tiff = TIFFOpenExt(path.c_str(), "r", options);
  if (options) TIFFOpenOptionsFree(options);
  if (!h.tiff) throw CodecError(h.error.empty() ? "cannot open TIFF" : h.error);
}

// TIFFRGBAImageEnd on every way out.
struct RgbaImageGuard {
  TIFFRGBAImage* image = nullptr;
  ~RgbaImageGuard() {
    if (image) TIFFRGBAImageEnd(image);
  }
};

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

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Walks the chunk headers of a PNG file before libpng's simplified reader
// sees it: that reader keeps every chunk it meets, so a length that runs
// past the end of the file (a text chunk claiming 2 GiB in a 60-byte file)
// is refused here, at the first sign the stream is short. The claim of the
// header (IHDR) is checked against the size of the file.
void check_png_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return;  // the reader refuses such a file itself
  const auto size = static_cast<std::uint64_t>(end);
  std::uint64_t at = 8;
  while (at + 8 <= size) {
    std::uint8_t h[21] = {};
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(h), 8)) return;
    const std::uint64_t length = be32(h);
    const std::string type(reinterpret_cast<const char*>(h + 4), 4);
    if (length + 12 > size - at) {
      throw CodecError("PNG chunk " + type + " declares " + std::to_string(length) + " bytes, past the end of the file");
    }
    if (type == "IHDR" && length >= 13 && in.read(reinterpret_cast<char*>(h + 8), 13)) {
      require_png_data_for_claim(path, be32(h + 8), be32(h + 12), h[16], h[17], size);
    }
    if (type == "IEND") return;
    at += length + 12;
  }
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

void tiff_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink) {
  TiffHandle h;
  open_tiff(h, path, budget.decoder_bytes());
  const Header header = tiff_header_of(h.tiff);
  const std::uint32_t w = header.width, hgt = header.height;
  if (w == 0 || hgt == 0) throw CodecError("empty TIFF");
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(h.tiff, TIFFTAG_ORIENTATION, &orientation);
  char message[1024] = {};
  if (!TIFFRGBAImageOK(h.tiff, message)) throw CodecError(message);

  // The image is read one strip (or one row of tiles) at a time: libtiff
  // decodes a whole strip or tile into a buffer of its own, and the band
  // goes to the sink before the next is read.
  const bool tiled = TIFFIsTiled(h.tiff) != 0;
  std::uint32_t band_rows = 0;
  if (tiled) {
    TIFFGetField(h.tiff, TIFFTAG_TILELENGTH, &band_rows);
  } else {
    band_rows = std::numeric_limits<std::uint32_t>::max();
    TIFFGetFieldDefaulted(h.tiff, TIFFTAG_ROWSPERSTRIP, &band_rows);
  }
  band_rows = std::clamp<std::uint32_t>(band_rows, 1, hgt);
  const std::uint64_t piece = tiled ? static_cast<std::uint64_t>(std::max<tmsize_t>(TIFFTileSize64(h.tiff), 0))
                                    : TIFFStripSize64(h.tiff);
  require_memory_within(path, w, hgt,
                        budget.sink_bytes + decoded_image_bytes(w, band_rows, 4) + piece, budget.limit);
  require_tiff_data_for_claim(h.tiff, path);

  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, h.tiff, 1, message)) throw CodecError(message);
  RgbaImageGuard guard{&image};
  // Asking for the file's own orientation keeps the stored pixel order, and
  // no band is flipped on its own.
  image.req_orientation = orientation;
  std::vector<std::uint32_t> band(static_cast<std::size_t>(band_rows) * w);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
  // libtiff's RGBA interface delivers associated alpha.
  sink.begin(w, hgt, true);
  for (std::uint32_t y = 0; y < hgt; y += band_rows) {
    const std::uint32_t rows = std::min(band_rows, hgt - y);
    image.row_offset = static_cast<int>(y);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, band.data(), w, rows)) {
      throw CodecError(h.error.empty() ? "TIFF decode failed at row " + std::to_string(y) : h.error);
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* p = band.data() + static_cast<std::size_t>(r) * w;
      for (std::uint32_t x = 0; x < w; ++x) {
        row[4 * x] = static_cast<std::uint8_t>(TIFFGetR(p[x]));
        row[4 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(p[x]));
        row[4 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(p[x]));
        row[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(p[x]));
      }
      sink.row(row.data());
    }
  }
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

void webp_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink) {
  const std::vector<std::uint8_t> bytes = read_whole_file(path);
  const Header header = webp_header(path);
  // libwebp decodes the whole picture at once.
  require_memory_within(path, header.width, header.height,
                        budget.sink_bytes + decoded_image_bytes(header.width, header.height, 4), budget.limit);
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h), WebPFree);
  if (!pixels) throw CodecError("WebP decode failed");
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  sink.begin(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), false);
  for (int y = 0; y < h; ++y) sink.row(pixels.get() + stride * static_cast<std::size_t>(y));
}

Header bmp_header(const std::string& path) { return bmp_layout(read_whole_file(path)).header; }

void bmp_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink) {
  const std::vector<std::uint8_t> b = read_whole_file(path);
  const BmpLayout l = bmp_layout(b);
  const std::uint32_t w = l.header.width, h = l.header.height;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * l.bits + 31) / 32) * 4;
  // Uncompressed rows: the file must hold every one of them.
  if (l.data_offset > b.size() || stride * h > b.size() - l.data_offset) throw CodecError("truncated BMP pixel data");
  require_memory_within(path, w, h, budget.sink_bytes + decoded_image_bytes(w, 1, 4), budget.limit);
  std::vector<std::uint8_t> palette;
  if (l.bits <= 8) {
    const std::uint32_t entries = l.palette_size ? l.palette_size : (1u << l.bits);
    const std::size_t at = 14 + l.info_size;
    if (entries > 256 || at + 4 * static_cast<std::size_t>(entries) > b.size()) throw CodecError("invalid BMP palette");
    palette.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at + 4 * entries));
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * 4);
  sink.begin(w, h, false);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = b.data() + l.data_offset + stride * (l.top_down ? y : h - 1 - y);
    std::uint8_t* dst = out.data();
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
    sink.row(out.data());
  }
}

Header png_header(const std::string& path) {
  check_png_file(path);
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

void png_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink) {
  check_png_file(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw CodecError(image.message);
  struct Release {
    png_image* image;
    ~Release() { png_image_free(image); }
  } release{&image};
  // The simplified reader fills a buffer of the whole image.
  require_memory_within(path, image.width, image.height,
                        budget.sink_bytes + decoded_image_bytes(image.width, image.height, 4), budget.limit);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) throw CodecError(image.message);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  sink.begin(image.width, image.height, false);
  for (std::uint32_t y = 0; y < image.height; ++y) sink.row(rgba.data() + stride * y);
}

}  // namespace dtf::image_codecs

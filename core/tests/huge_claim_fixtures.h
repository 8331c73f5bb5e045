#pragma once

// Small files whose headers claim far more than their data holds: PNG, JPEG
// (baseline and progressive) and TIFF (strips and tiles), built from bytes
// so the claim can be anything the format's fields can say; and the JPEG
// encoder the decode tests share.

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dtf::testing {

using Bytes = std::vector<std::uint8_t>;

inline void append_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---------------------------------------------------------------------------
// PNG

// One chunk with its length and CRC; `declared_length` (when set) replaces
// the true length in the header, so the chunk claims more than it holds.
inline void append_png_chunk(Bytes& out, const char* type, const Bytes& data, std::int64_t declared_length = -1) {
  append_be32(out, declared_length >= 0 ? static_cast<std::uint32_t>(declared_length)
                                        : static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  append_be32(out, crc);
}

inline Bytes png_ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type, bool interlaced) {
  Bytes ihdr;
  append_be32(ihdr, width);
  append_be32(ihdr, height);
  ihdr.push_back(static_cast<std::uint8_t>(bit_depth));
  ihdr.push_back(static_cast<std::uint8_t>(colour_type));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(interlaced ? 1 : 0);
  return ihdr;
}

inline Bytes zlib_of(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(size);
  return z;
}

// A complete, valid-looking PNG of the given size whose image data is one
// short zlib stream: a few bytes standing for gigabytes of pixels.
inline Bytes png_claiming(std::uint32_t width, std::uint32_t height, int colour_type = 6, bool interlaced = false,
                          int bit_depth = 8) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  append_png_chunk(out, "IHDR", png_ihdr(width, height, bit_depth, colour_type, interlaced));
  append_png_chunk(out, "IDAT", zlib_of(Bytes(2, 0)));
  append_png_chunk(out, "IEND", {});
  return out;
}

// A 1 × 1 RGBA PNG cut short inside a chunk of `type` that declares
// `declared_length` bytes: what a reader finds when it trusts the length.
inline Bytes png_with_chunk_claiming(const char* type, std::uint32_t declared_length) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  append_png_chunk(out, "IHDR", png_ihdr(1, 1, 8, 6, false));
  append_be32(out, declared_length);
  out.insert(out.end(), type, type + 4);
  const char text[] = "Comment\0abcdefghijklm";
  out.insert(out.end(), text, text + sizeof text - 1);
  return out;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegClaim {
  std::uint32_t width = 16;  // the size actually encoded
  std::uint32_t height = 16;
  bool progressive = false;
  bool gray = false;
  int quality = 90;
};

using JpegSampleFn = std::function<std::uint8_t(std::uint32_t x, std::uint32_t y, int component)>;
using JpegEncoderStep = std::function<void(jpeg_compress_struct&)>;

inline std::uint8_t jpeg_ramp(std::uint32_t x, std::uint32_t y, int c) {
  return static_cast<std::uint8_t>(x * 13 + y * 7 + c * 40);
}

// Encodes an image in memory. `before_start` may change the compressor's
// parameters, `after_start` may write markers before the scan data.
inline Bytes encode_jpeg(const JpegClaim& recipe, const JpegSampleFn& sample = jpeg_ramp,
                         const JpegEncoderStep& before_start = {}, const JpegEncoderStep& after_start = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = recipe.width;
  cinfo.image_height = recipe.height;
  cinfo.input_components = recipe.gray ? 1 : 3;
  cinfo.in_color_space = recipe.gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, recipe.quality, TRUE);
  if (recipe.progressive) jpeg_simple_progression(&cinfo);
  if (before_start) before_start(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (after_start) after_start(cinfo);
  Bytes row(static_cast<std::size_t>(recipe.width) * cinfo.input_components);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (std::uint32_t x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < cinfo.input_components; ++c) {
        row[static_cast<std::size_t>(x) * cinfo.input_components + c] = sample(x, cinfo.next_scanline, c);
      }
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Rewrites the frame header (SOF0 or SOF2) to claim width × height.
inline Bytes jpeg_with_claimed_size(Bytes jpeg, std::uint32_t width, std::uint32_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) throw std::runtime_error("jpeg_with_claimed_size: lost marker sync");
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    i += 2 + length;
  }
  throw std::runtime_error("jpeg_with_claimed_size: no frame header");
}

// The offset of the first byte of entropy-coded data (after the first SOS).
inline std::size_t jpeg_scan_start(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size();) {
    const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  throw std::runtime_error("jpeg_scan_start: no scan");
}

// ---------------------------------------------------------------------------
// TIFF

// The LZW code stream libtiff writes for `raw`: real compressed data to
// stand for a strip or tile of any claimed size.
inline Bytes lzw_bytes_of(const Bytes& raw, const std::string& scratch_path) {
  TIFF* tif = TIFFOpen(scratch_path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot create " + scratch_path);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(raw.size()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  Bytes row = raw;
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFClose(tif);
  tif = TIFFOpen(scratch_path.c_str(), "r");
  Bytes out(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
  TIFFReadRawStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size()));
  TIFFClose(tif);
  std::remove(scratch_path.c_str());
  return out;
}

struct TiffClaim {
  std::uint32_t width = 20000;
  std::uint32_t height = 20000;
  std::uint16_t samples = 3;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t compression = COMPRESSION_LZW;
  std::uint32_t rows_per_strip = 0;  // 0: one strip for the whole image
  std::uint32_t tile = 0;            // tile width and length; 0: stripped
  Bytes data;                        // every strip or tile points at these bytes
};

// A little-endian classic TIFF with one IFD: every strip or tile shares the
// same few bytes of data, whatever the image claims to be.
inline Bytes tiff_claiming(const TiffClaim& c) {
  const bool tiled = c.tile != 0;
  std::uint64_t pieces = 0;
  if (tiled) {
    pieces = static_cast<std::uint64_t>((c.width + c.tile - 1) / c.tile) * ((c.height + c.tile - 1) / c.tile);
  } else {
    const std::uint32_t rps = c.rows_per_strip ? c.rows_per_strip : c.height;
    pieces = (static_cast<std::uint64_t>(c.height) + rps - 1) / rps;
  }
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  std::vector<Entry> entries = {
      {256, 4, 1, c.width},
      {257, 4, 1, c.height},
      {258, 3, 1, 8},
      {259, 3, 1, c.compression},
      {262, 3, 1, c.photometric},
      {0, 0, 0, 0},  // offsets
      {277, 3, 1, c.samples},
      {0, 0, 0, 0},  // byte counts
      {284, 3, 1, 1},
  };
  const std::uint32_t ifd_offset = 8;
  const std::uint32_t ifd_size = 2 + 12 * (static_cast<std::uint32_t>(entries.size()) + 2) + 4;
  const std::uint32_t offsets_at = ifd_offset + ifd_size;
  const auto arrays = static_cast<std::uint32_t>(pieces > 1 ? pieces * 4 : 0);
  const std::uint32_t data_at = offsets_at + 2 * arrays;
  const std::uint16_t offsets_tag = tiled ? 324 : 273, counts_tag = tiled ? 325 : 279;
  entries[5] = {offsets_tag, 4, static_cast<std::uint32_t>(pieces), pieces > 1 ? offsets_at : data_at};
  entries[7] = {counts_tag, 4, static_cast<std::uint32_t>(pieces),
                pieces > 1 ? offsets_at + arrays : static_cast<std::uint32_t>(c.data.size())};
  if (tiled) {
    entries.push_back({322, 4, 1, c.tile});
    entries.push_back({323, 4, 1, c.tile});
  } else {
    entries.push_back({278, 4, 1, c.rows_per_strip ? c.rows_per_strip : c.height});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  Bytes out = {'I', 'I', 42, 0};
  auto le16 = [&](std::uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
  auto le32 = [&](std::uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
  le32(ifd_offset);
  le16(static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    le16(e.tag), le16(e.type), le32(e.count);
    if (e.type == 3) le16(e.value), le16(0);
    else le32(e.value);
  }
  le32(0);
  while (out.size() < offsets_at) out.push_back(0);
  if (pieces > 1) {
    for (std::uint64_t i = 0; i < pieces; ++i) le32(data_at);
    for (std::uint64_t i = 0; i < pieces; ++i) le32(static_cast<std::uint32_t>(c.data.size()));
  }
  out.insert(out.end(), c.data.begin(), c.data.end());
  return out;
}

}  // namespace dtf::testing

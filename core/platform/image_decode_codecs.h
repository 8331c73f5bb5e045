#pragma once

// Private to the platform image-decode service: one decoder per format,
// each reading the first image of a file into 8-bit RGBA in sRGB.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dtf::image_codecs {

enum class Format { unknown, jpeg, png, tiff, webp, bmp };

// Resolution properties as the file states them; absent ones are left unset.
struct Resolution {
  bool has_x = false;
  bool has_y = false;
  double x = 0.0;
  double y = 0.0;
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;  // the image's layout carries an alpha channel
  Resolution resolution;
};

struct Frame {
  Header header;
  std::vector<std::uint8_t> rgba;  // width × height × 4
  bool premultiplied = false;
};

// Raised by a codec for a file it cannot read; the service words the
// message.
struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The format of a file from its first bytes; unknown when it cannot be read.
Format sniff_format(const std::string& path);

Header jpeg_header(const std::string& path);
// max_long_side 0 decodes full size; otherwise the smallest DCT scale whose
// longer side still reaches max_long_side.
Frame jpeg_decode(const std::string& path, std::uint32_t max_long_side);

Header tiff_header(const std::string& path);
Frame tiff_decode(const std::string& path);
Header webp_header(const std::string& path);
Frame webp_decode(const std::string& path);
Header bmp_header(const std::string& path);
Frame bmp_decode(const std::string& path);
Header png_header(const std::string& path);
Frame png_decode(const std::string& path);

// Reads the whole file; throws CodecError.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// Resolution from an Exif block (the bytes after "Exif\0\0"): IFD0's
// XResolution, YResolution and ResolutionUnit, in dots per inch.
Resolution exif_resolution(const std::uint8_t* data, std::size_t size);

}  // namespace dtf::image_codecs

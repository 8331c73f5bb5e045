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

// Where a codec delivers the first image of a file: its size, then every
// row top first as 8-bit RGBA in sRGB. A sink may change the row it is
// handed.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // premultiplied: the colour of the rows is already multiplied by alpha.
  virtual void begin(std::uint32_t width, std::uint32_t height, bool premultiplied) = 0;
  virtual void row(std::uint8_t* rgba) = 0;
};

// Raised by a codec for a file it cannot read, with the codec's reason; the
// service words the message around it.
struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The format of a file from its first bytes; unknown when it cannot be read.
Format sniff_format(const std::string& path);

// The memory one decode may use: `limit` bytes in all (already resolved,
// never 0), of which the sink keeps `sink_bytes`.
struct DecodeBudget {
  std::uint64_t limit = 0;
  std::uint64_t sink_bytes = 0;
  std::uint64_t decoder_bytes() const { return limit > sink_bytes ? limit - sink_bytes : 0; }
};

// Every decoder checks, before it reserves memory of the image's size, that
// its own buffers and the sink's fit in the budget and that the file's data
// could hold what the header claims; it throws DecodedImageTooLarge or the
// short-data refusal of image_decode_limit.h otherwise.
Header jpeg_header(const std::string& path);
// max_long_side 0 decodes full size; otherwise the smallest DCT scale whose
// longer side still reaches max_long_side. Rows go to the sink as they are
// decoded, so the full size is never held by the decoder.
void jpeg_decode(const std::string& path, std::uint32_t max_long_side, const DecodeBudget& budget, RowSink& sink);

Header tiff_header(const std::string& path);
void tiff_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink);
Header webp_header(const std::string& path);
void webp_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink);
Header bmp_header(const std::string& path);
void bmp_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink);
Header png_header(const std::string& path);
void png_decode(const std::string& path, const DecodeBudget& budget, RowSink& sink);

// Reads the whole file; throws CodecError.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// Resolution from an Exif block (the bytes after "Exif\0\0"): IFD0's
// XResolution, YResolution and ResolutionUnit, in dots per inch.
Resolution exif_resolution(const std::uint8_t* data, std::size_t size);

}  // namespace dtf::image_codecs

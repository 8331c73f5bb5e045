#pragma once

// One interpretation of a PNG's colour declaration for every PNG decode of
// the system, plugged into libpng as a read transform.
//
// Precedence: cICP, then iCCP, then sRGB, then gAMA/cHRM. Validation is
// strict: a malformed declaration fails the decode instead of being ignored.
// cICP names ITU-T H.273 primaries and transfer characteristics, in full or
// narrow ("video") range; transfers 16 (PQ) and 18 (HLG) are HDR and handled
// in png_hdr.h. libpng 1.6.39 has no API for cICP, mDCV and cLLI: they are
// kept as unknown chunks (prepare_metadata) and parsed here.
//
// Rows leave the decoder either as 8-bit sRGB RGBA (`standard`) or
// unconverted in the file's own encoding for the RIP's ICC path. 16-bit rows
// of the latter use the split layout: R, G, B high bytes, alpha rounded to 8
// bits, then R, G, B, alpha low bytes, so the first four bytes alone are an
// 8-bit RGBA pixel.

#include <png.h>

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/colour/png_device_colour.h"

namespace dtf {

// Caches of decoded PNG rasters carry this revision for the behaviour here.
inline constexpr const char* kPngDeclaredColourRevision = "png-declared-colour-bt2390-v1";

enum class PngRgbUse : std::uint32_t {
  standard = 0,         // 8-bit RGBA in sRGB
  declared_colour = 1,  // the file's own samples; the declaration fully evaluated
  input_profile = 2,    // the file's own samples; the declaration only validated
};

// The input file of one PNG decoder. The colour path uses it to identify the
// file version it reads.
class PngReadFile {
 public:
  PngReadFile() = default;
  ~PngReadFile() { close(); }
  PngReadFile(const PngReadFile&) = delete;
  PngReadFile& operator=(const PngReadFile&) = delete;

  std::FILE* open(const std::string& file_path);
  void close();
  // The read generation of the open file; throws when it cannot be taken.
  std::string read_generation() const;
  // The size of the open file in bytes; 0 when it cannot be read.
  std::uint64_t size() const;

  std::string path;
  std::FILE* file = nullptr;
};

struct Chromaticities {
  double white_x = 0.3127, white_y = 0.3290;
  double red_x = 0.64, red_y = 0.33;
  double green_x = 0.30, green_y = 0.60;
  double blue_x = 0.15, blue_y = 0.06;
};

struct HdrMetadata {
  bool has_cicp = false;
  std::uint8_t primaries = 0;
  std::uint8_t transfer = 0;
  std::uint8_t matrix = 0;
  std::uint8_t full_range = 0;
  double mastering_max_luminance = 0.0;  // cd/m², from mDCV
  double mastering_min_luminance = 0.0;
  double max_cll = 0.0;  // cd/m², from cLLI
  double max_fall = 0.0;
};

struct HdrSignal;
struct ThumbnailSamples;

// Relative luminance weights of the primaries under the white point; throws
// for chromaticities that cannot describe an RGB space.
std::array<double, 3> luma_weights(const Chromaticities& c);
// Linear value of a non-negative normalised coded value under an SDR
// transfer characteristic; throws for transfers it does not know.
double decode_sdr_transfer(int transfer, double v);
// The cICP, mDCV and cLLI chunks of a file whose header has been read.
HdrMetadata read_hdr_metadata(png_structp png, png_infop info);
// libpng read callback over the PngReadFile's stream (the io pointer); a
// short read is the libpng error "unexpected end of PNG stream".
void png_read_from_file(png_structp png, png_bytep data, png_size_t length);
// Asks libpng for RGBA rows: palette and low-depth gray expanded, tRNS made
// alpha, gray made RGB, and an opaque alpha filler when there is no alpha.
void expand_straight_rgba(png_structp png, png_infop info);

class PngColorTransform {
 public:
  struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Reads the declaration of an opened file and builds what the use needs.
    // Throws a user-facing sentence on a malformed declaration.
    void open(png_structp png, png_infop info, bool validate_only, PngReadFile& file, ThumbnailSamples* samples);
    // Converts one RGBA row (8- or 16-bit, big-endian samples) in place;
    // false when a visible pixel exceeds a declared HDR peak.
    bool apply(std::uint32_t width, std::uint32_t bit_depth, std::uint8_t* row);

    bool narrow_range = false;
    bool gray_profile = false;
    bool output_16bit = false;
    bool device_mode = false;
    std::vector<float> narrow_decode;
    std::unique_ptr<HdrSignal> hdr;
    cmsHTRANSFORM transform = nullptr;
    cmsHPROFILE declared_profile = nullptr;
    std::mutex lock;  // serialises transform creation from declared_profile
  };

  PngColorTransform();
  ~PngColorTransform();
  PngColorTransform(const PngColorTransform&) = delete;
  PngColorTransform& operator=(const PngColorTransform&) = delete;

  // Every PNG reader calls this just before libpng reads the header. Chunks
  // no reader here uses (text, eXIf, sPLT, pCAL, sCAL and the like) are
  // skipped unread, so a length they declare costs nothing; the ones kept
  // are capped at 16 MiB each.
  static void prepare_metadata(png_structp png);
  // The libpng warning callback of every PNG reader: a warning about a
  // colour chunk is raised as an error, any other is printed.
  static void warning(png_structp png, png_const_charp text);
  // Prepares the decode of an opened file after its header was read. Never
  // throws (it runs inside libpng's error context): false with the message
  // copied into error_buffer.
  bool configure(png_structp png, png_infop info, PngRgbUse use, PngReadFile& file, char* error_buffer,
                 std::size_t buffer_size);
  static void transform_row(png_structp png, png_row_infop row_info, png_bytep row);

  // The input colour model of a file whose header was read, for the RIP's
  // ICC path; null when it declares sRGB (or BT.709 cICP in full range) or
  // nothing.
  static std::shared_ptr<const PngDeviceColour> device_colour(png_structp png, png_infop info, PngReadFile& file);

  // True when an 8-bit sRGB effect would lose colour information of the file.
  bool requires_original_effect_colour(png_structp png, png_infop info, PngReadFile& file);
  // The tone-mapping peak of an HDR file; 0 for any other file.
  double source_hdr_reference(png_structp png, png_infop info, PngReadFile& file);
  // An 8-bit sRGB preview of an HDR file in one pass over it. True with an
  // empty out for files without HDR content or interlaced ones.
  bool read_hdr_thumbnail(png_structp png, png_infop info, PngReadFile& file, const std::string& key,
                          std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out,
                          char* error_buffer, std::size_t buffer_size);

  State* state() { return state_.get(); }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dtf

#include "imaging/formats/png/png_colour_transform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "imaging/formats/png/png_hdr.h"
#include "platform/files/source_file_version.h"

namespace dtf {
namespace {

// Pixels converted per Little CMS call.
constexpr std::uint32_t kRunPixels = 256;

// The largest chunk a reader keeps in memory (ICC profiles reach a few MiB)
// and how many unknown chunks it keeps.
constexpr png_alloc_size_t kMaxKeptChunkBytes = 16u << 20;
constexpr png_uint_32 kMaxKeptChunks = 64;

// Rec. 709 / sRGB-like OETF inversion constant α of H.273 transfers 1, 6,
// 11, 12, 14 and 15.
constexpr double kAlpha = 1.09929682680944;

struct PrimariesEntry {
  int code;
  Chromaticities c;
};

// ITU-T H.273 colour primaries that cICP may name, x and y used as listed.
const PrimariesEntry kPrimaries[] = {
    {1, {0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06}},
    {4, {0.31006, 0.31616, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08}},
    {5, {0.3127, 0.329, 0.64, 0.33, 0.29, 0.6, 0.15, 0.06}},
    {6, {0.3127, 0.329, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07}},
    {7, {0.3127, 0.329, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07}},
    {8, {0.31006, 0.31616, 0.681, 0.319, 0.243, 0.692, 0.145, 0.049}},
    {9, {0.3127, 0.329, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046}},
    {11, {0.314, 0.351, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06}},
    {12, {0.3127, 0.329, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06}},
    {22, {0.3127, 0.329, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077}},
};

const char* const kColourChunks[] = {"cICP", "iCCP", "sRGB", "gAMA", "cHRM", "mDCV", "cLLI"};

bool names_colour_chunk(const char* text) {
  for (const char* name : kColourChunks) {
    if (std::strncmp(text, name, 4) == 0 && (text[4] == ' ' || text[4] == ':')) return true;
  }
  return false;
}

std::uint32_t be32(const png_byte* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void copy_message(const char* message, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  std::strncpy(buffer, message, size - 1);
  buffer[size - 1] = '\0';
}

cmsToneCurve* build_tone_curve(bool use_gamma, double file_gamma, int transfer) {
  if (use_gamma) return cmsBuildGamma(nullptr, 1.0 / file_gamma);
  switch (transfer) {
    case 4: return cmsBuildGamma(nullptr, 2.2);
    case 5: return cmsBuildGamma(nullptr, 2.8);
    case 8: return cmsBuildGamma(nullptr, 1.0);
    case 13: {
      // IEC 61966-2-1 as Little CMS parametric type 4.
      const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(nullptr, 4, params);
    }
    default: {
      std::vector<cmsFloat32Number> table(4097);
      for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<cmsFloat32Number>(decode_sdr_transfer(transfer, static_cast<double>(i) / 4096.0));
      }
      return cmsBuildTabulatedToneCurveFloat(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data());
    }
  }
}

cmsHPROFILE build_rgb_profile(const Chromaticities& c, bool use_gamma, double file_gamma, int transfer) {
  luma_weights(c);
  cmsToneCurve* curve = build_tone_curve(use_gamma, file_gamma, transfer);
  if (!curve) throw std::runtime_error("PNG: cannot create the declared tone response curve");
  const cmsCIExyY white{c.white_x, c.white_y, 1.0};
  const cmsCIExyYTRIPLE primaries{{c.red_x, c.red_y, 1.0}, {c.green_x, c.green_y, 1.0}, {c.blue_x, c.blue_y, 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

// The declared-peak check of a device-output row.
void device_output_row(png_structp png, png_row_infop row_info, png_bytep row) {
  auto* state = static_cast<PngColorTransform::State*>(png_get_user_transform_ptr(png));
  if (row_info->channels != 4 || (row_info->bit_depth != 8 && row_info->bit_depth != 16)) {
    png_error(png, "PNG: expected straight RGBA for device output");
  }
  const std::uint32_t width = row_info->width;
  if (row_info->bit_depth == 8) {
    if (state->hdr && state->hdr->declared_peak != 0.0) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const png_byte* p = row + 4 * x;
        if (p[3] != 0 && !hdr_pixel_within_declared_peak(*state->hdr, p[0], p[1], p[2])) {
          png_error(png, "PNG cLLI: visible samples exceed the declared content light level");
        }
      }
    }
    return;
  }
  const bool check = state->hdr && state->hdr->declared_peak != 0.0;
  for (std::uint32_t x = 0; x < width; ++x) {
    png_byte* p = row + 8 * x;
    const png_byte in[8] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    const std::uint32_t alpha = static_cast<std::uint32_t>(in[6]) << 8 | in[7];
    if (check && alpha != 0 &&
        !hdr_pixel_within_declared_peak(*state->hdr, static_cast<std::uint32_t>(in[0]) << 8 | in[1],
                                        static_cast<std::uint32_t>(in[2]) << 8 | in[3],
                                        static_cast<std::uint32_t>(in[4]) << 8 | in[5])) {
      png_error(png, "PNG cLLI: visible samples exceed the declared content light level");
    }
    p[0] = in[0];
    p[1] = in[2];
    p[2] = in[4];
    p[3] = static_cast<png_byte>((alpha + 128) / 257);
    p[4] = in[1];
    p[5] = in[3];
    p[6] = in[5];
    p[7] = in[7];
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Open file

std::FILE* PngReadFile::open(const std::string& file_path) {
  close();
  path = file_path;
  file = std::fopen(file_path.c_str(), "rb");
  return file;
}

void PngReadFile::close() {
  if (file) std::fclose(file);
  file = nullptr;
}

std::uint64_t PngReadFile::size() const {
  struct stat st {};
  if (!file || ::fstat(::fileno(file), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string PngReadFile::read_generation() const {
  std::string generation, error;
  if (!capture_open_source_read_generation(file, generation, &error)) {
    throw std::runtime_error("PNG: cannot identify the opened source: " + error);
  }
  return generation;
}

// ---------------------------------------------------------------------------
// Declaration helpers

std::array<double, 3> luma_weights(const Chromaticities& c) {
  const double pairs[4][2] = {{c.white_x, c.white_y}, {c.red_x, c.red_y}, {c.green_x, c.green_y}, {c.blue_x, c.blue_y}};
  for (const auto& p : pairs) {
    if (!std::isfinite(p[0]) || p[0] < 0.0 || !std::isfinite(p[1]) || !(p[1] > 0.0) || p[0] + p[1] > 1.000001) {
      throw std::runtime_error("PNG: invalid white point or primary chromaticities");
    }
  }
  auto z = [](double x, double y) { return (1.0 - x - y) / y; };
  const double xr = c.red_x / c.red_y, xg = c.green_x / c.green_y, xb = c.blue_x / c.blue_y;
  const double xw = c.white_x / c.white_y;
  const double zr = z(c.red_x, c.red_y), zg = z(c.green_x, c.green_y), zb = z(c.blue_x, c.blue_y);
  const double zw = z(c.white_x, c.white_y);
  const double a11 = xr - xb, a12 = xg - xb, b1 = xw - xb;
  const double a21 = zr - zb, a22 = zg - zb, b2 = zw - zb;
  const double det = a11 * a22 - a12 * a21;
  if (std::fabs(det) < 1e-9) throw std::runtime_error("PNG: degenerate primary chromaticities");
  const double yr = (b1 * a22 - a12 * b2) / det;
  const double yg = (a11 * b2 - b1 * a21) / det;
  if (!(yr > 0.0) || !(yg > 0.0) || !(yr + yg < 1.0)) {
    throw std::runtime_error("PNG: white point is outside the declared RGB primaries");
  }
  return {yr, yg, 1.0 - yr - yg};
}

double decode_sdr_transfer(int transfer, double v) {
  switch (transfer) {
    case 1: case 6: case 11: case 12: case 14: case 15:
      return v < 0.08124285829863151 ? v / 4.5 : std::pow((v + kAlpha - 1.0) / kAlpha, 2.2222222222222223);
    case 4: return std::pow(v, 2.2);
    case 5: return std::pow(v, 2.8);
    case 7: return v < 0.0912 ? v * 0.25 : std::pow((v + 0.1115) / 1.1115, 1.0 / 0.45);
    case 8: return v;
    case 9: return v == 0.0 ? 0.0 : std::pow(10.0, (v - 1.0) * 2.0);
    case 10: return v == 0.0 ? 0.0 : std::pow(10.0, (v - 1.0) * 2.5);
    case 13: return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case 17: return std::pow(v, 2.6) * 1.0910416666666667;
    default: throw std::runtime_error("PNG cICP: unsupported transfer function " + std::to_string(transfer));
  }
}

HdrMetadata read_hdr_metadata(png_structp png, png_infop info) {
  HdrMetadata meta;
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  bool seen_mdcv = false, seen_clli = false;
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    const char* name = reinterpret_cast<const char*>(chunk.name);
    // libpng has no reader of its own for these chunks here; their
    // structural faults get the wording libpng gives its own chunks, which
    // the warning rule above makes fatal.
    if (std::memcmp(name, "cICP", 4) == 0) {
      if (meta.has_cicp) throw std::runtime_error("cICP: duplicate");
      if (chunk.size != 4) throw std::runtime_error("cICP: invalid length");
      meta.has_cicp = true;
      meta.primaries = chunk.data[0];
      meta.transfer = chunk.data[1];
      meta.matrix = chunk.data[2];
      meta.full_range = chunk.data[3];
      if (meta.matrix != 0 || meta.full_range > 1) {
        throw std::runtime_error("PNG cICP: RGB requires identity matrix coefficients and a valid range flag");
      }
    } else if (std::memcmp(name, "mDCV", 4) == 0) {
      if (seen_mdcv) throw std::runtime_error("mDCV: duplicate");
      if (chunk.size != 24) throw std::runtime_error("mDCV: invalid length");
      seen_mdcv = true;
      meta.mastering_max_luminance = be32(chunk.data + 16) / 10000.0;
      meta.mastering_min_luminance = be32(chunk.data + 20) / 10000.0;
    } else if (std::memcmp(name, "cLLI", 4) == 0) {
      if (seen_clli) throw std::runtime_error("cLLI: duplicate");
      if (chunk.size != 8) throw std::runtime_error("cLLI: invalid length");
      seen_clli = true;
      meta.max_cll = be32(chunk.data) / 10000.0;
      meta.max_fall = be32(chunk.data + 4) / 10000.0;
    }
  }
  return meta;
}

void png_read_from_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (!file || std::fread(data, 1, length, file) != length) png_error(png, "unexpected end of PNG stream");
}

void expand_straight_rgba(png_structp png, png_infop info) {
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_filler(png, bit_depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
}

// ---------------------------------------------------------------------------
// State

PngColorTransform::State::State() = default;

PngColorTransform::State::~State() {
  if (transform) cmsDeleteTransform(transform);
  if (declared_profile) cmsCloseProfile(declared_profile);
}

void PngColorTransform::State::open(png_structp png, png_infop info, bool validate_only, PngReadFile& file,
                                    ThumbnailSamples* samples) {
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const HdrMetadata meta = read_hdr_metadata(png, info);
  Chromaticities chroma;
  int transfer = 13;
  bool use_gamma = false;
  double file_gamma = 0.0;
  cmsHPROFILE profile = nullptr;
  cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  enum class Next { narrow, build, finish } next = Next::build;

  if (meta.has_cicp) {
    const auto* entry = std::find_if(std::begin(kPrimaries), std::end(kPrimaries),
                                     [&](const PrimariesEntry& e) { return e.code == meta.primaries; });
    if (entry == std::end(kPrimaries)) {
      throw std::runtime_error("PNG cICP: unsupported colour primaries " + std::to_string(meta.primaries));
    }
    chroma = entry->c;
    narrow_range = meta.full_range == 0;
    const bool hdr_content = meta.transfer == 16 || meta.transfer == 18;
    if (!hdr_content) decode_sdr_transfer(meta.transfer, 1.0);
    if (validate_only) return;
    transfer = meta.transfer;
    if (meta.primaries == 1 && meta.transfer == 13) {
      if (!narrow_range) return;
      next = Next::narrow;
    } else if (hdr_content) {
      hdr = build_hdr_signal(png, info, meta, chroma, narrow_range, file, samples);
      transfer = 8;
      next = Next::build;
    } else {
      next = narrow_range ? Next::narrow : Next::build;
    }
  } else if (png_get_valid(png, info, PNG_INFO_iCCP)) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    png_get_iCCP(png, info, &name, &compression, &data, &length);
    if (!data || length < 132 || length > 33554432) throw std::runtime_error("PNG iCCP: invalid or oversized ICC profile");
    profile = cmsOpenProfileFromMem(data, length);
    if (!profile) throw std::runtime_error("PNG iCCP: cannot open the embedded ICC profile");
    const bool gray_image = colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const cmsProfileClassSignature cls = cmsGetDeviceClass(profile);
    const char* failure = nullptr;
    if (space != (gray_image ? cmsSigGrayData : cmsSigRgbData)) {
      failure = "PNG iCCP: profile colour space differs from the PNG colour type";
    } else if (cls != cmsSigInputClass && cls != cmsSigDisplayClass && cls != cmsSigOutputClass &&
               cls != cmsSigColorSpaceClass) {
      failure = "PNG iCCP: ICC profile cannot describe input image colours";
    } else if (!validate_only && cmsGetHeaderRenderingIntent(profile) > 3) {
      failure = "PNG iCCP: invalid rendering intent";
    }
    if (failure || validate_only) {
      cmsCloseProfile(profile);
      if (failure) throw std::runtime_error(failure);
      return;
    }
    gray_profile = gray_image;
    intent = cmsGetHeaderRenderingIntent(profile);
    next = Next::finish;
  } else {
    if (png_get_valid(png, info, PNG_INFO_sRGB)) return;
    const bool has_gamma = png_get_valid(png, info, PNG_INFO_gAMA) != 0;
    const bool has_chrm = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    if (!has_gamma && !has_chrm) return;
    if (has_gamma) {
      png_get_gAMA(png, info, &file_gamma);
      if (!std::isfinite(file_gamma) || !(file_gamma > 0.0)) throw std::runtime_error("PNG gAMA: invalid gamma");
      use_gamma = true;
    }
    if (has_chrm) {
      png_get_cHRM(png, info, &chroma.white_x, &chroma.white_y, &chroma.red_x, &chroma.red_y, &chroma.green_x,
                   &chroma.green_y, &chroma.blue_x, &chroma.blue_y);
      luma_weights(chroma);
    }
    if (validate_only) return;
    transfer = 13;
    next = Next::build;
  }

  if (next == Next::narrow) {
    const double s = bit_depth == 16 ? 256.0 : 1.0;
    narrow_decode.resize(bit_depth == 16 ? 65536 : 256);
    for (std::size_t c = 0; c < narrow_decode.size(); ++c) {
      const double v = (static_cast<double>(c) - 16.0 * s) / (219.0 * s);
      double linear = 0.0;
      if (transfer == 12 && v < 0.0) {
        linear = -0.25 * decode_sdr_transfer(1, -4.0 * v);
      } else {
        linear = std::copysign(decode_sdr_transfer(transfer, std::fabs(v)), v);
      }
      narrow_decode[c] = static_cast<float>(linear);
    }
    transfer = 8;
    next = Next::build;
  }
  if (next == Next::build) {
    profile = build_rgb_profile(chroma, use_gamma, file_gamma, transfer);
    intent = INTENT_RELATIVE_COLORIMETRIC;
  }

  if (device_mode) {
    if (!profile) throw std::runtime_error("PNG: cannot open the declared input colour space");
    declared_profile = profile;
    return;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!profile || !srgb) {
    if (profile) cmsCloseProfile(profile);
    if (srgb) cmsCloseProfile(srgb);
    throw std::runtime_error("PNG: cannot open source or target colour space");
  }
  const cmsUInt32Number in_format =
      (hdr || !narrow_decode.empty()) ? TYPE_RGB_FLT : (gray_profile ? TYPE_GRAY_16 : TYPE_RGB_16);
  const cmsUInt32Number out_format = output_16bit ? TYPE_RGB_16 : TYPE_RGB_8;
  transform = cmsCreateTransform(profile, in_format, srgb, out_format, intent, 0);
  cmsCloseProfile(profile);
  cmsCloseProfile(srgb);
  if (!transform) throw std::runtime_error("PNG: cannot transform declared colours to sRGB");
}

bool PngColorTransform::State::apply(std::uint32_t width, std::uint32_t bit_depth, std::uint8_t* row) {
  const bool wide = bit_depth == 16;
  const std::size_t in_pixel = wide ? 8 : 4;
  const bool floats = hdr || !narrow_decode.empty();
  float in_f[kRunPixels * 3];
  std::uint16_t in_16[kRunPixels * 3];
  std::uint16_t out_16[kRunPixels * 3];
  std::uint8_t* out_8 = reinterpret_cast<std::uint8_t*>(out_16);
  std::uint8_t alpha_hi[kRunPixels];
  std::uint8_t alpha_lo[kRunPixels];

  for (std::uint32_t start = 0; start < width; start += kRunPixels) {
    const std::uint32_t n = std::min(kRunPixels, width - start);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = row + (start + i) * in_pixel;
      std::uint32_t r, g, b, a;
      if (wide) {
        r = static_cast<std::uint32_t>(p[0]) << 8 | p[1];
        g = static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        b = static_cast<std::uint32_t>(p[4]) << 8 | p[5];
        a = static_cast<std::uint32_t>(p[6]) << 8 | p[7];
        alpha_hi[i] = static_cast<std::uint8_t>((a + 128) / 257);
        alpha_lo[i] = p[7];
      } else {
        r = p[0];
        g = p[1];
        b = p[2];
        a = p[3];
        alpha_hi[i] = p[3];
        alpha_lo[i] = p[3];
      }
      if (hdr) {
        if (a != 0 && hdr->declared_peak != 0.0 && !hdr_pixel_within_declared_peak(*hdr, r, g, b)) return false;
        hdr_convert_pixel(*hdr, r, g, b, in_f + 3 * i);
      } else if (floats) {
        in_f[3 * i] = narrow_decode[r];
        in_f[3 * i + 1] = narrow_decode[g];
        in_f[3 * i + 2] = narrow_decode[b];
      } else if (gray_profile) {
        in_16[i] = static_cast<std::uint16_t>(wide ? r : r * 257);
      } else {
        in_16[3 * i] = static_cast<std::uint16_t>(wide ? r : r * 257);
        in_16[3 * i + 1] = static_cast<std::uint16_t>(wide ? g : g * 257);
        in_16[3 * i + 2] = static_cast<std::uint16_t>(wide ? b : b * 257);
      }
    }
    cmsDoTransform(transform, floats ? static_cast<const void*>(in_f) : static_cast<const void*>(in_16), out_16, n);
    // Output pixels never overtake the input still to be read: the output
    // layout is never wider than the input one.
    for (std::uint32_t i = 0; i < n; ++i) {
      if (output_16bit) {
        std::uint8_t* q = row + (start + i) * 8;
        const std::uint16_t* c = out_16 + 3 * i;
        q[0] = static_cast<std::uint8_t>(c[0] >> 8);
        q[1] = static_cast<std::uint8_t>(c[1] >> 8);
        q[2] = static_cast<std::uint8_t>(c[2] >> 8);
        q[3] = alpha_hi[i];
        q[4] = static_cast<std::uint8_t>(c[0]);
        q[5] = static_cast<std::uint8_t>(c[1]);
        q[6] = static_cast<std::uint8_t>(c[2]);
        q[7] = alpha_lo[i];
      } else {
        std::uint8_t* q = row + (start + i) * 4;
        q[0] = out_8[3 * i];
        q[1] = out_8[3 * i + 1];
        q[2] = out_8[3 * i + 2];
        q[3] = alpha_hi[i];
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Transform

PngColorTransform::PngColorTransform() = default;
PngColorTransform::~PngColorTransform() = default;

void PngColorTransform::prepare_metadata(png_structp png) {
  // Everything but the image data and the chunks read here is passed over:
  // libpng reads a skipped chunk through in small pieces and never holds it,
  // so a length it declares costs nothing, and a stream that ends inside it
  // fails at its end.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kRead[] = "cHRM\0gAMA\0iCCP\0pHYs\0sRGB";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kRead, 5);
  // This libpng has no cICP, mDCV or cLLI support: keep them as unknown
  // chunks so the declaration can be read after the header.
  static const png_byte kUnknown[] = "cICP\0mDCV\0cLLI";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kUnknown, 3);
  // A kept chunk (an ICC profile once inflated) is held whole: cap it.
  png_set_chunk_malloc_max(png, kMaxKeptChunkBytes);
  png_set_chunk_cache_max(png, kMaxKeptChunks);
}

void PngColorTransform::warning(png_structp png, png_const_charp text) {
  if (text && (names_colour_chunk(text) || (std::strncmp(text, "Invalid ", 8) == 0 && names_colour_chunk(text + 8)))) {
    png_error(png, text);
  }
  std::fprintf(stderr, "libpng warning: %s\n", text ? text : "");
}

bool PngColorTransform::configure(png_structp png, png_infop info, PngRgbUse use, PngReadFile& file,
                                  char* error_buffer, std::size_t buffer_size) {
  try {
    state_ = std::make_unique<State>();
    State& s = *state_;
    const int bit_depth = png_get_bit_depth(png, info);
    s.device_mode = use == PngRgbUse::declared_colour;
    s.output_16bit = use != PngRgbUse::standard && bit_depth == 16;
    s.open(png, info, use == PngRgbUse::input_profile, file, nullptr);
    expand_straight_rgba(png, info);
    const int depth = s.output_16bit ? 16 : 8;
    if (s.transform) {
      png_set_read_user_transform_fn(png, transform_row);
      png_set_user_transform_info(png, &s, depth, 4);
    } else if (s.output_16bit || (s.device_mode && s.hdr && s.hdr->declared_peak != 0.0)) {
      png_set_read_user_transform_fn(png, device_output_row);
      png_set_user_transform_info(png, &s, depth, 4);
    } else if (bit_depth == 16) {
      png_set_scale_16(png);
    }
    return true;
  } catch (const std::exception& e) {
    copy_message(e.what(), error_buffer, buffer_size);
  } catch (...) {
    copy_message("PNG: colour declaration could not be read", error_buffer, buffer_size);
  }
  return false;
}

void PngColorTransform::transform_row(png_structp png, png_row_infop row_info, png_bytep row) {
  auto* state = static_cast<State*>(png_get_user_transform_ptr(png));
  if (row_info->channels != 4 || (row_info->bit_depth != 8 && row_info->bit_depth != 16)) {
    png_error(png, "PNG colour transform requires straight RGB and alpha");
  }
  if (!state->apply(row_info->width, row_info->bit_depth, row)) {
    png_error(png, "PNG cLLI: visible HDR samples exceed the declared maximum content light level");
  }
  const png_byte depth = state->output_16bit ? 16 : 8;
  row_info->bit_depth = depth;
  row_info->channels = 4;
  row_info->pixel_depth = static_cast<png_byte>(4 * depth);
  row_info->rowbytes = static_cast<png_size_t>(row_info->width) * (depth / 2);
}

bool PngColorTransform::requires_original_effect_colour(png_structp png, png_infop info, PngReadFile& file) {
  if (png_get_bit_depth(png, info) == 16) return true;
  State s;
  s.device_mode = true;
  s.open(png, info, false, file, nullptr);
  if (!s.declared_profile) return false;
  if (s.hdr || s.gray_profile || !s.narrow_decode.empty()) return true;
  static const cmsTagSignature kLutTags[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                                             cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag};
  if (!cmsIsMatrixShaper(s.declared_profile)) return true;
  for (cmsTagSignature tag : kLutTags) {
    if (cmsIsTag(s.declared_profile, tag)) return true;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!srgb) throw std::runtime_error("PNG: cannot open the sRGB reference");
  static const cmsTagSignature kShaperTags[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
                                                cmsSigRedTRCTag,      cmsSigGreenTRCTag,      cmsSigBlueTRCTag,
                                                cmsSigMediaWhitePointTag, cmsSigChromaticAdaptationTag};
  bool same = true;
  for (cmsTagSignature tag : kShaperTags) {
    std::uint8_t a[256], b[256];
    const cmsUInt32Number size_a = cmsReadRawTag(s.declared_profile, tag, nullptr, 0);
    const cmsUInt32Number size_b = cmsReadRawTag(srgb, tag, nullptr, 0);
    if (size_a == 0 || size_a > 256 || size_a != size_b || cmsReadRawTag(s.declared_profile, tag, a, size_a) != size_a ||
        cmsReadRawTag(srgb, tag, b, size_b) != size_b || std::memcmp(a, b, size_a) != 0) {
      same = false;
      break;
    }
  }
  cmsCloseProfile(srgb);
  return !same;
}

double PngColorTransform::source_hdr_reference(png_structp png, png_infop info, PngReadFile& file) {
  State s;
  s.open(png, info, false, file, nullptr);
  return s.hdr ? s.hdr->peak : 0.0;
}

bool PngColorTransform::read_hdr_thumbnail(png_structp png, png_infop info, PngReadFile& file, const std::string& key,
                                           std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out,
                                           char* error_buffer, std::size_t buffer_size) {
  try {
    const HdrMetadata meta = read_hdr_metadata(png, info);
    const bool hdr_content = meta.has_cicp && (meta.transfer == 16 || meta.transfer == 18);
    if (!hdr_content || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return true;
    if (key.empty()) throw std::runtime_error("PNG: cannot identify the HDR source before reading thumbnail metadata");

    ThumbnailSamples samples{key};
    samples.source_width = png_get_image_width(png, info);
    samples.source_height = png_get_image_height(png, info);
    samples.width = width;
    samples.height = height;
    samples.bytes_per_pixel = png_get_bit_depth(png, info) == 16 ? 8 : 4;
    samples.columns.resize(width);
    for (std::uint32_t c = 0; c < width; ++c) {
      const std::uint64_t column = (2ULL * c + 1) * samples.source_width / (2ULL * width);
      samples.columns[c] = static_cast<std::size_t>(column) * samples.bytes_per_pixel;
    }
    samples.pixels.assign(static_cast<std::size_t>(width) * height * samples.bytes_per_pixel, 0);

    state_ = std::make_unique<State>();
    State& s = *state_;
    s.open(png, info, false, file, &samples);
    if (samples.rows_seen == 0 && s.hdr) {
      collect_hdr_samples(file, key, *s.hdr, samples, s.hdr->declared_peak != 0.0 ? s.hdr.get() : nullptr);
    }
    if (samples.rows_seen != samples.source_height || samples.rows_taken != samples.height) {
      throw std::runtime_error("PNG: incomplete HDR thumbnail samples");
    }
    if (!s.apply(width * height, samples.bytes_per_pixel == 8 ? 16 : 8, samples.pixels.data())) {
      throw std::runtime_error("PNG cLLI: visible samples exceed the declared content light level");
    }
    PngReadFile fresh;
    fresh.open(file.path);
    if (file.read_generation() != key || !fresh.file || fresh.read_generation() != key) {
      throw std::runtime_error("PNG: source changed during thumbnail decoding");
    }
    samples.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    out = std::move(samples.pixels);
    return true;
  } catch (const std::exception& e) {
    copy_message(e.what(), error_buffer, buffer_size);
  } catch (...) {
    copy_message("PNG: HDR thumbnail failed", error_buffer, buffer_size);
  }
  return false;
}

}  // namespace dtf

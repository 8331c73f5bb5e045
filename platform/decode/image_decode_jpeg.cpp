// JPEG through libjpeg-turbo: JFIF or Exif density, an embedded ICC profile
// (APP2 "ICC_PROFILE" markers) converted to sRGB with Little CMS, Adobe
// (APP14) inverted CMYK, and DCT-domain scaling for reduced decodes. Rows
// are converted and handed on one at a time; only a multi-scan file makes
// libjpeg hold the image, as coefficients, and that is counted against the
// memory the decode may use before it starts.

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/decode/image_decode_codecs_internal.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf::image_codecs {
namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;
// One DCT block of coefficients as libjpeg buffers it (64 × 16 bits).
constexpr std::uint64_t kCoefficientBlockBytes = 128;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings after which libjpeg goes on with made-up data: grey or zero
// coefficients where the scan is missing or damaged. Such an image would
// print a band that is not in the artwork, so these end the decode.
bool loses_image_data(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL: return true;
    default: return false;
  }
}

void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0 && loses_image_data(cinfo->err->msg_code)) on_jpeg_error(cinfo);
}

// Everything a decode owns lives here, outside the frames that setjmp
// guards, and is released by the destructor whichever way the decode ends.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  std::FILE* file = nullptr;
  std::uint64_t file_size = 0;
  bool created = false;
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  Header header;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  int components = 0;
  bool adobe = false;
  cmsHTRANSFORM transform = nullptr;

  ~JpegJob() {
    if (transform) cmsDeleteTransform(transform);
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file) std::fclose(file);
    std::free(icc);
  }
};

Resolution jfif_or_exif_resolution(jpeg_decompress_struct& cinfo) {
  Resolution r;
  if (cinfo.saw_JFIF_marker && cinfo.density_unit != 0) {
    const double scale = cinfo.density_unit == 2 ? 2.54 : 1.0;
    if (cinfo.X_density != 0) {
      r.has_x = true;
      r.x = cinfo.X_density * scale;
    }
    if (cinfo.Y_density != 0) {
      r.has_y = true;
      r.y = cinfo.Y_density * scale;
    }
    if (r.has_x || r.has_y) return r;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == kExifMarker && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      return exif_resolution(m->data + 6, m->data_length - 6);
    }
  }
  return r;
}

// The guarded steps below each return false with libjpeg's message in the
// job; no object with a destructor lives in their frames.

bool read_header(JpegJob& job) {
  job.cinfo.err = jpeg_std_error(&job.err.base);
  job.err.base.error_exit = on_jpeg_error;
  job.err.base.emit_message = on_jpeg_message;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  jpeg_stdio_src(&job.cinfo, job.file);
  jpeg_save_markers(&job.cinfo, kExifMarker, 0xFFFF);
  jpeg_save_markers(&job.cinfo, kIccMarker, 0xFFFF);
  jpeg_read_header(&job.cinfo, TRUE);
  job.header.width = job.cinfo.image_width;
  job.header.height = job.cinfo.image_height;
  job.header.resolution = jfif_or_exif_resolution(job.cinfo);
  return true;
}

// Output colour space, scale and output size; nothing is decoded yet.
bool plan_output(JpegJob& job, std::uint32_t max_long_side) {
  if (setjmp(job.err.jump)) return false;
  jpeg_read_icc_profile(&job.cinfo, &job.icc, &job.icc_size);
  job.adobe = job.cinfo.saw_Adobe_marker;
  switch (job.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: job.cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: job.cinfo.out_color_space = JCS_CMYK; break;
    default: job.cinfo.out_color_space = JCS_RGB; break;
  }
  if (max_long_side > 0) {
    // The smallest scale M/8 whose longer side still reaches the target:
    // the DCT does the reduction and the rest is a small area resample.
    const std::uint32_t longer = std::max(job.cinfo.image_width, job.cinfo.image_height);
    unsigned int m = 8;
    for (unsigned int candidate = 1; candidate < 8; ++candidate) {
      if ((static_cast<std::uint64_t>(longer) * candidate + 7) / 8 >= max_long_side) {
        m = candidate;
        break;
      }
    }
    job.cinfo.scale_num = m;
    job.cinfo.scale_denom = 8;
  }
  jpeg_calc_output_dimensions(&job.cinfo);
  return true;
}

bool start_decompress(JpegJob& job) {
  if (setjmp(job.err.jump)) return false;
  jpeg_start_decompress(&job.cinfo);
  job.space = job.cinfo.out_color_space;
  job.components = job.cinfo.output_components;
  return true;
}

bool read_scanline(JpegJob& job, JSAMPROW row) {
  if (setjmp(job.err.jump)) return false;
  if (jpeg_read_scanlines(&job.cinfo, &row, 1) == 1) return true;
  std::snprintf(job.err.message, sizeof job.err.message, "no scanline decoded");
  return false;
}

bool finish_decompress(JpegJob& job) {
  if (setjmp(job.err.jump)) return false;
  jpeg_finish_decompress(&job.cinfo);
  return true;
}

void open_job(JpegJob& job, const std::string& path) {
  job.file = std::fopen(path.c_str(), "rb");
  if (!job.file) throw CodecError("cannot open file");
  struct stat st {};
  if (::fstat(::fileno(job.file), &st) == 0 && st.st_size > 0) job.file_size = static_cast<std::uint64_t>(st.st_size);
}

[[noreturn]] void fail(const JpegJob& job) { throw CodecError(job.err.message); }

std::uint64_t component_blocks(const jpeg_component_info& c) {
  return static_cast<std::uint64_t>(c.width_in_blocks) * c.height_in_blocks;
}

// What the header claims, checked before any image memory is taken: a
// Huffman-coded scan spends at least one bit on every block it covers, so a
// file shorter than one bit per block of its smallest component cannot hold
// the image (arithmetic coding has no such floor and is left to the memory
// limit); a multi-scan file is buffered whole as coefficients by libjpeg,
// whatever the output scale.
void check_claim(JpegJob& job, const std::string& path, const DecodeBudget& budget) {
  jpeg_decompress_struct& c = job.cinfo;
  std::uint64_t fewest = std::numeric_limits<std::uint64_t>::max(), all = 0;
  for (int i = 0; i < c.num_components; ++i) {
    fewest = std::min(fewest, component_blocks(c.comp_info[i]));
    all += component_blocks(c.comp_info[i]);
  }
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(c.output_width) * c.out_color_components;
  const std::uint64_t coefficients = jpeg_has_multiple_scans(&c) ? all * kCoefficientBlockBytes : 0;
  require_memory_within(path, c.image_width, c.image_height, budget.sink_bytes + coefficients + 2 * row_bytes,
                        budget.limit);
  if (!c.arith_code && c.num_components > 0 && job.file_size != 0 && fewest / 8 > job.file_size) {
    refuse_short_image_data(path, c.image_width, c.image_height, fewest / 8, job.file_size);
  }
  // libjpeg's own ceiling, should its buffers come out larger than counted:
  // past it, it fails instead of allocating.
  c.mem->max_memory_to_use = static_cast<long>(
      std::clamp<std::uint64_t>(budget.decoder_bytes(), 1, static_cast<std::uint64_t>(std::numeric_limits<long>::max())));
}

// The transform from the embedded profile to sRGB RGBA, when there is a
// usable one.
void prepare_colour(JpegJob& job) {
  if (!job.icc || job.icc_size < 132) return;
  const cmsUInt32Number in_format = job.space == JCS_GRAYSCALE ? TYPE_GRAY_8
                                    : job.space == JCS_CMYK   ? (job.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8)
                                                              : TYPE_RGB_8;
  cmsHPROFILE in = cmsOpenProfileFromMem(job.icc, job.icc_size);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (in && srgb && cmsChannelsOf(cmsGetColorSpace(in)) == static_cast<cmsUInt32Number>(job.components)) {
    job.transform = cmsCreateTransform(in, in_format, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
  }
  if (in) cmsCloseProfile(in);
  if (srgb) cmsCloseProfile(srgb);
}

// One decoded scanline to sRGB RGBA.
void to_rgba(const JpegJob& job, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  if (job.transform) {
    // The transform leaves the alpha byte alone.
    for (std::uint32_t i = 0; i < width; ++i) dst[4 * i + 3] = 255;
    cmsDoTransform(job.transform, src, dst, width);
    return;
  }
  for (std::uint32_t i = 0; i < width; ++i, dst += 4) {
    if (job.space == JCS_GRAYSCALE) {
      dst[0] = dst[1] = dst[2] = src[i];
    } else if (job.space == JCS_CMYK) {
      const std::uint8_t* p = src + 4 * i;
      // Adobe writes CMYK inverted: a stored 255 is no ink.
      const int c = job.adobe ? 255 - p[0] : p[0], m = job.adobe ? 255 - p[1] : p[1];
      const int y = job.adobe ? 255 - p[2] : p[2], k = job.adobe ? 255 - p[3] : p[3];
      dst[0] = static_cast<std::uint8_t>((255 - c) * (255 - k) / 255);
      dst[1] = static_cast<std::uint8_t>((255 - m) * (255 - k) / 255);
      dst[2] = static_cast<std::uint8_t>((255 - y) * (255 - k) / 255);
    } else {
      std::memcpy(dst, src + 3 * i, 3);
    }
    dst[3] = 255;
  }
}

}  // namespace

Header jpeg_header(const std::string& path) {
  JpegJob job;
  open_job(job, path);
  if (!read_header(job)) fail(job);
  return job.header;
}

void jpeg_decode(const std::string& path, std::uint32_t max_long_side, const DecodeBudget& budget, RowSink& sink) {
  JpegJob job;
  open_job(job, path);
  if (!read_header(job) || !plan_output(job, max_long_side)) fail(job);
  check_claim(job, path, budget);
  if (!start_decompress(job)) fail(job);
  prepare_colour(job);
  const std::uint32_t width = job.cinfo.output_width, height = job.cinfo.output_height;
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * job.components);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * 4);
  sink.begin(width, height, false);
  while (job.cinfo.output_scanline < height) {
    if (!read_scanline(job, samples.data())) fail(job);
    to_rgba(job, samples.data(), rgba.data(), width);
    sink.row(rgba.data());
  }
  if (!finish_decompress(job)) fail(job);
}

Resolution exif_resolution(const std::uint8_t* data, std::size_t size) {
  Resolution r;
  if (size < 8) return r;
  const bool le = data[0] == 'I' && data[1] == 'I';
  if (!le && !(data[0] == 'M' && data[1] == 'M')) return r;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return le ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return le ? (static_cast<std::uint32_t>(u16(at + 2)) << 16 | u16(at))
              : (static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2));
  };
  const std::uint32_t ifd = u32(4);
  if (ifd > size || size - ifd < 2) return r;
  const std::uint32_t count = u16(ifd);
  double x = 0.0, y = 0.0;
  bool has_x = false, has_y = false;
  std::uint32_t unit = 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * 12;
    if (entry + 12 > size) break;
    const std::uint32_t tag = u16(entry), type = u16(entry + 2);
    if (tag == 0x0128 && type == 3) unit = u16(entry + 8);
    if ((tag == 0x011A || tag == 0x011B) && type == 5) {
      const std::uint32_t offset = u32(entry + 8);
      if (offset > size || size - offset < 8) continue;
      const std::uint32_t num = u32(offset), den = u32(offset + 4);
      if (den == 0) continue;
      (tag == 0x011A ? x : y) = static_cast<double>(num) / den;
      (tag == 0x011A ? has_x : has_y) = true;
    }
  }
  // Unit 1 states no absolute resolution.
  if (unit == 1) return r;
  const double scale = unit == 3 ? 2.54 : 1.0;
  r.has_x = has_x;
  r.has_y = has_y;
  r.x = x * scale;
  r.y = y * scale;
  return r;
}

}  // namespace dtf::image_codecs

#include "rip/export/composed_raster_export.h"

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "imaging/formats/png/png_io.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/file_ops.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/export/export_temp_file.h"
#include "rip/export/photoshop_spot_resources.h"

namespace dtf {
namespace {

constexpr std::uint32_t kTiffRowsPerStrip = 64;
constexpr std::size_t kPngErrorBytes = 512;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

void check_cancel(const RasterFileExportCallbacks& callbacks) {
  if (callbacks.is_cancelled && callbacks.is_cancelled()) throw RipCancelledError("File export cancelled");
}

std::unique_ptr<ExclusiveFile> create_unique_export_temp(const std::string& target, RasterFileExportFormat format) {
  std::string error;
  std::unique_ptr<ExclusiveFile> file = create_unique_temp_beside(
      target, ".zuvra-file-export-tmp.", format == RasterFileExportFormat::png ? ".png" : ".tif", error);
  if (file == nullptr) fail("Cannot create a temporary file export: " + error);
  return file;
}

void validate_export_strip(const StripBuffer& strip, std::uint32_t width, std::uint32_t rows) {
  if (strip.width != width || strip.height != rows) fail("File export compositor returned invalid strip dimensions");
  const std::uint64_t n = static_cast<std::uint64_t>(width) * rows;
  for (const auto& plane : strip.planes) {
    if (plane.size() != n) fail("File export compositor returned an incomplete plane");
  }
  if (strip.alpha.size() != n) fail("File export compositor did not return transparency data");
  if (strip.srgb.size() != n * 3) fail("File export compositor did not return sRGB color data");
}

// Pulls the sheet strip by strip; write_row(strip, row) writes one row.
template <typename WriteRow>
void export_strips(const StripCompositor& compositor, std::uint32_t width, std::uint32_t height,
                   const RasterFileExportCallbacks& callbacks, WriteRow&& write_row) {
  const std::uint32_t per_strip = std::max<std::uint32_t>(compositor.config().strip_height, 1);
  for (std::uint32_t done = 0; done < height;) {
    check_cancel(callbacks);
    const std::uint32_t rows = std::min(per_strip, height - done);
    const StripBuffer strip = compositor.compose_strip(done, rows);
    validate_export_strip(strip, width, rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      check_cancel(callbacks);
      write_row(strip, r);
    }
    done += rows;
    if (callbacks.on_progress) callbacks.on_progress(done, height);
  }
}

void finalize_temp_file(ExclusiveFile& temp, const std::string& target,
                        const std::function<void(const std::string&)>& check) {
  std::string error;
  if (!temp.sync(error)) fail("Cannot synchronize the temporary file export: " + error);
  if (!temp.close(error)) fail("Cannot close the temporary file export: " + error);
  std::error_code ec;
  const auto size = std::filesystem::file_size(temp.path_utf8(), ec);
  if (ec || size == 0) fail("Temporary file export is empty or unreadable");
  if (check) check(temp.path_utf8());
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = true;
  const FileOpsResult result = fileops_replace_file_atomic_utf8(temp.path_utf8(), target, options);
  if (!result.ok) fail("Cannot atomically save the file export: " + result.message);
  temp.release_path();
}

// --- PNG ---------------------------------------------------------------------
// libpng reports errors by longjmp: every call that can raise one runs in a
// guarded routine whose frame holds nothing with a destructor, and comes
// back as false with libpng's message in the error buffer.

struct PngSink {
  ExclusiveFile* file = nullptr;
  std::string error;  // the file's text of a failed write or sync
  char message[kPngErrorBytes] = {};
};

[[noreturn]] void png_export_error(png_structp png, png_const_charp text) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, text != nullptr && *text ? text : "unknown libpng error", kPngErrorBytes - 1);
  sink->message[kPngErrorBytes - 1] = '\0';
  png_longjmp(png, 1);
}

void png_export_warning(png_structp, png_const_charp) {}

void png_export_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->file->write_all(data, length, sink->error)) {
    png_error(png, sink->error.empty() ? "PNG file export write failed" : sink->error.c_str());
  }
}

void png_export_flush(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->file->sync(sink->error)) {
    png_error(png, sink->error.empty() ? "PNG file export flush failed" : sink->error.c_str());
  }
}

bool guarded_png_configure(png_structp png, png_infop info, PngSink* sink, std::uint32_t width, std::uint32_t height,
                           png_uint_32 ppm) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, png_export_write, png_export_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  return true;
}

bool guarded_png_write_info(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  return true;
}

bool guarded_png_write_row(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool guarded_png_write_end(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

void check_png_temp(const std::string& temp, std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
  const PngImageMeta meta = probe_png_libpng_meta(temp);
  if (meta.width != width || meta.height != height || !meta.has_alpha || std::fabs(meta.dpi_x - dpi) > 0.1 ||
      std::fabs(meta.dpi_y - dpi) > 0.1) {
    fail("Temporary PNG does not match the RGBA dimensions and DPI contract");
  }
  // One full decode proves every row and the end of the stream.
  analyze_png_alpha_crop_streaming(temp);
}

void export_png(const StripCompositor& compositor, std::uint32_t width, std::uint32_t height, std::uint32_t dpi,
                const std::string& path, const RasterFileExportCallbacks& callbacks) {
  std::unique_ptr<ExclusiveFile> temp = create_unique_export_temp(path, RasterFileExportFormat::png);
  PngSink sink;
  sink.file = temp.get();
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_export_error, png_export_warning);
  if (writer.png == nullptr) fail("Cannot initialize PNG file export");
  writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) fail("Cannot initialize PNG file export metadata");
  const auto ppm = static_cast<png_uint_32>(std::llround(static_cast<double>(dpi) / 0.0254));
  if (!guarded_png_configure(writer.png, writer.info, &sink, width, height, ppm)) {
    fail(std::string("Cannot configure PNG file export: ") + sink.message);
  }
  if (!guarded_png_write_info(writer.png, writer.info)) {
    fail(std::string("Cannot write PNG file export metadata: ") + sink.message);
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  export_strips(compositor, width, height, callbacks, [&](const StripBuffer& strip, std::uint32_t r) {
    const std::size_t base = static_cast<std::size_t>(r) * width;
    for (std::size_t x = 0; x < width; ++x) {
      std::memcpy(&row[x * 4], &strip.srgb[(base + x) * 3], 3);
      row[x * 4 + 3] = strip.alpha[base + x];
    }
    if (!guarded_png_write_row(writer.png, row.data())) {
      fail(std::string("PNG file export write failed: ") + sink.message);
    }
  });
  if (!guarded_png_write_end(writer.png, writer.info)) {
    fail(std::string("PNG file export finalization failed: ") + sink.message);
  }
  png_destroy_write_struct(&writer.png, &writer.info);
  writer.png = nullptr;
  finalize_temp_file(*temp, path, [&](const std::string& temp_path) { check_png_temp(temp_path, width, height, dpi); });
}

// --- BigTIFF -----------------------------------------------------------------

// Frees a libtiff handle without closing the descriptor, which the
// temporary file owns.
struct TiffHandle {
  TIFF* tif = nullptr;
  ~TiffHandle() {
    if (tif != nullptr) TIFFCleanup(tif);
  }
  void release() {
    if (tif != nullptr) TIFFCleanup(tif);
    tif = nullptr;
  }
};

int last_plane_of(const StripBuffer& strip, OutputChannelAssignment ink) {
  int found = -1;
  for (std::size_t i = 0; i < strip.assignments.size() && i < strip.planes.size(); ++i) {
    if (strip.assignments[i] == ink) found = static_cast<int>(i);
  }
  return found;
}

void write_bigtiff_tags(TIFF* tif, std::uint32_t width, std::uint32_t height, std::uint32_t dpi,
                        const std::vector<std::uint8_t>& resources) {
  const std::uint16_t extra[2] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA};
  const bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
                  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 5) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
                  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
                  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
                  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
                  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min(height, kTiffRowsPerStrip)) &&
                  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi)) &&
                  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi)) &&
                  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
                  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 2, extra) &&
                  TIFFSetField(tif, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(resources.size()), resources.data());
  if (!ok) fail("Cannot set required BigTIFF file export tags");
}

void validate_bigtiff(int fd, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& resources) {
  TiffHandle reader;
  reader.tif = TIFFFdOpen(fd, "ZUVRA BigTIFF file export validation", "r");
  if (reader.tif == nullptr || !TIFFIsBigTIFF(reader.tif)) fail("Temporary file export is not a valid BigTIFF");
  TIFF* tif = reader.tif;
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, bps = 0, photometric = 0, planar = 0, extra_count = 0;
  std::uint16_t* extra = nullptr;
  const bool tags =
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) &&
      TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) && TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps) &&
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar) &&
      TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  if (!tags || w != width || h != height || spp != 5 || bps != 8 || photometric != PHOTOMETRIC_RGB ||
      planar != PLANARCONFIG_CONTIG || extra_count != 2 || extra == nullptr || extra[0] != EXTRASAMPLE_UNSPECIFIED ||
      extra[1] != EXTRASAMPLE_UNASSALPHA) {
    fail("Temporary BigTIFF does not match the RGB+White+alpha contract");
  }
  std::uint32_t resource_count = 0;
  const void* resource_data = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &resource_count, &resource_data) || resource_data == nullptr ||
      resource_count != resources.size() || std::memcmp(resource_data, resources.data(), resources.size()) != 0) {
    fail("Temporary BigTIFF is missing the required White spot-channel metadata");
  }
  if (TIFFScanlineSize64(tif) != static_cast<tmsize_t>(width) * 5) fail("Temporary BigTIFF scanline size is invalid");
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 5);
  if (TIFFReadScanline(tif, line.data(), 0, 0) < 0) fail("Temporary BigTIFF first scanline validation failed");
  if (height > 1) {
    const std::uint32_t strip = TIFFComputeStrip(tif, height - 1, 0);
    if (strip >= TIFFNumberOfStrips(tif) || TIFFGetStrileByteCount(tif, strip) == 0) {
      fail("Temporary BigTIFF strip geometry is invalid");
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(TIFFStripSize64(tif)));
    if (TIFFReadEncodedStrip(tif, strip, buffer.data(), static_cast<tmsize_t>(buffer.size())) < 0) {
      fail("Temporary BigTIFF final strip validation failed");
    }
  }
}

void export_bigtiff(const StripCompositor& compositor, std::uint32_t width, std::uint32_t height, std::uint32_t dpi,
                    const std::string& path, const RasterFileExportCallbacks& callbacks) {
  std::unique_ptr<ExclusiveFile> temp = create_unique_export_temp(path, RasterFileExportFormat::bigtiff);
  std::string error;
  int fd = -1;
  if (!temp->tiff_descriptor(fd, error)) fail("Cannot access the temporary BigTIFF: " + error);
  const std::vector<std::uint8_t> resources = photoshop_white_spot_resources();
  {
    TiffHandle writer;
    writer.tif = TIFFFdOpen(fd, "ZUVRA BigTIFF file export", "w8");
    if (writer.tif == nullptr) fail("Cannot initialize BigTIFF file export");
    write_bigtiff_tags(writer.tif, width, height, dpi, resources);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 5);
    export_strips(compositor, width, height, callbacks, [&](const StripBuffer& strip, std::uint32_t r) {
      using A = OutputChannelAssignment;
      const int w_plane = last_plane_of(strip, A::W);
      if (strip.planes.empty() || last_plane_of(strip, A::C) < 0 || last_plane_of(strip, A::M) < 0 ||
          last_plane_of(strip, A::Y) < 0 || last_plane_of(strip, A::K) < 0 || w_plane < 0) {
        fail("Continuous-tone file export requires canonical C/M/Y/K/White planes");
      }
      const std::size_t base = static_cast<std::size_t>(r) * width;
      const std::uint8_t* white = strip.planes[static_cast<std::size_t>(w_plane)].data() + base;
      for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t* out = &line[x * 5];
        std::memcpy(out, &strip.srgb[(base + x) * 3], 3);
        const std::uint32_t a = strip.alpha[base + x];
        // White density un-premultiplied by alpha and inverted: spot
        // channels store 0 for full ink.
        std::uint32_t w = 0;
        if (a == 255) {
          w = white[x];
        } else if (a != 0) {
          w = std::min<std::uint32_t>(255, (white[x] * 255u + a / 2) / a);
        }
        out[3] = static_cast<std::uint8_t>(255 - w);
        out[4] = static_cast<std::uint8_t>(a);
      }
      if (TIFFWriteScanline(writer.tif, line.data(), strip.y + r, 0) < 0) fail("BigTIFF file export write failed");
    });
    if (!TIFFFlush(writer.tif)) fail("Cannot flush BigTIFF file export");
  }
  if (!temp->sync(error) || !temp->seek_to_start(error)) fail("Cannot validate the temporary BigTIFF: " + error);
  validate_bigtiff(fd, width, height, resources);
  finalize_temp_file(*temp, path, {});
}

}  // namespace

std::vector<std::uint8_t> photoshop_white_spot_resources() {
  // Mid grey shows white ink on the screen's white page.
  return photoshop_spot_channel_resources({{"White", 0x7F7F, 0x7F7F, 0x7F7F}});
}

void export_composed_raster(const StripCompositor& compositor, RasterFileExportFormat format, std::uint32_t width,
                            std::uint32_t height, std::uint32_t dpi, const std::string& path,
                            const RasterFileExportCallbacks& callbacks) {
  if (format != RasterFileExportFormat::png && format != RasterFileExportFormat::bigtiff) {
    throw std::invalid_argument("A PNG or BigTIFF file export format is required");
  }
  if (width == 0 || height == 0 || dpi == 0 || path.empty()) {
    throw std::invalid_argument("File export dimensions, DPI, and path must be valid");
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) fail("Cannot create the file export folder: " + ec.message());
  }
  check_cancel(callbacks);
  if (format == RasterFileExportFormat::png) {
    export_png(compositor, width, height, dpi, path, callbacks);
  } else {
    export_bigtiff(compositor, width, height, dpi, path, callbacks);
  }
}

}  // namespace dtf

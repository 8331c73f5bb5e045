// PNG writing: 8-bit RGBA with resolution, from a buffer or from rows (see
// png_io.h).

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "imaging/formats/png/png_guard.h"
#include "imaging/formats/png/png_io.h"
#include "platform/files/exclusive_file.h"

namespace dtf {
namespace {

using Status = LibPngOperationStatus;

constexpr std::uint64_t kWritePixelCap = 512000000ULL;
constexpr std::uint64_t kWriteByteCap = 2048000000ULL;
constexpr double kMetresPerInch = 0.0254;
constexpr std::uint32_t kMaxPngDimension = 0x7FFFFFFFu;
constexpr const char* kPhysRangeMessage = "PNG X/Y resolution is invalid or outside the pHYs range.";


bool valid_compression(PngWriteCompression c) {
  return c == PngWriteCompression::normal || c == PngWriteCompression::fast;
}

// Pixels per metre of a dpi, within what pHYs can hold.
bool phys_value(float dpi, double& per_metre) {
  per_metre = static_cast<double>(dpi) / kMetresPerInch;
  return std::isfinite(per_metre) && per_metre >= 0.5 && per_metre < 4294967295.5;
}

struct WriteTarget {
  // One of the two sinks is set.
  std::ofstream* stream = nullptr;
  ExclusiveFile* exclusive = nullptr;
  std::string sink_error;  // the exclusive file's text of a failed write or sync
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  if (target->stream) {
    target->stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!*target->stream) png_error(png, "PNG stream write failed");
    return;
  }
  if (!target->exclusive->write_all(data, length, target->sink_error)) png_error(png, target->sink_error.c_str());
}

void flush_data(png_structp png) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  if (target->stream) {
    target->stream->flush();
    if (!*target->stream) png_error(png, "PNG stream flush failed");
    return;
  }
  if (!target->exclusive->sync(target->sink_error)) png_error(png, target->sink_error.c_str());
}

struct WriteJob {
  WriteTarget* target = nullptr;
  std::uint32_t width = 0, height = 0;
  png_uint_32 ppm_x = 0, ppm_y = 0;
  PngWriteCompression compression = PngWriteCompression::normal;
  // Either a row table, or a row source with its reusable row.
  const std::vector<png_bytep>* rows = nullptr;
  const PngRowSource* source = nullptr;
  std::vector<std::uint8_t>* row = nullptr;
  std::string source_error;
};

// The job of one write, with its resolution checked: false when either dpi
// is outside what pHYs can hold.
bool prepare_job(WriteJob& job, WriteTarget& target, std::uint32_t width, std::uint32_t height, float dpi_x,
                 float dpi_y, PngWriteCompression compression) {
  double ppm_x = 0.0, ppm_y = 0.0;
  if (!phys_value(dpi_x, ppm_x) || !phys_value(dpi_y, ppm_y)) return false;
  job.target = &target;
  job.width = width;
  job.height = height;
  job.ppm_x = static_cast<png_uint_32>(std::round(ppm_x));
  job.ppm_y = static_cast<png_uint_32>(std::round(ppm_y));
  job.compression = compression;
  return true;
}

// Calls the row source outside the guarded frame's jump: exceptions end here
// and become the job's message.
bool pull_row(WriteJob& job, std::uint32_t index) {
  try {
    if (!(*job.source)(index, *job.row, job.source_error)) return false;
  } catch (const std::exception& e) {
    job.source_error = e.what();
    return false;
  } catch (...) {
    job.source_error = "PNG source row failed unexpectedly.";
    return false;
  }
  if (job.row->size() != static_cast<std::size_t>(job.width) * 4) {
    job.source_error = "PNG row size does not match the exact source width.";
    return false;
  }
  return true;
}

Status guarded_write(WriteJob& job, char* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, png_error_to_buffer, nullptr);
  if (!png) return Status::cannot_create_writer;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Status::cannot_create_info;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Status::libpng_error;
  }
  png_set_write_fn(png, job.target, write_data, flush_data);
  png_set_IHDR(png, info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, job.ppm_x, job.ppm_y, PNG_RESOLUTION_METER);
  if (job.compression == PngWriteCompression::fast) {
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_write_info(png, info);
  if (job.rows) {
    png_write_image(png, const_cast<png_bytepp>(job.rows->data()));
  } else {
    for (std::uint32_t y = 0; y < job.height; ++y) {
      if (!pull_row(job, y)) {
        png_error(png, job.source_error.empty() ? "PNG source row failed." : job.source_error.c_str());
      }
      png_write_row(png, job.row->data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return Status::success;
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                      const std::vector<std::uint8_t>& rgba, std::string* error) {
  if (!std::isfinite(dpi) || !(dpi > 0.0f)) dpi = 96.0f;
  return write_png_libpng(path, width, height, dpi, dpi, rgba, error, PngWriteCompression::normal);
}

bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                      const std::vector<std::uint8_t>& rgba, std::string* error) {
  return write_png_libpng(path, width, height, dpi_x, dpi_y, rgba, error, PngWriteCompression::normal);
}

bool write_png_libpng(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                      const std::vector<std::uint8_t>& rgba, std::string* error, PngWriteCompression compression) {
  try {
    if (!valid_compression(compression)) return fail(error, "Unsupported PNG compression mode.");
    WriteTarget target;
    WriteJob job;
    if (!prepare_job(job, target, width, height, dpi_x, dpi_y, compression)) return fail(error, kPhysRangeMessage);
    const auto layout = checked_rgba_copy_layout_generic(width, height, kWritePixelCap, kWriteByteCap, "libpng PNG write");
    if (rgba.size() != layout.second) return fail(error, "RGBA buffer size does not match image dimensions.");
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
      rows[y] = const_cast<png_bytep>(rgba.data()) + static_cast<std::size_t>(y) * layout.first;
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) return fail(error, "libpng cannot open output for PNG write.");
    target.stream = &stream;
    job.rows = &rows;
    char message[kPngErrorBufferSize] = {};
    const Status status = guarded_write(job, message);
    if (status != Status::success) return fail(error, libpng_failure_message("libpng PNG write failed", status, message, path));
    stream.flush();
    stream.close();
    if (stream.fail()) return fail(error, "PNG output could not be completely flushed and closed.");
    return true;
  } catch (const std::exception& e) {
    return fail(error, e.what());
  } catch (...) {
    return fail(error, "Unknown libpng PNG write error.");
  }
}

bool write_png_libpng_rows(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi_x,
                           float dpi_y, const PngRowSource& source, std::string* error,
                           PngWriteCompression compression) {
  if (error) error->clear();
  try {
    if (!valid_compression(compression) || !source) return fail(error, "PNG row source or compression mode is invalid.");
    WriteTarget target;
    WriteJob job;
    if (!prepare_job(job, target, width, height, dpi_x, dpi_y, compression)) return fail(error, kPhysRangeMessage);
    if (width < 1 || width > kMaxPngDimension || height < 1 || height > kMaxPngDimension) {
      return fail(error, "PNG row dimensions are invalid or outside the PNG range.");
    }
    checked_rgba_copy_layout_generic(width, 1, kWritePixelCap, kWriteByteCap, "libpng row write");
    ExclusiveFile file(path);
    std::string text;
    if (file.create(text) != ExclusiveCreateResult::created) return fail(error, text);
    target.exclusive = &file;
    std::vector<std::uint8_t> row;
    job.source = &source;
    job.row = &row;
    char message[kPngErrorBufferSize] = {};
    const Status status = guarded_write(job, message);
    if (status != Status::success) {
      return fail(error, !job.source_error.empty() ? job.source_error
                                                    : libpng_failure_message("PNG row write failed", status, message, path));
    }
    if (!file.sync(text) || !file.close(text)) return fail(error, text);
    file.release_path();
    return true;
  } catch (const std::exception& e) {
    return fail(error, e.what());
  } catch (...) {
    return fail(error, "Unknown PNG row write error.");
  }
}

bool write_png_wic(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                   const std::vector<std::uint8_t>& rgba, std::string* error) {
  return write_png_libpng(path, width, height, dpi, rgba, error);
}

}  // namespace dtf

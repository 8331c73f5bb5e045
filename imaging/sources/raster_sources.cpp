#include "imaging/sources/raster_sources.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "core/foundation/source_identity.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/formats/tiff/tiff_reader.h"
#include "imaging/sources/channel_layout.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_input_formats_internal.h"
#include "imaging/sources/image_loader.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf {
namespace {

// The PNG source keeps the last rows it delivered, at most 8 MiB of them
// (128 rows for rows up to 64 KiB), so a consumer stepping back a little
// does not reopen the file.
constexpr std::size_t kRowCacheBytes = 8388608;
constexpr std::size_t kRowCacheRows = 128;
constexpr std::size_t kRowCacheWideRow = 65536;

void fill_names(RasterSourceMeta& meta, const std::string& path) {
  meta.path = path;
  meta.normalized_path = normalize_path_utf8(path);
  meta.file_name = file_name_from_path(path);
  meta.safe_name = make_safe_name(meta.file_name);
}

// Native row reads of TIFF sources that are to fail (tests only).
std::atomic<int> g_failing_native_tiff_reads{0};

void copy_rows(const std::vector<std::uint8_t>& image, const RasterSourceMeta& meta, std::uint32_t first,
               std::uint32_t count, std::vector<std::uint8_t>& out) {
  const std::size_t row_bytes = static_cast<std::size_t>(meta.width) * meta.bytes_per_pixel;
  out.assign(image.begin() + static_cast<std::ptrdiff_t>(first * row_bytes),
             image.begin() + static_cast<std::ptrdiff_t>((first + count) * row_bytes));
}

// ---------------------------------------------------------------------------
// TIFF

class TiffRasterSource final : public RasterSource {
 public:
  TiffRasterSource(const std::string& path, std::uint64_t max_decoded_bytes) {
    fill_names(meta_, path);
    meta_.kind = static_cast<std::uint8_t>(SourceKind::tiff);
    reader_.open(path, max_decoded_bytes);
    tiff_meta_ = reader_.read_meta();
    describe_tiff_file(meta_, tiff_meta_);
    meta_.inverse_spot = tiff_meta_.inverse_spot;
    // Rows stream from the file, so only a whole-image decode (layer data,
    // a transposed orientation or the fallback) is held against the memory
    // limit, by the reader when it decodes. A claim the file's data cannot
    // yield is refused now, before any row is read.
    reader_.require_data_for_claim();

    std::vector<std::uint8_t> composite;
    if (reader_.read_photoshop_layer_rgba(tiff_meta_, composite) &&
        composite.size() == static_cast<std::size_t>(meta_.width) * meta_.height * 4) {
      meta_.bytes_per_pixel = 4;
      meta_.is_rgb = meta_.has_alpha = true;
      meta_.is_cmyk = meta_.is_grayscale = false;
      meta_.channels = rgb_channels(true);
      full_image_ = std::move(composite);
      layer_composite_ = fallback_ = true;
      fallback_reason_ = "Photoshop TIFF private layer alpha";
      stats_.full_decodes = 1;
    } else if (meta_.is_grayscale) {
      meta_.bytes_per_pixel = meta_.has_alpha ? 4 : 3;
      meta_.channels = rgb_channels(meta_.has_alpha);
    } else {
      meta_.bytes_per_pixel = tiff_meta_.samples_per_pixel;
      meta_.channels = tiff_meta_.channels;
    }
  }

  const RasterSourceMeta& meta() const override { return meta_; }
  bool supports_native_row_reads() const override { return !layer_composite_ && !fallback_; }
  // A transposed file (orientations 5 to 8) is held whole by its reader
  // after the first read.
  bool has_materialized_full_image() const override {
    return !full_image_.empty() || reader_.holds_oriented_image();
  }
  std::string row_read_mode() const override {
    return fallback_ ? "fallback full-image decode (" + fallback_reason_ + ")" : "native TIFF partial rows";
  }

  bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                 std::string* error) override {
    const RowRequest request = begin_read_rows(first_row, row_count, out, error);
    if (request != RowRequest::read) return request == RowRequest::empty;
    if (!fallback_) {
      try {
        if (g_failing_native_tiff_reads.load() > 0 && g_failing_native_tiff_reads.fetch_sub(1) > 0) {
          throw std::runtime_error("TiffReader: error reading strip 0");
        }
        std::vector<std::uint8_t> rows = reader_.read_rows(first_row, row_count);
        if (meta_.is_grayscale) rows = expand_grayscale_rows_to_rgb(rows, row_count);
        invert_spots(rows, row_count);
        out = std::move(rows);
        return true;
      } catch (const std::exception& e) {
        fallback_ = true;
        fallback_reason_ = std::string("native row read failed: ") + (*e.what() ? e.what() : "unknown error");
        Logger::instance().log(LogLevel::WARN, "RasterSource(TIFF): ", fallback_reason_,
                               "; switching to full-load fallback for ", meta_.path);
      }
    }
    if (full_image_.empty()) {
      try {
        std::vector<std::uint8_t> all = reader_.read_all();
        if (all.empty()) return fail(error, "TIFF full decode produced empty image");
        if (meta_.is_grayscale) all = expand_grayscale_rows_to_rgb(all, meta_.height);
        invert_spots(all, meta_.height);
        full_image_ = std::move(all);
        ++stats_.full_decodes;
      } catch (const std::exception& e) {
        return fail(error, *e.what() ? e.what() : "unknown TIFF decode error");
      }
    }
    copy_rows(full_image_, meta_, first_row, row_count, out);
    return true;
  }

 private:
  std::vector<std::uint8_t> expand_grayscale_rows_to_rgb(const std::vector<std::uint8_t>& rows,
                                                         std::uint32_t row_count) const {
    return expand_grayscale_to_rgb(tiff_meta_, static_cast<std::uint64_t>(meta_.width) * row_count, rows,
                                   "RasterSource(TIFF): grayscale row buffer size mismatch");
  }

  void invert_spots(std::vector<std::uint8_t>& rows, std::uint32_t row_count) const {
    const std::size_t bpp = meta_.bytes_per_pixel;
    if (!meta_.inverse_spot || rows.empty() || bpp == 0 ||
        rows.size() < static_cast<std::size_t>(meta_.width) * row_count * bpp) {
      return;
    }
    invert_spot_samples(meta_.channels, bpp, rows);
  }

  RasterSourceMeta meta_;
  ImageMeta tiff_meta_;
  TiffReader reader_;
  std::vector<std::uint8_t> full_image_;
  bool layer_composite_ = false;
  bool fallback_ = false;
  std::string fallback_reason_;
};

// ---------------------------------------------------------------------------
// PNG: one long-lived libpng reader moving forward through the file, with a
// small cache of the last rows delivered.

class LibPngRasterSource final : public RasterSource {
 public:
  LibPngRasterSource(const std::string& path, PngRgbUse use, std::uint64_t max_decoded_bytes)
      : use_(use), max_decoded_bytes_(max_decoded_bytes) {
    fill_names(meta_, path);
    meta_.kind = static_cast<std::uint8_t>(SourceKind::raster);
    const PngDeclaration declaration = probe_png_declaration(path);
    const PngImageMeta& probe = declaration.meta;
    meta_.width = probe.width;
    meta_.height = probe.height;
    meta_.dpi_x = probe.dpi_x > 0.0f ? probe.dpi_x : 96.0f;
    meta_.dpi_y = probe.dpi_y > 0.0f ? probe.dpi_y : meta_.dpi_x;
    meta_.has_alpha = probe.has_alpha;
    meta_.bytes_per_pixel = probe.bit_depth == 16 && use != PngRgbUse::standard ? 8 : 4;
    meta_.is_rgb = true;
    meta_.channels = rgb_channels(probe.has_alpha);
    interlaced_ = probe.interlaced;
    // Sequential rows stream, so only an interlaced file, which is decoded
    // whole, is held against the memory limit; every file must be able to
    // yield what it claims.
    require_png_declaration_within(path, declaration, interlaced_ ? meta_.bytes_per_pixel : 0, max_decoded_bytes);
  }

  ~LibPngRasterSource() override { drop_reader(); }

  const RasterSourceMeta& meta() const override { return meta_; }
  bool supports_native_row_reads() const override { return !interlaced_; }
  bool has_materialized_full_image() const override { return !full_image_.empty(); }
  std::string row_read_mode() const override {
    if (interlaced_) return "interlaced PNG full-image fallback (Adam7 is not a sequential row stream)";
    if (reopen_count_ == 0) return "shared libpng streaming row reads";
    return "shared libpng streaming row reads (reopened " + std::to_string(reopen_count_) +
           " time(s) for non-sequential access)";
  }

  bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                 std::string* error) override {
    const RowRequest request = begin_read_rows(first_row, row_count, out, error);
    if (request != RowRequest::read) return request == RowRequest::empty;
    if (interlaced_) return read_interlaced(first_row, row_count, out, error);
    try {
      read_sequential(first_row, row_count, out);
      return true;
    } catch (const std::exception& e) {
      out.clear();
      return fail(error, *e.what() ? e.what() : "unknown PNG row decode error");
    }
  }

 private:
  bool read_interlaced(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                       std::string* error) {
    if (full_image_.empty()) {
      try {
        RgbaRaster raster = read_png_libpng(meta_.path, use_, max_decoded_bytes_);
        if (raster.width != meta_.width || raster.height != meta_.height ||
            raster.pixels.size() != static_cast<std::size_t>(meta_.width) * meta_.height * meta_.bytes_per_pixel) {
          return fail(error, "RasterSource(PNG): interlaced full decode returned invalid dimensions");
        }
        full_image_ = std::move(raster.pixels);
        ++stats_.full_decodes;
      } catch (const std::exception& e) {
        return fail(error, *e.what() ? e.what() : "RasterSource(PNG): unknown interlaced full decode error");
      }
    }
    copy_rows(full_image_, meta_, first_row, row_count, out);
    return true;
  }

  // `out` grows as rows decode: a request for many rows of a file that ends
  // early costs only the rows it held.
  void read_sequential(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out) {
    const std::size_t row_bytes = static_cast<std::size_t>(meta_.width) * meta_.bytes_per_pixel;
    out.clear();
    out.reserve(row_count * row_bytes);
    const std::uint32_t end_row = first_row + row_count;
    const auto cached = [&](std::uint32_t first, std::uint32_t end) {
      const auto at = cache_.begin() + static_cast<std::ptrdiff_t>((first - cache_first_row_) * row_bytes);
      out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>((end - first) * row_bytes));
    };
    if (cache_holds(first_row, end_row)) {
      cached(first_row, end_row);
      return;
    }
    std::uint32_t from = first_row;  // the first row still to be decoded
    if (!png_) {
      open_reader();
    } else if (first_row < next_row_) {
      const std::uint32_t cached_end = std::min(end_row, next_row_);
      if (cache_holds(first_row, cached_end)) {
        cached(first_row, cached_end);
        from = cached_end;
      } else {
        ++reopen_count_;
        open_reader();
      }
    }
    if (from < end_row && !read_rows_guarded(from, end_row - from, out, row_bytes)) {
      throw std::runtime_error(std::string("RasterSource(PNG): libpng row read failed") +
                               (error_text_[0] ? std::string(": ") + error_text_ : std::string()));
    }
    refresh_cache(out, row_count, end_row, row_bytes);
  }

  bool cache_holds(std::uint32_t first, std::uint32_t end) const {
    if (cache_.empty() || first < cache_first_row_) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(meta_.width) * meta_.bytes_per_pixel;
    return end <= cache_first_row_ + cache_.size() / row_bytes;
  }

  void refresh_cache(const std::vector<std::uint8_t>& out, std::uint32_t row_count, std::uint32_t end_row,
                     std::size_t row_bytes) {
    if (row_bytes == 0 || row_bytes > kRowCacheBytes) {
      cache_.clear();
      cache_first_row_ = 0;
      return;
    }
    const std::size_t capacity = row_bytes <= kRowCacheWideRow ? kRowCacheRows : kRowCacheBytes / row_bytes;
    const std::size_t keep = std::min<std::size_t>(capacity, row_count);
    cache_.assign(out.end() - static_cast<std::ptrdiff_t>(keep * row_bytes), out.end());
    cache_first_row_ = end_row - static_cast<std::uint32_t>(keep);
  }

  void drop_reader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    png_ = nullptr;
    info_ = nullptr;
    file_.close();
    next_row_ = 0;
    native_row_bytes_ = 0;
    cache_.clear();
    cache_first_row_ = 0;
    error_text_[0] = '\0';
  }

  void open_reader() {
    drop_reader();
    if (!file_.open(meta_.path)) throw std::runtime_error("RasterSource(PNG): cannot open source: " + meta_.path);
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, PngColorTransform::warning);
    if (!png_) throw std::runtime_error("RasterSource(PNG): cannot create reader");
    info_ = png_create_info_struct(png_);
    if (!info_) {
      drop_reader();
      throw std::runtime_error("RasterSource(PNG): cannot create info");
    }
    const InitStatus status = init_reader_guarded();
    if (status == InitStatus::ok) {
      next_row_ = 0;
      return;
    }
    const std::string captured = error_text_;
    drop_reader();
    switch (status) {
      case InitStatus::metadata_changed: throw std::runtime_error("RasterSource(PNG): metadata changed while reading");
      case InitStatus::configure_failed: throw std::runtime_error("RasterSource(PNG): " + captured);
      case InitStatus::not_rgba: throw std::runtime_error("RasterSource(PNG): reader did not normalize to RGBA8");
      default:
        throw std::runtime_error("RasterSource(PNG): cannot initialize row reader" +
                                 (captured.empty() ? std::string() : ": " + captured));
    }
  }

  enum class InitStatus { ok, libpng_error, metadata_changed, configure_failed, not_rgba };

  // No object with a destructor lives in the guarded frames below: libpng
  // errors leave them through jump_.
  InitStatus init_reader_guarded() {
    if (setjmp(jump_)) return InitStatus::libpng_error;
    png_set_read_fn(png_, this, read_stream);
    png_set_crc_action(png_, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    PngColorTransform::prepare_metadata(png_);
    png_read_info(png_, info_);
    if (png_get_image_width(png_, info_) != meta_.width || png_get_image_height(png_, info_) != meta_.height) {
      return InitStatus::metadata_changed;
    }
    if (!transform_.configure(png_, info_, use_, file_, error_text_, sizeof(error_text_))) {
      return InitStatus::configure_failed;
    }
    png_read_update_info(png_, info_);
    native_row_bytes_ = png_get_rowbytes(png_, info_);
    if (native_row_bytes_ != static_cast<std::size_t>(meta_.width) * meta_.bytes_per_pixel) return InitStatus::not_rgba;
    return InitStatus::ok;
  }

  // Appends rows first .. first + count - 1 to `out`, whose capacity holds
  // them already: growing it here never reallocates or throws.
  bool read_rows_guarded(std::uint32_t first, std::uint32_t count, std::vector<std::uint8_t>& out,
                         std::size_t stride) {
    error_text_[0] = '\0';
    if (first > next_row_) scratch_.resize(native_row_bytes_);
    if (setjmp(jump_)) {
      drop_reader();
      return false;
    }
    for (; next_row_ < first; ++next_row_) png_read_row(png_, scratch_.data(), nullptr);
    for (std::uint32_t i = 0; i < count; ++i, ++next_row_) {
      out.resize(out.size() + stride);
      png_read_row(png_, out.data() + out.size() - stride, nullptr);
    }
    return true;
  }

  [[noreturn]] static void on_error(png_structp png, png_const_charp text) {
    auto* self = static_cast<LibPngRasterSource*>(png_get_error_ptr(png));
    std::strncpy(self->error_text_, text && *text ? text : "unknown libpng error", sizeof(self->error_text_) - 1);
    self->error_text_[sizeof(self->error_text_) - 1] = '\0';
    std::longjmp(self->jump_, 1);
  }

  static void read_stream(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<LibPngRasterSource*>(png_get_io_ptr(png));
    if (!self->file_.file) png_error(png, "missing PNG stream");
    if (std::fread(data, 1, length, self->file_.file) != length) png_error(png, "PNG stream read failed");
  }

  RasterSourceMeta meta_;
  PngRgbUse use_;
  std::uint64_t max_decoded_bytes_ = 0;
  PngReadFile file_;
  PngColorTransform transform_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  char error_text_[256] = {};
  std::jmp_buf jump_;
  std::uint32_t next_row_ = 0;
  std::size_t native_row_bytes_ = 0;
  std::uint64_t reopen_count_ = 0;
  std::vector<std::uint8_t> cache_;
  std::uint32_t cache_first_row_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> full_image_;
  bool interlaced_ = false;
};

// ---------------------------------------------------------------------------
// Other raster formats through the platform image-decode service, which
// decodes whole images only.

class WicRasterSource final : public RasterSource {
 public:
  WicRasterSource(const std::string& path, std::uint64_t max_decoded_bytes) : max_decoded_bytes_(max_decoded_bytes) {
    fill_names(meta_, path);
    meta_.kind = static_cast<std::uint8_t>(SourceKind::raster);
    const PngImageMeta probe = default_image_decode_service().probe_raster_meta(path);
    require_decoded_size_within(path, probe.width, probe.height, 4, max_decoded_bytes);
    meta_.width = probe.width;
    meta_.height = probe.height;
    meta_.dpi_x = probe.dpi_x > 0.0f ? probe.dpi_x : 96.0f;
    meta_.dpi_y = probe.dpi_y > 0.0f ? probe.dpi_y : meta_.dpi_x;
    meta_.has_alpha = probe.has_alpha;
    meta_.bytes_per_pixel = 4;
    meta_.is_rgb = true;
    meta_.channels = rgb_channels(probe.has_alpha);
  }

  const RasterSourceMeta& meta() const override { return meta_; }
  bool supports_native_row_reads() const override { return false; }
  bool has_materialized_full_image() const override { return !full_image_.empty(); }
  std::string row_read_mode() const override {
    return "fallback full-image decode (WIC native row reads unavailable on this platform)";
  }

  bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                 std::string* error) override {
    const RowRequest request = begin_read_rows(first_row, row_count, out, error);
    if (request != RowRequest::read) return request == RowRequest::empty;
    if (full_image_.empty()) {
      try {
        RgbaRaster raster = default_image_decode_service().load_raster_rgba(meta_.path, max_decoded_bytes_);
        if (raster.pixels.empty()) return fail(error, "WIC full decode produced empty image");
        full_image_ = std::move(raster.pixels);
        ++stats_.full_decodes;
      } catch (const std::exception& e) {
        return fail(error, *e.what() ? e.what() : "unknown WIC decode error");
      }
    }
    copy_rows(full_image_, meta_, first_row, row_count, out);
    return true;
  }

 private:
  RasterSourceMeta meta_;
  std::uint64_t max_decoded_bytes_ = 0;
  std::vector<std::uint8_t> full_image_;
};

// ---------------------------------------------------------------------------
// PDF pages and Photoshop documents: loaded whole once through the
// whole-image loader, rows served from memory.

class LoadedRasterSource final : public RasterSource {
 public:
  LoadedRasterSource(LoadedImage image, const char* mode, const char* no_pixels)
      : mode_(mode), no_pixels_(no_pixels) {
    meta_.path = std::move(image.path);
    meta_.normalized_path = std::move(image.normalized_path);
    meta_.file_name = std::move(image.file_name);
    meta_.safe_name = std::move(image.safe_name);
    meta_.kind = image.kind;
    meta_.page_index = image.page_index;
    meta_.page_count = image.page_count;
    meta_.width = image.width;
    meta_.height = image.height;
    meta_.dpi_x = image.dpi_x;
    meta_.dpi_y = image.dpi_y;
    meta_.bytes_per_pixel = image.bytes_per_pixel;
    meta_.is_rgb = image.is_rgb;
    meta_.is_cmyk = image.is_cmyk;
    meta_.is_grayscale = image.is_grayscale;
    meta_.has_alpha = image.has_alpha;
    meta_.alpha_association = image.alpha_association;
    meta_.pdf_spot_white_status = image.pdf_spot_white_status;
    meta_.pdf_spot_white_detail = std::move(image.pdf_spot_white_detail);
    meta_.channels = std::move(image.channels);
    full_image_ = std::move(image.pixels);
    stats_.full_decodes = full_image_.empty() ? 0 : 1;
  }

  const RasterSourceMeta& meta() const override { return meta_; }
  bool supports_native_row_reads() const override { return true; }
  bool has_materialized_full_image() const override { return false; }
  std::string row_read_mode() const override { return mode_; }

  bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                 std::string* error) override {
    const RowRequest request = begin_read_rows(first_row, row_count, out, error);
    if (request != RowRequest::read) return request == RowRequest::empty;
    if (full_image_.empty()) return fail(error, no_pixels_);
    copy_rows(full_image_, meta_, first_row, row_count, out);
    return true;
  }

 private:
  RasterSourceMeta meta_;
  std::vector<std::uint8_t> full_image_;
  const char* mode_;
  const char* no_pixels_;
};

std::shared_ptr<RasterSource> open_as(const ImageSourceRef& ref, const ImageInputRequest& request) {
  const ImageInputFormat* format = find_image_input_format(ref.path);
  if (format == nullptr) throw std::runtime_error("RasterSource: unsupported image extension: " + ref.path);
  return format->open(ref, request);
}

}  // namespace

std::string file_name_from_path(const std::string& path) {
  try {
    return std::filesystem::path(path).filename().string();
  } catch (const std::exception&) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
}

std::string make_safe_name(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    const auto u = static_cast<unsigned char>(c);
    if (std::strchr("\"*/:<>?\\|", c) && c != '\0') c = '_';
    if (std::iscntrl(u)) c = '_';
  }
  return safe.empty() ? "image" : safe;
}

std::shared_ptr<RasterSource> open_tiff_source(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return std::make_shared<TiffRasterSource>(ref.path, request.max_decoded_bytes);
}

std::shared_ptr<RasterSource> open_png_source(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return std::make_shared<LibPngRasterSource>(ref.path, request.use, request.max_decoded_bytes);
}

std::shared_ptr<RasterSource> open_decoded_raster_source(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return std::make_shared<WicRasterSource>(ref.path, request.max_decoded_bytes);
}

std::shared_ptr<RasterSource> open_pdf_page_source(const ImageSourceRef& ref, const ImageInputRequest& request) {
  LoadedImage page = request.for_rip ? ImageLoader::load_pdf_for_rip(ref.path, ref.page, ImageLoader::kPdfDpi)
                                     : ImageLoader::load_pdf(ref.path, ref.page, ImageLoader::kPdfDpi);
  return std::make_shared<LoadedRasterSource>(std::move(page), "cached PDF raster row reads",
                                              "PDF raster source has no pixels");
}

std::shared_ptr<RasterSource> open_photoshop_source(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return std::make_shared<LoadedRasterSource>(ImageLoader::load_psd(ref.path, request.max_decoded_bytes),
                                              "cached Photoshop raster row reads",
                                              "Photoshop raster source has no pixels");
}

std::shared_ptr<RasterSource> open_raster_source(const ImageSourceRef& ref) { return open_as(ref, ImageInputRequest{}); }

std::shared_ptr<RasterSource> open_raster_source(const std::string& path) { return open_raster_source(ImageSourceRef{path, 0}); }

std::shared_ptr<RasterSource> open_raster_source(const std::string& path, std::uint32_t page) {
  return open_raster_source(ImageSourceRef{path, page});
}

std::shared_ptr<RasterSource> open_raster_source_for_rip(const ImageSourceRef& ref) {
  return open_as(ref, ImageInputRequest{.for_rip = true});
}

std::shared_ptr<RasterSource> open_raster_source_for_rip(const ImageSourceRef& ref, PngRgbUse use,
                                                         std::uint64_t max_decoded_bytes) {
  return open_as(ref, ImageInputRequest{.for_rip = true, .use = use, .max_decoded_bytes = max_decoded_bytes});
}

void fail_native_tiff_row_reads_for_testing(int count) { g_failing_native_tiff_reads.store(count); }

bool raster_source_uses_thread_affine_decoder(const ImageSourceRef&) { return false; }

}  // namespace dtf

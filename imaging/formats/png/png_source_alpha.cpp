#include "imaging/formats/png/png_source_alpha.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "imaging/formats/png/png_colour_transform.h"
#include "imaging/formats/png/png_device_colour.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf {
namespace {

// The colour chunks a processed copy carries over. cLLI is not among them:
// an HDR original's peak reaches the copy only through its provenance
// record.
bool is_colour_chunk(const char* type) {
  static const char* const kTypes[] = {"iCCP", "cICP", "mDCV", "gAMA", "sRGB", "cHRM"};
  for (const char* t : kTypes) {
    if (std::memcmp(type, t, 4) == 0) return true;
  }
  return false;
}

constexpr std::size_t kMaxColourChunks = 6;
constexpr std::uint32_t kMaxColourChunkBytes = 35651584;  // 34 MiB: an ICC profile and its zlib framing
constexpr std::uint64_t kMaxRowBytes = 1ULL << 31;
constexpr std::uint64_t kMaxInterlacedBytes = 2048000000ULL;
constexpr double kMetresPerInch = 0.0254;

void quiet_warning(png_structp, png_const_charp) {}

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

SourceAlpha::SourceAlpha(std::string source_path, std::string output_path) : output_path_(std::move(output_path)) {
  original_.path = std::move(source_path);
}

SourceAlpha::~SourceAlpha() {
  if (write_) png_destroy_write_struct(&write_, write_info_ ? &write_info_ : nullptr);
  if (read_) png_destroy_read_struct(&read_, read_info_ ? &read_info_ : nullptr, nullptr);
  original_.close();
}

void SourceAlpha::error(png_structp png, png_const_charp text) {
  auto* self = static_cast<SourceAlpha*>(png_get_error_ptr(png));
  std::strncpy(self->message_, text && *text ? text : "PNG error", sizeof self->message_ - 1);
  self->message_[sizeof self->message_ - 1] = '\0';
  std::longjmp(self->jump_, 1);
}

void SourceAlpha::read(png_structp png, png_bytep data, png_size_t length) {
  auto* self = static_cast<SourceAlpha*>(png_get_io_ptr(png));
  if (!self->original_.file || std::fread(data, 1, length, self->original_.file) != length) {
    png_error(png, "Truncated source PNG.");
  }
}

void SourceAlpha::write(png_structp png, png_bytep data, png_size_t length) {
  auto* self = static_cast<SourceAlpha*>(png_get_io_ptr(png));
  // The text lives in the object: libpng leaves this frame by a jump.
  if (!self->output_->write_all(data, length, self->error_)) png_error(png, self->error_.c_str());
}

void SourceAlpha::flush(png_structp) {}

void SourceAlpha::fail_libpng() const {
  throw std::runtime_error(message_[0] ? message_ : "PNG error");
}

void SourceAlpha::begin(bool collect_chunks, bool hdr_reference) {
  if (!original_.open(original_.path)) {
    throw std::runtime_error("The original PNG is unavailable for processed colour recovery.");
  }
  generation_ = original_.read_generation();
  if (collect_chunks) collect_colour_chunks();
  read_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, error, PngColorTransform::warning);
  if (read_) read_info_ = png_create_info_struct(read_);
  if (!read_ || !read_info_) throw std::runtime_error("Cannot initialize the PNG source reader.");
  if (!guarded_read_header()) fail_libpng();
  // The rows (or, interlaced, the whole image) are held as they decode: a
  // file too short for its claim is refused before any of them.
  require_png_data_for_claim(original_.path, png_get_image_width(read_, read_info_),
                             png_get_image_height(read_, read_info_), png_get_bit_depth(read_, read_info_),
                             png_get_color_type(read_, read_info_), original_.size());
  if (hdr_reference) {
    PngColorTransform transform;
    const double reference = transform.source_hdr_reference(read_, read_info_, original_);
    if (reference > 0.0) {
      record_ = std::make_shared<PngDerivedColour>();
      record_->source_generation = generation_;
      record_->hdr_reference = reference;
    }
  }
}

// Walks the chunk headers up to the first IDAT, keeping the colour chunks
// as they are; CRCs are left to libpng, which checks them when it decodes.
void SourceAlpha::collect_colour_chunks() {
  std::FILE* f = original_.file;
  if (std::fseek(f, 8, SEEK_SET) != 0) throw std::runtime_error("Cannot read the source PNG header.");
  while (true) {
    std::uint8_t header[8];
    if (std::fread(header, 1, 8, f) != 8) throw std::runtime_error("Truncated PNG colour header.");
    const std::uint32_t length = be32(header);
    if (length & 0x80000000u) throw std::runtime_error("Invalid PNG chunk length.");
    const char* type = reinterpret_cast<const char*>(header + 4);
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    if (is_colour_chunk(type)) {
      if (chunks_.size() >= kMaxColourChunks || length > kMaxColourChunkBytes) {
        throw std::runtime_error("Invalid or oversized PNG colour declaration.");
      }
      std::vector<std::uint8_t> data(length);
      if (length != 0 && std::fread(data.data(), 1, length, f) != length) {
        throw std::runtime_error("Truncated PNG colour declaration.");
      }
      chunks_.emplace_back(std::string(type, 4), std::move(data));
    } else if (std::fseek(f, static_cast<long>(length), SEEK_CUR) != 0) {
      throw std::runtime_error("Cannot skip a PNG ancillary chunk.");
    }
    if (std::fseek(f, 4, SEEK_CUR) != 0) throw std::runtime_error("Truncated PNG chunk CRC.");
  }
  if (std::fseek(f, 0, SEEK_SET) != 0) throw std::runtime_error("Cannot rewind the source PNG.");
}

void SourceAlpha::check_source() {
  bool unchanged = false;
  try {
    unchanged = original_.read_generation() == generation_ && png_source_generation(original_.path) == generation_;
  } catch (const std::exception&) {
    unchanged = false;
  }
  if (!unchanged) throw std::runtime_error("The original PNG changed while preserving its processed colour.");
}

bool SourceAlpha::guarded_read_header() {
  if (setjmp(jump_)) return false;
  png_set_read_fn(read_, this, read);
  png_set_crc_action(read_, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  PngColorTransform::prepare_metadata(read_);
  png_read_info(read_, read_info_);
  return true;
}

// Gray stays gray with alpha; everything else becomes RGBA; the depth stays
// 8 or 16 bits.
bool SourceAlpha::guarded_prepare_read(Layout& layout) {
  if (setjmp(jump_)) return false;
  const int colour_type = png_get_color_type(read_, read_info_);
  const int bit_depth = png_get_bit_depth(read_, read_info_);
  const bool has_trns = png_get_valid(read_, read_info_, PNG_INFO_tRNS) != 0;
  const bool gray = colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read_);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(read_);
  if (has_trns) png_set_tRNS_to_alpha(read_);
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_filler(read_, bit_depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  interlaced_ = png_get_interlace_type(read_, read_info_) != PNG_INTERLACE_NONE;
  if (interlaced_) png_set_interlace_handling(read_);
  png_read_update_info(read_, read_info_);
  source_width_ = png_get_image_width(read_, read_info_);
  source_height_ = png_get_image_height(read_, read_info_);
  samples_ = gray ? 2 : 4;
  bytes_per_sample_ = png_get_bit_depth(read_, read_info_) == 16 ? 2 : 1;
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(source_width_) * samples_ * bytes_per_sample_;
  layout = Layout::ok;
  if (png_get_rowbytes(read_, read_info_) != row_bytes || source_width_ == 0 || source_height_ == 0 ||
      row_bytes >= kMaxRowBytes) {
    layout = Layout::invalid;
  } else if (interlaced_ && row_bytes * source_height_ > kMaxInterlacedBytes) {
    layout = Layout::too_large;
  }
  return true;
}

bool SourceAlpha::guarded_read_interlaced() {
  if (setjmp(jump_)) return false;
  png_read_image(read_, row_pointers_.data());
  return true;
}

bool SourceAlpha::guarded_write_header(std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                                       PngWriteCompression compression) {
  const auto ppm_x = static_cast<png_uint_32>(std::round(dpi_x / kMetresPerInch));
  const auto ppm_y = static_cast<png_uint_32>(std::round(dpi_y / kMetresPerInch));
  if (setjmp(jump_)) return false;
  png_set_write_fn(write_, this, write, flush);
  png_set_IHDR(write_, write_info_, width, height, bytes_per_sample_ * 8,
               samples_ == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(write_, write_info_, ppm_x, ppm_y, PNG_RESOLUTION_METER);
  if (compression == PngWriteCompression::fast) {
    png_set_compression_level(write_, 1);
    png_set_filter(write_, 0, PNG_FILTER_SUB);
  }
  png_write_info(write_, write_info_);
  for (const auto& chunk : chunks_) {
    png_write_chunk(write_, reinterpret_cast<png_const_bytep>(chunk.first.data()), chunk.second.data(),
                    chunk.second.size());
  }
  return true;
}

bool SourceAlpha::guarded_read_row() {
  if (setjmp(jump_)) return false;
  png_read_row(read_, source_row_.data(), nullptr);
  return true;
}

bool SourceAlpha::guarded_write_row() {
  if (setjmp(jump_)) return false;
  png_write_row(write_, output_row_.data());
  return true;
}

// The rest of the original is read so every chunk CRC is verified.
bool SourceAlpha::guarded_finish() {
  if (setjmp(jump_)) return false;
  if (!interlaced_) {
    for (; next_source_row_ < source_height_; ++next_source_row_) png_read_row(read_, source_row_.data(), nullptr);
  }
  png_read_end(read_, nullptr);
  png_write_end(write_, nullptr);
  return true;
}

void SourceAlpha::sample_row(const std::uint8_t* source_row, std::uint32_t width) {
  const std::size_t pixel = static_cast<std::size_t>(samples_) * bytes_per_sample_;
  for (std::uint32_t c = 0; c < width; ++c) {
    const std::uint8_t* p = source_row + columns_[c];
    std::memcpy(output_row_.data() + c * pixel, p, pixel);
    std::uint8_t* q = preview_.data() + static_cast<std::size_t>(c) * 4;
    std::uint8_t v[4];
    for (std::uint32_t s = 0; s < samples_; ++s) {
      v[s] = bytes_per_sample_ == 1
                 ? p[s]
                 : static_cast<std::uint8_t>(((static_cast<std::uint32_t>(p[2 * s]) << 8 | p[2 * s + 1]) + 128) / 257);
    }
    if (samples_ == 2) {
      q[0] = q[1] = q[2] = v[0];
      q[3] = v[1];
    } else {
      std::memcpy(q, v, 4);
    }
  }
}

void SourceAlpha::merge_alpha(std::uint32_t width, PngEffectAlpha alpha) {
  const std::size_t pixel = static_cast<std::size_t>(samples_) * bytes_per_sample_;
  for (std::uint32_t c = 0; c < width; ++c) {
    const std::uint8_t a = preview_[static_cast<std::size_t>(c) * 4 + 3];
    std::uint8_t* p = output_row_.data() + c * pixel;
    if (bytes_per_sample_ == 1) {
      p[samples_ - 1] = a;
      if (a == 0 && alpha.clear_transparent) std::memset(p, 0, samples_ - 1);
      continue;
    }
    std::uint8_t* alpha_bytes = p + pixel - 2;
    const std::uint32_t s = static_cast<std::uint32_t>(alpha_bytes[0]) << 8 | alpha_bytes[1];
    std::uint32_t merged = 0;
    if (a == 0 && alpha.clear_transparent) {
      merged = 0;
    } else if (a == 0 && static_cast<double>(s) * 100.0 < static_cast<double>(alpha.threshold_percent) * 65535.0) {
      merged = 0;
    } else {
      // An alpha the effect left as it was keeps its full 16-bit value.
      merged = (s + 128) / 257 == a ? s : a * 257u;
    }
    alpha_bytes[0] = static_cast<std::uint8_t>(merged >> 8);
    alpha_bytes[1] = static_cast<std::uint8_t>(merged);
  }
}

std::shared_ptr<const PngDerivedColour> SourceAlpha::encode(std::uint32_t width, std::uint32_t height, float dpi_x,
                                                            float dpi_y, const PngAlphaRows& alpha_rows,
                                                            PngWriteCompression compression, PngEffectAlpha alpha) {
  begin(true, true);
  Layout layout = Layout::ok;
  if (!guarded_prepare_read(layout)) fail_libpng();
  const std::uint64_t pixel = static_cast<std::uint64_t>(samples_) * bytes_per_sample_;
  if (layout == Layout::invalid || width * pixel >= kMaxRowBytes) {
    throw std::runtime_error("PNG processed source row layout is invalid.");
  }
  if (layout == Layout::too_large) throw std::runtime_error("Interlaced PNG exceeds the supported decode buffer.");
  const std::size_t row_bytes = static_cast<std::size_t>(source_width_ * pixel);
  if (interlaced_) {
    whole_image_.resize(row_bytes * source_height_);
    row_pointers_.resize(source_height_);
    for (std::uint32_t y = 0; y < source_height_; ++y) row_pointers_[y] = whole_image_.data() + y * row_bytes;
    if (!guarded_read_interlaced()) fail_libpng();
  } else {
    source_row_.resize(row_bytes);
  }

  output_ = std::make_unique<ExclusiveFile>(output_path_);
  std::string file_error;
  switch (output_->create(file_error)) {
    case ExclusiveCreateResult::created: break;
    case ExclusiveCreateResult::already_exists:
      throw std::runtime_error("The processed PNG already exists: " + output_path_);
    default: throw std::runtime_error(file_error);
  }
  write_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, error, quiet_warning);
  if (write_) write_info_ = png_create_info_struct(write_);
  if (!write_ || !write_info_) throw std::runtime_error("Cannot initialize the processed PNG writer.");
  if (!guarded_write_header(width, height, dpi_x, dpi_y, compression)) fail_libpng();

  // Nearest source sample at the centre of each output band.
  columns_.resize(width);
  for (std::uint32_t c = 0; c < width; ++c) {
    columns_[c] = static_cast<std::uint32_t>((2ULL * c + 1) * source_width_ / (2ULL * width) * pixel);
  }
  output_row_.resize(static_cast<std::size_t>(width * pixel));
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto source = static_cast<std::uint32_t>((2ULL * r + 1) * source_height_ / (2ULL * height));
    const std::uint8_t* row = nullptr;
    if (interlaced_) {
      row = whole_image_.data() + static_cast<std::size_t>(source) * row_bytes;
    } else {
      while (next_source_row_ <= source) {
        if (!guarded_read_row()) fail_libpng();
        ++next_source_row_;
      }
      row = source_row_.data();
    }
    preview_.assign(static_cast<std::size_t>(width) * 4, 0);
    sample_row(row, width);
    std::string row_error;
    if (!alpha_rows(r, preview_, row_error) || preview_.size() != static_cast<std::size_t>(width) * 4) {
      throw std::runtime_error(row_error.empty() ? "Processed PNG alpha row is invalid." : row_error);
    }
    merge_alpha(width, alpha);
    if (!guarded_write_row()) fail_libpng();
  }
  if (!guarded_finish()) fail_libpng();
  check_source();
  if (!output_->sync(file_error) || !output_->close(file_error)) throw std::runtime_error(file_error);
  std::shared_ptr<const PngDerivedColour> bound = bind_verified_png_snapshot(record_, output_path_);
  output_->release_path();
  return bound;
}

}  // namespace dtf

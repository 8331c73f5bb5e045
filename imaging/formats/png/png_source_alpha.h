#pragma once

// The working state of one operation on an original PNG (device colour,
// the effect-colour question, a processed write, a restore): the original
// opened with its read generation captured, its colour chunks, its libpng
// reader and, for a processed write, the exclusive output and its writer.
// Internal to image input; it belongs to one thread and lives for one call.
//
// libpng runs only inside the guarded_* members: their error callback
// copies the message and jumps back to the member's recovery point, and no
// object with a destructor lives in those frames.

#include <png.h>

#include <csetjmp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/formats/png/png_hdr.h"
#include "imaging/formats/png/png_processed_colour.h"
#include "platform/files/exclusive_file.h"

namespace dtf {

class SourceAlpha {
 public:
  explicit SourceAlpha(std::string source_path, std::string output_path = {});
  ~SourceAlpha();
  SourceAlpha(const SourceAlpha&) = delete;
  SourceAlpha& operator=(const SourceAlpha&) = delete;

  // Opens the original and captures its read generation; with
  // `collect_chunks` its colour chunks are kept for a processed copy; with
  // `hdr_reference` an HDR original's tone-mapping reference becomes a
  // record. Then the header is read. Throws a sentence.
  void begin(bool collect_chunks, bool hdr_reference);
  // The original still has the generation captured by begin, through the
  // open handle and through a fresh open of its path.
  void check_source();

  // Writes the processed file; returns the bound record (null for SDR).
  std::shared_ptr<const PngDerivedColour> encode(std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                                                 const PngAlphaRows& alpha_rows, PngWriteCompression compression,
                                                 PngEffectAlpha alpha);

  png_structp png() const { return read_; }
  png_infop info() const { return read_info_; }
  PngReadFile& original() { return original_; }
  const std::string& generation() const { return generation_; }
  const std::shared_ptr<PngDerivedColour>& record() const { return record_; }

 private:
  [[noreturn]] static void error(png_structp png, png_const_charp text);
  static void read(png_structp png, png_bytep data, png_size_t length);
  static void write(png_structp png, png_bytep data, png_size_t length);
  static void flush(png_structp png);

  void collect_colour_chunks();
  [[noreturn]] void fail_libpng() const;

  bool guarded_read_header();
  enum class Layout { ok, invalid, too_large };
  bool guarded_prepare_read(Layout& layout);
  bool guarded_read_interlaced();
  bool guarded_write_header(std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                            PngWriteCompression compression);
  bool guarded_read_row();
  bool guarded_write_row();
  bool guarded_finish();

  // Fills output_row_ and preview_ for output row r from source row data.
  void sample_row(const std::uint8_t* source_row, std::uint32_t width);
  void merge_alpha(std::uint32_t width, PngEffectAlpha alpha);

  PngReadFile original_;
  std::string output_path_;
  std::unique_ptr<ExclusiveFile> output_;
  png_structp read_ = nullptr;
  png_structp write_ = nullptr;
  png_infop read_info_ = nullptr;
  png_infop write_info_ = nullptr;
  std::jmp_buf jump_;
  char message_[256] = {};
  std::string error_;
  std::string generation_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks_;
  std::vector<std::uint8_t> source_row_;
  std::vector<std::uint8_t> whole_image_;
  std::vector<std::uint8_t> output_row_;
  std::vector<std::uint8_t> preview_;
  std::vector<png_bytep> row_pointers_;
  std::shared_ptr<PngDerivedColour> record_;

  // Layout of the expanded original.
  std::uint32_t source_width_ = 0;
  std::uint32_t source_height_ = 0;
  std::uint32_t samples_ = 0;          // 2 (gray, alpha) or 4 (RGBA)
  std::uint32_t bytes_per_sample_ = 1;  // 1 or 2
  bool interlaced_ = false;
  std::uint32_t next_source_row_ = 0;   // rows of a sequential original consumed
  std::vector<std::uint32_t> columns_;  // source column per output column
};

}  // namespace dtf

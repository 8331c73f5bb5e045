#pragma once

// Reads a Tavik TVR raster PRN file (the print job the head-driver plug-in
// makes for an R600 or R900 family printer) back into rows of 2-bit drop
// levels, one plane per ink, for inspection and conversion. It never prints
// and never writes. The file is outside input: every length, count and
// offset is checked against the file before it is used, and every failure
// comes back as false with one English sentence; nothing throws for bad
// content.
//
// Only the subset of the command language the plug-in writes is accepted.
// Positions and lengths are held in dots of 1/2400 inch whatever units the
// file selects.

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace dtf {

struct TavikPrnDecodeOptions {
  // 0 automatic, 1 R600 family (TK-R600 / TK-R607 with the factory RC51
  // v2.4 nozzle alignment), 2 R900 family; 0 and 2 decode alike.
  std::uint32_t model = 0;
  // 1 when the operator confirmed the factory nozzle alignment.
  std::uint32_t factory_calibration = 0;
  // The printed image at the print resolution, known from the job that made
  // the file; the R600 family needs both.
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
};

class TavikPrnDecoder {
 public:
  // One raster command of the file.
  struct Record {
    std::uint64_t payload_offset = 0;
    std::uint32_t payload_size = 0;
    std::uint32_t x_origin = 0;       // first pixel column
    std::uint32_t bytes_per_row = 0;  // four pixels per byte
    std::uint32_t rows = 0;           // nozzle rows for the R600 family
    std::int64_t row_origin = 0;      // page row of row 0; negative for R600 nozzles above the page
    std::uint8_t channel = 0;         // plane: 0 C, 1 M, 2 Y, 3 K, 4 W
    std::uint8_t compression = 0;     // 4 raw, 5 run-length
    std::uint8_t row_step = 1;        // page rows between record rows
    std::uint8_t column_step = 1;     // page columns between record pixels
  };

  static constexpr std::uint32_t kPlanes = 5;

  // Opens and recognises the file; an unrecognised file leaves the decoder
  // closed. Never throws for a bad file.
  TavikPrnDecoder(const std::string& path_utf8, const TavikPrnDecodeOptions& options);
  ~TavikPrnDecoder();
  TavikPrnDecoder(const TavikPrnDecoder&) = delete;
  TavikPrnDecoder& operator=(const TavikPrnDecoder&) = delete;

  bool recognized() const { return recognized_; }

  // Parses the whole job into sorted raster records and the page geometry.
  // May be called again; it starts over.
  bool read_header(std::string& error);

  // One page row: five planes (C M Y K W) of ceil(width / 4) bytes each,
  // four pixels a byte, first pixel in the top bits. Rows must be asked for
  // in increasing order; rows may be skipped.
  bool read_row(std::uint32_t row, std::vector<std::uint8_t>& out, std::string& error);
  // Checks every record not loaded yet (those below the rows read).
  bool finish_rows(std::string& error);
  // Starts the row order again from row 0; the header stays.
  void rewind_rows();

  std::uint64_t file_size() const { return file_size_; }
  std::uint64_t data_start() const { return data_start_; }
  std::uint64_t payload_bytes() const { return payload_bytes_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t x_dpi() const { return x_dpi_; }
  std::uint32_t y_dpi() const { return y_dpi_; }
  std::uint32_t job_header_size() const { return job_header_size_; }
  const std::vector<Record>& records() const { return records_; }
  const TavikPrnDecodeOptions& options() const { return options_; }
  // Decoded bytes the window holds now (never above the memory limit).
  std::uint64_t band_bytes() const { return band_bytes_; }

 private:
  struct ActiveBand {
    std::uint64_t record_index = 0;
    std::vector<std::uint8_t> data;                   // generic model: the whole record
    std::uint32_t first_stored_row = 0;               // R600 family
    std::deque<std::vector<std::uint8_t>> stored_rows;  // R600 family: trimmed on-page nozzle rows
  };
  class JobParser;
  friend class JobParser;

  bool r600() const { return options_.model == 1; }

  bool seek(std::uint64_t offset);
  bool read(void* buffer, std::uint64_t count);
  bool skip(std::uint64_t count);

  void reset_rows();
  bool decode(const Record& record, std::vector<std::uint8_t>& out, std::string& error);
  bool decode_r600(const Record& record, ActiveBand& band, std::string& error);
  bool validate_image_bounds(const Record& record, const std::vector<std::uint8_t>& decoded, std::string& error) const;
  const std::uint8_t* band_row(const ActiveBand& band, std::uint32_t index) const;
  std::uint32_t band_stored_rows(const ActiveBand& band) const;
  void discard_bands_before(std::int64_t row);
  bool dots_overlap(const ActiveBand& a, const ActiveBand& b) const;
  bool load_bands_through(std::uint32_t row, std::string& error);
  // Pixels of a record row that may reach the page: min(4 * bytes_per_row,
  // ceil((width - x_origin) / column_step)); the record starts on the page.
  std::uint32_t visible_pixels(const Record& record) const;

  TavikPrnDecodeOptions options_;
  std::ifstream stream_;
  std::uint64_t file_size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t data_start_ = 0;
  std::uint64_t payload_bytes_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t x_dpi_ = 0;
  std::uint32_t y_dpi_ = 0;
  std::uint32_t job_header_size_ = 0;
  bool recognized_ = false;
  bool header_ready_ = false;
  std::vector<Record> records_;

  std::vector<ActiveBand> bands_;
  std::uint64_t band_bytes_ = 0;
  std::uint64_t next_record_ = 0;
  std::uint32_t next_row_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> check_buffer_;
};

}  // namespace dtf

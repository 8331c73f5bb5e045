#pragma once

// The streaming reader of image rows and regions. Consumers ask for the rows
// of one strip (or one region) at a time, so a source need not be held whole
// in memory.
//
// No source takes a lock, and reads change its state (counters, caches, open
// decoders). is_shareable_across_threads() true means one source may be
// handed to several threads as long as the callers serialise its calls.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/sources/image_types.h"

namespace dtf {

class RasterSource {
 public:
  virtual ~RasterSource() = default;

  virtual const RasterSourceMeta& meta() const = 0;
  virtual bool is_shareable_across_threads() const { return true; }
  // Rows are decoded from the file on demand, without holding the whole image.
  virtual bool supports_native_row_reads() const = 0;
  virtual bool has_materialized_full_image() const { return false; }
  virtual std::string row_read_mode() const = 0;

  // Rows first_row .. first_row + row_count - 1, each width × bytes_per_pixel
  // bytes. False with a message in error (when given) on failure; out then
  // holds nothing meaningful.
  virtual bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                         std::string* error = nullptr) = 0;
  // A rectangle that must lie inside the image (nothing is clipped), read
  // through this source's own read_rows.
  virtual bool read_region(const RasterSourceRegion& region, std::vector<std::uint8_t>& out,
                           std::string* error = nullptr);
  virtual RasterSourceStats stats() const { return stats_; }

 protected:
  enum class RowRequest { empty, read, failed };

  // The common start of every read_rows: counts the call, clears the error,
  // and checks the request against the description. `empty` means the call
  // has already succeeded with an empty out.
  RowRequest begin_read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                             std::string* error);
  static bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
  }

  RasterSourceStats stats_;
};

}  // namespace dtf

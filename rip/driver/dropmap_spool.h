#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/exclusive_file.h"
#include "rip/driver/final_dropmap_cache.h"

namespace dtf {

// The canonical drop-map raster of one repeated artwork, packed two bits per
// pixel, appended as blocks of rows and read back block by block. It lives
// in one memory buffer or in a private temporary file that has no name in
// its folder; a sealed in-memory spool can be spilled to disk when the
// memory budget shrinks. Every block carries a CRC-32, verified whenever the
// block is read back from disk.
//
// Block layout (the same in memory and on disk): the block's rows channel
// after channel, each row ceil(width / 4) bytes; pixel k lies in byte k / 4
// at bits 2 * (k % 4) and 2 * (k % 4) + 1, the first pixel in the two least
// significant bits; unused bits of a row's last byte are 0. The file has no
// header: block i starts where block i - 1 ends.
//
// No lock of its own: one thread at a time builds, seals, spills and reads
// it.
class FinalDropMapSpool {
 public:
  // One block record; 24 bytes, as the memory estimate counts it.
  struct Block {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t row_count = 0;
    std::uint32_t crc32 = 0;
  };

  // A budget of 0 puts the spool on disk at once; otherwise it lives in
  // memory and the budget must cover `estimate_memory_bytes` of its size.
  FinalDropMapSpool(std::string directory, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                    std::uint64_t memory_budget_bytes, std::uint64_t expected_blocks);
  FinalDropMapSpool(const FinalDropMapSpool&) = delete;
  FinalDropMapSpool& operator=(const FinalDropMapSpool&) = delete;

  // payload + 24 per block record + 144 bytes of the spool itself.
  static std::uint64_t estimate_memory_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                             std::uint64_t block_count);

  // Packs rows [first_row, first_row + row_count) of every channel of the
  // bundle into one new block. A failed append records nothing.
  void append_rows(const FinalDropMapBundle& bundle, std::uint32_t first_row, std::uint32_t row_count);
  // Seals a complete raster; throws std::runtime_error for an incomplete one.
  void finish();
  // Moves a sealed in-memory spool to a new backing file; no-op on disk.
  void spill_to_disk();
  FinalDropMapBundle read_block(std::uint64_t index) const;

  const std::string& directory() const { return directory_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t channels() const { return channels_; }
  std::uint64_t row_bytes() const { return row_bytes_; }
  std::uint64_t payload_bytes() const { return payload_bytes_; }
  std::uint64_t bytes_appended() const { return bytes_appended_; }
  std::uint32_t rows_appended() const { return rows_appended_; }
  bool finished() const { return finished_; }
  bool in_memory() const { return buffer_ != nullptr; }
  const std::vector<Block>& blocks() const { return blocks_; }

  // Read statistics: bytes read from the backing file, and steady-clock
  // nanoseconds spent reading, verifying checksums and unpacking.
  std::uint64_t read_bytes() const { return read_bytes_; }
  std::uint64_t read_ns() const { return read_ns_; }
  std::uint64_t checksum_ns() const { return checksum_ns_; }
  std::uint64_t decode_ns() const { return decode_ns_; }

 private:
  ExclusiveFile create_backing_file() const;

  std::string directory_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t channels_ = 0;
  std::uint64_t row_bytes_ = 0;
  std::uint64_t payload_bytes_ = 0;
  std::uint64_t bytes_appended_ = 0;
  std::uint64_t expected_blocks_ = 0;
  mutable std::uint64_t read_bytes_ = 0;
  mutable std::uint64_t read_ns_ = 0;
  mutable std::uint64_t checksum_ns_ = 0;
  mutable std::uint64_t decode_ns_ = 0;
  std::uint32_t rows_appended_ = 0;
  bool finished_ = false;
  std::unique_ptr<ExclusiveFile> file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::vector<Block> blocks_;
};

}  // namespace dtf

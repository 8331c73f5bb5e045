#include "rip/driver/dropmap_spool.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "core/foundation/file_ops.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxFileOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kBlockRecordBytes = 24;
constexpr std::uint64_t kSpoolOverheadBytes = 144;
constexpr std::uint64_t kMaxBlockBytes = 2147483648ull;  // 2 GiB, the DropMap cap
constexpr int kNameAttempts = 128;

static_assert(sizeof(FinalDropMapSpool::Block) == kBlockRecordBytes);

// Backing-file names of every spool in the process draw from one serial, so
// two spools created in the same nanosecond still differ.
std::atomic<std::uint64_t> g_spool_name_serial{0};

std::uint64_t elapsed_ns(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count());
}

std::uint32_t block_crc32(const std::uint8_t* data, std::uint64_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), data, static_cast<z_size_t>(size)));
}

// Packs one row of drop levels; false when a level is above 3.
bool pack_row(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out) {
  std::uint8_t high_bits = 0;
  for (std::uint32_t k = 0; k < width; ++k) high_bits |= levels[k];
  if ((high_bits & 0xFCu) != 0) return false;
  const std::uint32_t whole = width / 4;
  for (std::uint32_t i = 0; i < whole; ++i) {
    std::uint32_t v;
    std::memcpy(&v, levels + 4 * i, 4);
    // Little-endian: pixel n's two bits sit at 8n; move them to 2n.
    out[i] = static_cast<std::uint8_t>((v & 0x3u) | ((v >> 6) & 0xCu) | ((v >> 12) & 0x30u) | ((v >> 18) & 0xC0u));
  }
  if (const std::uint32_t rest = width % 4; rest != 0) {
    std::uint8_t b = 0;
    for (std::uint32_t k = 0; k < rest; ++k) b = static_cast<std::uint8_t>(b | (levels[4 * whole + k] << (2 * k)));
    out[whole] = b;
  }
  return true;
}

// One packed byte spread to four level bytes, in memory order.
constexpr std::array<std::uint32_t, 256> make_unpack_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    table[b] = (b & 3u) | (((b >> 2) & 3u) << 8) | (((b >> 4) & 3u) << 16) | (((b >> 6) & 3u) << 24);
  }
  return table;
}
constexpr auto kUnpack = make_unpack_table();
static_assert(std::endian::native == std::endian::little, "the unpack table writes little-endian words");

void unpack_row(const std::uint8_t* packed, std::uint32_t width, std::uint8_t* levels) {
  const std::uint32_t whole = width / 4;
  for (std::uint32_t i = 0; i < whole; ++i) std::memcpy(levels + 4 * i, &kUnpack[packed[i]], 4);
  for (std::uint32_t k = 4 * whole; k < width; ++k) {
    levels[k] = static_cast<std::uint8_t>((packed[k / 4] >> (2 * (k % 4))) & 3u);
  }
}

}  // namespace

std::uint64_t FinalDropMapSpool::estimate_memory_bytes(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t channels, std::uint64_t block_count) {
  if (width == 0 || height == 0 || channels == 0 || block_count == 0) {
    throw std::invalid_argument("FinalDropMapSpool: invalid packed memory dimensions");
  }
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) + 3) / 4;
  const std::uint64_t plane = row_bytes * height;  // below 2^62
  const auto overflow = [] { return std::length_error("FinalDropMapSpool: packed memory size overflow"); };
  if (channels > kMax / plane) throw overflow();
  const std::uint64_t payload = plane * channels;
  if (block_count > (kMax - kSpoolOverheadBytes) / kBlockRecordBytes) throw overflow();
  const std::uint64_t records = block_count * kBlockRecordBytes + kSpoolOverheadBytes;
  if (payload > kMax - records) throw overflow();
  return payload + records;
}

FinalDropMapSpool::FinalDropMapSpool(std::string directory, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t channels, std::uint64_t memory_budget_bytes,
                                     std::uint64_t expected_blocks)
    : directory_(std::move(directory)), width_(width), height_(height), channels_(channels),
      row_bytes_((static_cast<std::uint64_t>(width) + 3) / 4) {
  if (width == 0 || height == 0 || channels == 0 || directory_.empty()) {
    throw std::invalid_argument("FinalDropMapSpool: invalid directory or dimensions");
  }
  const std::uint64_t plane = row_bytes_ * height;
  if (channels > kMax / plane) throw std::length_error("FinalDropMapSpool: payload size overflow");
  payload_bytes_ = plane * channels;
  if (payload_bytes_ > kMaxFileOffset) throw std::length_error("FinalDropMapSpool: file offset overflow");

  if (memory_budget_bytes == 0) {
    file_ = std::make_unique<ExclusiveFile>(create_backing_file());
    return;
  }
  if (memory_budget_bytes < estimate_memory_bytes(width, height, channels, expected_blocks)) {
    throw std::length_error("FinalDropMapSpool: packed memory budget is insufficient");
  }
  expected_blocks_ = expected_blocks;
  blocks_.reserve(expected_blocks);
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(payload_bytes_);
  // The vector may round its capacity up; what it really holds counts.
  if (payload_bytes_ + kBlockRecordBytes * blocks_.capacity() + kSpoolOverheadBytes > memory_budget_bytes) {
    throw std::length_error("FinalDropMapSpool: packed allocation exceeds memory budget");
  }
}

ExclusiveFile FinalDropMapSpool::create_backing_file() const {
  const std::filesystem::path folder(native_file_api_path_from_utf8(directory_));
  std::filesystem::create_directories(folder);
  // The whole raster must fit, whatever has been appended so far: a spill
  // writes everything, and a disk spool grows to the full payload.
  if (std::filesystem::space(folder).available < payload_bytes_) {
    throw std::runtime_error("Not enough disk space for the repeated-image RIP cache.");
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::string name = ".zuvra-dropmap-" +
                             std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "-" +
                             std::to_string(g_spool_name_serial.fetch_add(1)) + ".tmp";
    ExclusiveFile file((std::filesystem::path(directory_) / name).string());
    std::string error;
    // The name is removed right after creation: the data lives only behind
    // our descriptor, nobody can open it, and the space returns to the
    // system when we close it or the process dies.
    switch (file.create(error, /*unlink_after_create=*/true)) {
      case ExclusiveCreateResult::created:
        return file;
      case ExclusiveCreateResult::already_exists:
        continue;
      case ExclusiveCreateResult::failed:
        throw std::runtime_error("Cannot create the repeated-image RIP cache: " + error);
    }
  }
  throw std::runtime_error("Cannot reserve a unique repeated-image RIP cache file.");
}

void FinalDropMapSpool::append_rows(const FinalDropMapBundle& bundle, std::uint32_t first_row,
                                    std::uint32_t row_count) {
  bundle.validate();
  if (finished_ || bundle.width() != width_ || row_count == 0 || bundle.maps.size() != channels_ ||
      first_row > bundle.height() || row_count > bundle.height() - first_row || row_count > height_ - rows_appended_ ||
      (in_memory() && blocks_.size() >= expected_blocks_)) {
    throw std::invalid_argument("FinalDropMapSpool: invalid block append");
  }
  const std::uint64_t rows = static_cast<std::uint64_t>(row_count) * channels_;
  if (rows != 0 && row_bytes_ > kMax / rows) throw std::length_error("FinalDropMapSpool: payload size overflow");
  const std::uint64_t size = row_bytes_ * rows;
  if (size > kMaxBlockBytes) throw std::length_error("FinalDropMapSpool: packed block exceeds allocation cap");

  // In memory the block is packed straight into place: bytes past
  // bytes_appended mean nothing until a record covers them, so a failed
  // append leaves nothing behind.
  std::unique_ptr<std::uint8_t[]> staging;
  std::uint8_t* block = nullptr;
  if (in_memory()) {
    block = buffer_.get() + bytes_appended_;
  } else {
    staging = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    block = staging.get();
  }
  for (std::uint32_t c = 0; c < channels_; ++c) {
    for (std::uint32_t j = 0; j < row_count; ++j) {
      std::uint8_t* out = block + (static_cast<std::uint64_t>(row_count) * c + j) * row_bytes_;
      if (!pack_row(bundle.maps[c].row(first_row + j), width_, out)) {
        throw std::invalid_argument("FinalDropMapSpool: invalid drop value; expected 0..3");
      }
    }
  }
  const std::uint32_t crc = block_crc32(block, size);
  if (!in_memory()) {
    std::string error;
    if (!file_->write_all(block, static_cast<std::size_t>(size), error)) {
      throw std::runtime_error("Cannot write the repeated-image RIP cache: " + error);
    }
  }
  blocks_.push_back(Block{bytes_appended_, size, row_count, crc});
  bytes_appended_ += size;
  rows_appended_ += row_count;
}

void FinalDropMapSpool::finish() {
  if (rows_appended_ != height_ || bytes_appended_ != payload_bytes_) {
    throw std::runtime_error("FinalDropMapSpool: incomplete canonical raster");
  }
  finished_ = true;
}

void FinalDropMapSpool::spill_to_disk() {
  if (!in_memory()) return;
  if (!finished_) throw std::logic_error("Cannot spill an unfinished repeated-image RIP cache");
  ExclusiveFile file = create_backing_file();
  std::string error;
  if (!file.write_all(buffer_.get(), static_cast<std::size_t>(bytes_appended_), error)) {
    // The buffer stays; the half-written file closes with `file`.
    throw std::runtime_error("Cannot spill the repeated-image RIP cache: " + error);
  }
  file_ = std::make_unique<ExclusiveFile>(std::move(file));
  // The records stay valid: the buffer's layout is the file's layout.
  buffer_.reset();
}

FinalDropMapBundle FinalDropMapSpool::read_block(std::uint64_t index) const {
  if (!finished_ || index >= blocks_.size()) {
    throw std::invalid_argument("FinalDropMapSpool: invalid or unfinished block read");
  }
  const Block& record = blocks_[index];
  const std::uint8_t* packed = nullptr;
  std::unique_ptr<std::uint8_t[]> loaded;
  if (in_memory()) {
    packed = buffer_.get() + record.offset;
  } else {
    loaded = std::make_unique_for_overwrite<std::uint8_t[]>(record.size);
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!file_->read_exact_at(record.offset, loaded.get(), static_cast<std::size_t>(record.size), error)) {
      throw std::runtime_error("Cannot read the repeated-image RIP cache: " + error);
    }
    read_ns_ += elapsed_ns(start);
    start = std::chrono::steady_clock::now();
    if (block_crc32(loaded.get(), record.size) != record.crc32) {
      throw std::runtime_error("The repeated-image RIP cache failed its block checksum.");
    }
    checksum_ns_ += elapsed_ns(start);
    read_bytes_ += record.size;
    packed = loaded.get();
  }

  const auto start = std::chrono::steady_clock::now();
  FinalDropMapBundle bundle;
  bundle.maps.resize(channels_);
  for (std::uint32_t c = 0; c < channels_; ++c) {
    DropMap& map = bundle.maps[c];
    map.width = width_;
    map.height = record.row_count;
    map.allocate();
    for (std::uint32_t j = 0; j < record.row_count; ++j) {
      unpack_row(packed + (static_cast<std::uint64_t>(j) + static_cast<std::uint64_t>(c) * record.row_count) * row_bytes_,
                 width_, map.row(j));
    }
  }
  bundle.validate();
  decode_ns_ += elapsed_ns(start);
  return bundle;
}

}  // namespace dtf

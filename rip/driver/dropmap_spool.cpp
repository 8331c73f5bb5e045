#include "rip/driver/dropmap_spool.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "platform/files/file_ops.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxFileOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kBlockRecordBytes = 24;
constexpr std::uint64_t kSpoolOverheadBytes = 144;
constexpr std::uint64_t kMaxBlockBytes = 2147483648ull;  // 2 GiB, the DropMap cap
constexpr int kNameAttempts = 128;

static_assert(sizeof(FinalDropMapSpool::Block) == kBlockRecordBytes);
static_assert(std::endian::native == std::endian::little, "the packing words are little-endian");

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

// Eight pixels at a time: in a little-endian word, pixel n's two bits sit
// at bit 8n; two shift-or-mask steps gather them into bits 2n of bytes 0
// and 4 (packing), or spread them back (unpacking).
inline std::uint16_t pack8(std::uint64_t v) {
  std::uint64_t t = (v | (v >> 6)) & 0x000F000F000F000Full;
  t = (t | (t >> 12)) & 0x000000FF000000FFull;
  return static_cast<std::uint16_t>((t & 0xFFu) | ((t >> 24) & 0xFF00u));
}

inline std::uint64_t unpack8(std::uint16_t packed) {
  std::uint64_t t = (packed & 0xFFull) | (std::uint64_t{packed} << 24 & 0xFF00000000ull);
  t = (t | (t << 12)) & 0x000F000F000F000Full;
  return (t | (t << 6)) & 0x0303030303030303ull;
}

// Packs one row of drop levels; false when a level is above 3. The SSE2
// path does the same shift-or-mask steps on 64 pixels per round.
bool pack_row(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out) {
  std::uint32_t k = 0;
  std::uint64_t seen = 0;
#if defined(__SSE2__)
  const __m128i nibble = _mm_set1_epi16(0x000F);
  const __m128i low_byte = _mm_set1_epi32(0x000000FF);
  __m128i seen_v = _mm_setzero_si128();
  const auto four = [&](const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    seen_v = _mm_or_si128(seen_v, v);
    const __m128i t = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 6)), nibble);
    return _mm_and_si128(_mm_or_si128(t, _mm_srli_epi32(t, 12)), low_byte);
  };
  for (; k + 64 <= width; k += 64) {
    const __m128i lo = _mm_packs_epi32(four(levels + k), four(levels + k + 16));
    const __m128i hi = _mm_packs_epi32(four(levels + k + 32), four(levels + k + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k / 4), _mm_packus_epi16(lo, hi));
  }
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen_v);
  seen = lanes[0] | lanes[1];
#endif
  for (; k + 8 <= width; k += 8) {
    std::uint64_t v;
    std::memcpy(&v, levels + k, 8);
    seen |= v;
    const std::uint16_t two = pack8(v);
    std::memcpy(out + k / 4, &two, 2);
  }
  if (k < width) {
    std::uint64_t v = 0;
    std::memcpy(&v, levels + k, width - k);  // missing pixels pack as 0
    seen |= v;
    const std::uint16_t two = pack8(v);
    std::memcpy(out + k / 4, &two, (width - k + 3) / 4);
  }
  return (seen & 0xFCFCFCFCFCFCFCFCull) == 0;
}

void unpack_row(const std::uint8_t* packed, std::uint32_t width, std::uint8_t* levels) {
  std::uint32_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i nibble = _mm_set1_epi16(0x000F);
  const __m128i two_bits = _mm_set1_epi8(0x03);
  // Four packed bytes, one per 32-bit lane, spread to sixteen levels.
  const auto spread = [&](__m128i lanes) {
    const __m128i t = _mm_and_si128(_mm_or_si128(lanes, _mm_slli_epi32(lanes, 12)), nibble);
    return _mm_and_si128(_mm_or_si128(t, _mm_slli_epi32(t, 6)), two_bits);
  };
  for (; k + 64 <= width; k += 64) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + k / 4));
    const __m128i words_lo = _mm_unpacklo_epi8(bytes, zero);
    const __m128i words_hi = _mm_unpackhi_epi8(bytes, zero);
    auto* dst = reinterpret_cast<__m128i*>(levels + k);
    _mm_storeu_si128(dst + 0, spread(_mm_unpacklo_epi16(words_lo, zero)));
    _mm_storeu_si128(dst + 1, spread(_mm_unpackhi_epi16(words_lo, zero)));
    _mm_storeu_si128(dst + 2, spread(_mm_unpacklo_epi16(words_hi, zero)));
    _mm_storeu_si128(dst + 3, spread(_mm_unpackhi_epi16(words_hi, zero)));
  }
#endif
  for (; k + 8 <= width; k += 8) {
    std::uint16_t two;
    std::memcpy(&two, packed + k / 4, 2);
    const std::uint64_t eight = unpack8(two);
    std::memcpy(levels + k, &eight, 8);
  }
  if (k < width) {
    std::uint16_t two = 0;
    std::memcpy(&two, packed + k / 4, (width - k + 3) / 4);
    const std::uint64_t eight = unpack8(two);
    std::memcpy(levels + k, &eight, width - k);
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

#include "rip/board_file/print_file_inspector.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/files/file_ops.h"
#include "rip/board_file/print_file_format.h"

namespace dtf {
namespace {

// Limits of the body pass: a header is outside data, and a forged one must
// not make the inspector allocate or compare without bound.
constexpr std::uint32_t kMaxInspectedSlots = 16;
constexpr std::uint64_t kMaxInspectedRowCycleBytes = 268435456;  // 256 MiB
constexpr const char* kTruncatedBody = "truncated body while reading row-cycle";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Zero bytes of a word, without a branch per byte: the high bit of each lane
// of `t` is set exactly where the lane is 0.
inline std::uint64_t zero_bytes_in_word(std::uint64_t x) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t t = ~(((x & low7) + low7) | x | low7);
  return ((t >> 7) * 0x0101010101010101ull) >> 56;
}

std::uint64_t count_zero_bytes(const std::uint8_t* p, std::size_t n) {
  std::uint64_t zeros = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    zeros += zero_bytes_in_word(w);
  }
  for (; i < n; ++i) zeros += p[i] == 0;
  return zeros;
}

std::uint64_t count_equal_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t equal = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t wa, wb;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    equal += zero_bytes_in_word(wa ^ wb);
  }
  for (; i < n; ++i) equal += a[i] == b[i];
  return equal;
}

const char* occupancy_label(std::uint64_t bytes, double ratio) {
  if (bytes == 0 || ratio <= 0.0) return "zero";
  if (ratio < 0.02) return "sparse";
  if (ratio < 0.5) return "mixed";
  return "dense";
}

const char* yes_no(bool value) { return value ? "yes" : "no"; }

}  // namespace

PrintFileInspection inspect_print_file(const std::string& path) {
  PrintFileInspection result;
  result.path = path;
  const std::filesystem::path native(native_file_api_path_from_utf8(path));
  std::error_code ec;
  result.file_size = std::filesystem::file_size(native, ec);
  if (ec) {
    result.error = "cannot stat file: " + ec.message();
    return result;
  }
  FilePtr file(std::fopen(native.c_str(), "rb"));
  if (!file) {
    result.error = "cannot open file";
    return result;
  }
  std::uint8_t header[kByhxPrintFileHeaderSize] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, file.get());
  if (got < kStandardPrintFileHeaderSize) {
    result.error = "file is smaller than 48-byte header";
    return result;
  }
  result.magic = le32(header);
  const auto word = [&](std::uint32_t offset) { return le32(header + offset); };
  if (result.magic == kByhxPrintFileMagic) {
    if (got < kByhxPrintFileHeaderSize) {
      result.error = "file is smaller than 84-byte BYHX header";
      return result;
    }
    result.header_size = kByhxPrintFileHeaderSize;
    result.x_dpi = word(24);
    result.y_dpi = word(28);
    result.stride = word(36);
    result.height = word(12);
    result.width = word(8);
    result.field24 = word(4);
    result.channels = word(16);
    result.direction = word(20);
    result.field36 = word(32);
    result.field40 = word(40);
    result.field44 = word(44);
  } else {
    // Any other magic is read as the standard layout; the value is reported,
    // not judged.
    result.x_dpi = word(4);
    result.y_dpi = word(8);
    result.stride = word(12);
    result.height = word(16);
    result.width = word(20);
    result.field24 = word(24);
    result.channels = word(28);
    result.direction = word(32);
    result.field36 = word(36);
    result.field40 = word(40);
    result.field44 = word(44);
  }
  result.header_valid = true;

  const std::uint64_t rows_bytes = std::uint64_t{result.height} * result.stride;
  if (result.channels != 0 && rows_bytes > std::numeric_limits<std::uint64_t>::max() / result.channels) {
    result.expected_body_size = std::numeric_limits<std::uint64_t>::max();
    result.error = "expected body size overflows 64-bit range";
  } else {
    result.expected_body_size = rows_bytes * result.channels;
  }
  result.actual_body_size = result.file_size >= result.header_size ? result.file_size - result.header_size : 0;
  result.body_matches = result.error.empty() && result.file_size >= result.header_size &&
                        result.actual_body_size == result.expected_body_size;
  return result;
}

PrintFileBodyInspection inspect_print_file_body(const std::string& path, std::uint64_t max_row_cycle_hashes) {
  PrintFileBodyInspection result;
  result.path = path;
  result.inspection = inspect_print_file(path);
  const PrintFileInspection& header = result.inspection;
  result.header_size = header.header_size;
  if (!header.header_valid) {
    result.body_error = header.error.empty() ? "header parse failed" : header.error;
    return result;
  }
  if (!header.error.empty()) {
    result.body_error = header.error;
    return result;
  }

  result.bytes_per_slot = header.stride;
  result.row_cycle_bytes = std::uint64_t{header.channels} * header.stride;
  result.total_row_count = header.height;
  result.total_row_cycles = result.row_cycle_bytes == 0 ? 0 : header.actual_body_size / result.row_cycle_bytes;
  result.row_cycle_layout_valid = result.total_row_cycles == result.total_row_count && header.body_matches;

  if (result.row_cycle_bytes == 0) {
    result.body_error = "invalid row-cycle layout in header";
    return result;
  }
  if (header.channels > kMaxInspectedSlots) {
    result.body_error = "channel count exceeds inspector safety limit";
    return result;
  }
  if (result.row_cycle_bytes > kMaxInspectedRowCycleBytes) {
    result.body_error = "row-cycle size exceeds inspector safety limit";
    return result;
  }
  // The body's size is known before anything is read: a body shorter than
  // one row cycle is refused here, before a header's claim of up to 256 MiB
  // a cycle becomes a buffer.
  if (result.total_row_count != 0 && header.actual_body_size < result.row_cycle_bytes) {
    result.body_error = kTruncatedBody;
    return result;
  }

  FilePtr file(std::fopen(native_file_api_path_from_utf8(path).c_str(), "rb"));
  if (!file) {
    result.body_error = "cannot open file";
    return result;
  }
  if (fseeko(file.get(), static_cast<off_t>(result.header_size), SEEK_SET) != 0) {
    result.body_error = "cannot seek to body";
    return result;
  }

  const std::uint32_t slot_count = header.channels;
  const std::size_t stride = header.stride;
  std::vector<std::uint64_t> slot_hashes(slot_count, kFnvOffsetBasis64);
  result.slots.resize(slot_count);
  for (std::uint32_t i = 0; i < slot_count; ++i) result.slots[i].slot = i;
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    for (std::uint32_t j = i + 1; j < slot_count; ++j) {
      PrintFileSlotPairStats pair;
      pair.slot_a = i;
      pair.slot_b = j;
      result.slot_pairs.push_back(pair);
    }
  }

  // A body longer than promised is read to its last whole cycle; one that
  // holds fewer cycles than promised fails as truncated at its end.
  const std::uint64_t passes = result.total_row_cycles != 0 ? result.total_row_cycles : result.total_row_count;
  std::vector<std::uint8_t> cycle(static_cast<std::size_t>(result.row_cycle_bytes));
  for (std::uint64_t r = 0; r < passes; ++r) {
    if (std::fread(cycle.data(), 1, cycle.size(), file.get()) != cycle.size()) {
      result.body_error = kTruncatedBody;
      result.slots.clear();
      result.slot_pairs.clear();
      result.first_row_cycle_hashes.clear();
      result.first_row_cycle_slots.clear();
      return result;
    }
    if (result.first_row_cycle_hashes.size() < max_row_cycle_hashes) {
      result.first_row_cycle_hashes.push_back(fnv1a64_update(kFnvOffsetBasis64, cycle.data(), cycle.size()));
    }
    for (std::uint32_t i = 0; i < slot_count; ++i) {
      const std::uint8_t* segment = cycle.data() + i * stride;
      PrintFileSlotStats& slot = result.slots[i];
      slot.bytes += stride;
      slot.nonzero += stride - count_zero_bytes(segment, stride);
      slot_hashes[i] = fnv1a64_update(slot_hashes[i], segment, stride);
    }
    for (PrintFileSlotPairStats& pair : result.slot_pairs) {
      pair.bytes += stride;
      pair.equal += count_equal_bytes(cycle.data() + pair.slot_a * stride, cycle.data() + pair.slot_b * stride, stride);
    }
    if (r == 0) result.first_row_cycle_slots = split_row_cycle_slots(cycle, header.stride, slot_count);
  }

  for (std::uint32_t i = 0; i < slot_count; ++i) {
    PrintFileSlotStats& slot = result.slots[i];
    slot.ratio = slot.bytes == 0 ? 0.0 : static_cast<double>(slot.nonzero) / static_cast<double>(slot.bytes);
    slot.hash = slot_hashes[i];
    slot.occupancy = occupancy_label(slot.bytes, slot.ratio);
  }
  for (PrintFileSlotPairStats& pair : result.slot_pairs) {
    pair.ratio = pair.bytes == 0 ? 0.0 : static_cast<double>(pair.equal) / static_cast<double>(pair.bytes);
    pair.exact = pair.bytes > 0 && pair.equal == pair.bytes;
  }
  result.stats_valid = true;
  return result;
}

std::vector<PrintFileSlotPairStats> find_duplicate_slot_pairs(const PrintFileBodyInspection& inspection,
                                                              double min_equal_ratio, double min_slot_ratio) {
  constexpr double kTolerance = 1e-12;
  std::vector<PrintFileSlotPairStats> pairs;
  if (!inspection.stats_valid) return pairs;
  const std::size_t slot_count = inspection.slots.size();
  for (const PrintFileSlotPairStats& pair : inspection.slot_pairs) {
    if (pair.ratio + kTolerance < min_equal_ratio) continue;
    if (pair.slot_a >= slot_count || pair.slot_b >= slot_count) continue;
    if (inspection.slots[pair.slot_a].ratio + kTolerance < min_slot_ratio) continue;
    if (inspection.slots[pair.slot_b].ratio + kTolerance < min_slot_ratio) continue;
    pairs.push_back(pair);
  }
  return pairs;
}

std::vector<std::vector<std::uint8_t>> split_row_cycle_slots(const std::vector<std::uint8_t>& row_cycle,
                                                             std::uint32_t bytes_per_slot, std::uint32_t slot_count) {
  std::vector<std::vector<std::uint8_t>> slots;
  const std::uint64_t total = std::uint64_t{bytes_per_slot} * slot_count;
  if (bytes_per_slot == 0 || slot_count < 1 || slot_count > kMaxInspectedSlots || total > kMaxInspectedRowCycleBytes ||
      row_cycle.size() != total) {
    return slots;
  }
  slots.reserve(slot_count);
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    const auto begin = row_cycle.begin() + static_cast<std::ptrdiff_t>(std::uint64_t{i} * bytes_per_slot);
    slots.emplace_back(begin, begin + bytes_per_slot);
  }
  return slots;
}

std::string format_print_file_inspection(const PrintFileInspection& inspection) {
  std::ostringstream out;
  out << "path: " << inspection.path << '\n';
  out << "file_size: " << inspection.file_size << '\n';
  out << "header_size: " << inspection.header_size << '\n';
  if (inspection.header_valid) {
    out << "magic: " << inspection.magic << '\n';
    out << "x_dpi: " << inspection.x_dpi << '\n';
    out << "y_dpi: " << inspection.y_dpi << '\n';
    out << "stride: " << inspection.stride << '\n';
    out << "height: " << inspection.height << '\n';
    out << "width: " << inspection.width << '\n';
    out << "field24: " << inspection.field24 << '\n';
    out << "channels: " << inspection.channels << '\n';
    out << "direction: " << inspection.direction << '\n';
    out << "field36: " << inspection.field36 << '\n';
    out << "field40: " << inspection.field40 << '\n';
    out << "field44: " << inspection.field44 << '\n';
    out << "expected_body_size: " << inspection.expected_body_size << '\n';
    out << "actual_body_size: " << inspection.actual_body_size << '\n';
    out << "body_matches: " << yes_no(inspection.body_matches) << '\n';
  } else {
    out << "header: <unavailable>\n";
  }
  if (!inspection.error.empty()) out << "error: " << inspection.error << '\n';
  return out.str();
}

std::string format_print_file_body_inspection(const PrintFileBodyInspection& inspection) {
  std::ostringstream out;
  out << format_print_file_inspection(inspection.inspection);
  if (!inspection.body_error.empty()) out << "body_error: " << inspection.body_error << '\n';
  if (!inspection.stats_valid) return out.str();
  out << "header_size: " << inspection.header_size << '\n';
  out << "row_cycle_bytes: " << inspection.row_cycle_bytes << '\n';
  out << "bytes_per_slot: " << inspection.bytes_per_slot << '\n';
  out << "total_row_count: " << inspection.total_row_count << '\n';
  out << "total_row_cycles: " << inspection.total_row_cycles << '\n';
  out << "row_cycle_layout_valid: " << yes_no(inspection.row_cycle_layout_valid) << '\n';
  out << "first_row_cycle_hashes:";
  if (inspection.first_row_cycle_hashes.empty()) out << " <none>";
  for (std::uint64_t hash : inspection.first_row_cycle_hashes) out << " 0x" << std::hex << hash << std::dec;
  out << '\n';
  for (const PrintFileSlotStats& slot : inspection.slots) {
    out << "slot[" << slot.slot << "]: bytes=" << slot.bytes << " nonzero=" << slot.nonzero << " ratio=" << slot.ratio
        << " occupancy=" << slot.occupancy << " hash=0x" << std::hex << slot.hash << std::dec << '\n';
  }
  for (const PrintFileSlotPairStats& pair : inspection.slot_pairs) {
    out << "slot_pair[" << pair.slot_a << "," << pair.slot_b << "]: equal=" << pair.equal << "/" << pair.bytes
        << " ratio=" << pair.ratio << " exact=" << yes_no(pair.exact) << '\n';
  }
  return out.str();
}

}  // namespace dtf

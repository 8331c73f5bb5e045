#pragma once

// Reads a board print file back without trusting it: the header of either
// layout and the body size (inspect_print_file), and optionally one pass over
// the body with per-slot and per-slot-pair statistics that show empty or
// duplicated slots (inspect_print_file_body). Nothing here throws for a bad
// file; problems come back as one English sentence in the result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/fnv1a.h"

namespace dtf {

struct PrintFileInspection {
  std::string path;
  std::uint64_t file_size = 0;           // all bits set when the size cannot be read
  std::uint64_t expected_body_size = 0;  // all bits set when it overflows
  std::uint64_t actual_body_size = 0;
  std::uint32_t header_size = 48;
  bool header_valid = false;
  bool body_matches = false;
  std::uint32_t magic = 0;
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  std::uint32_t stride = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint32_t field24 = 0;
  std::uint32_t channels = 0;
  std::uint32_t direction = 0;
  std::uint32_t field36 = 0;
  std::uint32_t field40 = 0;
  std::uint32_t field44 = 0;
  std::string error;
};

struct PrintFileSlotStats {
  std::uint32_t slot = 0;
  std::uint64_t bytes = 0;
  std::uint64_t nonzero = 0;  // bytes, not dots: a byte holds four pixels
  double ratio = 0.0;
  std::uint64_t hash = 0;
  std::string occupancy;  // "zero", "sparse", "mixed" or "dense"
};

struct PrintFileSlotPairStats {
  std::uint32_t slot_a = 0;
  std::uint32_t slot_b = 0;
  std::uint64_t bytes = 0;
  std::uint64_t equal = 0;
  double ratio = 0.0;
  bool exact = false;
};

struct PrintFileBodyInspection {
  std::string path;
  PrintFileInspection inspection;
  std::uint32_t header_size = 48;
  std::uint64_t row_cycle_bytes = 0;
  std::uint32_t bytes_per_slot = 0;
  std::uint64_t total_row_count = 0;
  std::uint64_t total_row_cycles = 0;
  bool row_cycle_layout_valid = false;
  bool stats_valid = false;
  std::vector<std::uint64_t> first_row_cycle_hashes;
  std::vector<PrintFileSlotStats> slots;
  std::vector<PrintFileSlotPairStats> slot_pairs;
  std::vector<std::vector<std::uint8_t>> first_row_cycle_slots;
  std::string body_error;
};

PrintFileInspection inspect_print_file(const std::string& path);

PrintFileBodyInspection inspect_print_file_body(const std::string& path, std::uint64_t max_row_cycle_hashes);

std::vector<PrintFileSlotPairStats> find_duplicate_slot_pairs(const PrintFileBodyInspection& inspection,
                                                              double min_equal_ratio,
                                                              double min_slot_ratio);

std::vector<std::vector<std::uint8_t>> split_row_cycle_slots(const std::vector<std::uint8_t>& row_cycle,
                                                             std::uint32_t bytes_per_slot,
                                                             std::uint32_t slot_count);

std::string format_print_file_inspection(const PrintFileInspection& inspection);
std::string format_print_file_body_inspection(const PrintFileBodyInspection& inspection);

}  // namespace dtf

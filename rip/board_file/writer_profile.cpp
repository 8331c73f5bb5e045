#include "rip/board_file/writer_profile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace dtf {

WriterProfile resolve_writer_profile(const DeviceSpec& device, const PrintMode& mode, std::uint64_t requested_slots) {
  if (device.board == DeviceBoard::Senyang && device.head != PrintHead::QX300) {
    throw std::invalid_argument("Senyang writer profile requires an QX300 print head");
  }
  if (device.board == DeviceBoard::WellPrintM1630 && device.head != PrintHead::QX300) {
    throw std::invalid_argument("WellPrint / Lancelot M1630 writer profile requires an QX300 print head");
  }

  WriterProfile profile;
  const std::uint32_t default_slots =
      device.head == PrintHead::QX300 ? static_cast<std::uint32_t>(default_output_channel_map(device).size()) : 5;
  profile.slot_count = default_slots;
  switch (device.board) {
    case DeviceBoard::WellPrintM1630:
      profile.board_word = kWellPrintBoardWord;
      profile.pass_word = mode.passes;
      profile.wellprint_flag = 1;
      profile.stride_alignment = 8;
      profile.slot_count = 5;
      break;
    case DeviceBoard::BYHX:
      profile.header_kind = PrintFileHeaderKind::byhx;
      profile.header_size = kByhxPrintFileHeaderSize;
      profile.pass_word = mode.passes;
      profile.byhx_constant = kByhxConstantWord;
      profile.stride_alignment = 1;
      profile.slot_count = 5;
      break;
    default:
      if (device.head == PrintHead::Q1900) {
        profile.pass_word = 4;  // Q1900 boards expect 4 whatever the mode's passes
        profile.stride_alignment = 4;
      } else if (device.head == PrintHead::QX300) {
        profile.stride_alignment = 8;
      } else {
        profile.pass_word = mode.passes;
        profile.stride_alignment = 4;
      }
      break;
  }
  if (requested_slots == 0) return profile;
  if (requested_slots > std::numeric_limits<std::uint32_t>::max()) {
    throw std::overflow_error("HosonWriter channel slot count overflow");
  }
  const auto requested = static_cast<std::uint32_t>(requested_slots);
  switch (device.board) {
    case DeviceBoard::WellPrintM1630:
      if (requested != 5) throw std::invalid_argument("WellPrint / Lancelot M1630 writer requires exactly 5 physical slots");
      break;
    case DeviceBoard::BYHX:
      if (requested != 5 && requested != 10) {
        throw std::invalid_argument(
            "BYHX writer requires an exact 5-slot standard or 10-slot extended physical map");
      }
      profile.slot_count = requested;
      if (requested == 10) {
        profile.extended_map_flag = 1;
        profile.stride_alignment = 4;
      }
      break;
    default:
      profile.slot_count = std::max(default_slots, requested);
      break;
  }
  return profile;
}

std::uint64_t writer_requested_slot_count(const DeviceSpec& device,
                                          const std::vector<OutputChannelAssignment>& channel_map) {
  const std::vector<OutputChannelAssignment> normalized = normalize_output_channel_map(device, channel_map);
  std::uint64_t used = normalized.size();
  while (used > 0 && normalized[used - 1] == OutputChannelAssignment::Off) --used;
  if (device.board == DeviceBoard::BYHX && device.head == PrintHead::Q3900) {
    // A full ten-entry map that uses its extended half selects the 10-slot
    // layout; anything else is the 5-slot layout (or is refused by the
    // profile when it reaches past slot 5).
    if (normalized.size() == 10 && used > 5) return 10;
    return std::max<std::uint64_t>(5, used);
  }
  if (device.head == PrintHead::QX300) return std::max<std::uint64_t>(used, default_output_channel_map(device).size());
  return std::max<std::uint64_t>(5, used);
}

std::uint32_t print_file_stride(std::uint32_t width, std::uint32_t alignment) {
  std::uint64_t stride = packed_row_bytes(width);
  if (alignment >= 2) {
    stride = (stride + alignment - 1) / alignment * alignment;
    if (stride > std::numeric_limits<std::uint32_t>::max()) {
      throw std::overflow_error("HosonWriter stride alignment overflow");
    }
  }
  return static_cast<std::uint32_t>(stride);
}

std::uint32_t print_file_cycle_len(std::uint32_t stride, std::uint32_t slots) {
  const std::uint64_t cycle = std::uint64_t{stride} * slots;
  if (cycle > std::numeric_limits<std::uint32_t>::max()) throw std::overflow_error("HosonWriter stride cycle_len overflow");
  return static_cast<std::uint32_t>(cycle);
}

int resolve_dropmap_index(OutputChannelAssignment assignment, std::span<const DropMap> drop_maps) {
  const auto v = static_cast<std::int64_t>(assignment);
  if (v < 0 || v > 19) return -1;  // Off and anything outside the vocabulary feed nothing
  if (assignment == OutputChannelAssignment::W && drop_maps.size() >= 6 && drop_maps[4].empty() &&
      !drop_maps[5].empty()) {
    return 5;  // ink sets whose plane 4 is empty carry white in plane 5
  }
  return static_cast<std::uint64_t>(v) < drop_maps.size() ? static_cast<int>(v) : -1;
}

}  // namespace dtf

#pragma once

// What a device expects of its print file: header layout and constants,
// physical slots per row cycle, stride, and which drop map feeds which slot.

#include <cstdint>
#include <span>
#include <vector>

#include "rip/board_file/print_file_format.h"
#include "rip/common/drop_map.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// `mode` is already normalised for the device. `requested_slots` 0 gives the
// board's default slot count and skips the slot checks.
WriterProfile resolve_writer_profile(const DeviceSpec& device, const PrintMode& mode, std::uint64_t requested_slots);

// The slot count a writer asks the profile for: the device's channel map,
// normalised and without trailing Off slots, at least as long as the board
// needs.
std::uint64_t writer_requested_slot_count(const DeviceSpec& device,
                                          const std::vector<OutputChannelAssignment>& channel_map);

// Bytes of one packed slot row: ceil(width / 4) rounded up to the alignment.
std::uint32_t print_file_stride(std::uint32_t width, std::uint32_t alignment);
// Bytes of one row cycle; refuses 2^32 and more.
std::uint32_t print_file_cycle_len(std::uint32_t stride, std::uint32_t slots);

// The drop map (index into ink-ordered `drop_maps`: C M Y K W Spot1 ...)
// that feeds a slot carrying `assignment`, or -1.
int resolve_dropmap_index(OutputChannelAssignment assignment, std::span<const DropMap> drop_maps);

}  // namespace dtf

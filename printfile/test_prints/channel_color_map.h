#pragma once

// The channel colour map: a test print with one filled square per physical
// slot, side by side in slot order, each printed only by its own slot at the
// largest drop and carrying the slot's number (1 for slot 0) cut out as
// unprinted lines. Comparing the printed colours with the job's channel map
// shows how the printer's slots are really wired.

#include <cstdint>
#include <string>
#include <vector>

#include "rip/common/drop_map.h"
#include "settings/job/job_settings.h"
#include "settings/job/output_channels.h"

namespace dtf {

struct ChannelColorMapOptions {
  double square_size_cm = 2.0;  // side of each square
  double gap_cm = 0.4;          // between neighbouring squares
  double margin_cm = 0.5;       // on all four sides
};

struct ChannelColorMapSquare {
  std::uint32_t slot = 0;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ChannelColorMapData {
  std::vector<DropMap> drop_maps;  // one per physical slot, each the whole print
  std::vector<OutputChannelAssignment> slot_assignments;
  std::vector<ChannelColorMapSquare> squares;
};

// Slot i carries assignment i (C M Y K W Spot1 ... Spot7), for every
// physical slot of the device.
std::vector<OutputChannelAssignment> channel_color_map_physical_slot_map(const DeviceSpec& device);

ChannelColorMapData build_channel_color_map_data(const JobSettings& job, const ChannelColorMapOptions& options);

// Builds the map and writes it as a print file of the job's device.
void write_channel_color_map_print_file(const JobSettings& job, const std::string& target_path,
                                        const ChannelColorMapOptions& options);

}  // namespace dtf

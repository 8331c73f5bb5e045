#pragma once

// The first of the three streaming stages of a sheet run: one strip of the
// sheet composed with the halo rows the device-domain operations need,
// with its masks and its device row mapping.

#include <cstdint>
#include <vector>

#include "rip/compositor/strip_buffer.h"
#include "rip/engine/rip_engine.h"
#include "settings/job/output_channels.h"

namespace dtf {

class StreamRip;
class StripCompositor;
class ThreadPool;

// The device row of source row `y` on a sheet of `rows` source rows, in
// single precision, rounded half away from zero, never past the device
// height (at least 1). Strip boundaries, halo crops, print-locked strips
// and the row-count checks all go through this one mapping.
std::uint32_t source_y_to_device_y(std::uint32_t y, std::uint32_t rows, std::uint32_t source_dpi,
                                   std::uint32_t device_dpi);

// What every strip of one streaming sheet shares, built once by the sheet
// run and read by the preparation and screening of every strip. The
// scratch buffers are lent to one strip at a time.
struct StreamingStripContext {
  const StreamRip* rip = nullptr;  // progress and cancellation
  const StripCompositor* compositor = nullptr;
  const RipEngine* engine = nullptr;
  std::uint32_t strip_height = 0;  // source rows
  std::uint32_t total_rows = 0;
  std::uint32_t source_dpi = 0;
  std::uint32_t device_y_dpi = 0;
  std::uint32_t halo_rows = 0;
  std::uint32_t width = 0;  // source pixels
  std::uint32_t strip_count = 0;
  bool bottom_first = false;
  bool probe_on = false;
  std::vector<OutputChannelAssignment> assignments;  // one per RIP channel
  bool occupancy_needed = false;
  bool device_domain_choke = false;
  bool light_protection = false;
  float lightness_threshold = 85.0f;
  bool hybrid_white = false;
  // Screening.
  bool parallel_channels = false;
  ThreadPool* channel_pool = nullptr;
  std::vector<RipEngine::ProcessScratch>* channel_scratch = nullptr;
  RipEngine::ProcessScratch* sequential_scratch = nullptr;
  std::vector<std::uint8_t>* zero_plane = nullptr;
};

// One composed strip, moved into its screening and freed there.
struct PreparedStreamingStrip {
  std::uint32_t strip_y = 0;
  std::uint32_t strip_h = 0;
  std::int32_t device_y = 0;
  std::uint32_t process_y0 = 0;  // halo included
  std::uint32_t process_h = 0;
  std::int32_t top_halo_device_rows = 0;
  std::int32_t device_rows = 0;
  bool has_halo = false;
  std::uint64_t process_pixels = 0;
  std::uint64_t compose_ns = 0;
  std::uint64_t occupancy_ns = 0;
  std::uint64_t light_protection_ns = 0;
  std::vector<std::vector<std::uint8_t>> core_planes;  // stage-hash probe only
  StripBuffer strip;
  std::vector<std::uint8_t> occupancy_mask;
  std::vector<std::uint8_t> light_protection_mask;
};

// Before the strip of processing ordinal `ordinal` is prepared: cancels
// with RipCancelledError, or reports "Streaming strip <n>/<N>".
void streaming_strip_checkpoint(const StreamingStripContext& context, std::uint32_t ordinal);
// Strip `strip_index` (its position on the sheet, 0 at the top).
PreparedStreamingStrip prepare_streaming_strip(const StreamingStripContext& context, std::uint32_t strip_index);

}  // namespace dtf

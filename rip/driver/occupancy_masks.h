#pragma once

// Per-pixel masks derived from the composed ink planes of a strip or block
// for the device-domain choke: how much colour ink a pixel carries, and
// whether it is so light that the white underbase must be protected there.
// Planes are row-major, width x height bytes; one shorter than that counts
// as absent. An empty assignment list means the planes are C, M, Y, K, W.

#include <cstdint>
#include <vector>

#include "settings/job/output_channels.h"

namespace dtf {

using InkPlanes = std::vector<std::vector<std::uint8_t>>;

// Both masks are per pixel, so `threads` only splits the rows: the result
// is the same for any count.

// Per pixel the largest level over the colour planes (C, M, Y, K, spots and
// fluorescents; without assignments planes 0 to 3); empty for 0 pixels.
std::vector<std::uint8_t> compute_color_occupancy_mask_from_channels(const InkPlanes& planes,
                                                                     const std::vector<OutputChannelAssignment>& assignments,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     unsigned threads = 1);

// The plane carrying `wanted` (by assignment, or at `fallback_index` when
// there are no assignments) when it holds at least `minimum_bytes`.
const std::vector<std::uint8_t>* channel_ptr_for_assignment(const InkPlanes& planes,
                                                            const std::vector<OutputChannelAssignment>& assignments,
                                                            OutputChannelAssignment wanted, std::int32_t fallback_index,
                                                            std::uint64_t minimum_bytes);

// 255 where the CIE L* of the naive CMYK-to-RGB colour (un-premultiplied by
// `coverage` when given) reaches `lightness_threshold`, else 0; all zero
// when a C, M, Y or K plane is missing.
std::vector<std::uint8_t> compute_adaptive_white_light_protection_mask_from_channels(
    const InkPlanes& planes, const std::vector<OutputChannelAssignment>& assignments, std::uint32_t width,
    std::uint32_t height, float lightness_threshold, const std::uint8_t* coverage, unsigned threads = 1);

}  // namespace dtf

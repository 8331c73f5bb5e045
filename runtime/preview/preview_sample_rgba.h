#pragma once

// One source sample (one byte per channel, in the source's own channel
// model) as one straight RGBA display pixel. CMYK and spot inks are
// simulated on white paper. Pure; any thread.

#include <array>
#include <cstdint>

#include "imaging/sources/image_types.h"

namespace dtf::gui::runtime {

// Writes nothing when a pointer is null or the source has no channels.
void runtime_write_sample_rgba(const dtf::RasterSourceMeta& meta, const std::uint8_t* sample, std::uint8_t* out);
// The display colour of a spot channel: by its name when it names a known
// ink, else by its ordinal among the spot channels.
std::array<std::uint8_t, 3> runtime_preview_spot_color_for_channel(const dtf::ChannelInfo& channel,
                                                                   std::int32_t ordinal);

}  // namespace dtf::gui::runtime

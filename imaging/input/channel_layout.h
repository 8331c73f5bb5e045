#pragma once

// Pixel layouts the whole-image loader and the raster sources deliver alike:
// the RGB(A) channel list, grayscale TIFF samples expanded to RGB, and
// inverse spot samples turned into ink amounts.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/input/image_types.h"

namespace dtf {

// Red, Green, Blue (colour, 0 to 2) and, with alpha, Alpha (alpha, 3).
std::vector<ChannelInfo> rgb_channels(bool alpha);
bool has_channel_role(const std::vector<ChannelInfo>& channels, ChannelRole role);

// `pixels` pixels of a grayscale file (samples_per_pixel samples each) as
// gray three times, followed by the file's first alpha sample when it has
// one. Throws `mismatch` unless `samples` holds exactly those pixels.
std::vector<std::uint8_t> expand_grayscale_to_rgb(const ImageMeta& meta, std::uint64_t pixels,
                                                  const std::vector<std::uint8_t>& samples,
                                                  const std::string& mismatch);

// Every sample of a spot channel (index below bytes_per_pixel) becomes 255
// minus its value: files that store spot colour inverted deliver ink.
void invert_spot_samples(const std::vector<ChannelInfo>& channels, std::size_t bytes_per_pixel,
                         std::vector<std::uint8_t>& pixels);

}  // namespace dtf

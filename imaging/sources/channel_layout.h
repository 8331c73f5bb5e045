#pragma once

// Pixel layouts the whole-image loader and the raster sources deliver alike:
// the RGB(A) channel list, grayscale TIFF samples expanded to RGB, and
// inverse spot samples turned into ink amounts.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/sources/image_types.h"

namespace dtf {

// Red, Green, Blue (colour, 0 to 2) and, with alpha, Alpha (alpha, 3).
std::vector<ChannelInfo> rgb_channels(bool alpha);
bool has_channel_role(const std::vector<ChannelInfo>& channels, ChannelRole role);

// The description fields a TIFF gives the whole-image loader and the TIFF
// raster source alike (LoadedImage or RasterSourceMeta): size, resolution
// (300 dpi when the file states none), colour model and alpha.
template <typename Description>
void describe_tiff_file(Description& d, const ImageMeta& m) {
  d.width = m.width;
  d.height = m.height;
  d.dpi_x = m.dpi_x > 0.0f ? m.dpi_x : 300.0f;
  d.dpi_y = m.dpi_y > 0.0f ? m.dpi_y : d.dpi_x;
  d.is_rgb = m.is_rgb;
  d.is_grayscale = m.is_grayscale;
  d.alpha_association = m.alpha_association;
  d.is_cmyk = !m.is_rgb && has_channel_role(m.channels, ChannelRole::cyan);
  d.has_alpha = has_channel_role(m.channels, ChannelRole::alpha);
}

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

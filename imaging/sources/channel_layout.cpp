#include "imaging/sources/channel_layout.h"

#include <algorithm>
#include <stdexcept>

namespace dtf {

std::vector<ChannelInfo> rgb_channels(bool alpha) {
  std::vector<ChannelInfo> channels = {make_channel(ChannelRole::colour, "Red", 0),
                                       make_channel(ChannelRole::colour, "Green", 1),
                                       make_channel(ChannelRole::colour, "Blue", 2)};
  if (alpha) channels.push_back(make_channel(ChannelRole::alpha, "Alpha", 3));
  return channels;
}

bool has_channel_role(const std::vector<ChannelInfo>& channels, ChannelRole role) {
  return std::any_of(channels.begin(), channels.end(), [&](const ChannelInfo& c) { return c.channel_role() == role; });
}

std::vector<std::uint8_t> expand_grayscale_to_rgb(const ImageMeta& meta, std::uint64_t pixels,
                                                  const std::vector<std::uint8_t>& samples,
                                                  const std::string& mismatch) {
  const std::size_t spp = meta.samples_per_pixel;
  std::uint64_t expected = 0;
  if (spp == 0 || __builtin_mul_overflow(pixels, spp, &expected) || samples.size() != expected) {
    throw std::runtime_error(mismatch);
  }
  std::size_t alpha_index = spp;
  for (const ChannelInfo& c : meta.channels) {
    if (c.channel_role() == ChannelRole::alpha) {
      alpha_index = c.index;
      break;
    }
  }
  const bool alpha = alpha_index < spp;
  const std::size_t out_bpp = alpha ? 4 : 3;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels) * out_bpp);
  const std::uint8_t* p = samples.data();
  std::uint8_t* q = out.data();
  for (std::uint64_t i = 0; i < pixels; ++i, p += spp, q += out_bpp) {
    q[0] = q[1] = q[2] = p[0];
    if (alpha) q[3] = p[alpha_index];
  }
  return out;
}

void invert_spot_samples(const std::vector<ChannelInfo>& channels, std::size_t bytes_per_pixel,
                         std::vector<std::uint8_t>& pixels) {
  if (bytes_per_pixel == 0) return;
  for (const ChannelInfo& c : channels) {
    if (c.channel_role() != ChannelRole::spot || c.index >= bytes_per_pixel) continue;
    for (std::size_t i = c.index; i < pixels.size(); i += bytes_per_pixel) {
      pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
    }
  }
}

}  // namespace dtf

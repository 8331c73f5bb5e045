#pragma once

// Photoshop image resource blocks ("8BIM"), as TIFF tag 34377 carries them,
// so image editors show extra channels as named spot channels with a
// display colour.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dtf {

// Four bytes, most significant first.
inline void append_be_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One block: "8BIM", the id (big-endian), the name as a length byte (at most
// 255) and its characters padded to an even total, the data size
// (big-endian u32), the data, and a zero byte after odd-sized data.
inline void append_ps_resource_block(std::vector<std::uint8_t>& out, std::uint16_t id, const std::string& name,
                                     const std::vector<std::uint8_t>& data) {
  out.insert(out.end(), {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
  const std::size_t length = name.size() > 255 ? 255 : name.size();
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
  if (length % 2 == 0) out.push_back(0);
  append_be_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 == 1) out.push_back(0);
}

// A spot channel as image editors show it: its name (UTF-8) and an RGB
// display colour of 16-bit components.
struct PhotoshopSpotChannel {
  std::string name;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

// UTF-16 code units of a UTF-8 name for the Unicode names block. Forgiving:
// a malformed sequence becomes "?", a sequence cut off by the end of the
// name becomes one "?" and ends the conversion, overlong forms decode as
// they stand.
std::vector<std::uint16_t> photoshop_utf16_units(std::string_view utf8);

// The three blocks for the channels, in order: 1006 (names, at most 255
// bytes each), 1045 (UTF-16 names) and 1077 (version 1, then per channel
// the RGB colour, opacity 0 and kind 2, spot colour). Empty for no channels.
std::vector<std::uint8_t> photoshop_spot_channel_resources(const std::vector<PhotoshopSpotChannel>& channels);

}  // namespace dtf

#include "rip/export/photoshop_spot_resources.h"

namespace dtf {

std::vector<std::uint16_t> photoshop_utf16_units(std::string_view utf8) {
  std::vector<std::uint16_t> units;
  constexpr std::uint16_t kReplacement = '?';
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      units.push_back(kReplacement);  // a lone continuation byte, or 11111xxx
      ++i;
      continue;
    }
    if (i + extra >= utf8.size()) {
      units.push_back(kReplacement);  // cut off by the end of the name
      break;
    }
    bool well_formed = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) well_formed = false;
      code = (code << 6) | (next & 0x3F);
    }
    i += extra + 1;
    if (!well_formed || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      units.push_back(kReplacement);
    } else if (code <= 0xFFFF) {
      units.push_back(static_cast<std::uint16_t>(code));
    } else {
      units.push_back(static_cast<std::uint16_t>(0xD7C0 + (code >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return units;
}

std::vector<std::uint8_t> photoshop_spot_channel_resources(const std::vector<PhotoshopSpotChannel>& channels) {
  std::vector<std::uint8_t> out;
  if (channels.empty()) return out;

  std::vector<std::uint8_t> names;
  for (const PhotoshopSpotChannel& channel : channels) {
    const std::size_t length = channel.name.size() > 255 ? 255 : channel.name.size();
    names.push_back(static_cast<std::uint8_t>(length));
    names.insert(names.end(), channel.name.begin(), channel.name.begin() + static_cast<std::ptrdiff_t>(length));
  }
  append_ps_resource_block(out, 1006, "Alpha Channel Names", names);

  std::vector<std::uint8_t> unicode;
  for (const PhotoshopSpotChannel& channel : channels) {
    const std::vector<std::uint16_t> units = photoshop_utf16_units(channel.name);
    append_be_u32(unicode, static_cast<std::uint32_t>(units.size() + 1));  // the count includes the terminator
    for (std::uint16_t unit : units) {
      unicode.push_back(static_cast<std::uint8_t>(unit >> 8));
      unicode.push_back(static_cast<std::uint8_t>(unit));
    }
    unicode.insert(unicode.end(), {0, 0});
  }
  append_ps_resource_block(out, 1045, "Alpha Channel Unicode Names", unicode);

  std::vector<std::uint8_t> settings;
  append_be_u32(settings, 1);
  const auto be16 = [&settings](std::uint16_t v) {
    settings.push_back(static_cast<std::uint8_t>(v >> 8));
    settings.push_back(static_cast<std::uint8_t>(v));
  };
  for (const PhotoshopSpotChannel& channel : channels) {
    be16(0);  // RGB colour space
    be16(channel.red);
    be16(channel.green);
    be16(channel.blue);
    be16(0);
    be16(0);  // opacity
    settings.push_back(2);  // spot colour
  }
  append_ps_resource_block(out, 1077, "Alpha Channel Settings", settings);
  return out;
}

}  // namespace dtf

#include <array>
#include <string_view>

#include "printfile/bigtiff/export_channel_rules_internal.h"
#include "printfile/bigtiff/spot_channel_resources_internal.h"
#include "rip/export/photoshop_spot_resources.h"

namespace dtf::print_file_export {
namespace {

struct DisplayColour {
  std::string_view key;
  std::uint16_t red, green, blue;
};

// White shows as mid grey on the editor's white page; an ink nobody named
// here shows as magenta, which no real spot ink is mistaken for.
constexpr std::array<DisplayColour, 22> kDisplayColours = {{
    {"c", 0, 65535, 65535},
    {"cyan", 0, 65535, 65535},
    {"m", 65535, 0, 65535},
    {"magenta", 65535, 0, 65535},
    {"y", 65535, 65535, 0},
    {"yellow", 65535, 65535, 0},
    {"k", 0, 0, 0},
    {"key", 0, 0, 0},
    {"black", 0, 0, 0},
    {"w", 0x7F7F, 0x7F7F, 0x7F7F},
    {"white", 0x7F7F, 0x7F7F, 0x7F7F},
    {"spotwhite", 0x7F7F, 0x7F7F, 0x7F7F},
    {"o", 65535, 0x8080, 0},
    {"orange", 65535, 0x8080, 0},
    {"red", 65535, 0, 0},
    {"fluorescentred", 65535, 0, 0},
    {"green", 0, 65535, 0},
    {"fluorescentgreen", 0, 65535, 0},
    {"blue", 0, 0, 65535},
    {"varnish", 0xD000, 0xD000, 0xD000},
    {"lightcyan", 0x8000, 65535, 65535},
    {"lightmagenta", 65535, 0x8000, 65535},
}};
constexpr DisplayColour kUnknown{"", 65535, 0, 65535};

DisplayColour display_colour(const std::string& tiff_name) {
  const std::string key = compact_ink_key(tiff_name);
  for (const DisplayColour& colour : kDisplayColours) {
    if (colour.key == key) return colour;
  }
  return kUnknown;
}

}  // namespace

std::vector<std::uint8_t> build_photoshop_spot_resources(const std::vector<PrintFileExportChannel>& ordered) {
  const std::size_t first_spot = has_cmyk_process_prefix(ordered) ? 4 : 0;
  std::vector<PhotoshopSpotChannel> spots;
  for (std::size_t i = first_spot; i < ordered.size(); ++i) {
    std::string name = tiff_ink_name_for_channel(ordered[i]);
    const DisplayColour colour = display_colour(name);
    spots.push_back({std::move(name), colour.red, colour.green, colour.blue});
  }
  return photoshop_spot_channel_resources(spots);
}

}  // namespace dtf::print_file_export

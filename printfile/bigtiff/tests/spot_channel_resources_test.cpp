// The Photoshop spot-channel resources of the per-channel BigTIFF, byte for
// byte where the layout is fixed.

#include <string>

#include <gtest/gtest.h>

#include "printfile/bigtiff/spot_channel_resources_internal.h"
#include "rip/export/composed_raster_export.h"
#include "rip/export/photoshop_spot_resources.h"

namespace dtf::print_file_export {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<PrintFileExportChannel> channels(std::initializer_list<std::string> names) {
  std::vector<PrintFileExportChannel> list;
  std::uint32_t slot = 0;
  for (const std::string& n : names) list.push_back({slot++, n, true});
  return list;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A reader of the three blocks, independent of the writer: name, id and
// data of each block.
struct Block {
  std::uint16_t id = 0;
  std::string name;
  Bytes data;
};
std::vector<Block> parse_blocks(const Bytes& in) {
  std::vector<Block> blocks;
  std::size_t at = 0;
  while (at < in.size()) {
    Block b;
    EXPECT_EQ(std::string(in.begin() + at, in.begin() + at + 4), "8BIM");
    b.id = static_cast<std::uint16_t>((in[at + 4] << 8) | in[at + 5]);
    const std::size_t length = in[at + 6];
    b.name.assign(in.begin() + at + 7, in.begin() + at + 7 + length);
    at += 7 + length + (length % 2 == 0 ? 1 : 0);
    const std::size_t size = (std::size_t{in[at]} << 24) | (in[at + 1] << 16) | (in[at + 2] << 8) | in[at + 3];
    at += 4;
    b.data.assign(in.begin() + at, in.begin() + at + size);
    at += size + size % 2;
    blocks.push_back(b);
  }
  return blocks;
}

// Colour of spot channel i in block 1077.
std::array<std::uint16_t, 3> colour(const Block& settings, std::size_t i) {
  const std::uint8_t* r = settings.data.data() + 4 + 13 * i;
  return {static_cast<std::uint16_t>((r[2] << 8) | r[3]), static_cast<std::uint16_t>((r[4] << 8) | r[5]),
          static_cast<std::uint16_t>((r[6] << 8) | r[7])};
}

TEST(SpotChannelResources, CmykWithWhiteDescribesWhiteOnly) {
  const Bytes out = build_photoshop_spot_resources(channels({"Cyan", "Magenta", "Yellow", "Black", "White"}));
  Bytes expected;
  const auto add = [&](std::initializer_list<std::uint8_t> b) { expected.insert(expected.end(), b); };
  const auto text = [&](const std::string& t) { expected.insert(expected.end(), t.begin(), t.end()); };
  text("8BIM");
  add({0x03, 0xEE, 0x13});
  text("Alpha Channel Names");
  add({0, 0, 0, 6, 5});
  text("White");
  text("8BIM");
  add({0x04, 0x15, 0x1B});
  text("Alpha Channel Unicode Names");
  add({0, 0, 0, 0x10, 0, 0, 0, 6, 0, 0x57, 0, 0x68, 0, 0x69, 0, 0x74, 0, 0x65, 0, 0});
  text("8BIM");
  add({0x04, 0x35, 0x16});
  text("Alpha Channel Settings");
  add({0, 0, 0, 0, 0x11, 0, 0, 0, 1, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 2, 0});
  ASSERT_EQ(expected.size(), 142u);
  EXPECT_EQ(out, expected);
  // The composed-raster export's White resources are the same bytes.
  EXPECT_EQ(photoshop_white_spot_resources(), expected);
}

TEST(SpotChannelResources, ProcessInksAloneNeedNoResources) {
  EXPECT_TRUE(build_photoshop_spot_resources(channels({"C", "M", "Y", "K"})).empty());
  EXPECT_TRUE(build_photoshop_spot_resources({}).empty());
}

TEST(SpotChannelResources, WithoutTheCmykPrefixEveryChannelIsASpot) {
  const std::vector<Block> blocks = parse_blocks(build_photoshop_spot_resources(
      channels({"Magenta", "Cyan", "Yellow", "Black", "O", "Gold", "Light Cyan", "Varnish"})));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].id, 1006);
  EXPECT_EQ(blocks[0].data, bytes_of(std::string("\x07Magenta\x04" "Cyan\x06Yellow\x05" "Black\x01O\x04Gold\x0ALight "
                                                 "Cyan\x07Varnish")));
  ASSERT_EQ(blocks[2].id, 1077);
  ASSERT_EQ(blocks[2].data.size(), 4u + 13u * 8u);
  const std::array<std::uint16_t, 3> expected[] = {{65535, 0, 65535}, {0, 65535, 65535}, {65535, 65535, 0},
                                                   {0, 0, 0},         {65535, 0x8080, 0}, {65535, 0, 65535},
                                                   {0x8000, 65535, 65535}, {0xD000, 0xD000, 0xD000}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(colour(blocks[2], i), expected[i]) << i;
    EXPECT_EQ(blocks[2].data[4 + 13 * i + 12], 2);  // spot colour
  }
}

TEST(SpotChannelResources, LongAndMalformedNames) {
  const std::string long_name(300, 'a');
  const std::vector<Block> blocks = parse_blocks(build_photoshop_spot_resources(channels({long_name})));
  ASSERT_EQ(blocks[0].data.size(), 256u);
  EXPECT_EQ(blocks[0].data[0], 255);
  // The Unicode names keep the whole name: count 301 with the terminator.
  ASSERT_EQ(blocks[1].data.size(), 4u + 2u * 301u);
  EXPECT_EQ(blocks[1].data[2], 0x01);
  EXPECT_EQ(blocks[1].data[3], 0x2D);

  const auto units = [](const std::string& s) { return photoshop_utf16_units(s); };
  using U = std::vector<std::uint16_t>;
  EXPECT_EQ(units("Ab\xC3"), (U{'A', 'b', '?'}));                       // cut-off lead byte
  EXPECT_EQ(units("\xC3\xA9x"), (U{0xE9, 'x'}));                        // é
  EXPECT_EQ(units("\xF0\x9F\x8E\xA8"), (U{0xD83C, 0xDFA8}));            // a surrogate pair
  EXPECT_EQ(units("\x80z"), (U{'?', 'z'}));                             // lone continuation byte
  EXPECT_EQ(units("\xE2\x28\xA1z"), (U{'?', 'z'}));                     // bad continuation: skip the whole sequence
  EXPECT_EQ(units("\xED\xA0\x80"), (U{'?'}));                           // a surrogate code point
  EXPECT_EQ(units("\xF4\x90\x80\x80"), (U{'?'}));                       // above U+10FFFF
  EXPECT_EQ(units("\xC0\xAF"), (U{'/'}));                               // overlong forms decode as they stand
  EXPECT_EQ(units("\xF8z"), (U{'?', 'z'}));
}

}  // namespace
}  // namespace dtf::print_file_export

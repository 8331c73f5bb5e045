#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "imaging/sources/image_types.h"
#include "rip/board_file/hoson_writer.h"
#include "rip/board_file/print_file_inspector.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::error_of;
using testing::TempDir;

// 40 x 30 pixels in 16 x 16 tiles with the given channel roles; channel k
// holds 200 in the left half of the image and 0 in the right half.
ImageBuffer half_inked_buffer(const std::vector<ChannelRole>& roles) {
  ImageMeta meta;
  meta.width = 40;
  meta.height = 30;
  meta.samples_per_pixel = static_cast<std::uint16_t>(roles.size());
  for (std::size_t i = 0; i < roles.size(); ++i) {
    meta.channels.push_back(make_channel(roles[i], "", static_cast<std::uint8_t>(i)));
  }
  ImageBuffer buffer(meta, 16, 16);
  buffer.allocate();
  for (Tile& tile : buffer.tiles) {
    for (std::uint32_t y = 0; y < tile.height; ++y) {
      for (std::uint32_t x = 0; x < tile.width; ++x) {
        for (std::size_t c = 0; c < roles.size(); ++c) {
          tile.pixels[(std::size_t{y} * tile.width + x) * roles.size() + c] = tile.x + x < 20 ? 200 : 0;
        }
      }
    }
  }
  return buffer;
}

TEST(HosonWriterImage, ScreensAndWritesTheInkChannels) {
  TempDir dir;
  HosonWriter writer;  // Hoson Q3900, 720 x 1800 dpi: slots K C M Y W
  // Only K and C present, in reverse order within the pixel.
  const ImageBuffer buffer = half_inked_buffer({ChannelRole::black, ChannelRole::cyan});
  const std::string path = (dir / "image.prt").string();
  writer.write(buffer, path, 360.0f);
  const PrintFileBodyInspection body = inspect_print_file_body(path, 0);
  ASSERT_TRUE(body.stats_valid) << body.body_error;
  EXPECT_TRUE(body.row_cycle_layout_valid);
  EXPECT_EQ(body.inspection.width, 80u);
  EXPECT_EQ(body.inspection.height, 150u);
  EXPECT_NE(body.slots[0].occupancy, "zero");  // K
  EXPECT_NE(body.slots[1].occupancy, "zero");  // C
  EXPECT_EQ(body.slots[2].occupancy, "zero");  // M: not in the buffer
  EXPECT_EQ(body.slots[3].occupancy, "zero");  // Y
  EXPECT_EQ(body.slots[4].occupancy, "zero");  // W
}

TEST(HosonWriterImage, Refusals) {
  TempDir dir;
  HosonWriter writer;
  ImageBuffer buffer = half_inked_buffer({ChannelRole::cyan});
  const std::string path = (dir / "x.prt").string();
  for (float dpi : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(error_of([&] { writer.write(buffer, path, dpi); }), "HosonWriter::write: source_dpi must be > 0");
  }
  buffer.meta.height = 0;
  EXPECT_EQ(error_of([&] { writer.write(buffer, path, 300.0f); }), "HosonWriter::write: empty buffer");
  ImageBuffer unallocated(half_inked_buffer({ChannelRole::cyan}).meta, 16, 16);
  EXPECT_NE(error_of([&] { writer.write(unallocated, path, 300.0f); }), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace dtf

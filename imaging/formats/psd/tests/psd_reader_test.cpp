#include "imaging/formats/psd/psd_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::PsdSpec;
using testing::TempDir;
using testing::error_of;

std::uint8_t stored(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>(x * 40 + y * 90 + c * 13);
}

std::string write_psd(const TempDir& dir, const std::string& name, const PsdSpec& recipe, bool with_image = true) {
  const std::string path = (dir / name).string();
  const auto bytes = testing::psd_bytes(recipe, stored, with_image);
  testing::write_file(path, std::string(bytes.begin(), bytes.end()));
  return path;
}


std::vector<std::uint8_t> unicode_names(const std::vector<std::string>& names, bool counted_zero) {
  std::vector<std::uint8_t> data;
  for (const auto& n : names) {
    testing::put_be(data, n.size() + (counted_zero ? 1 : 0), 4);
    for (char ch : n) testing::put_be(data, static_cast<unsigned char>(ch), 2);
    testing::put_be(data, 0, 2);  // the terminating zero unit, counted or not
  }
  return testing::psd_resource(1045, data);
}

class PsdDecode : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PsdDecode, RawAndRleDecodeWithInkInverted) {
  const auto [version, compression] = GetParam();
  TempDir dir;
  PsdSpec recipe;
  recipe.version = static_cast<std::uint16_t>(version);
  recipe.compression = static_cast<std::uint16_t>(compression);
  recipe.channels = 9;
  recipe.mode = 7;
  recipe.width = 300;  // long enough rows for repeat and literal runs
  recipe.height = 3;
  const std::string path = write_psd(dir, "d.psd", recipe);
  const PsdImageData data = PsdReader().read(path);
  EXPECT_EQ(data.meta.is_bigtiff, version == 2);
  ASSERT_EQ(data.pixels.size(), 300u * 3 * 9);
  const std::vector<std::string> names = {"Cyan", "Magenta", "Yellow", "Black", "Spot 1", "Spot 2", "Spot 3", "Spot 4", "White"};
  for (std::uint32_t c = 0; c < 9; ++c) {
    EXPECT_EQ(data.meta.channels[c].name, names[c]);
    EXPECT_EQ(data.meta.channels[c].index, c);
  }
  EXPECT_EQ(data.meta.channels[8].channel_role(), ChannelRole::white);
  EXPECT_EQ(data.meta.channels[4].channel_role(), ChannelRole::spot);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 300; x += 37) {
      const std::uint8_t* p = data.pixels.data() + (static_cast<std::size_t>(y) * 300 + x) * 9;
      for (std::uint32_t c = 0; c < 8; ++c) ASSERT_EQ(p[c], 255 - stored(x, y, c));
      ASSERT_EQ(p[8], stored(x, y, 8));  // White is kept as stored
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PsdAndPsb, PsdDecode, ::testing::Combine(::testing::Values(1, 2), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<PsdDecode::ParamType>& info) {
                           const bool big = std::get<0>(info.param) == 2;
                           const bool rle = std::get<1>(info.param) == 1;
                           return std::string(big ? "Psb" : "Psd") + (rle ? "Rle" : "Raw");
                         });

TEST(PsdReader, RefusesUnsupportedDocumentsInOrder) {
  struct Case {
    std::function<void(PsdSpec&)> edit;
    std::string message;
  } cases[] = {
      {[](PsdSpec& s) { s.channels = 3, s.mode = 3; }, "unsupported Photoshop channel count 3"},
      {[](PsdSpec& s) { s.mode = 3; }, "unsupported Photoshop color mode 3 (only CMYK and Multichannel are supported)"},
      {[](PsdSpec& s) { s.depth = 16, s.mode = 3; }, "unsupported Photoshop bit depth 16 (only 8-bit is supported)"},
      {[](PsdSpec& s) { s.channels = 65, s.width = 0; }, "unsupported Photoshop channel count 65"},
      {[](PsdSpec& s) { s.version = 3; }, "unsupported Photoshop file version 3"},
      {[](PsdSpec& s) { s.height = 0; }, "empty Photoshop image geometry"},
      {[](PsdSpec& s) { s.compression = 2; }, "Photoshop ZIP-compressed image data is not supported yet"},
      {[](PsdSpec& s) { s.compression = 9; }, "unsupported Photoshop image compression 9"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    PsdSpec recipe;
    c.edit(recipe);
    const std::string path = write_psd(dir, "r.psd", recipe, recipe.compression <= 1);
    if (recipe.compression > 1) {
      auto bytes = testing::psd_bytes(recipe, stored, false);
      testing::put_be(bytes, recipe.compression, 2);
      testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_EQ(error_of([&] { PsdReader().read(path); }), "PsdReader: failed to read Photoshop file '" + path + "': " + c.message);
  }
  testing::write_file((dir / "e.psd").string(), "");
  EXPECT_EQ(error_of([&] { PsdReader().read_meta((dir / "e.psd").string()); }),
            "PsdReader: failed to read Photoshop metadata '" + (dir / "e.psd").string() +
                "': truncated PSD while reading PSD signature");
}

TEST(PsdReader, AlphaNamesAndResolution) {
  TempDir dir;
  struct Case {
    std::vector<std::uint8_t> resources;
    std::uint16_t channels;
    std::vector<std::string> extra_names;
    float dpi;
  };
  std::vector<std::uint8_t> res_1005;
  testing::put_be(res_1005, 150u << 16, 4);
  testing::put_be(res_1005, 0x00010001, 4);
  testing::put_be(res_1005, 200u << 16, 4);
  testing::put_be(res_1005, 0x00010001, 4);
  std::vector<std::uint8_t> short_1005(res_1005.begin(), res_1005.begin() + 15);
  std::vector<std::uint8_t> latin = testing::psd_resource(1045, {0, 0, 0, 2, 0, 'B', 0, 0xFC});
  std::vector<Case> cases = {
      {unicode_names({"Gold", "Silver"}, true), 6, {"Gold", "Silver"}, 300},
      {unicode_names({"Gold", "Silver"}, false), 6, {"Gold", "Silver"}, 300},
      {unicode_names({"C", "M", "Y", "K", "Fifth", "Sixth"}, true), 6, {"Fifth", "Sixth"}, 300},
      {latin, 5, {"B?"}, 300},
      {testing::psd_resource(1005, res_1005), 5, {"Spot 1"}, 150},
      {testing::psd_resource(1005, short_1005), 5, {"Spot 1"}, 300},
  };
  for (const Case& c : cases) {
    PsdSpec recipe;
    recipe.channels = c.channels;
    recipe.resources = c.resources;
    const ImageMeta meta = PsdReader().read_meta(write_psd(dir, "n.psd", recipe));
    for (std::size_t i = 0; i < c.extra_names.size(); ++i) EXPECT_EQ(meta.channels[4 + i].name, c.extra_names[i]);
    EXPECT_FLOAT_EQ(meta.dpi_x, c.dpi);
  }
}

TEST(PsdReader, TruncatedImageDataFailsOnlyTheRead) {
  TempDir dir;
  for (std::uint16_t compression : {0, 1}) {
    PsdSpec recipe;
    recipe.compression = compression;
    auto bytes = testing::psd_bytes(recipe, stored);
    bytes.resize(bytes.size() - 3);
    const std::string path = (dir / "t.psd").string();
    testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    EXPECT_NO_THROW(PsdReader().read_meta(path));
    const std::string message = error_of([&] { PsdReader().read(path); });
    EXPECT_NE(message.find(compression ? "truncated PSD while reading RLE row data"
                                       : "truncated PSD while reading raw channel data"),
              std::string::npos)
        << message;
  }
}

TEST(PsdReader, RleRowWithSpareBytesStartsTheNextRowAtItsCount) {
  TempDir dir;
  PsdSpec recipe;
  recipe.width = 2;
  recipe.height = 1;
  auto bytes = testing::psd_bytes(recipe, stored, false);
  testing::put_be(bytes, 1, 2);
  // Each row: literal of 2 bytes plus two spare bytes (count 5).
  for (int c = 0; c < 4; ++c) testing::put_be(bytes, 5, 2);
  for (int c = 0; c < 4; ++c) bytes.insert(bytes.end(), {1, static_cast<std::uint8_t>(c), 7, 0xEE, 0xEE});
  const std::string path = (dir / "s.psd").string();
  testing::write_file(path, std::string(bytes.begin(), bytes.end()));
  const PsdImageData data = PsdReader().read(path);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(data.pixels[c], 255 - c);
    EXPECT_EQ(data.pixels[4 + c], 255 - 7);
  }
}

// A PSB whose layer section needs more than 32 bits of length: stepping
// over it is a seek, so probing never reads the gigabytes (the file is
// sparse) and the pixels after it still decode.
TEST(PsdReader, LargePsbIsProbedBySeeking) {
  TempDir dir;
  PsdSpec recipe;
  recipe.version = 2;
  const std::uint64_t layer_size = (1ULL << 32) + 6;
  auto head = testing::psd_bytes(recipe, stored, false);  // layer length 0 so far
  head.resize(head.size() - 8);
  testing::put_be(head, layer_size, 8);
  std::vector<std::uint8_t> tail;
  testing::put_be(tail, 0, 2);
  for (std::uint32_t c = 0; c < 4; ++c) {
    for (std::uint32_t y = 0; y < recipe.height; ++y) {
      for (std::uint32_t x = 0; x < recipe.width; ++x) tail.push_back(stored(x, y, c));
    }
  }
  const std::string path = (dir / "big.psb").string();
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  const off_t tail_at = static_cast<off_t>(head.size() + layer_size);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), tail_at), static_cast<ssize_t>(tail.size()));
  ::close(fd);

  const ImageMeta meta = PsdReader().read_meta(path);
  EXPECT_TRUE(meta.is_bigtiff);
  EXPECT_EQ(meta.width, 3u);
  const PsdImageData data = PsdReader().read(path);
  EXPECT_EQ(data.pixels[0], 255 - stored(0, 0, 0));
  EXPECT_EQ(data.pixels.back(), 255 - stored(2, 1, 3));
}

TEST(PsdReaderRobustness, MutatedDocumentsFailCleanly) {
  TempDir dir;
  PsdSpec recipe;
  recipe.channels = 6;
  recipe.compression = 1;
  recipe.width = 40;
  recipe.resources = unicode_names({"Gold", "White"}, false);
  const auto bytes = testing::psd_bytes(recipe, stored);
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 400; ++round) {
    auto m = bytes;
    for (int i = 0, n = 1 + static_cast<int>(next() % 6); i < n; ++i) m[next() % m.size()] = static_cast<std::uint8_t>(next());
    if (round % 9 == 0) m.resize(next() % m.size());
    const std::string path = (dir / "m.psd").string();
    testing::write_file(path, std::string(m.begin(), m.end()));
    try {
      PsdReader().read(path);
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
}  // namespace dtf

// Source samples of every channel layout as display RGBA.
#include "runtime/preview/preview_sample_rgba.h"

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

dtf::RasterSourceMeta cmyk_meta(bool white, std::uint8_t kind = 0) {
  dtf::RasterSourceMeta meta;
  meta.is_cmyk = true;
  meta.kind = kind;
  meta.channels = {dtf::make_channel(dtf::ChannelRole::cyan, "Cyan", 0),
                   dtf::make_channel(dtf::ChannelRole::magenta, "Magenta", 1),
                   dtf::make_channel(dtf::ChannelRole::yellow, "Yellow", 2),
                   dtf::make_channel(dtf::ChannelRole::black, "Black", 3)};
  if (white) meta.channels.push_back(dtf::make_channel(dtf::ChannelRole::white, "White", 4));
  meta.bytes_per_pixel = white ? 5 : 4;
  return meta;
}

Rgba sample_of(const dtf::RasterSourceMeta& meta, std::vector<std::uint8_t> sample) {
  Rgba out{1, 2, 3, 4};
  runtime_write_sample_rgba(meta, sample.data(), out.data());
  return out;
}

TEST(PreviewSampleRgba, CmykInksOnWhitePaper) {
  const dtf::RasterSourceMeta plain = cmyk_meta(false);
  EXPECT_EQ(sample_of(plain, {0, 0, 0, 0}), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(sample_of(plain, {255, 0, 0, 0}), (Rgba{0, 255, 255, 255}));
  EXPECT_EQ(sample_of(plain, {255, 255, 0, 0}), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(sample_of(plain, {0, 0, 0, 255}), (Rgba{0, 0, 0, 255}));

  const dtf::RasterSourceMeta white = cmyk_meta(true);
  EXPECT_EQ(sample_of(white, {0, 0, 0, 0, 0})[3], 0);
  EXPECT_EQ(sample_of(white, {0, 0, 0, 0, 1})[3], 255);
  EXPECT_EQ(sample_of(white, {0, 0, 9, 0, 0})[3], 255);  // ink is always opaque

  // Five-channel CMYK TIFFs store white inverted.
  const dtf::RasterSourceMeta tiff = cmyk_meta(true, static_cast<std::uint8_t>(dtf::SourceKind::tiff));
  EXPECT_EQ(sample_of(tiff, {0, 0, 0, 0, 200})[3], 55);
}

TEST(PreviewSampleRgba, SpotColoursByNameThenOrdinal) {
  struct Case {
    const char* name;
    std::int32_t ordinal;
    std::array<std::uint8_t, 3> colour;
  } cases[] = {
      {"Light Cyan", 0, {115, 230, 255}}, {"Dark Red", 0, {255, 35, 35}},   {"Blue-Green", 0, {0, 225, 35}},
      {"Orange Red", 5, {255, 128, 0}},   {"W1", 0, {255, 128, 0}},         {"W1", 2, {25, 60, 255}},
      {"W1", 10, {128, 128, 128}},        {"k", 3, {0, 0, 0}},              {"Violet", 0, {145, 65, 255}},
      {"LM", 0, {255, 120, 220}},         {"Warm Grey", 0, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime_preview_spot_color_for_channel(dtf::make_channel(dtf::ChannelRole::spot, c.name, 4), c.ordinal),
              c.colour)
        << c.name << " " << c.ordinal;
  }
  // The third spot channel in range with an unknown name is blue.
  dtf::RasterSourceMeta meta = cmyk_meta(false);
  for (std::uint8_t i = 0; i < 3; ++i) meta.channels.push_back(dtf::make_channel(dtf::ChannelRole::spot, "X", 4 + i));
  meta.bytes_per_pixel = 7;
  EXPECT_EQ(sample_of(meta, {0, 0, 0, 0, 0, 0, 255}), (Rgba{25, 60, 255, 255}));
}

TEST(PreviewSampleRgba, ColourSamplesAndTheirAlpha) {
  dtf::RasterSourceMeta rgb;
  rgb.bytes_per_pixel = 3;
  rgb.has_alpha = true;  // flag without a channel: opaque
  EXPECT_EQ(sample_of(rgb, {10, 20, 30}), (Rgba{10, 20, 30, 255}));

  dtf::RasterSourceMeta rgbw;
  rgbw.bytes_per_pixel = 4;
  rgbw.channels = {dtf::make_channel(dtf::ChannelRole::white, "White", 3)};
  EXPECT_EQ(sample_of(rgbw, {10, 20, 30, 40}), (Rgba{10, 20, 30, 40}));

  dtf::RasterSourceMeta grey;
  grey.bytes_per_pixel = 1;
  EXPECT_EQ(sample_of(grey, {77}), (Rgba{77, 77, 77, 255}));

  Rgba out{1, 2, 3, 4};
  runtime_write_sample_rgba(grey, nullptr, out.data());
  dtf::RasterSourceMeta empty;
  const std::uint8_t byte = 5;
  runtime_write_sample_rgba(empty, &byte, out.data());
  EXPECT_EQ(out, (Rgba{1, 2, 3, 4}));
}

}  // namespace
}  // namespace dtf::gui::runtime

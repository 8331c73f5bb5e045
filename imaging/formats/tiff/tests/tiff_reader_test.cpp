#include "imaging/formats/tiff/tiff_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;
using testing::error_of;
using testing::TiffSpec;
using testing::write_tiff;


// The displayed image, built independently from the orientation table.
std::vector<std::uint8_t> expected_oriented(const TiffSpec& s, std::uint16_t o) {
  const bool swap = o >= 5;
  const std::uint32_t dw = swap ? s.height : s.width;
  const std::uint32_t dh = swap ? s.width : s.height;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * s.samples);
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      const std::uint32_t W = s.width, H = s.height;
      std::uint32_t X = 0, Y = 0;
      switch (o) {
        case 1: X = x, Y = y; break;
        case 2: X = W - 1 - x, Y = y; break;
        case 3: X = W - 1 - x, Y = H - 1 - y; break;
        case 4: X = x, Y = H - 1 - y; break;
        case 5: X = y, Y = x; break;
        case 6: X = H - 1 - y, Y = x; break;
        case 7: X = H - 1 - y, Y = W - 1 - x; break;
        case 8: X = y, Y = W - 1 - x; break;
      }
      for (std::uint32_t c = 0; c < s.samples; ++c) {
        out[(static_cast<std::size_t>(Y) * dw + X) * s.samples + c] = testing::default_sample(x, y, c);
      }
    }
  }
  return out;
}

class TiffOrientation : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TiffOrientation, RowReadsEqualTheRotatedFullImage) {
  const auto [orientation, tiled] = GetParam();
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 37;
  recipe.height = 21;
  recipe.orientation = static_cast<std::uint16_t>(orientation);
  recipe.rows_per_strip = 4;
  recipe.tile = tiled ? 16 : 0;
  recipe.xres = 150;
  recipe.yres = 200;
  recipe.res_unit = RESUNIT_INCH;
  const std::string path = (dir / "o.tif").string();
  write_tiff(path, recipe);

  TiffReader reader;
  reader.open(path);
  const ImageMeta meta = reader.read_meta();
  const bool swap = orientation >= 5;
  EXPECT_EQ(meta.width, swap ? 21u : 37u);
  EXPECT_EQ(meta.height, swap ? 37u : 21u);
  EXPECT_FLOAT_EQ(meta.dpi_x, swap ? 200.f : 150.f);
  EXPECT_FLOAT_EQ(meta.dpi_y, swap ? 150.f : 200.f);

  const std::vector<std::uint8_t> expected = expected_oriented(recipe, static_cast<std::uint16_t>(orientation));
  EXPECT_EQ(reader.read_all(), expected);
  const std::size_t row_bytes = static_cast<std::size_t>(meta.width) * 3;
  // Bands in several sizes, then single rows out of order.
  for (std::uint32_t first = 0; first < meta.height; first += 5) {
    const std::uint32_t count = std::min(5u, meta.height - first);
    const auto rows = reader.read_rows(first, count);
    ASSERT_EQ(rows, std::vector<std::uint8_t>(expected.begin() + first * row_bytes,
                                              expected.begin() + (first + count) * row_bytes))
        << "rows from " << first;
  }
  const std::vector<std::uint32_t> sampled = {meta.height - 1, 0, 7, 7};
  const auto got = reader.read_sampled_rows(sampled);
  for (std::size_t j = 0; j < sampled.size(); ++j) {
    EXPECT_TRUE(std::equal(got.begin() + j * row_bytes, got.begin() + (j + 1) * row_bytes,
                           expected.begin() + sampled[j] * row_bytes));
  }
  const auto buffer = reader.read();
  for (std::uint32_t y = 0; y < meta.height; ++y) {
    for (std::uint32_t x = 0; x < meta.width; ++x) {
      const Tile& t = buffer->tile(x / buffer->tile_width, y / buffer->tile_height);
      const std::uint8_t* p = t.pixels.data() + ((y - t.y) * t.width + (x - t.x)) * 3;
      ASSERT_EQ(p[0], expected[(y * meta.width + x) * 3]);
    }
  }
  // A transposed file is decoded once and kept; the others stream.
  EXPECT_EQ(reader.holds_oriented_image(), swap);
}

INSTANTIATE_TEST_SUITE_P(AllOrientations, TiffOrientation,
                         ::testing::Combine(::testing::Range(1, 9), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TiffOrientation::ParamType>& info) {
                           return "Orientation" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Tiles" : "Strips");
                         });

TEST(TiffReader, RefusedLayoutsNameTheOffendingValue) {
  struct Case {
    const char* name;
    std::function<void(TiffSpec&)> edit;
    std::string message;
  } cases[] = {
      {"16-bit", [](TiffSpec& s) { s.bits = 16; },
       "TiffReader: unsupported TIFF bits-per-sample=16. Only 8-bit TIFF is supported."},
      {"float", [](TiffSpec& s) { s.bits = 32, s.sample_format = SAMPLEFORMAT_IEEEFP; },
       "TiffReader: unsupported TIFF bits-per-sample=32. Only 8-bit TIFF is supported."},
      {"int8", [](TiffSpec& s) { s.sample_format = SAMPLEFORMAT_INT; },
       "TiffReader: unsupported TIFF sample format=2. Only unsigned integer 8-bit samples are supported."},
      {"planar", [](TiffSpec& s) { s.planar = PLANARCONFIG_SEPARATE; },
       "TiffReader: unsupported TIFF planar configuration (PLANARCONFIG_SEPARATE). Only interleaved "
       "PLANARCONFIG_CONTIG is supported."},
      {"ycbcr", [](TiffSpec& s) { s.photometric = PHOTOMETRIC_YCBCR; }, "TiffReader: unsupported TIFF photometric=6"},
      {"lab", [](TiffSpec& s) { s.photometric = PHOTOMETRIC_CIELAB; }, "TiffReader: unsupported TIFF photometric=8"},
      {"cmyk3", [](TiffSpec& s) { s.photometric = PHOTOMETRIC_SEPARATED; },
       "TiffReader: unsupported TIFF samples-per-pixel=3. Expected at least 4 channels (CMYK)."},
  };
  TempDir dir;
  for (const Case& c : cases) {
    TiffSpec recipe;
    c.edit(recipe);
    const std::string path = (dir / (std::string(c.name) + ".tif")).string();
    write_tiff(path, recipe);
    TiffReader reader;
    reader.open(path);
    EXPECT_EQ(error_of([&] { reader.read_meta(); }), c.message) << c.name;
    EXPECT_EQ(error_of([&] { reader.read_rows(0, 1); }), c.message) << c.name;
  }
  TiffSpec void_format;
  void_format.sample_format = SAMPLEFORMAT_VOID;
  write_tiff((dir / "void.tif").string(), void_format);
  TiffReader reader;
  reader.open((dir / "void.tif").string());
  EXPECT_NO_THROW(reader.read_meta());
}

TEST(TiffReader, ResolutionRules) {
  struct Case {
    float xres, yres;
    std::uint16_t unit;
    float dpi_x, dpi_y;
  } cases[] = {
      {0, 0, 0, 300, 300},
      {100, 0, RESUNIT_CENTIMETER, 254, 254},
      {72, 96, RESUNIT_NONE, 72, 96},
      {0, 150, RESUNIT_INCH, 150, 150},
  };
  TempDir dir;
  for (const Case& c : cases) {
    TiffSpec recipe;
    recipe.xres = c.xres, recipe.yres = c.yres, recipe.res_unit = c.unit;
    const std::string path = (dir / "r.tif").string();
    write_tiff(path, recipe);
    TiffReader reader;
    reader.open(path);
    const ImageMeta meta = reader.read_meta();
    EXPECT_FLOAT_EQ(meta.dpi_x, c.dpi_x);
    EXPECT_FLOAT_EQ(meta.dpi_y, c.dpi_y);
  }
}

TEST(TiffReader, RowRangeChecksAndClosedUse) {
  TempDir dir;
  TiffSpec recipe;
  write_tiff((dir / "a.tif").string(), recipe);
  TiffReader reader;
  EXPECT_THROW(reader.read_rows(0, 1), std::logic_error);
  reader.open((dir / "a.tif").string());
  EXPECT_TRUE(reader.read_rows(5, 0).empty());
  EXPECT_EQ(error_of([&] { reader.read_rows(2, 2); }), "TiffReader: row-range request is out of bounds");
  EXPECT_EQ(error_of([&] { reader.read_sampled_rows({3}); }), "TiffReader: sampled row request is out of bounds");
  EXPECT_EQ(error_of([&] { TiffReader r; r.open((dir / "missing.tif").string()); }),
            "TiffReader: cannot open '" + (dir / "missing.tif").string() + "'");
}

TEST(TiffReader, MinIsWhiteGrayIsInvertedButExtrasAreNot) {
  TempDir dir;
  TiffSpec recipe;
  recipe.photometric = PHOTOMETRIC_MINISWHITE;
  recipe.samples = 2;
  const std::string path = (dir / "g.tif").string();
  write_tiff(path, recipe);
  TiffReader reader;
  reader.open(path);
  const ImageMeta meta = reader.read_meta();
  EXPECT_TRUE(meta.is_grayscale && meta.min_is_white);
  EXPECT_EQ(meta.channels[0].name, "Gray(min-is-white)");
  EXPECT_EQ(meta.channels[1].name, "Alpha(inferred)");
  const auto rows = reader.read_rows(1, 1);
  EXPECT_EQ(rows[0], 255 - testing::default_sample(0, 1, 0));
  EXPECT_EQ(rows[1], testing::default_sample(0, 1, 1));
}

// A strip whose data ends early: libtiff refuses the short decode and the
// failure names the strip; the strips before it still read.
TEST(TiffReader, TruncatedStripGivesItsMessage) {
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 8;
  recipe.height = 8;
  recipe.rows_per_strip = 4;
  recipe.compression = COMPRESSION_PACKBITS;
  const std::string path = (dir / "t.tif").string();
  write_tiff(path, recipe);
  std::uint64_t offset = 0, count = 0;
  {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    offset = TIFFGetStrileOffset(tif, 1);
    count = TIFFGetStrileByteCount(tif, 1);
    TIFFClose(tif);
  }
  // PackBits code 128 is a no-op: the strip decodes to nothing.
  std::string bytes = testing::read_file(path);
  for (std::uint64_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(0x80);
  testing::write_file(path, bytes);

  TiffReader reader;
  reader.open(path);
  EXPECT_EQ(reader.read_rows(0, 4).size(), 8u * 4 * 3);
  // libtiff's reason follows the strip's number.
  const std::string message = "TiffReader: error reading strip 1: PackBitsDecode: Not enough data for scanline ";
  EXPECT_EQ(error_of([&] { reader.read_rows(4, 1); }), message + "4");
  EXPECT_EQ(error_of([&] { reader.read_sampled_rows({6}); }), message + "4");
  EXPECT_EQ(error_of([&] { reader.read(); }), message + "4");
  // The reader stays usable: the good strip still reads after the failures.
  EXPECT_EQ(reader.read_rows(1, 2).size(), 8u * 2 * 3);
}

TEST(TiffReader, UnknownCompressionFailsAtTheFirstStrip) {
  TempDir dir;
  TiffSpec recipe;
  const std::string path = (dir / "z.tif").string();
  write_tiff(path, recipe);
  // Rewrite the Compression entry's value in place (little-endian classic
  // TIFF: 12-byte entries after a 2-byte count).
  std::string bytes = testing::read_file(path);
  const std::uint32_t ifd = static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8 |
                            static_cast<std::uint8_t>(bytes[6]) << 16 | static_cast<std::uint8_t>(bytes[7]) << 24;
  const int count = static_cast<std::uint8_t>(bytes[ifd]) | static_cast<std::uint8_t>(bytes[ifd + 1]) << 8;
  for (int i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (static_cast<std::uint8_t>(bytes[e]) == 0x03 && bytes[e + 1] == 0x01) {
      bytes[e + 8] = static_cast<char>(0x60);
      bytes[e + 9] = static_cast<char>(0xEA);  // 60000
    }
  }
  testing::write_file(path, bytes);
  TiffReader reader;
  reader.open(path);
  EXPECT_EQ(reader.read_meta().width, 4u);
  EXPECT_EQ(error_of([&] { reader.read_rows(0, 1); }),
            "TiffReader: error reading strip 0: Compression scheme 60000 scanline decoding is not implemented");
}

TEST(TiffChannelRoles, TableOfExtraSampleRules) {
  struct Case {
    const char* name;
    TiffSpec recipe;
    std::vector<std::pair<ChannelRole, std::string>> extras;  // channels after the colour ones
    bool inverse_spot;
    std::uint8_t association;
  };
  auto rgb = [](std::uint16_t spp, std::vector<std::uint16_t> extra, bool write) {
    TiffSpec s;
    s.samples = spp;
    s.extra_samples = std::move(extra);
    s.write_extra_samples = write;
    return s;
  };
  auto cmyk = [](std::uint16_t spp, std::vector<std::uint16_t> extra, bool write) {
    TiffSpec s;
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.samples = spp;
    s.extra_samples = std::move(extra);
    s.write_extra_samples = write;
    return s;
  };
  TiffSpec inks = cmyk(6, {0, 0}, true);
  inks.number_of_inks = 6;
  inks.ink_names = std::string("Cyan\0Magenta\0Yellow\0Black\0Spot White\0PANTONE 123 C\0", 52);
  TiffSpec named_w = cmyk(5, {0}, true);
  named_w.number_of_inks = 5;
  named_w.ink_names = std::string("C\0M\0Y\0K\0W\0", 10);
  TiffSpec gray = rgb(2, {}, false);
  gray.photometric = PHOTOMETRIC_MINISBLACK;

  std::vector<Case> cases = {
      {"rgb unassoc", rgb(4, {2}, true), {{ChannelRole::alpha, "Alpha(unassoc)"}}, false, 0},
      {"rgb unspecified", rgb(4, {}, false), {{ChannelRole::white, "White"}}, false, 0},
      {"rgb two unspecified", rgb(5, {0, 0}, true),
       {{ChannelRole::white, "White"}, {ChannelRole::alpha, "Alpha(inferred)"}}, false, 0},
      {"rgb two assoc", rgb(5, {1, 1}, true), {{ChannelRole::alpha, "Alpha(assoc)"}, {ChannelRole::spot, "Spot_1"}},
       false, 0},
      {"gray inferred", gray, {{ChannelRole::alpha, "Alpha(inferred)"}}, false, 0},
      {"cmyk positional white", cmyk(5, {0}, true), {{ChannelRole::white, "White"}}, false, 0},
      {"cmyk unassoc alpha", cmyk(5, {2}, true), {{ChannelRole::alpha, "Alpha(unassoc)"}}, false, 1},
      {"cmyk assoc alpha", cmyk(5, {1}, true), {{ChannelRole::alpha, "Alpha(assoc)"}}, false, 2},
      {"ink names", inks, {{ChannelRole::white, "Spot White"}, {ChannelRole::spot, "PANTONE 123 C"}}, true, 0},
      {"ink named W", named_w, {{ChannelRole::white, "W"}}, false, 0},
      {"cmyk bare", cmyk(7, {}, false),
       {{ChannelRole::spot, "Spot_0"}, {ChannelRole::spot, "Spot_1"}, {ChannelRole::spot, "Spot_2"}}, true, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = (dir / "c.tif").string();
    write_tiff(path, c.recipe);
    TiffReader reader;
    reader.open(path);
    const ImageMeta meta = reader.read_meta();
    ASSERT_EQ(meta.channels.size(), c.recipe.samples) << c.name;
    const std::size_t colour = meta.channels.size() - c.extras.size();
    for (std::size_t i = 0; i < c.extras.size(); ++i) {
      const ChannelInfo& ch = meta.channels[colour + i];
      EXPECT_EQ(ch.channel_role(), c.extras[i].first) << c.name << " channel " << colour + i;
      EXPECT_EQ(ch.name, c.extras[i].second) << c.name;
      EXPECT_EQ(ch.index, colour + i);
    }
    EXPECT_EQ(meta.inverse_spot, c.inverse_spot) << c.name;
    EXPECT_EQ(meta.alpha_association, c.association) << c.name;
  }
}

std::vector<std::uint8_t> photoshop_1006(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> data;
  for (const auto& n : names) {
    data.push_back(static_cast<std::uint8_t>(n.size()));
    data.insert(data.end(), n.begin(), n.end());
  }
  return testing::psd_resource(1006, data);
}

TEST(TiffChannelRoles, PhotoshopNamesAndAlphaFlag) {
  TempDir dir;
  // Photoshop's alpha names name unspecified spots; White among them is a
  // spot, not a positional white (6 samples).
  TiffSpec recipe;
  recipe.photometric = PHOTOMETRIC_SEPARATED;
  recipe.samples = 6;
  recipe.extra_samples = {0, 0};
  recipe.write_extra_samples = true;
  recipe.photoshop_resources = photoshop_1006({"White", "Gold"});
  write_tiff((dir / "p.tif").string(), recipe);
  TiffReader reader;
  reader.open((dir / "p.tif").string());
  ImageMeta meta = reader.read_meta();
  EXPECT_EQ(meta.channels[4].channel_role(), ChannelRole::spot);
  EXPECT_EQ(meta.channels[4].name, "White");
  EXPECT_EQ(meta.channels[5].name, "Gold");

  // Six names for six samples: the process names are dropped.
  recipe.photoshop_resources = photoshop_1006({"C", "M", "Y", "K", "Varnish", "Gold"});
  write_tiff((dir / "q.tif").string(), recipe);
  reader.open((dir / "q.tif").string());
  meta = reader.read_meta();
  EXPECT_EQ(meta.channels[4].name, "Varnish");

  // RGB with one unspecified extra and Photoshop resources: that is alpha.
  TiffSpec rgba;
  rgba.samples = 4;
  rgba.photoshop_resources = photoshop_1006({"Alpha 1"});
  write_tiff((dir / "r.tif").string(), rgba);
  reader.open((dir / "r.tif").string());
  EXPECT_EQ(reader.read_meta().channels[3].name, "Alpha(Photoshop)");
}

// Photoshop's layer block (tag 37724) with one normal, fully opaque layer.
std::vector<std::uint8_t> layer_block(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                                      std::uint8_t opacity, const char* blend) {
  using testing::put_be;
  const std::uint32_t w = static_cast<std::uint32_t>(right - left), h = static_cast<std::uint32_t>(bottom - top);
  std::vector<std::uint8_t> layr;
  put_be(layr, 1, 2);
  put_be(layr, static_cast<std::uint32_t>(top), 4);
  put_be(layr, static_cast<std::uint32_t>(left), 4);
  put_be(layr, static_cast<std::uint32_t>(bottom), 4);
  put_be(layr, static_cast<std::uint32_t>(right), 4);
  const std::int16_t ids[4] = {-1, 0, 1, 2};
  put_be(layr, 4, 2);
  for (std::int16_t id : ids) {
    put_be(layr, static_cast<std::uint16_t>(id), 2);
    put_be(layr, 2 + w * h, 4);
  }
  layr.insert(layr.end(), {'8', 'B', 'I', 'M'});
  layr.insert(layr.end(), blend, blend + 4);
  layr.insert(layr.end(), {opacity, 0, 0, 0});
  put_be(layr, 0, 4);  // extra data
  for (int c = 0; c < 4; ++c) {
    put_be(layr, 0, 2);  // raw
    for (std::uint32_t i = 0; i < w * h; ++i) layr.push_back(static_cast<std::uint8_t>(c == 0 ? 200 : 10 * c + i));
  }
  std::vector<std::uint8_t> out(testing::kLayerHeader, testing::kLayerHeader + 36);
  out.insert(out.end(), {'8', 'B', 'I', 'M', 'L', 'a', 'y', 'r'});
  put_be(out, layr.size(), 4);
  out.insert(out.end(), layr.begin(), layr.end());
  if (layr.size() % 2) out.push_back(0);
  return out;
}

TEST(TiffChannelRoles, PhotoshopLayerTransparencyIsRestored) {
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 6;
  recipe.height = 5;
  recipe.orientation = 6;
  recipe.image_source_data = layer_block(1, 2, 4, 5, 255, "norm");
  write_tiff((dir / "l.tif").string(), recipe);
  TiffReader reader;
  reader.open((dir / "l.tif").string());
  const ImageMeta meta = reader.read_meta();
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(reader.read_photoshop_layer_rgba(meta, rgba));
  ASSERT_EQ(rgba.size(), 6u * 5 * 4);
  // Stored (2, 1) is the layer's first pixel; orientation 6 puts it at
  // displayed (H-1-1, 2) = (3, 2) of the 5 × 6 displayed image.
  const std::uint8_t* p = rgba.data() + (2 * 5 + 3) * 4;
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[3], 200);
  EXPECT_EQ(rgba[3], 0);  // outside the layer: transparent

  for (const auto& [opacity, blend] : {std::pair<std::uint8_t, const char*>{254, "norm"}, {255, "mul "}}) {
    recipe.image_source_data = layer_block(1, 2, 4, 5, opacity, blend);
    write_tiff((dir / "m.tif").string(), recipe);
    reader.open((dir / "m.tif").string());
    std::vector<std::uint8_t> untouched = {1, 2, 3};
    EXPECT_FALSE(reader.read_photoshop_layer_rgba(reader.read_meta(), untouched));
    EXPECT_EQ(untouched.size(), 3u);
  }
}

TEST(TiffReader, BigTiffIsReported) {
  TempDir dir;
  TiffSpec recipe;
  recipe.bigtiff = true;
  write_tiff((dir / "b.tif").string(), recipe);
  TiffReader reader;
  reader.open((dir / "b.tif").string());
  EXPECT_TRUE(reader.read_meta().is_bigtiff);
  EXPECT_EQ(reader.read_rows(0, 3).size(), 4u * 3 * 3);
}

TEST(TiffReaderRobustness, RandomBytesAndMutationsNeverCrash) {
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 9;
  recipe.height = 7;
  recipe.samples = 5;
  recipe.photometric = PHOTOMETRIC_SEPARATED;
  recipe.rows_per_strip = 2;
  recipe.compression = COMPRESSION_LZW;
  const std::string good = (dir / "good.tif").string();
  write_tiff(good, recipe);
  const std::string bytes = testing::read_file(good);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::string mutated = bytes;
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < flips; ++i) mutated[next() % mutated.size()] = static_cast<char>(next());
    if (round % 10 == 0) mutated.resize(next() % mutated.size());
    const std::string path = (dir / "m.tif").string();
    testing::write_file(path, mutated);
    try {
      TiffReader reader;
      reader.open(path);
      reader.read_meta();
      reader.read_rows(0, 1);
      reader.read_sampled_rows({3, 1});
      reader.read();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace
}  // namespace dtf

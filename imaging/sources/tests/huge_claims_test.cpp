// Small files that declare huge images, through every reader of image
// input: each is refused (or, for a probe, described) while the process's
// resident memory stays small. Peaks are measured in a forked child per
// reader, from the kernel's peak resident size.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/png/png_io.h"
#include "imaging/formats/psd/psd_reader.h"
#include "imaging/formats/tiff/tiff_reader.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_loader.h"
#include "imaging/sources/raster_sources.h"
#include "platform/decode/image_decode_limit.h"
#include "testing/fixtures/huge_claim_fixtures.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/support/child_peak_memory.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::Bytes;
using testing::ChildRun;
using testing::TempDir;

// Far below any of the claims (gigabytes), far above what refusing one
// takes (a few MiB, more under the sanitizers).
constexpr std::uint64_t kPeakBound = 48ull << 20;

void read_all_rows(const std::shared_ptr<RasterSource>& source) {
  std::vector<std::uint8_t> rows;
  std::string error;
  if (!source->read_rows(0, source->meta().height, rows, &error)) throw std::runtime_error(error);
}

struct Reader {
  const char* name;
  std::function<void(const std::string&)> read;
  bool may_succeed = false;  // probes describe the claim without decoding it
};

const std::vector<Reader>& png_readers() {
  static const std::vector<Reader> readers = {
      {"probe", [](const std::string& p) { probe_png_libpng_meta(p); }, true},
      {"whole decode", [](const std::string& p) { read_png_libpng(p); }},
      {"16-bit decode", [](const std::string& p) { read_png_libpng(p, PngRgbUse::input_profile); }},
      {"preview", [](const std::string& p) { read_png_libpng_scaled(p, 9, nullptr, WicScaledPreviewMode::small); }},
      {"alpha crop", [](const std::string& p) { analyze_png_alpha_crop_streaming(p); }},
      {"row source", [](const std::string& p) { read_all_rows(open_raster_source(p)); }},
      {"RIP row source",
       [](const std::string& p) { read_all_rows(open_raster_source_for_rip({p, 0}, PngRgbUse::declared_colour)); }},
      {"loader", [](const std::string& p) { ImageLoader::load(p); }},
  };
  return readers;
}

const std::vector<Reader>& jpeg_readers() {
  static const std::vector<Reader> readers = {
      {"probe", [](const std::string& p) { default_image_decode_service().probe_raster_meta(p); }, true},
      {"whole decode", [](const std::string& p) { default_image_decode_service().load_raster_rgba(p); }},
      {"thumbnail",
       [](const std::string& p) {
         default_image_decode_service().load_raster_scaled_rgba(p, 9, nullptr, WicScaledPreviewMode::small);
       }},
      {"alpha crop", [](const std::string& p) { default_image_decode_service().analyze_alpha_crop(p); }},
      {"row source", [](const std::string& p) { read_all_rows(open_raster_source(p)); }},
      {"loader", [](const std::string& p) { ImageLoader::load(p); }},
  };
  return readers;
}

// PNG data under a name that is not .png goes to the platform codecs.
const std::vector<Reader>& platform_readers() {
  static const std::vector<Reader> readers = {
      {"probe", [](const std::string& p) { platform_probe_image(p); }, true},
      {"whole decode", [](const std::string& p) { platform_decode_image(p); }},
      {"thumbnail", [](const std::string& p) { platform_decode_image_thumbnail(p, 9); }},
  };
  return readers;
}

// A TiffReader call on a freshly opened file.
std::function<void(const std::string&)> with_tiff_reader(void (*call)(TiffReader&)) {
  return [call](const std::string& p) {
    TiffReader reader;
    reader.open(p);
    call(reader);
  };
}

const std::vector<Reader>& tiff_readers() {
  static const std::vector<Reader> readers = {
      {"probe", with_tiff_reader([](TiffReader& r) { r.read_meta(); }), true},
      {"first rows", with_tiff_reader([](TiffReader& r) { r.read_rows(0, 16); })},
      {"whole image", with_tiff_reader([](TiffReader& r) { r.read_all(); })},
      {"tiled buffer", with_tiff_reader([](TiffReader& r) { r.read(); })},
      {"row source", [](const std::string& p) { read_all_rows(open_raster_source(p)); }},
      {"loader", [](const std::string& p) { ImageLoader::load(p); }},
      {"decode service", [](const std::string& p) { platform_decode_image(p); }},
      {"decode service thumbnail", [](const std::string& p) { platform_decode_image_thumbnail(p, 9); }},
  };
  return readers;
}

const std::vector<Reader>& psd_readers() {
  static const std::vector<Reader> readers = {
      {"probe", [](const std::string& p) { PsdReader().read_meta(p); }, true},
      {"reader", [](const std::string& p) { PsdReader().read(p); }},
      {"row source", [](const std::string& p) { read_all_rows(open_raster_source(p)); }},
      {"loader", [](const std::string& p) { ImageLoader::load(p); }},
  };
  return readers;
}

// A PSD or PSB header for `width` × `height` CMYK, then the image data.
Bytes psd_claiming(std::uint16_t version, std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                   const Bytes& data) {
  testing::PsdSpec recipe;
  recipe.version = version;
  recipe.width = width;
  recipe.height = height;
  auto bytes = testing::psd_bytes(recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }, false);
  testing::put_be(bytes, compression, 2);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

struct Claim {
  const char* name;
  const char* file_name;
  std::function<Bytes(const TempDir&)> bytes;
  const std::vector<Reader>& (*readers)();
};

Bytes lzw_of_zeros(const TempDir& dir) { return testing::lzw_bytes_of(Bytes(3000, 0), (dir / "scratch.tif").string()); }

// A size² RGB TIFF of few LZW bytes: one strip, strips of `rows_per_strip`
// or tiles of `tile`.
Bytes lzw_claim(const TempDir& dir, std::uint32_t size, std::uint32_t rows_per_strip = 0, std::uint32_t tile = 0) {
  testing::TiffClaim c;
  c.width = c.height = size;
  c.rows_per_strip = rows_per_strip;
  c.tile = tile;
  c.data = lzw_of_zeros(dir);
  return testing::tiff_claiming(c);
}

const Claim kClaims[] = {
    {"png_rgba_60000", "rgba.png", [](const TempDir&) { return testing::png_claiming(60000, 60000); }, png_readers},
    {"png_interlaced_60000", "adam7.png", [](const TempDir&) { return testing::png_claiming(60000, 60000, 6, true); },
     png_readers},
    {"png_gray_alpha16_60000", "gray16.png",
     [](const TempDir&) { return testing::png_claiming(60000, 60000, 4, false, 16); }, png_readers},
    {"png_text_chunk", "text.png", [](const TempDir&) { return testing::png_with_chunk_claiming("tEXt", 0x7FFFFFF0); },
     png_readers},
    {"png_ztxt_chunk", "ztxt.png", [](const TempDir&) { return testing::png_with_chunk_claiming("zTXt", 0x7FFFFFF0); },
     png_readers},
    {"png_itxt_chunk", "itxt.png", [](const TempDir&) { return testing::png_with_chunk_claiming("iTXt", 0x3FFFFFFF); },
     png_readers},
    {"png_pcal_chunk", "pcal.png", [](const TempDir&) { return testing::png_with_chunk_claiming("pCAL", 0x7FFFFFF0); },
     png_readers},
    {"png_scal_chunk", "scal.png", [](const TempDir&) { return testing::png_with_chunk_claiming("sCAL", 0x7FFFFFF0); },
     png_readers},
    {"png_splt_chunk", "splt.png", [](const TempDir&) { return testing::png_with_chunk_claiming("sPLT", 0x7FFFFFF0); },
     png_readers},
    {"png_iccp_chunk", "iccp.png", [](const TempDir&) { return testing::png_with_chunk_claiming("iCCP", 0x7FFFFFF0); },
     png_readers},
    {"png_private_chunk", "prvt.png",
     [](const TempDir&) { return testing::png_with_chunk_claiming("prVt", 0x7FFFFFF0); }, png_readers},
    {"png_rgba_60000_named_img", "rgba.img", [](const TempDir&) { return testing::png_claiming(60000, 60000); },
     platform_readers},
    {"png_text_chunk_named_img", "text.img",
     [](const TempDir&) { return testing::png_with_chunk_claiming("tEXt", 0x7FFFFFF0); }, platform_readers},
    {"jpeg_baseline_37856x34464", "base.jpg",
     [](const TempDir&) { return testing::jpeg_with_claimed_size(testing::encode_jpeg({}), 37856, 34464); },
     jpeg_readers},
    {"jpeg_progressive_37856x34464", "prog.jpg",
     [](const TempDir&) {
       testing::JpegClaim recipe;
       recipe.progressive = true;
       return testing::jpeg_with_claimed_size(testing::encode_jpeg(recipe), 37856, 34464);
     },
     jpeg_readers},
    {"tiff_lzw_one_strip_20000", "strip.tif", [](const TempDir& d) { return lzw_claim(d, 20000); }, tiff_readers},
    {"tiff_lzw_strips_20000", "strips.tif", [](const TempDir& d) { return lzw_claim(d, 20000, 16); }, tiff_readers},
    {"tiff_lzw_tiles_20000", "tiles.tif", [](const TempDir& d) { return lzw_claim(d, 20000, 0, 256); }, tiff_readers},
    {"tiff_lzw_one_tile_20000", "tile.tif", [](const TempDir& d) { return lzw_claim(d, 20000, 0, 20000); },
     tiff_readers},
    {"tiff_raw_20000", "raw.tif",
     [](const TempDir&) {
       testing::TiffClaim c;
       c.compression = COMPRESSION_NONE;
       c.data = Bytes(64, 9);
       return testing::tiff_claiming(c);
     },
     tiff_readers},
    {"tiff_lzw_200000", "vast.tif", [](const TempDir& d) { return lzw_claim(d, 200000); }, tiff_readers},
    {"psd_rle_width_2_29", "wide.psd",
     [](const TempDir&) { return psd_claiming(1, 1u << 29, 1, 1, Bytes(8, 0)); }, psd_readers},
    {"psb_rle_30000", "tall.psb",
     [](const TempDir&) {
       Bytes counts;
       for (int row = 0; row < 4 * 30000; ++row) testing::put_be(counts, 2, 4);
       return psd_claiming(2, 300000, 30000, 1, counts);
     },
     psd_readers},
    {"psd_raw_30000", "raw.psd", [](const TempDir&) { return psd_claiming(1, 30000, 30000, 0, Bytes(64, 1)); },
     psd_readers},
    {"psb_raw_300000", "raw.psb", [](const TempDir&) { return psd_claiming(2, 300000, 300000, 0, Bytes(64, 1)); },
     psd_readers},
};

class HugeClaims : public ::testing::TestWithParam<Claim> {};

TEST_P(HugeClaims, EveryReaderRefusesWithinASmallPeak) {
  const Claim& claim = GetParam();
  TempDir dir;
  const std::string path = (dir / claim.file_name).string();
  const Bytes bytes = claim.bytes(dir);
  ASSERT_LT(bytes.size(), 600u * 1024) << "a claim file is small";
  testing::write_file(path, testing::as_string(bytes));
  for (const Reader& reader : claim.readers()) {
    const ChildRun run = testing::run_measured_in_child([&] { reader.read(path); });
    ASSERT_TRUE(run.finished) << reader.name << ": the child did not report (status " << run.raw_status << ")";
    EXPECT_LT(run.peak_rise_bytes, kPeakBound) << reader.name << ": " << format_memory_size(run.peak_rise_bytes);
    if (!reader.may_succeed) {
      EXPECT_TRUE(run.threw) << reader.name << " decoded a claim its data cannot hold";
      EXPECT_NE(run.message.find(claim.file_name), std::string::npos) << reader.name << ": " << run.message;
      EXPECT_EQ(run.message.find("bad_alloc"), std::string::npos) << reader.name << ": " << run.message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HugeClaims, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

// The refusals say what happened: the file, what it declares, and either
// the limit it exceeds or the data it would need.
TEST(HugeClaimTexts, RefusalsNameTheFileTheClaimAndTheLimit) {
  TempDir dir;
  const std::string png = (dir / "big.png").string();
  testing::write_file(png, testing::as_string(testing::png_claiming(60000, 60000)));
  // An interlaced file is decoded whole, so its decoded size meets the limit.
  const std::string interlaced = (dir / "interlaced.png").string();
  testing::write_file(interlaced, testing::as_string(testing::png_claiming(60000, 60000, 6, /*interlaced=*/true)));
  EXPECT_EQ(testing::error_of([&] { open_raster_source_for_rip({interlaced, 0}, PngRgbUse::standard, 2ull << 30); }),
            "'" + interlaced + "' declares 60000x60000 pixels (13.4 GiB decoded), more than the 2.0 GiB of memory an "
            "image may use here");
  // A streamed source holds rows, not the image: only what the data can
  // yield is checked when it opens.
  EXPECT_EQ(testing::error_of([&] { open_raster_source_for_rip({png, 0}, PngRgbUse::standard, 2ull << 30); }),
            "'" + png + "' declares 60000x60000 pixels, which needs at least 13.3 MiB of image data; the file holds " +
                std::to_string(std::filesystem::file_size(png)) + " bytes (truncated or damaged)");
  EXPECT_EQ(testing::error_of([&] { open_raster_source_for_rip({png, 0}, PngRgbUse::standard, 16ull << 30); }),
            "'" + png + "' declares 60000x60000 pixels, which needs at least 13.3 MiB of image data; the file holds " +
                std::to_string(std::filesystem::file_size(png)) + " bytes (truncated or damaged)");

  // Once std::bad_alloc: now the claim and the limit.
  const std::string tif = (dir / "vast.tif").string();
  testing::write_file(tif, testing::as_string(lzw_claim(dir, 200000)));
  const std::string vast = testing::error_of([&] { ImageLoader::load(tif); });
  EXPECT_EQ(vast.rfind("ImageLoader: failed to load TIFF '" + tif + "': '" + tif +
                           "' declares 200000x200000 pixels (149.0 GiB decoded), more than the ",
                       0),
            0u)
      << vast;

  const std::string psd = (dir / "wide.psd").string();
  testing::write_file(psd, testing::as_string(psd_claiming(1, 1u << 29, 1, 1, Bytes(8, 0))));
  EXPECT_EQ(testing::error_of([&] { PsdReader().read(psd); }),
            "PsdReader: failed to read Photoshop file '" + psd + "': '" + psd +
                "' declares 536870912x1 pixels, which needs at least 32.0 MiB of image data; the file holds 0 bytes "
                "(truncated or damaged)");
  // Enough bytes in all, but one row too short to decode to its width.
  Bytes counts;
  for (int c = 0; c < 4; ++c) testing::put_be(counts, c == 2 ? 1 : 16, 2);
  for (int c = 0; c < 4; ++c) counts.insert(counts.end(), c == 2 ? 1 : 16, c == 2 ? 0x80 : 0x00);
  testing::write_file(psd, testing::as_string(psd_claiming(1, 640, 1, 1, counts)));
  EXPECT_EQ(testing::error_of([&] { PsdReader().read(psd); }),
            "PsdReader: failed to read Photoshop file '" + psd +
                "': 1 RLE rows hold fewer than the 10 bytes a row of 640 pixels needs");
}

// A limit from the caller (the sheet RIP's working-memory plan) governs
// every whole-image decode, small real files included; sources whose rows
// stream from the file (PNG, TIFF) open within any limit.
TEST(HugeClaimTexts, TheCallersLimitGovernsEveryKindOfSource) {
  TempDir dir;
  const std::string png = (dir / "a.png").string();
  testing::write_png(png, testing::PngSpec{}, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 7u; });
  testing::TiffSpec tiff_recipe;
  const std::string tif = (dir / "a.tif").string();
  testing::write_tiff(tif, tiff_recipe);
  const std::string jpg = (dir / "a.jpg").string();
  testing::write_file(jpg, testing::as_string(testing::encode_jpeg({})));
  const std::string psd = (dir / "a.psd").string();
  testing::write_file(psd, testing::as_string(testing::psd_bytes(
                               {}, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 1; })));
  for (const std::string& path : {png, tif, jpg, psd}) {
    EXPECT_NO_THROW(open_raster_source_for_rip({path, 0}, PngRgbUse::standard, 1ull << 20)) << path;
    EXPECT_NO_THROW(ImageLoader::load_for_rip({path, 0}, PngRgbUse::standard, 1ull << 20)) << path;
    if (path == png || path == tif) {
      EXPECT_NO_THROW(open_raster_source_for_rip({path, 0}, PngRgbUse::standard, 20)) << path;
    } else {
      const std::string opened =
          testing::error_of([&] { open_raster_source_for_rip({path, 0}, PngRgbUse::standard, 20); });
      EXPECT_NE(opened.find("more than the 20 bytes of memory an image may use here"), std::string::npos) << opened;
    }
    const std::string loaded = testing::error_of([&] { ImageLoader::load_for_rip({path, 0}, PngRgbUse::standard, 20); });
    EXPECT_NE(loaded.find("more than the 20 bytes of memory an image may use here"), std::string::npos) << loaded;
  }
}

// What a file that ends early costs: the rows it held, not what it claims.
// The first rows are noise (so the data is plausible for the size), the
// rest would be flat; the file is cut a third of the way into the noise.
TEST(HugeClaimGrowth, TruncatedPngAndTiffCostWhatTheyHeld) {
  TempDir dir;
  constexpr std::uint32_t kSide = 4000, kNoiseRows = 96;
  std::uint32_t seed = 11;
  auto noise = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };

  const std::string png = (dir / "cut.png").string();
  std::string error;
  ASSERT_TRUE(write_png_libpng_rows(
      png, kSide, kSide, 300, 300,
      [&](std::uint32_t y, std::vector<std::uint8_t>& row, std::string&) {
        row.assign(static_cast<std::size_t>(kSide) * 4, 255);
        if (y < kNoiseRows) {
          for (auto& b : row) b = noise();
        }
        return true;
      },
      &error, PngWriteCompression::fast))
      << error;
  const std::uint64_t png_size = std::filesystem::file_size(png);
  std::filesystem::resize_file(png, png_size / 3);

  Bytes raw(static_cast<std::size_t>(kSide) * kSide * 3, 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kNoiseRows * 3; ++i) raw[i] = noise();
  testing::TiffClaim claim;
  claim.width = claim.height = kSide;
  claim.data = testing::lzw_bytes_of(raw, (dir / "scratch.tif").string());
  claim.data.resize(claim.data.size() / 8);
  const std::string tif = (dir / "cut.tif").string();
  testing::write_file(tif, testing::as_string(testing::tiff_claiming(claim)));

  // Below either image's decoded size; what the reads may take is half of
  // it, room for the sanitizers' shadow of the reserved address space.
  const std::uint64_t whole = static_cast<std::uint64_t>(kSide) * kSide * 3;
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"PNG whole decode", [&] { read_png_libpng(png); }},
      {"PNG rows", [&] { read_all_rows(open_raster_source(png)); }},
      {"TIFF whole image", [&] { ImageLoader::load(tif); }},
      {"TIFF rows", [&] { read_all_rows(open_raster_source(tif)); }},
  };
  for (const auto& [name, read] : reads) {
    const ChildRun run = testing::run_measured_in_child(read);
    ASSERT_TRUE(run.finished) << name;
    EXPECT_TRUE(run.threw) << name;
    EXPECT_LT(run.peak_rise_bytes, whole / 2) << name << ": " << format_memory_size(run.peak_rise_bytes);
  }
}

}  // namespace
}  // namespace dtf

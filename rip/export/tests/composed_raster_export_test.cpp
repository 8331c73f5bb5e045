#include "rip/export/composed_raster_export.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "imaging/sources/raster_sources.h"
#include "platform/fs/file_syscalls_testing.h"
#include "rip/common/rip_cancelled_error.h"
#include "testing/rip/compositor_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using compositor_testing::cmykw_config;
using compositor_testing::error_text;
using compositor_testing::place;
using compositor_testing::Rgba;
using compositor_testing::sheet_of;
using compositor_testing::write_rgba_png;
using testing::TempDir;

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A 1 x 1 in sheet at 100 ppi: a white square with alpha 128 whose white the
// ink limit halves to 64, beside an opaque red square, on transparent film.
struct ExportFixture {
  TempDir dir;
  std::unique_ptr<StripCompositor> compositor;

  ExportFixture() {
    const std::string veil = compositor_testing::solid_png(dir / "veil.png", 10, 10, {255, 255, 255, 128});
    const std::string red = compositor_testing::solid_png(dir / "red.png", 10, 10, {255, 0, 0, 255});
    CompositorConfig config = cmykw_config(1.0f, 100);
    config.sheet_height_in = 1.0f;
    config.emit_alpha = config.emit_srgb = true;
    config.white_generation_mode = WhiteGenerationMode::Alpha;
    config.white_ink_limit = true;
    config.white_ink_start = 60.0f;
    config.white_max = 50.0f;
    config.white_min = 50.0f;
    compositor = std::make_unique<StripCompositor>(config);
    compositor->set_sheet(sheet_of({place(veil, 0, 0, 0.2f, 0.2f), place(red, 0.5f, 0.5f, 0.2f, 0.2f)}));
  }
  std::string target(const std::string& name) const { return (dir / "out" / name).string(); }
};

TEST(ComposedRasterExport, RefusesBadRequests) {
  ExportFixture f;
  const RasterFileExportCallbacks none;
  for (auto format : {RasterFileExportFormat::none, static_cast<RasterFileExportFormat>(3)}) {
    EXPECT_EQ(error_text<std::invalid_argument>(
                  [&] { export_composed_raster(*f.compositor, format, 100, 100, 100, f.target("a.png"), none); }),
              "A PNG or BigTIFF file export format is required");
  }
  EXPECT_EQ(error_text<std::invalid_argument>([&] {
              export_composed_raster(*f.compositor, RasterFileExportFormat::png, 0, 100, 100, f.target("a.png"), none);
            }),
            "File export dimensions, DPI, and path must be valid");
  EXPECT_EQ(error_text<std::invalid_argument>(
                [&] { export_composed_raster(*f.compositor, RasterFileExportFormat::png, 100, 100, 100, "", none); }),
            "File export dimensions, DPI, and path must be valid");
}

TEST(ComposedRasterExport, PngCarriesStraightRgbaAndResolution) {
  ExportFixture f;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
  RasterFileExportCallbacks callbacks;
  callbacks.on_progress = [&](std::uint32_t done, std::uint32_t total) { progress.emplace_back(done, total); };
  const std::string target = f.target("sheet.png");  // the folder does not exist yet
  export_composed_raster(*f.compositor, RasterFileExportFormat::png, 100, 100, 100, target, callbacks);
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{64, 100}, {100, 100}}));
  EXPECT_EQ(folder_names(f.dir / "out"), std::vector<std::string>{"sheet.png"});

  const std::string bytes = testing::read_file(target);
  // pHYs: 100 / 0.0254 = 3937.007 -> 3937 pixels per metre on both axes, unit metre.
  const std::string phys = std::string("pHYs") + std::string("\x00\x00\x0f\x61\x00\x00\x0f\x61\x01", 9);
  EXPECT_NE(bytes.find(phys), std::string::npos);
  EXPECT_NE(bytes.find(std::string("sRGB\x00", 5)), std::string::npos);
  const RgbaRaster decoded = read_png_libpng(target);
  ASSERT_EQ(decoded.width, 100u);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &decoded.pixels[(static_cast<std::size_t>(y) * 100 + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(5, 5), (Rgba{255, 255, 255, 128}));
  EXPECT_EQ(pixel(55, 55), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(90, 10)[3], 0);
}

TEST(ComposedRasterExport, ThreeHundredPpiIsElevenThousandEightHundredElevenPerMetre) {
  TempDir dir;
  CompositorConfig config = cmykw_config(0.1f, 300);
  config.sheet_height_in = 0.1f;
  config.emit_alpha = config.emit_srgb = true;
  StripCompositor c(config);
  const std::string target = (dir / "dpi.png").string();
  export_composed_raster(c, RasterFileExportFormat::png, 30, 30, 300, target, {});
  const std::string bytes = testing::read_file(target);
  EXPECT_NE(bytes.find(std::string("pHYs") + std::string("\x00\x00\x2e\x23\x00\x00\x2e\x23\x01", 9)),
            std::string::npos);
  EXPECT_NEAR(probe_png_libpng_meta(target).dpi_x, 300.0f, 0.1f);
}

TEST(ComposedRasterExport, BigTiffHasRgbWhiteAlphaAndTheWhiteSpotResources) {
  ExportFixture f;
  const std::string target = f.target("sheet.tif");
  export_composed_raster(*f.compositor, RasterFileExportFormat::bigtiff, 100, 100, 100, target, {});
  TIFF* tif = TIFFOpen(target.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_TRUE(TIFFIsBigTIFF(tif));
  std::uint16_t spp = 0, bps = 0, photometric = 0, compression = 0, predictor = 0, extra_count = 0;
  std::uint16_t* extra = nullptr;
  std::uint32_t rows_per_strip = 0;
  float xres = 0;
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  EXPECT_EQ(spp, 5);
  EXPECT_EQ(bps, 8);
  EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(rows_per_strip, 64u);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 2u);
  EXPECT_FLOAT_EQ(xres, 100.0f);
  ASSERT_EQ(extra_count, 2);
  EXPECT_EQ(extra[0], EXTRASAMPLE_UNSPECIFIED);
  EXPECT_EQ(extra[1], EXTRASAMPLE_UNASSALPHA);
  std::uint32_t resource_count = 0;
  const std::uint8_t* resources = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &resource_count, &resources));
  const std::vector<std::uint8_t> expected = photoshop_white_spot_resources();
  ASSERT_EQ(expected.size(), 142u);
  EXPECT_EQ(std::vector<std::uint8_t>(resources, resources + resource_count), expected);
  // Pixels: R, G, B, 255 - un-premultiplied white, alpha. Deflate strips
  // decode in order only.
  std::vector<std::vector<std::uint8_t>> rows(100, std::vector<std::uint8_t>(500));
  for (std::uint32_t r = 0; r < 100; ++r) ASSERT_EQ(TIFFReadScanline(tif, rows[r].data(), r, 0), 1);
  std::vector<std::uint8_t> line = rows[5];
  EXPECT_EQ(std::vector<std::uint8_t>(line.begin() + 25, line.begin() + 30),
            (std::vector<std::uint8_t>{255, 255, 255, 127, 128}))
      << "alpha 128, white 64: (64 x 255 + 64) / 128 = 128";
  EXPECT_EQ(std::vector<std::uint8_t>(line.begin() + 450, line.begin() + 455),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 0}));
  line = rows[55];
  EXPECT_EQ(std::vector<std::uint8_t>(line.begin() + 275, line.begin() + 280),
            (std::vector<std::uint8_t>{255, 0, 0, 127, 255}))
      << "opaque: white 128 after the 50 % ink limit";
  TIFFClose(tif);
  EXPECT_EQ(folder_names(f.dir / "out"), std::vector<std::string>{"sheet.tif"});

  // Image editors and our own reader see the fourth sample as White.
  const auto source = open_raster_source(target);
  ASSERT_EQ(source->meta().channels.size(), 5u);
  EXPECT_EQ(source->meta().channels[3].channel_role(), ChannelRole::white);
}

TEST(ComposedRasterExport, BigTiffNeedsCanonicalPlanes) {
  TempDir dir;
  CompositorConfig config = cmykw_config(0.2f, 100);
  config.sheet_height_in = 0.2f;
  config.emit_alpha = config.emit_srgb = true;
  config.output_slots = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                         OutputChannelAssignment::K, OutputChannelAssignment::Spot1};
  StripCompositor c(config);
  const std::string target = (dir / "nowhite.tif").string();
  EXPECT_EQ(error_text<std::runtime_error>(
                [&] { export_composed_raster(c, RasterFileExportFormat::bigtiff, 20, 20, 100, target, {}); }),
            "Continuous-tone file export requires canonical C/M/Y/K/White planes");
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

TEST(ComposedRasterExport, CancelMidStripLeavesTheTargetAndNoTemporaryFile) {
  for (auto format : {RasterFileExportFormat::png, RasterFileExportFormat::bigtiff}) {
    ExportFixture f;
    std::filesystem::create_directories(f.dir / "out");
    const std::string target = f.target(format == RasterFileExportFormat::png ? "keep.png" : "keep.tif");
    testing::write_file(target, "previous export");
    int polls = 0;
    RasterFileExportCallbacks callbacks;
    callbacks.is_cancelled = [&] { return ++polls > 30; };  // inside the first strip's rows
    EXPECT_EQ(error_text<RipCancelledError>(
                  [&] { export_composed_raster(*f.compositor, format, 100, 100, 100, target, callbacks); }),
              "File export cancelled");
    EXPECT_EQ(testing::read_file(target), "previous export");
    EXPECT_EQ(folder_names(f.dir / "out").size(), 1u);
    // Without cancelling, the checked file replaces the old one.
    export_composed_raster(*f.compositor, format, 100, 100, 100, target, {});
    EXPECT_NE(testing::read_file(target), "previous export");
    EXPECT_EQ(folder_names(f.dir / "out").size(), 1u);
  }
}

TEST(ComposedRasterExport, EveryTemporaryNameTakenEndsTheExport) {
  ExportFixture f;
  std::filesystem::create_directories(f.dir / "out");
  platform::ScopedFileSyscalls syscalls;
  const auto real_open = syscalls->open;
  syscalls->open = [real_open](const char* path, int flags, mode_t mode) -> int {
    if (std::strstr(path, ".zuvra-file-export-tmp.") != nullptr) {
      errno = EEXIST;
      return -1;
    }
    return real_open(path, flags, mode);
  };
  EXPECT_EQ(error_text<std::runtime_error>([&] {
              export_composed_raster(*f.compositor, RasterFileExportFormat::png, 100, 100, 100, f.target("x.png"), {});
            }),
            "Cannot create a temporary file export: could not allocate a unique temporary filename");
}

}  // namespace
}  // namespace dtf

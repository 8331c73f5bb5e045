// The per-channel BigTIFF conversion, its output read back with libtiff
// directly and with libtiff's own tiffinfo.

#include "printfile/bigtiff/print_file_bigtiff.h"

#include <tiffio.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process/child_process.h"
#include "rip/export/composed_raster_export.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What an independent reader finds in a written TIFF.
struct TiffFacts {
  bool opened = false;
  bool bigtiff = false;
  std::uint32_t width = 0, height = 0, rows_per_strip = 0;
  std::uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, inkset = 0, inks = 0, compression = 0;
  float x_resolution = 0, y_resolution = 0;
  std::string ink_names;
  std::vector<std::uint16_t> extra;
  bool has_extra = false;
  std::vector<std::uint8_t> photoshop;
  bool has_photoshop = false;
  std::vector<std::vector<std::uint8_t>> rows;
};

TiffFacts read_tiff(const std::string& path) {
  TiffFacts f;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return f;
  f.opened = true;
  f.bigtiff = TIFFIsBigTIFF(tif);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &f.rows_per_strip);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &f.planar);
  TIFFGetField(tif, TIFFTAG_INKSET, &f.inkset);
  TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &f.inks);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.x_resolution);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.y_resolution);
  const char* names = nullptr;
  if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names != nullptr) {
    // The list is NUL-separated; libtiff gives its start, the ink count ends it.
    const char* p = names;
    for (std::uint16_t i = 0; i < f.samples; ++i) {
      const std::string one(p);
      f.ink_names += one + '|';
      p += one.size() + 1;
    }
  }
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0) {
    f.has_extra = true;
    f.extra.assign(extra, extra + extra_count);
  }
  std::uint32_t ps_count = 0;
  void* ps = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &ps_count, &ps) && ps != nullptr) {
    f.has_photoshop = true;
    const auto* b = static_cast<const std::uint8_t*>(ps);
    f.photoshop.assign(b, b + ps_count);
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize64(tif)));
  for (std::uint32_t y = 0; y < f.height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) break;
    f.rows.push_back(line);
  }
  TIFFClose(tif);
  return f;
}

void set_le32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BigTiffConversion : public ::testing::Test {
 protected:
  // A five-slot Hoson-style board file: slot s of pixel (x, y) holds
  // (x + y + s) % 4, except slot 4 (W), empty in its top-left pixel.
  std::string board(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                    std::uint32_t x_dpi = 720, std::uint32_t y_dpi = 720,
                    std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)> level = {}) {
    if (!level) level = [](std::uint32_t s, std::uint32_t x, std::uint32_t y) { return (x + y + s) % 4; };
    std::string bytes = testing::board_print_file_bytes(0x5555, width, height, channels, level);
    set_le32(bytes, 4, x_dpi);
    set_le32(bytes, 8, y_dpi);
    const std::string path = (dir_ / name).string();
    testing::write_file(path, bytes);
    return path;
  }

  PrintFileBigTiffOptions options(const std::string& input, const std::string& output) {
    PrintFileBigTiffOptions o;
    o.input_path = input;
    o.output_path = output;
    return o;
  }

  static std::vector<PrintFileExportChannel> named(std::initializer_list<std::pair<std::uint32_t, const char*>> list) {
    std::vector<PrintFileExportChannel> channels;
    for (const auto& [slot, name] : list) channels.push_back({slot, name, true});
    return channels;
  }

  TempDir dir_;
};

TEST_F(BigTiffConversion, CmykFirstThenSpotsWithNamesResourcesAndValues) {
  const std::string input = board("five.prt", 9, 3, 5);
  PrintFileBigTiffOptions o = options(input, (dir_ / "out.tif").string());
  o.channels = named({{3, "Black"}, {0, "Cyan"}, {1, "Magenta"}, {2, "Yellow"}, {4, "White"}});
  const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.channels_written, 5u);
  EXPECT_EQ(r.output_bytes, fs::file_size(o.output_path));
  EXPECT_EQ(r.stats_path, "");
  EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"five.prt", "out.tif"}));

  const TiffFacts t = read_tiff(o.output_path);
  ASSERT_TRUE(t.opened);
  EXPECT_TRUE(t.bigtiff);
  EXPECT_EQ(t.width, 9u);
  EXPECT_EQ(t.height, 3u);
  EXPECT_EQ(t.samples, 5);
  EXPECT_EQ(t.bits, 8);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
  EXPECT_EQ(t.compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_EQ(t.inkset, INKSET_CMYK);
  EXPECT_EQ(t.inks, 5);
  EXPECT_EQ(t.ink_names, "Cyan|Magenta|Yellow|Black|White|");
  EXPECT_EQ(t.extra, (std::vector<std::uint16_t>{EXTRASAMPLE_UNSPECIFIED}));
  ASSERT_TRUE(t.has_photoshop);
  EXPECT_EQ(t.photoshop, photoshop_white_spot_resources());  // White alone is described as a spot channel
  EXPECT_EQ(t.x_resolution, 720.0f);

  // Process inks: 0 85 170 255 for levels 0 to 3; white inverted. Output
  // sample k is slot (C 0, M 1, Y 2, K 3, W 4).
  const std::uint8_t process[] = {0, 85, 170, 255};
  const std::uint8_t spot[] = {255, 170, 85, 0};
  const std::uint32_t slot_of[] = {0, 1, 2, 3, 4};
  ASSERT_EQ(t.rows.size(), 3u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 9; ++x) {
      for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t level = (x + y + slot_of[k]) % 4;
        EXPECT_EQ(t.rows[y][x * 5 + k], k < 4 ? process[level] : spot[level]) << x << "," << y << "," << k;
      }
    }
  }
}

TEST_F(BigTiffConversion, OpensInTiffinfoWithTheInksNamed) {
  const std::string input = board("five.prt", 9, 3, 5);
  PrintFileBigTiffOptions o = options(input, (dir_ / "out.tif").string());
  o.channels = named({{0, "C"}, {1, "M"}, {2, "Y"}, {3, "K"}, {4, "W"}, {4, "Varnish"}});
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  ProcessRunRequest request;
  request.executable = "/usr/bin/tiffinfo";
  request.arguments = {o.output_path};
  request.capture_output = true;
  request.max_output_bytes = 1 << 16;
  request.timeout_seconds = 60;
  const ProcessRunResult run = process_run_blocking(request);
  ASSERT_EQ(run.error, "") << "tiffinfo (libtiff-tools) is needed: scripts/install-deps installs it";
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Image Width: 9 Image Length: 3"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Photometric Interpretation: separated"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Ink Names: Cyan, Magenta, Yellow, Black, White, Varnish"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Photoshop Data: <present>"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

TEST_F(BigTiffConversion, SixSlotHosonFileWithDefaultChannelsLeavesTheEmptyOffSlotOut) {
  const auto level = [](std::uint32_t s, std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    return s == 5 ? 0 : static_cast<std::uint8_t>((x * 3 + y + s) % 4);
  };
  const std::string input = board("six.prt", 11, 4, 6, 720, 720, level);
  PrintFileBigTiffOptions o = options(input, (dir_ / "six.tif").string());
  o.analyze_dots = true;
  const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.analysis.dots_analyzed);
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.samples, 5);
  EXPECT_EQ(t.ink_names, "Cyan|Magenta|Yellow|Black|White|");
  EXPECT_EQ(t.inkset, INKSET_CMYK);
  // Output sample 0 (cyan) is slot 1 of the file, sample 3 (black) slot 0.
  const std::uint8_t process[] = {0, 85, 170, 255};
  EXPECT_EQ(t.rows[2][5 * 5 + 0], process[(5 * 3 + 2 + 1) % 4]);
  EXPECT_EQ(t.rows[2][5 * 5 + 3], process[(5 * 3 + 2 + 0) % 4]);
}

TEST_F(BigTiffConversion, SingleWhiteChannel) {
  const std::string input = board("w.prt", 6, 2, 5);
  PrintFileBigTiffOptions o = options(input, (dir_ / "w.tif").string());
  o.channels = named({{4, "White"}});
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.samples, 1);
  EXPECT_EQ(t.inkset, INKSET_MULTIINK);
  EXPECT_FALSE(t.has_extra);
  EXPECT_TRUE(t.has_photoshop);
  // Slot 4 at (0, 0) holds level 0: no drop is 255.
  EXPECT_EQ(t.rows[0][0], 255);
}

TEST_F(BigTiffConversion, ProcessNamesOutOfOrderAreAllSpotChannels) {
  const std::string input = board("five.prt", 5, 2, 5);
  PrintFileBigTiffOptions o = options(input, (dir_ / "out.tif").string());
  o.channels = named({{0, "C"}, {0, "Cyan"}, {1, "M"}, {2, "Y"}, {3, "K"}});
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.inkset, INKSET_MULTIINK);
  EXPECT_FALSE(t.has_extra);
  EXPECT_EQ(t.ink_names, "Cyan|Cyan|Magenta|Yellow|Black|");
  // Five spot channels described, though all keep the process values.
  ASSERT_TRUE(t.has_photoshop);
  EXPECT_EQ(t.photoshop[30], 4);  // block 1006's data: the length of "Cyan"
  EXPECT_EQ(t.rows[0][0], 0);     // slot 0 at (0, 0): level 0, process value 0
}

TEST_F(BigTiffConversion, RefusalsBeforeAnythingIsWritten) {
  const std::string input = board("five.prt", 5, 2, 5);
  std::string mismatched = testing::read_file(input);
  mismatched.pop_back();
  testing::write_file(dir_ / "short.prt", mismatched);
  fs::create_hard_link(input, dir_ / "link.tif");

  struct Case {
    const char* name;
    std::function<void(PrintFileBigTiffOptions&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"sidecar without dot statistics", [](auto& o) { o.write_stats_json = true; },
       "stats JSON requires Analyze / dot statistics"},
      {"empty output", [](auto& o) { o.output_path.clear(); }, "output path is empty"},
      {"output is the input by a hard link", [&](auto& o) { o.output_path = (dir_ / "link.tif").string(); },
       "input and output paths refer to the same file"},
      {"output is the input", [&](auto& o) { o.output_path = input; }, "input and output paths refer to the same file"},
      {"unknown slot", [](auto& o) { o.channels = named({{9, "X"}}); }, "no channels selected for export"},
      {"all disabled", [](auto& o) { o.channels = {{0, "C", false}}; }, "no channels selected for export"},
      {"too wide", [](auto& o) { o.resize_width = 6; }, "resize width cannot exceed source width"},
      {"body mismatch", [&](auto& o) { o.input_path = (dir_ / "short.prt").string(); },
       "body size does not match header"},
      {"names beyond the InkNames count",
       [](auto& o) {
         o.channels.clear();
         for (int i = 0; i < 300; ++i) o.channels.push_back({4, std::string(250, 'a' + i % 26), true});
       },
       "BigTIFF write failed: cannot set required TIFF tags"},
  };
  for (const Case& c : cases) {
    PrintFileBigTiffOptions o = options(input, (dir_ / "sub" / "out.tif").string());
    c.change(o);
    const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.channels_written, 0u) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "out.tif")) << c.name;
    if (fs::exists(dir_ / "sub")) {
      EXPECT_TRUE(folder_names(dir_ / "sub").empty()) << c.name;
    }
  }
  // The sidecar refusal comes before any folder is made.
  EXPECT_EQ(testing::read_file(input).size(), mismatched.size() + 1);
  PrintFileBigTiffOptions o = options(input, (dir_ / "never" / "out.tif").string());
  o.write_stats_json = true;
  convert_print_file_to_bigtiff(o);
  EXPECT_FALSE(fs::exists(dir_ / "never"));
}

TEST_F(BigTiffConversion, ResizeSamplesTheTopLeftSourcePixel) {
  // 1000 x 333 to width 500: height round(166.5) = 167. Slot 0 holds a
  // level that encodes the source row and column.
  const auto level = [](std::uint32_t, std::uint32_t x, std::uint32_t y) -> std::uint8_t { return (x + 2 * y) % 4; };
  const std::string input = board("big.prt", 1000, 333, 1, 720, 720, level);
  PrintFileBigTiffOptions o = options(input, (dir_ / "small.tif").string());
  o.channels = named({{0, "K"}});
  o.resize_width = 500;
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.width, 500u);
  EXPECT_EQ(t.height, 167u);
  const std::uint8_t process[] = {0, 85, 170, 255};
  const auto source = [&](std::uint32_t x, std::uint32_t y) { return process[level(0, x, y)]; };
  EXPECT_EQ(t.rows[1][0], source(0, 1));  // output row 1: source row 333 / 167 = 1
  EXPECT_EQ(t.rows[2][0], source(0, 3));  // output row 2: source row 666 / 167 = 3
  EXPECT_EQ(t.rows[0][1], source(2, 0));  // output column 1: source column 2
  for (std::uint32_t i = 0; i < 167; ++i) {
    for (std::uint32_t j = 0; j < 500; j += 37) {
      ASSERT_EQ(t.rows[i][j], source(j * 1000 / 500, static_cast<std::uint32_t>(std::uint64_t{i} * 333 / 167)));
    }
  }
  // Zero keeps the width; the width itself changes nothing.
  o.resize_width = 0;
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  EXPECT_EQ(read_tiff(o.output_path).height, 333u);
  o.resize_width = 1000;
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  EXPECT_EQ(read_tiff(o.output_path).height, 333u);
}

TEST_F(BigTiffConversion, RestoredAspect) {
  // A board file at 720 x 1440 dpi: every second row, both resolutions 720.
  const std::string tall = board("tall.prt", 8, 1000, 1, 720, 1440);
  PrintFileBigTiffOptions o = options(tall, (dir_ / "tall.tif").string());
  o.channels = named({{0, "K"}});
  o.restore_pixel_aspect = true;
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.width, 8u);
  EXPECT_EQ(t.height, 500u);
  EXPECT_EQ(t.x_resolution, 720.0f);
  EXPECT_EQ(t.y_resolution, 720.0f);

  // A board file at 1440 x 720 dpi keeps its width and both resolutions.
  const std::string wide = board("wide.prt", 1000, 4, 1, 1440, 720);
  o = options(wide, (dir_ / "wide.tif").string());
  o.channels = named({{0, "K"}});
  o.restore_pixel_aspect = true;
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  t = read_tiff(o.output_path);
  EXPECT_EQ(t.width, 1000u);
  EXPECT_EQ(t.x_resolution, 1440.0f);
  EXPECT_EQ(t.y_resolution, 720.0f);

  // A Tavik PRN at 1200 x 600 dpi, 1000 pixels wide: base width 500.
  testing::TavikPlanes planes(1000, 3);
  planes.at(3, 998, 2) = 3;
  const std::string prn = (dir_ / "page.prn").string();
  testing::write_file(prn, testing::encode_tavik_prn(planes));
  o = options(prn, (dir_ / "page.tif").string());
  o.restore_pixel_aspect = true;
  o.channels = named({{3, "K"}});
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  t = read_tiff(o.output_path);
  EXPECT_EQ(t.width, 500u);
  EXPECT_EQ(t.height, 3u);
  EXPECT_EQ(t.x_resolution, 600.0f);
  EXPECT_EQ(t.y_resolution, 600.0f);
  EXPECT_EQ(t.rows[2][499], 255);  // output column 499 samples source column 998
  EXPECT_EQ(t.rows[2][498], 0);
  o.resize_width = 501;
  EXPECT_EQ(convert_print_file_to_bigtiff(o).error, "resize width cannot exceed source width");
}

TEST_F(BigTiffConversion, TavikPrnWithAnalysisAndSidecar) {
  testing::TavikPlanes planes(30, 7);
  for (std::uint32_t x = 0; x < 30; ++x) planes.at(0, x, x % 7) = static_cast<std::uint8_t>(1 + x % 3);
  planes.at(4, 3, 3) = 3;
  const std::string prn = (dir_ / "page.prn").string();
  testing::write_file(prn, testing::encode_tavik_prn(planes, testing::TavikEncodeOptions{.band_rows = 3}));
  PrintFileBigTiffOptions o = options(prn, (dir_ / "page.tif").string());
  o.analyze_dots = true;
  o.write_stats_json = true;
  o.ink_usage = {0.5, 1.0, 2.0, 1000.0};
  const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.channels_written, 2u);  // only C and W hold drops
  EXPECT_EQ(r.stats_path, (dir_ / "page.stats.json").string());
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.ink_names, "Cyan|White|");
  EXPECT_EQ(t.rows[3][3 * 2 + 0], 85);   // cyan at (3, 3): level 1
  EXPECT_EQ(t.rows[3][3 * 2 + 1], 0);    // white at (3, 3): level 3, spot value 0

  const nlohmann::json doc = nlohmann::json::parse(testing::read_file(r.stats_path));
  EXPECT_EQ(doc["format"], "Tavik TVR Raster");
  EXPECT_EQ(doc["slots"][0]["s_dots"], 10);
  EXPECT_EQ(doc["slots"][0]["m_dots"], 10);
  EXPECT_EQ(doc["slots"][0]["l_dots"], 10);
  EXPECT_EQ(doc["slots"][0]["ink_ml"].get<double>(), 10 * 0.5 + 10 * 1.0 + 10 * 2.0);
  EXPECT_EQ(doc["slots"][1]["exported"], false);
  EXPECT_EQ(doc["exported_channels"].size(), 2u);
  EXPECT_TRUE(testing::staging_leftovers(dir_.path()).empty());
}

TEST_F(BigTiffConversion, CancelledConversionLeavesTheOldOutput) {
  const std::string input = board("five.prt", 9, 3, 5);
  const std::string output = (dir_ / "out.tif").string();
  testing::write_file(output, "previous output");
  PrintFileBigTiffOptions o = options(input, output);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  o.progress = [&](std::uint32_t done, std::uint32_t total) {
    calls.emplace_back(done, total);
    return false;
  };
  const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
  EXPECT_EQ(r.error, "conversion cancelled");
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}}));
  EXPECT_EQ(testing::read_file(output), "previous output");
  EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"five.prt", "out.tif"}));
  EXPECT_EQ(r.analysis.width, 9u);  // the analysis stays for the caller

  // Progress runs to the end otherwise.
  calls.clear();
  o.progress = [&](std::uint32_t done, std::uint32_t total) {
    calls.emplace_back(done, total);
    return true;
  };
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back(), std::make_pair(3u, 3u));
}

TEST_F(BigTiffConversion, OneRowOutput) {
  const std::string input = board("one.prt", 9, 1, 5);
  PrintFileBigTiffOptions o = options(input, (dir_ / "one.tif").string());
  ASSERT_EQ(convert_print_file_to_bigtiff(o).error, "");
  const TiffFacts t = read_tiff(o.output_path);
  EXPECT_EQ(t.height, 1u);
  EXPECT_EQ(t.rows_per_strip, 1u);
}

TEST_F(BigTiffConversion, SyncAndCloseFailuresAreReportedAndLeaveNothing) {
  const std::string input = board("five.prt", 9, 3, 5);
  const std::string output = (dir_ / "out.tif").string();
  {
    platform::ScopedFileSyscalls sys;
    sys->fsync = [](int) { return testing::fail_with(EIO); };
    const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(options(input, output));
    EXPECT_EQ(r.error.rfind("cannot synchronize temporary BigTIFF output: ", 0), 0u) << r.error;
  }
  {
    platform::ScopedFileSyscalls sys;
    sys->close = [](int fd) {
      ::close(fd);
      return testing::fail_with(EIO);
    };
    const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(options(input, output));
    EXPECT_EQ(r.error.rfind("cannot close temporary BigTIFF output: ", 0), 0u) << r.error;
  }
  EXPECT_EQ(folder_names(dir_.path()), (std::vector<std::string>{"five.prt"}));
}

TEST_F(BigTiffConversion, SidecarFailureKeepsThePublishedBigTiff) {
  // An input named like the output's sidecar: the sidecar would replace it.
  const std::string input = board("sheet.stats.json", 9, 3, 5);
  const std::string before = testing::read_file(input);
  PrintFileBigTiffOptions o = options(input, (dir_ / "sheet.tif").string());
  o.analyze_dots = true;
  o.write_stats_json = true;
  const PrintFileBigTiffResult r = convert_print_file_to_bigtiff(o);
  EXPECT_EQ(r.error, "converted BigTIFF, but stats json was not written: cannot write stats json: it would replace "
                     "the input file");
  EXPECT_EQ(r.channels_written, 5u);
  EXPECT_GT(r.output_bytes, 0u);
  EXPECT_TRUE(read_tiff(o.output_path).opened);
  EXPECT_EQ(testing::read_file(input), before);

  // A folder in the sidecar's place.
  fs::create_directory(dir_ / "other.stats.json");
  o.output_path = (dir_ / "other.tif").string();
  const PrintFileBigTiffResult folder = convert_print_file_to_bigtiff(o);
  EXPECT_EQ(folder.error.rfind("converted BigTIFF, but stats json was not written: ", 0), 0u) << folder.error;
  EXPECT_TRUE(fs::is_regular_file(o.output_path));
}

}  // namespace
}  // namespace dtf

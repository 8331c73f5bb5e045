// Row decoding of Tavik PRN pages: encoded planes come back pixel for
// pixel in every layout, the row order and the window behave, and payloads,
// overlaps and the R600 canvas are verified.

#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "printfile/tavik_prn/tavik_prn_decoder.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TavikEncodeOptions;
using testing::TavikPlanes;
using testing::TempDir;
namespace tvr = testing::tvr;

TavikPlanes random_planes(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  TavikPlanes planes(width, height);
  std::mt19937 random(seed);
  for (int p = 0; p < 5; ++p) {
    for (auto& v : planes.levels[p]) v = random() % 5 < 2 ? static_cast<std::uint8_t>(random() % 4) : 0;
  }
  return planes;
}

std::uint8_t plane_pixel(const std::vector<std::uint8_t>& row, std::uint32_t width, int plane, std::uint32_t x) {
  const std::size_t plane_bytes = (width + 3) / 4;
  return (row[plane_bytes * plane + x / 4] >> (6 - 2 * (x % 4))) & 3;
}

class TavikPrnRows : public ::testing::Test {
 protected:
  std::unique_ptr<TavikPrnDecoder> open(const std::string& bytes, const TavikPrnDecodeOptions& options = {}) {
    const std::string path = (dir_ / ("rows" + std::to_string(++files_) + ".prn")).string();
    testing::write_file(path, bytes);
    auto decoder = std::make_unique<TavikPrnDecoder>(path, options);
    std::string error;
    EXPECT_TRUE(decoder->read_header(error)) << error;
    return decoder;
  }

  // Reads every row and compares it with the planes; also checks the bits
  // beyond the width stay 0.
  void expect_rows(TavikPrnDecoder& d, const TavikPlanes& planes, const std::string& name) {
    ASSERT_EQ(d.width(), planes.width) << name;
    ASSERT_EQ(d.height(), planes.height) << name;
    std::vector<std::uint8_t> row;
    std::string error;
    const std::size_t plane_bytes = (planes.width + 3) / 4;
    for (std::uint32_t y = 0; y < planes.height; ++y) {
      ASSERT_TRUE(d.read_row(y, row, error)) << name << ": " << error;
      ASSERT_EQ(row.size(), plane_bytes * 5) << name;
      for (int p = 0; p < 5; ++p) {
        for (std::uint32_t x = 0; x < planes.width; ++x) {
          ASSERT_EQ(plane_pixel(row, planes.width, p, x), planes.at(p, x, y)) << name << " plane " << p << " at " << x
                                                                              << "," << y;
        }
        for (std::uint32_t x = planes.width; x < plane_bytes * 4; ++x) {
          ASSERT_EQ((row[plane_bytes * p + x / 4] >> (6 - 2 * (x % 4))) & 3, 0) << name;
        }
      }
      ASSERT_LE(d.band_bytes(), 67108864u);
    }
    EXPECT_TRUE(d.finish_rows(error)) << name << ": " << error;
  }

  // One generic 600 x 600 dpi record of `rows` rows and two bytes a row,
  // payload as given.
  static std::string single_record(std::uint8_t compression, std::uint32_t rows, const std::string& payload,
                                   std::uint32_t declared) {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(32, 4 * rows).dot_control();
    w.record_raw(tvr::kCyan, compression, 2, rows, 0, declared, payload).job_end();
    return w.bytes;
  }

  TempDir dir_;
  int files_ = 0;
};

TEST_F(TavikPrnRows, EncodedPlanesComeBackInEveryLayout) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    TavikEncodeOptions options;
    TavikPrnDecodeOptions decode;
  };
  const Case cases[] = {
      {"generic 1200x600 rle", 37, 21, {.x_dpi = 1200, .y_dpi = 600}, {}},
      {"generic 600x600 raw", 33, 18, {.x_dpi = 600, .y_dpi = 600, .rle = false, .band_rows = 5}, {}},
      {"generic 1200x1200 side by side", 61, 40, {.x_dpi = 1200, .y_dpi = 1200, .band_rows = 7, .records_across = 3},
       {.model = 2}},
      {"generic with preamble", 9, 3, {.preamble = true}, {}},
      {"R600 300 dpi", 23, 17, {.x_dpi = 300, .r600 = true},
       {.model = 1, .factory_calibration = 1, .image_width = 23, .image_height = 17}},
      {"R600 600 dpi", 23, 17, {.x_dpi = 600, .r600 = true},
       {.model = 1, .factory_calibration = 1, .image_width = 23, .image_height = 17}},
      {"R600 1200 dpi over two blocks", 45, 830, {.x_dpi = 1200, .r600 = true, .rle = false},
       {.model = 1, .factory_calibration = 1, .image_width = 45, .image_height = 830}},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    const TavikPlanes planes = random_planes(c.width, c.height, seed++);
    auto d = open(testing::encode_tavik_prn(planes, c.options), c.decode);
    expect_rows(*d, planes, c.name);
  }
}

TEST_F(TavikPrnRows, RowsGoForwardOnlyAndRewindStartsAgain) {
  const TavikPlanes planes = random_planes(16, 12, 7);
  auto d = open(testing::encode_tavik_prn(planes, TavikEncodeOptions{.band_rows = 4}));
  std::vector<std::uint8_t> row0, row5, again;
  std::string error;
  ASSERT_TRUE(d->read_row(0, row0, error)) << error;
  ASSERT_TRUE(d->read_row(5, row5, error)) << error;
  EXPECT_FALSE(d->read_row(3, again, error));
  EXPECT_EQ(error, "Tavik TVR rows must be read in page order");
  EXPECT_FALSE(d->read_row(5, again, error));
  EXPECT_TRUE(d->read_row(9, again, error)) << error;
  EXPECT_FALSE(d->read_row(12, again, error));

  d->rewind_rows();
  ASSERT_TRUE(d->read_row(0, again, error)) << error;
  EXPECT_EQ(again, row0);
  ASSERT_TRUE(d->read_row(5, again, error)) << error;
  EXPECT_EQ(again, row5);
}

TEST_F(TavikPrnRows, RowsNeedTheHeader) {
  const std::string path = (dir_ / "plain.prn").string();
  TavikPlanes planes(4, 4);
  testing::write_file(path, testing::encode_tavik_prn(planes));
  TavikPrnDecoder d(path, {});
  std::vector<std::uint8_t> row;
  std::string error = "untouched";
  EXPECT_FALSE(d.finish_rows(error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(d.read_row(0, row, error));
  EXPECT_EQ(error, "Tavik TVR rows must be read in page order");
}

TEST_F(TavikPrnRows, RunLengthPayloads) {
  struct Case {
    const char* name;
    std::string payload;
    std::vector<std::uint8_t> bytes;  // decoded, two a row
    const char* error;                // after the payload prefix; empty for success
  };
  const Case cases[] = {
      {"literal", std::string("\x01\x0A\x0B\x02\x0C\x0D\x0E", 7), {}, "RLE run crosses a row boundary"},
      {"literal and repeat", std::string("\x01\x0A\x0B\xFF\x55", 5), {0x0A, 0x0B, 0x55, 0x55}, ""},
      {"no-ops between runs", std::string("\x80\x00\x0A\x80\x00\x0B\x80\xFF\x55\x80\x80", 11),
       {0x0A, 0x0B, 0x55, 0x55}, ""},
      {"repeat crossing", std::string("\x00\x0A\xFE\x55", 4), {}, "RLE run crosses a row boundary"},
      {"ends early", std::string("\xFF\x01", 2), {}, "RLE ended before the row was complete"},
      {"repeat without data", std::string("\xFF\x01\xFF", 3), {}, "truncated RLE repeat"},
      {"literal without data", std::string("\xFF\x01\x01\x0A", 4), {}, "truncated RLE literal"},
      {"trailing data", std::string("\xFF\x01\xFF\x02\x80\x05", 6), {}, "unexpected trailing RLE data"},
  };
  for (const Case& c : cases) {
    auto d = open(single_record(5, 2, c.payload, static_cast<std::uint32_t>(c.payload.size())));
    ASSERT_EQ(d->records().size(), 1u) << c.name;
    std::vector<std::uint8_t> row;
    std::string error;
    const bool ok = d->read_row(0, row, error);
    if (*c.error == '\0') {
      ASSERT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(row[0], c.bytes[0]) << c.name;
      ASSERT_TRUE(d->read_row(1, row, error)) << c.name << ": " << error;
      EXPECT_EQ(row[0], c.bytes[2]) << c.name;
      EXPECT_EQ(row[1], c.bytes[3]) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, "Tavik TVR raster payload at byte " + std::to_string(d->records()[0].payload_offset) + ": " +
                           c.error)
          << c.name;
    }
  }
  // Three bytes a row from 0x02 0x0A 0x0B 0x0C, and 0xFE 0x55 for three
  // repeats, as PackBits defines them.
  tvr::Writer w;
  w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(48, 8).dot_control();
  w.record_raw(tvr::kCyan, 5, 3, 2, 0, 6, std::string("\x02\x0A\x0B\x0C\xFE\x55", 6)).job_end();
  auto d = open(w.bytes);
  std::vector<std::uint8_t> row;
  std::string error;
  ASSERT_TRUE(d->read_row(0, row, error)) << error;
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.begin() + 3), (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C}));
  ASSERT_TRUE(d->read_row(1, row, error)) << error;
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.begin() + 3), (std::vector<std::uint8_t>{0x55, 0x55, 0x55}));
}

TEST_F(TavikPrnRows, TwoRecordsOfOneInkMayNotShareAPixel) {
  const auto page = [](std::uint8_t second_colour, std::uint8_t second_byte) {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 16).dot_control();
    w.record(tvr::kMagenta, {0x30, 0x00}, 1, false);  // pixel (1, 0), rows 0 and 1
    w.cr().y(4).record(second_colour, {second_byte}, 1, false).job_end();  // row 1
    return w.bytes;
  };
  std::vector<std::uint8_t> row;
  std::string error;
  // The first record's second row is empty: no clash.
  auto quiet = open(page(tvr::kMagenta, 0x30));
  ASSERT_TRUE(quiet->read_row(0, row, error)) << error;
  ASSERT_TRUE(quiet->read_row(1, row, error)) << error;

  tvr::Writer clash;
  clash.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 16).dot_control();
  clash.record(tvr::kMagenta, {0x30, 0x30}, 1, false);
  const std::size_t second_payload = clash.bytes.size() + 1 + 9 + 14;  // CR, feed, record command
  clash.cr().y(4).record(tvr::kMagenta, {0x10}, 1, false).job_end();
  auto d = open(clash.bytes);
  ASSERT_EQ(d->records()[1].payload_offset, second_payload);
  ASSERT_TRUE(d->read_row(0, row, error)) << error;
  EXPECT_FALSE(d->read_row(1, row, error));
  EXPECT_EQ(error, "Tavik TVR has overlapping dots in the same ink channel at payload byte " +
                       std::to_string(second_payload));

  // Another ink may print the same pixel.
  tvr::Writer inks;
  inks.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 16).dot_control();
  inks.record(tvr::kMagenta, {0x30, 0x30}, 1, false).cr().y(4).record(tvr::kBlack, {0x30}, 1, false).job_end();
  auto e = open(inks.bytes);
  ASSERT_TRUE(e->read_row(0, row, error)) << error;
  ASSERT_TRUE(e->read_row(1, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 4, 1, 1), 3);
  EXPECT_EQ(plane_pixel(row, 4, 3, 1), 3);
}

TEST_F(TavikPrnRows, OverlapOnSharedColumnsAwayFromByteBoundaries) {
  // Two cyan records on the same row, the second starting at column 3 (off
  // a byte boundary for the first): a clash at column 5 only.
  const auto page = [](std::uint8_t second) {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(40, 4).dot_control();
    w.record(tvr::kCyan, {0x00, 0x30}, 2, false);                // column 5
    w.cr().x(12).record(tvr::kCyan, {second}, 1, false).job_end();  // columns 3..6
    return w.bytes;
  };
  std::vector<std::uint8_t> row;
  std::string error;
  auto apart = open(page(0xC0));  // column 3
  EXPECT_TRUE(apart->read_row(0, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 10, 0, 3), 3);
  EXPECT_EQ(plane_pixel(row, 10, 0, 5), 3);
  auto together = open(page(0x0C));  // column 5
  EXPECT_FALSE(together->read_row(0, row, error));
  EXPECT_NE(error.find("overlapping dots in the same ink channel"), std::string::npos);
}

TEST_F(TavikPrnRows, RecordsRightOfThePageAreCheckedButContributeNothing) {
  const auto page = [](const std::string& payload) {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 4).dot_control();
    w.record(tvr::kCyan, {0xFF}, 1, false);
    w.record_raw(tvr::kYellow, 5, 1, 1, 0, static_cast<std::uint32_t>(payload.size()), payload).job_end();
    return w.bytes;
  };
  std::vector<std::uint8_t> row;
  std::string error;
  auto good = open(page(std::string("\x00\xFF", 2)));
  ASSERT_EQ(good->records()[1].x_origin, 4u);
  ASSERT_TRUE(good->read_row(0, row, error)) << error;
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0xFF, 0, 0, 0, 0}));
  auto bad = open(page(std::string("\x00", 1)));
  EXPECT_FALSE(bad->read_row(0, row, error));
  EXPECT_NE(error.find(": truncated RLE literal"), std::string::npos) << error;
}

// R600 cases: a 600 dpi canvas of 8 x 8 pixels on a generous paper.
class TavikR600Rows : public TavikPrnRows {
 protected:
  static constexpr TavikPrnDecodeOptions kOptions{.model = 1, .factory_calibration = 1, .image_width = 8,
                                                 .image_height = 8};
  static tvr::Writer page() {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(300, 1, 1).print_mode(0x3540).paper(64, 64);
    w.margins(-3192, 64).dot_control();
    return w;
  }
  // A magenta packet (no extra row offset) whose nozzle row 0 lands on page
  // row `row_origin`, at pixel column `x_origin`; `drops` sets nozzle rows.
  static void packet(tvr::Writer& w, std::int64_t row_origin, std::uint32_t x_origin,
                     const std::vector<std::pair<std::uint32_t, std::uint8_t>>& drops) {
    std::vector<std::uint8_t> packed(400, 0);
    for (const auto& [nozzle, byte] : drops) packed[nozzle] = byte;
    w.cr().position('V', static_cast<std::uint32_t>((row_origin + 916) * 4)).x(x_origin * 4);
    w.record(tvr::kMagenta, packed, 1, true, 1);
  }
};

TEST_F(TavikR600Rows, NozzlesAboveThePageAreDropped) {
  tvr::Writer w = page();
  packet(w, -10, 0, {{4, 0xC0}, {5, 0x40}});  // nozzle 4 is page row -2, nozzle 5 page row 0
  w.job_end();
  // Nozzle 4 lies above the page: a drop there is outside the canvas.
  auto above = open(w.bytes, kOptions);
  std::vector<std::uint8_t> row;
  std::string error;
  EXPECT_FALSE(above->read_row(0, row, error));
  EXPECT_NE(error.find("active drop outside the independently declared image canvas"), std::string::npos);
  EXPECT_NE(error.find(", nozzle row 4"), std::string::npos) << error;

  tvr::Writer ok = page();
  packet(ok, -10, 0, {{5, 0x40}, {6, 0x80}});
  ok.job_end();
  auto d = open(ok.bytes, kOptions);
  ASSERT_TRUE(d->read_row(0, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 8, 1, 0), 1);
  ASSERT_TRUE(d->read_row(1, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 8, 1, 0), 0);
  ASSERT_TRUE(d->read_row(2, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 8, 1, 0), 2);
  EXPECT_TRUE(d->finish_rows(error)) << error;
}

TEST_F(TavikR600Rows, ColumnPhasesInterleaveAndSamePhaseClashes) {
  std::vector<std::uint8_t> row;
  std::string error;
  tvr::Writer w = page();
  packet(w, 0, 0, {{0, 0xC0}});
  packet(w, 0, 1, {{0, 0xC0}});
  w.job_end();
  auto d = open(w.bytes, kOptions);
  ASSERT_TRUE(d->read_row(0, row, error)) << error;
  EXPECT_EQ(plane_pixel(row, 8, 1, 0), 3);
  EXPECT_EQ(plane_pixel(row, 8, 1, 1), 3);

  tvr::Writer same = page();
  packet(same, 0, 0, {{0, 0x30}});  // column 2
  packet(same, 0, 2, {{0, 0xC0}});  // column 2 again
  same.job_end();
  auto e = open(same.bytes, kOptions);
  EXPECT_FALSE(e->read_row(0, row, error));
  EXPECT_NE(error.find("overlapping dots in the same ink channel"), std::string::npos) << error;
}

TEST_F(TavikR600Rows, DropsBelowTheCanvasFailWhenChecked) {
  std::vector<std::uint8_t> row;
  std::string error;
  // A packet wholly below the 8-row canvas is only decoded by finish_rows.
  tvr::Writer below = page();
  packet(below, 0, 0, {{0, 0x40}});
  packet(below, 9, 0, {{0, 0x40}});
  below.job_end();
  auto d = open(below.bytes, kOptions);
  for (std::uint32_t y = 0; y < 8; ++y) ASSERT_TRUE(d->read_row(y, row, error)) << error;
  EXPECT_FALSE(d->finish_rows(error));
  EXPECT_EQ(error, "Tavik R600 active drop outside the independently declared image canvas at payload byte " +
                       std::to_string(d->records()[1].payload_offset) + ", nozzle row 0");

  // The same drop in a packet that reaches the canvas fails as it loads.
  tvr::Writer reaching = page();
  packet(reaching, 0, 0, {{0, 0x40}, {5, 0x40}});  // nozzle 5 is page row 10
  reaching.job_end();
  auto e = open(reaching.bytes, kOptions);
  EXPECT_FALSE(e->read_row(0, row, error));
  EXPECT_NE(error.find(", nozzle row 5"), std::string::npos) << error;

  // Drops right of the canvas are refused too.
  tvr::Writer right = page();
  packet(right, 0, 7, {{0, 0x10}});  // pixel 1 of a record at column 7 is column 9
  right.job_end();
  auto f = open(right.bytes, kOptions);
  EXPECT_FALSE(f->read_row(0, row, error));
  EXPECT_NE(error.find("outside the independently declared image canvas"), std::string::npos) << error;
}

TEST_F(TavikPrnRows, TallOverlappingBandsHitTheMemoryLimit) {
  // Two zero-filled records of 64 KiB a row and 1024 rows cover the same
  // rows: together twice what the window may hold.
  const auto all_zero_rle = [](std::uint32_t bytes_per_row, std::uint32_t rows) {
    std::string payload;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t left = bytes_per_row; left > 0;) {
        const std::uint32_t run = std::min<std::uint32_t>(left, 128);
        payload += static_cast<char>(257 - run);
        payload += '\0';
        left -= run;
      }
    }
    return payload;
  };
  const std::string payload = all_zero_rle(65535, 1024);
  tvr::Writer w;
  w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(65535 * 16, 4096).dot_control();
  w.record_raw(tvr::kCyan, 5, 65535, 1024, 0, static_cast<std::uint32_t>(payload.size()), payload);
  w.cr().record_raw(tvr::kBlack, 5, 65535, 1024, 0, static_cast<std::uint32_t>(payload.size()), payload).job_end();
  auto d = open(w.bytes);
  std::vector<std::uint8_t> row;
  std::string error;
  EXPECT_FALSE(d->read_row(0, row, error));
  EXPECT_EQ(error, "Tavik TVR overlapping bands exceed the decoder memory limit");
  EXPECT_LE(d->band_bytes(), 67108864u);
}

}  // namespace
}  // namespace dtf

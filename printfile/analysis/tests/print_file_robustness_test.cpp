// Hostile print files: mutated and truncated copies of generated Tavik PRN
// and board files, and small files that claim huge sizes, fed to the PRN
// decoder, the print-file inspector and the conversion analysis. Every
// file is either read or refused with a message; nothing crashes, loops or
// allocates what the file cannot justify. Run under the sanitizer build as
// well (the Slow instantiation holds the long run).

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "printfile/analysis/print_file_conversion_analysis.h"
#include "rip/board_file/print_file_inspector.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TavikEncodeOptions;
using testing::TavikPlanes;
namespace tvr = testing::tvr;

constexpr TavikPrnDecodeOptions kR600{.model = 1, .factory_calibration = 1, .image_width = 37, .image_height = 19};
// Rows read per decoded file: a mutated page may claim millions of rows,
// and reading them is work in proportion to the claim, not a fault.
constexpr std::uint32_t kRowsToRead = 64;
constexpr std::uint64_t kAnalysisPixelBudget = 1u << 22;

TavikPlanes seed_planes(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  TavikPlanes planes(width, height);
  std::mt19937 random(seed);
  for (int p = 0; p < 5; ++p) {
    for (auto& v : planes.levels[p]) v = random() % 3 == 0 ? static_cast<std::uint8_t>(random() % 4) : 0;
  }
  return planes;
}

struct Seed {
  const char* name;
  std::string bytes;
  TavikPrnDecodeOptions options;
};

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  out.push_back({"generic rle", testing::encode_tavik_prn(seed_planes(37, 19, 1), TavikEncodeOptions{.band_rows = 5}),
                 {}});
  out.push_back({"generic raw 600",
                 testing::encode_tavik_prn(seed_planes(22, 9, 2),
                                           TavikEncodeOptions{.x_dpi = 600, .y_dpi = 600, .rle = false, .band_rows = 4,
                                                              .records_across = 2}),
                 {}});
  {
    tvr::Writer w;
    w.exit_packet_mode().enter_remote().remote("ST", "abc").job(1).exit_remote().reset().graphics();
    w.units(1, 1, 1, 2400).resolution(2400, 2, 2).paper(64, 64).page_length(40).dot_control().thumbnail("thumb");
    w.record(tvr::kBlack, {0xC0, 0x30, 0x0C, 0x03}, 2, true).cr().y(4).record(tvr::kWhite, {0xFF, 0xAA}, 2, false);
    out.push_back({"hand-made", w.job_end().bytes, {}});
  }
  out.push_back({"R600", testing::encode_tavik_prn(seed_planes(37, 19, 3), TavikEncodeOptions{.x_dpi = 600, .r600 = true}),
                 kR600});
  const auto level = [](std::uint32_t s, std::uint32_t x, std::uint32_t y) { return (x * 3 + y + s) % 4; };
  out.push_back({"Hoson board", testing::board_print_file_bytes(0x5555, 23, 7, 6, level), {}});
  out.push_back({"BYHX board", testing::board_print_file_bytes(0x58485942, 13, 5, 5, level), {}});
  return out;
}

std::string mutate(std::string bytes, std::mt19937& random) {
  const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const std::size_t at = pick(bytes.size());
    switch (random() % 7) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 1: {
        static const char kInteresting[] = {0, 1, 0x7F, static_cast<char>(0x80), static_cast<char>(0xFF), 0x1B, 0x0C};
        bytes[at] = kInteresting[random() % sizeof kInteresting];
        break;
      }
      case 2: {  // a large little-endian word
        static const std::uint32_t kWords[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x04000000u, 0x20000000u, 0x10000u, 0};
        const std::uint32_t word = kWords[random() % std::size(kWords)];
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(word >> (8 * i));
        break;
      }
      case 3:
        bytes.resize(at);  // truncated
        break;
      case 4:
        bytes.erase(at, 1 + pick(16));
        break;
      case 5:
        bytes.insert(at, bytes.substr(pick(bytes.size()), 1 + pick(16)));
        break;
      default:
        bytes[at] = static_cast<char>(random());
        break;
    }
  }
  return bytes;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Decodes what the decoder accepts, a bounded number of rows, and checks
// every refusal carries one of the decoder's messages.
void exercise_decoder(const std::string& path, const TavikPrnDecodeOptions& options) {
  TavikPrnDecoder decoder(path, options);
  std::string error;
  if (!decoder.read_header(error)) {
    EXPECT_TRUE(starts_with(error, "Tavik TVR at byte ")) << error;
    return;
  }
  EXPECT_TRUE(decoder.recognized());
  std::vector<std::uint8_t> row;
  const std::uint32_t rows = std::min(decoder.height(), kRowsToRead);
  const std::uint64_t row_bytes = (std::uint64_t{decoder.width()} + 3) / 4 * 5;
  bool ok = true;
  for (std::uint32_t r = 0; ok && r < rows && row_bytes <= (1u << 20); ++r) {
    ok = decoder.read_row(r, row, error);
    if (ok) {
      EXPECT_EQ(row.size(), row_bytes);
    }
    EXPECT_LE(decoder.band_bytes(), 67108864u);
  }
  if (ok) ok = decoder.finish_rows(error);
  if (!ok) {
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(starts_with(error, "Tavik TVR") || starts_with(error, "Tavik R600")) << error;
  }
}

void exercise(const std::string& path, const TavikPrnDecodeOptions& options) {
  exercise_decoder(path, options);

  const PrintFileBodyInspection body = inspect_print_file_body(path, 4);
  if (!body.stats_valid) {
    EXPECT_FALSE(body.body_error.empty());
  }
  EXPECT_FALSE(format_print_file_body_inspection(body).empty());

  const PrintFileConversionAnalysis header = inspect_print_file_header_for_conversion(path, options);
  if (!header.error.empty()) {
    EXPECT_TRUE(header.slots.empty()) << header.error;
    return;
  }
  EXPECT_EQ(header.slots.size(), header.channels);
  if (std::uint64_t{header.width} * header.height > kAnalysisPixelBudget) return;
  const PrintFileConversionAnalysis dots = analyze_print_file_dots(path, options);
  if (dots.error.empty()) {
    ASSERT_TRUE(dots.dots_analyzed);
    for (const PrintFileDotStats& s : dots.slots) {
      EXPECT_EQ(s.zero_dots + s.s_dots + s.m_dots + s.l_dots, s.total_pixels);
    }
  } else {
    EXPECT_TRUE(dots.slots.empty());
    EXPECT_FALSE(dots.dots_analyzed);
  }
}

class PrintFileRobustness : public ::testing::TestWithParam<int> {};

TEST_P(PrintFileRobustness, MutatedFilesAreReadOrRefusedWithAMessage) {
  testing::TempDir dir;
  const std::string path = (dir / "mutated.prn").string();
  const std::vector<Seed> all = seeds();
  for (const Seed& seed : all) {
    testing::write_file(path, seed.bytes);
    std::string error;
    TavikPrnDecoder check(path, seed.options);
    if (std::string(seed.name).find("board") == std::string::npos) {
      ASSERT_TRUE(check.read_header(error)) << seed.name << ": " << error;  // the seeds themselves are sound
    }
  }
  std::mt19937 random(static_cast<std::uint32_t>(GetParam()));
  const int files = GetParam() >= 1000 ? 3000 : 300;
  for (int i = 0; i < files; ++i) {
    const Seed& seed = all[static_cast<std::size_t>(i) % all.size()];
    testing::write_file(path, mutate(seed.bytes, random));
    SCOPED_TRACE(std::string(seed.name) + " mutation " + std::to_string(i));
    exercise(path, seed.options);
    // Board files and PRN files are tried the other way round as well.
    if (i % 5 == 0) exercise(path, seed.options.model == 1 ? TavikPrnDecodeOptions{} : kR600);
  }
}

INSTANTIATE_TEST_SUITE_P(Quick, PrintFileRobustness, ::testing::Values(7));
INSTANTIATE_TEST_SUITE_P(Slow, PrintFileRobustness, ::testing::Values(1001, 2002));

// Every truncation of a sound file that cuts into the job is refused.
TEST(PrintFileRobustnessTruncation, EveryCutOfAJobIsRefused) {
  testing::TempDir dir;
  const std::string path = (dir / "cut.prn").string();
  const std::string bytes =
      testing::encode_tavik_prn(seed_planes(11, 6, 9), TavikEncodeOptions{.band_rows = 3});
  for (std::size_t size = 3; size < bytes.size(); ++size) {
    testing::write_file(path, bytes.substr(0, size));
    TavikPrnDecoder decoder(path, {});
    std::string error;
    EXPECT_FALSE(decoder.read_header(error)) << size;
    EXPECT_TRUE(starts_with(error, "Tavik TVR at byte ")) << size << ": " << error;
  }
}

// Small files whose fields claim far more than they hold.
TEST(PrintFileRobustnessClaims, HugeClaimsAreRefusedWithoutAllocatingThem) {
  testing::TempDir dir;
  const std::string path = (dir / "claim.prn").string();
  const auto page = [] {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(64, 64).dot_control();
    return w;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::string thumbnail_claim = page().bytes + std::string("\x1B(Q\xFF\xFF\xFF\xFF\0\x01\xF9\xFF\xFF\xFF", 13);
  const Case cases[] = {
      {"thumbnail of 4 GiB", thumbnail_claim, "invalid thumbnail payload"},
      {"raster payload of 64 MiB",
       page().record_raw(tvr::kCyan, 5, 65535, 1024, 0, 67108864, "\x80\x80").bytes, "truncated raster payload"},
      {"raw record larger than the limit",
       page().record_raw(tvr::kCyan, 4, 65535, 65535, 0, 0xFFFFFFFFu, "").bytes, "invalid or oversized raster record"},
      {"remote command of 64 KiB", tvr::Writer().exit_packet_mode().enter_remote().bytes + "AB\xFF\xFF",
       "truncated remote command payload"},
      {"JX attribute longer than its command",
       tvr::Writer().exit_packet_mode().enter_remote().remote("JX", std::string("\0\0\x01\x09\x01", 5)).bytes,
       "invalid JX job attribute"},
      {"paper beyond the coordinate limit", tvr::Writer().job_start().units(16, 16, 16, 2400).paper(536870911, 4).bytes,
       "invalid or cancelled paper size"},
  };
  for (const Case& c : cases) {
    testing::write_file(path, c.bytes);
    TavikPrnDecoder decoder(path, {});
    std::string error;
    EXPECT_FALSE(decoder.read_header(error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }

  // Board headers claiming 2^32 rows, or a body beyond 64 bits, in 48 bytes.
  testing::write_file(path, testing::print_file_bytes(testing::standard_header(8, 0xFFFFFFFFu, 4, 2), ""));
  const PrintFileBodyInspection body = inspect_print_file_body(path, 4);
  EXPECT_FALSE(body.stats_valid);
  EXPECT_EQ(body.body_error, "truncated body while reading row-cycle");
  EXPECT_EQ(analyze_print_file_dots(path, {}).error, "body size does not match header");
  testing::write_file(path, testing::print_file_bytes(testing::standard_header(8, 0xFFFFFFFFu, 0x10000000u, 17), ""));
  EXPECT_EQ(analyze_print_file_dots(path, {}).error, "expected body size overflows 64-bit range");
}

}  // namespace
}  // namespace dtf

#include "rip/board_file/print_file_inspector.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/rip/print_file_test_support.h"
#include "testing/support/child_peak_memory.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::print_file_bytes;
using testing::standard_header;
using testing::TempDir;
using testing::write_file;

std::uint64_t fnv(const std::string& bytes) {
  return fnv1a64_update(kFnvOffsetBasis64, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(PrintFileInspector, HashIsFnv1aWithTheSystemsOffsetBasis) {
  EXPECT_EQ(fnv(""), 0x14650FB0739D0383ull);
  EXPECT_EQ(fnv(std::string(1, '\0')), 0x44BD2BD473CCF799ull);
  EXPECT_EQ(fnv("abc"), 0xE16801510DB89EFDull);
}

TEST(PrintFileInspector, ShortFilesReportTheMissingHeader) {
  TempDir dir;
  write_file(dir / "short.prt", std::string(47, '\x55'));
  const PrintFileInspection shorter = inspect_print_file((dir / "short.prt").string());
  EXPECT_FALSE(shorter.header_valid);
  EXPECT_EQ(shorter.header_size, 48u);
  EXPECT_EQ(shorter.error, "file is smaller than 48-byte header");
  const std::string report = format_print_file_inspection(shorter);
  EXPECT_NE(report.find("file_size: 47\nheader_size: 48\nheader: <unavailable>\n"
                        "error: file is smaller than 48-byte header\n"),
            std::string::npos)
      << report;

  write_file(dir / "byhx.prt", "BYHX" + std::string(56, '\0'));
  const PrintFileInspection byhx = inspect_print_file((dir / "byhx.prt").string());
  EXPECT_FALSE(byhx.header_valid);
  EXPECT_EQ(byhx.magic, 1481136450u);
  EXPECT_EQ(byhx.error, "file is smaller than 84-byte BYHX header");

  const PrintFileInspection missing = inspect_print_file((dir / "absent.prt").string());
  EXPECT_EQ(missing.file_size, ~std::uint64_t{0});
  EXPECT_EQ(missing.error.rfind("cannot stat file: ", 0), 0u) << missing.error;

  const PrintFileBodyInspection body = inspect_print_file_body((dir / "short.prt").string(), 4);
  EXPECT_EQ(body.body_error, "file is smaller than 48-byte header");
  EXPECT_FALSE(body.stats_valid);
}

TEST(PrintFileInspector, ByhxHeaderOffsets) {
  TempDir dir;
  // width 5 at 8, height 2 at 12, 3 slots at 16, stride 2 at 36.
  const std::vector<std::uint32_t> words = {0x58485942, 3, 5, 2, 3, 2, 720, 1800, 0, 2, 0, 6, 0, 768,
                                            0, 0, 0, 0, 0, 0, 0};
  write_file(dir / "b.prt", print_file_bytes(words, std::string(12, '\x01')));
  const PrintFileInspection r = inspect_print_file((dir / "b.prt").string());
  ASSERT_TRUE(r.header_valid) << r.error;
  EXPECT_EQ(r.header_size, 84u);
  EXPECT_EQ(r.width, 5u);
  EXPECT_EQ(r.height, 2u);
  EXPECT_EQ(r.channels, 3u);
  EXPECT_EQ(r.stride, 2u);
  EXPECT_EQ(r.x_dpi, 720u);
  EXPECT_EQ(r.field24, 3u);
  EXPECT_EQ(r.field36, 0u);
  EXPECT_EQ(r.field44, 6u);
  EXPECT_TRUE(r.body_matches);
}

TEST(PrintFileInspector, OneRowCycleShortIsABodyMismatch) {
  TempDir dir;
  const std::string path = (dir / "cut.prt").string();
  // 3 rows of 2 slots x 4 bytes promised, 2 written.
  write_file(path, print_file_bytes(standard_header(16, 3, 4, 2), std::string(16, '\x11')));
  const PrintFileInspection header = inspect_print_file(path);
  EXPECT_TRUE(header.header_valid);
  EXPECT_TRUE(header.error.empty());
  EXPECT_EQ(header.expected_body_size, 24u);
  EXPECT_EQ(header.actual_body_size, 16u);
  EXPECT_FALSE(header.body_matches);

  const PrintFileBodyInspection body = inspect_print_file_body(path, 8);
  EXPECT_TRUE(body.body_error.empty()) << body.body_error;
  EXPECT_EQ(body.total_row_cycles, 2u);
  EXPECT_EQ(body.total_row_count, 3u);
  EXPECT_FALSE(body.row_cycle_layout_valid);
  EXPECT_TRUE(body.stats_valid);
  EXPECT_EQ(body.slots.at(0).bytes, 8u);
}

TEST(PrintFileInspector, BodyShorterThanOneCycleIsTruncated) {
  TempDir dir;
  const std::string path = (dir / "t.prt").string();
  write_file(path, print_file_bytes(standard_header(16, 3, 4, 2), std::string(5, '\x11')));
  const PrintFileBodyInspection body = inspect_print_file_body(path, 8);
  EXPECT_EQ(body.total_row_cycles, 0u);
  EXPECT_EQ(body.body_error, "truncated body while reading row-cycle");
  EXPECT_FALSE(body.stats_valid);
  EXPECT_TRUE(body.slots.empty());
  EXPECT_TRUE(body.slot_pairs.empty());
  EXPECT_TRUE(body.first_row_cycle_hashes.empty());
  EXPECT_EQ(body.bytes_per_slot, 4u);
}

// A 64-byte file whose header claims 256 MiB row cycles: the body's size is
// compared before a cycle's buffer is taken, so the refusal costs nothing
// (measured in a child process by its peak resident size).
TEST(PrintFileInspector, ShortBodyIsRefusedBeforeItsCycleIsAllocated) {
  TempDir dir;
  const std::string path = (dir / "claim.prt").string();
  write_file(path, print_file_bytes(standard_header(1u << 29, 3, 1u << 27, 2), std::string(16, '\x11')));
  const testing::ChildRun run = testing::run_measured_in_child([&] {
    const PrintFileBodyInspection body = inspect_print_file_body(path, 8);
    if (body.body_error != "truncated body while reading row-cycle" || body.stats_valid) {
      throw std::runtime_error("unexpected result: " + body.body_error);
    }
  });
  ASSERT_TRUE(run.finished);
  EXPECT_FALSE(run.threw) << run.message;
  EXPECT_LT(run.peak_rise_bytes, 16u << 20);
}

TEST(PrintFileInspector, LayoutLimitsStopTheBodyPass) {
  TempDir dir;
  struct Case {
    std::vector<std::uint32_t> words;
    const char* header_error;
    const char* body_error;
  };
  const Case cases[] = {
      {standard_header(16, 1, 0, 2), "", "invalid row-cycle layout in header"},
      {standard_header(16, 1, 4, 17), "", "channel count exceeds inspector safety limit"},
      {standard_header(1u << 30, 1, 1u << 28, 2), "", "row-cycle size exceeds inspector safety limit"},
      {standard_header(16, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), "expected body size overflows 64-bit range",
       "expected body size overflows 64-bit range"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "l.prt").string();
    write_file(path, print_file_bytes(c.words, std::string(8, '\0')));
    const PrintFileBodyInspection body = inspect_print_file_body(path, 8);
    EXPECT_TRUE(body.inspection.header_valid);
    EXPECT_EQ(body.inspection.error, c.header_error);
    EXPECT_EQ(body.body_error, c.body_error);
    EXPECT_FALSE(body.stats_valid);
  }
}

TEST(PrintFileInspector, ZeroHeightHasValidEmptyStatistics) {
  TempDir dir;
  const std::string path = (dir / "z.prt").string();
  write_file(path, print_file_bytes(standard_header(16, 0, 4, 3), ""));
  const PrintFileBodyInspection body = inspect_print_file_body(path, 0);
  EXPECT_EQ(body.inspection.expected_body_size, 0u);
  EXPECT_TRUE(body.inspection.body_matches);
  ASSERT_TRUE(body.stats_valid) << body.body_error;
  ASSERT_EQ(body.slots.size(), 3u);
  for (const auto& slot : body.slots) EXPECT_EQ(slot.occupancy, "zero");
  ASSERT_EQ(body.slot_pairs.size(), 3u);
  for (const auto& pair : body.slot_pairs) {
    EXPECT_EQ(pair.bytes, 0u);
    EXPECT_FALSE(pair.exact);
  }
  EXPECT_NE(format_print_file_body_inspection(body).find("first_row_cycle_hashes: <none>\n"), std::string::npos);
}

TEST(PrintFileInspector, SlotStatisticsAndDuplicatePairs) {
  TempDir dir;
  const std::string path = (dir / "s.prt").string();
  // Two cycles of four 4-byte slots: slot 0 dense, slot 1 equal to slot 0,
  // slots 2 and 3 empty; slot 2 gets one byte in the second cycle.
  std::string body;
  body += std::string("\x01\x02\x03\x04", 4) + std::string("\x01\x02\x03\x04", 4) + std::string(8, '\0');
  body += std::string("\x05\x06\x07\x08", 4) + std::string("\x05\x06\x07\x08", 4) + std::string("\0\0\x09\0", 4) +
          std::string(4, '\0');
  write_file(path, print_file_bytes(standard_header(16, 2, 4, 4), body));
  const PrintFileBodyInspection r = inspect_print_file_body(path, 1);
  ASSERT_TRUE(r.stats_valid) << r.body_error;
  EXPECT_TRUE(r.row_cycle_layout_valid);
  EXPECT_EQ(r.row_cycle_bytes, 16u);
  ASSERT_EQ(r.first_row_cycle_hashes.size(), 1u);
  EXPECT_EQ(r.first_row_cycle_hashes[0], fnv(body.substr(0, 16)));
  EXPECT_EQ(r.slots[0].hash, fnv(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
  EXPECT_EQ(r.slots[0].occupancy, "dense");
  EXPECT_EQ(r.slots[2].nonzero, 1u);
  EXPECT_DOUBLE_EQ(r.slots[2].ratio, 0.125);
  EXPECT_EQ(r.slots[2].occupancy, "mixed");
  EXPECT_EQ(r.slots[3].occupancy, "zero");
  ASSERT_EQ(r.slot_pairs.size(), 6u);
  EXPECT_EQ(r.slot_pairs[0].slot_a, 0u);
  EXPECT_EQ(r.slot_pairs[0].slot_b, 1u);
  EXPECT_TRUE(r.slot_pairs[0].exact);
  EXPECT_EQ(r.slot_pairs[5].slot_a, 2u);
  EXPECT_EQ(r.slot_pairs[5].slot_b, 3u);
  EXPECT_EQ(r.slot_pairs[5].equal, 7u);
  ASSERT_EQ(r.first_row_cycle_slots.size(), 4u);
  EXPECT_EQ(r.first_row_cycle_slots[1], (std::vector<std::uint8_t>{1, 2, 3, 4}));

  // The all-zero pair is exact too; only the slot ratio filter drops it.
  const auto all = find_duplicate_slot_pairs(r, 1.0, 0.0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].slot_a, 0u);
  PrintFileBodyInspection empty_slots = r;
  empty_slots.slot_pairs[5].equal = empty_slots.slot_pairs[5].bytes;
  empty_slots.slot_pairs[5].ratio = 1.0;
  EXPECT_EQ(find_duplicate_slot_pairs(empty_slots, 1.0, 0.0).size(), 2u);
  EXPECT_EQ(find_duplicate_slot_pairs(empty_slots, 1.0, 0.01).size(), 1u);

  const std::string report = format_print_file_body_inspection(r);
  EXPECT_NE(report.find("magic: 21845\n"), std::string::npos);
  EXPECT_NE(report.find("row_cycle_layout_valid: yes\n"), std::string::npos);
  EXPECT_NE(report.find("slot[2]: bytes=8 nonzero=1 ratio=0.125 occupancy=mixed hash=0x"), std::string::npos);
  EXPECT_NE(report.find("slot_pair[0,1]: equal=8/8 ratio=1 exact=yes\n"), std::string::npos);
  EXPECT_NE(report.find("slot_pair[2,3]: equal=7/8 ratio=0.875 exact=no\n"), std::string::npos);
}

TEST(PrintFileInspector, SplitRowCycleRefusesInconsistentShapes) {
  const std::vector<std::uint8_t> cycle = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(split_row_cycle_slots(cycle, 2, 3).size(), 3u);
  EXPECT_TRUE(split_row_cycle_slots(cycle, 3, 3).empty());
  EXPECT_TRUE(split_row_cycle_slots(cycle, 0, 3).empty());
  EXPECT_TRUE(split_row_cycle_slots(cycle, 6, 0).empty());
  EXPECT_TRUE(split_row_cycle_slots(std::vector<std::uint8_t>(17), 1, 17).empty());
}

TEST(PrintFileInspector, RobustnessAgainstRandomHeadersAndBodies) {
  TempDir dir;
  const std::string path = (dir / "r.prt").string();
  std::mt19937 rng(42);
  int body_passes = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint32_t> words(21);
    for (auto& w : words) w = rng();
    if (i % 3 == 0) words[0] = 0x58485942;
    if (i % 2 == 0) {  // plausible small layouts reach the body pass
      const bool byhx = i % 3 == 0;
      words[byhx ? 4 : 7] = rng() % 18;  // slots
      words[byhx ? 9 : 3] = rng() % 9;   // stride
      words[byhx ? 3 : 4] = rng() % 5;   // height
    }
    std::string body(rng() % 200, '\0');
    for (auto& c : body) c = static_cast<char>(rng());
    std::string bytes = print_file_bytes(words, body);
    bytes.resize(rng() % bytes.size());
    write_file(path, bytes);
    const PrintFileBodyInspection r = inspect_print_file_body(path, rng() % 4);
    EXPECT_FALSE(format_print_file_body_inspection(r).empty());
    if (r.stats_valid) {
      EXPECT_EQ(r.slots.size(), r.inspection.channels);
      ++body_passes;
    }
  }
  EXPECT_GT(body_passes, 10);
}

}  // namespace
}  // namespace dtf

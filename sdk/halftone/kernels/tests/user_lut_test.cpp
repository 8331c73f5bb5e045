// The user LUT built from the job's spot colour table: its two packings, the
// clear flag, the refusals, and the one packing each ink precision's kernels
// read.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"
#include "sdk/halftone/kernels/user_lut.h"

namespace {

// A spot colour table: header, then `rows` rows of `channels` values.
std::vector<uint8_t> Table(int channels, int value_size_byte, int rows, uint32_t first_value = 1) {
  const int value_size = value_size_byte == 0 ? 1 : value_size_byte;
  std::vector<uint8_t> t = {static_cast<uint8_t>(channels), static_cast<uint8_t>(value_size_byte),
                            static_cast<uint8_t>(rows & 0xFF), static_cast<uint8_t>(rows >> 8)};
  uint32_t v = first_value;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < channels; ++c, ++v) {
      t.push_back(static_cast<uint8_t>(value_size == 1 ? v & 0xFF : (v * 257) & 0xFF));
      if (value_size == 2) t.push_back(static_cast<uint8_t>(((v * 257) >> 8) & 0xFF));
    }
  }
  return t;
}

TEST(UserLut, PacksEachValueSizeInItsNodeLayout) {
  kt::GuardedArena arena;
  const std::vector<uint8_t> t8 = Table(5, 1, 2);
  const uint32_t* lut8 = P2l_CreateTVR2LutUserData(t8.data(), t8.size(), 0, {5, -1}, 1, arena.Manager());
  ASSERT_NE(lut8, nullptr);
  // 8-bit: two words per entry, values at shifts 0, 16, 8, 24.
  EXPECT_EQ(lut8[0], 1u | (2u << 16) | (3u << 8) | (4u << 24));
  EXPECT_EQ(lut8[1], 5u);
  EXPECT_EQ(lut8[2], 6u | (7u << 16) | (8u << 8) | (9u << 24));
  EXPECT_EQ(lut8[3], 10u);
  // Entries the table does not give stay zero, up to entry 255.
  for (int w = 4; w < 256 * 2; ++w) ASSERT_EQ(lut8[w], 0u) << w;

  const std::vector<uint8_t> t16 = Table(5, 2, 1);
  const uint32_t* lut16 = P2l_CreateTVR2LutUserData(t16.data(), t16.size(), 0, {5, -1}, 2, arena.Manager());
  ASSERT_NE(lut16, nullptr);
  // 16-bit: three words per entry, even channels low.
  EXPECT_EQ(lut16[0], 257u | (514u << 16));
  EXPECT_EQ(lut16[1], 771u | (1028u << 16));
  EXPECT_EQ(lut16[2], 1285u);
  for (int w = 3; w < 256 * 3; ++w) ASSERT_EQ(lut16[w], 0u) << w;
  EXPECT_TRUE(arena.GuardsIntact());
}

// The kernels of 8-bit ink read four values to a word and those of 16-bit
// ink two: a table of the other value size is refused when the job starts,
// so no kernel reads past the table or prints another ink's values.
TEST(UserLut, RefusesAValueSizeOtherThanTheJobsInkElement) {
  struct Case {
    int value_size_byte;
    int32_t ink_element;
    bool built;
  };
  for (const Case& c : {Case{1, 1, true}, Case{0, 1, true}, Case{2, 2, true}, Case{1, 2, false}, Case{0, 2, false},
                        Case{2, 1, false}, Case{1, 0, false}, Case{2, 3, false}}) {
    kt::GuardedArena arena;
    const std::vector<uint8_t> t = Table(6, c.value_size_byte, 3);
    const uint32_t* lut = P2l_CreateTVR2LutUserData(t.data(), t.size(), 0, {6, -1}, c.ink_element, arena.Manager());
    EXPECT_EQ(lut != nullptr, c.built) << "value size " << c.value_size_byte << ", ink element " << c.ink_element;
  }
}

TEST(UserLut, ClearFlagClearsTheInkOfCodeTenOrAllOthers) {
  struct Case {
    int32_t clear_flag;
    int32_t ink10;
    uint32_t word0;
  };
  // Four channels 1, 2, 3, 4 in one word (shifts 0, 16, 8, 24); ink code 10
  // at position 1.
  const uint32_t all = 1u | (2u << 16) | (3u << 8) | (4u << 24);
  for (const Case& c : {Case{0, 1, all}, Case{2, 1, all & ~(0xFFu << 16)}, Case{4, 1, 2u << 16}, Case{5, 1, 2u << 16},
                        Case{3, 1, all}, Case{2, -1, all}, Case{4, -1, all}, Case{7, 1, all}}) {
    kt::GuardedArena arena;
    const std::vector<uint8_t> t = Table(4, 1, 1);
    const uint32_t* lut = P2l_CreateTVR2LutUserData(t.data(), t.size(), c.clear_flag, {4, c.ink10}, 1, arena.Manager());
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut[0], c.word0) << "clear flag " << c.clear_flag << ", ink 10 at " << c.ink10;
  }
}

TEST(UserLut, RefusesBadHeadersShortTablesAndOtherInkCounts) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    int32_t lut_colours;
  };
  std::vector<uint8_t> short_table = Table(4, 1, 3);
  short_table.pop_back();
  const Case cases[] = {
      {"no channel", Table(0, 1, 1), 0},       {"33 channels", Table(33, 1, 1), 33},
      {"value size 3", Table(4, 3, 1), 4},     {"no row", Table(4, 1, 0), 4},
      {"257 rows", Table(4, 1, 257), 4},       {"one value short", short_table, 4},
      {"other ink count", Table(4, 1, 2), 5},  {"header only", {4, 1, 1}, 4},
      {"rows claimed, none given", {4, 1, 0, 1}, 4},
  };
  for (const Case& c : cases) {
    kt::GuardedArena arena;
    EXPECT_EQ(P2l_CreateTVR2LutUserData(c.table.data(), c.table.size(), 0, {c.lut_colours, -1}, 1, arena.Manager()),
              nullptr)
        << c.what;
    EXPECT_EQ(arena.BlockCount(), 0u) << c.what << ": nothing allocated for a refused table";
  }
  kt::GuardedArena empty;
  empty.FailFrom(0);
  const std::vector<uint8_t> t = Table(4, 1, 1);
  EXPECT_EQ(P2l_CreateTVR2LutUserData(t.data(), t.size(), 0, {4, -1}, 1, empty.Manager()), nullptr);
  EXPECT_EQ(P2l_CreateTVR2LutUserData(nullptr, 0, 0, {4, -1}, 1, empty.Manager()), nullptr);
}

// What the 4-D user kernels print from a table the job built: a user pixel
// of K level v takes row v exactly, at 8-bit ink from a table of 8-bit
// values and at 16-bit ink from one of 16-bit values, and a K level past the
// table's rows takes the zero entry the builder left there. The table's
// block sits between guard zones, so a kernel reading a longer packing than
// the builder made would show.
TEST(UserLut, FourDimensionalUserKernelsReadTheBuildersTable) {
  struct Case {
    const char* kernel;
    int ink_bits;
    int inks;
  };
  for (const Case& c : {Case{"Cnv_ColorConvert8B4D6CUserNormal", 8, 6}, Case{"Cnv_ColorConvert16B4D6CUserNormal", 16, 6},
                        Case{"Cnv_ColorConvert16B4D9CUserNormal", 16, 9},
                        Case{"Cnv_ColorConvert8B4D12CUserUnderWhitePdNormal", 8, 12}}) {
    const htk::KernelInfo* k = nullptr;
    for (const htk::KernelInfo& info : htk::kKernels) k = std::string(info.name) == c.kernel ? &info : k;
    ASSERT_NE(k, nullptr) << c.kernel;
    kt::GuardedArena arena;
    const int value_size = c.ink_bits / 8;
    const std::vector<uint8_t> t = Table(c.inks, value_size, 3, 10);
    const uint32_t* lut = P2l_CreateTVR2LutUserData(t.data(), t.size(), 0, {c.inks, -1}, value_size, arena.Manager());
    ASSERT_NE(lut, nullptr) << c.kernel;
    std::mt19937 rng(static_cast<uint32_t>(c.inks));
    kt::LutPair luts(rng, *k, false);
    // K levels 0, 2 and 200 (past the three rows), every pixel a user pixel.
    const std::vector<kt::Samples> pixels = {{9, 9, 9, 0}, {200, 1, 2, 2}, {0, 0, 0, 200}};
    kt::Band band = kt::ExplicitBand4(1, 1, pixels, {}, {4, 5, 0x14}, {});
    kt::Buffers buffers(c.inks, 8, c.ink_bits, true, 0, 0);
    kt::Invoke({k, 77, 1, 0, 3, lut}, luts, band, buffers);
    static constexpr uint32_t kRows[3] = {0, 2, 200};
    for (int x = 0; x < 3; ++x) {
      const uint32_t row = kRows[x];
      for (int ch = 0; ch < c.inks; ++ch) {
        const uint32_t v = 10 + row * c.inks + ch;
        const uint32_t want = row >= 3 ? 0 : value_size == 1 ? v & 0xFF : (v * 257) & 0xFFFF;
        EXPECT_EQ(buffers.Ink(ch, 0, x), want) << c.kernel << " pixel " << x << " ink " << ch;
      }
    }
    EXPECT_TRUE(arena.GuardsIntact()) << c.kernel;
  }
}

// Mutated and truncated tables, and tables that claim more rows than they
// hold: each is refused or packed within its 256 entries, and nothing is read
// past the table's bytes.
TEST(UserLutRobustness, MutatedTablesAreRefusedOrPackedWithinBounds) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    const int channels = 1 + static_cast<int>(rng() % 32);
    const int value_size = 1 + static_cast<int>(rng() % 2);
    std::vector<uint8_t> t = Table(channels, value_size, 1 + static_cast<int>(rng() % 256));
    switch (rng() % 4) {
      case 0:
        t.resize(rng() % t.size());
        break;
      case 1:
        for (int m = 0; m < 4; ++m) t[rng() % std::min<std::size_t>(t.size(), 6)] = static_cast<uint8_t>(rng());
        break;
      case 2:
        t[2] = 0xFF;  // 255 rows claimed
        t[3] = 0;
        t.resize(4 + rng() % 16);
        break;
      default:
        for (int m = 0; m < 8; ++m) t[rng() % t.size()] = static_cast<uint8_t>(rng());
        break;
    }
    // An exact copy in its own allocation: reading past it is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[t.size() + (t.empty() ? 1 : 0)]);
    if (!t.empty()) std::memcpy(exact.get(), t.data(), t.size());
    kt::GuardedArena arena;
    const uint32_t* lut = P2l_CreateTVR2LutUserData(exact.get(), t.size(), static_cast<int32_t>(rng() % 6),
                                                    {channels, static_cast<int32_t>(rng() % 34) - 1}, value_size,
                                                    arena.Manager());
    if (lut != nullptr) {
      EXPECT_GE(t.size(), 4u);
      EXPECT_EQ(arena.BlockCount(), 1u);
    }
    ASSERT_TRUE(arena.GuardsIntact()) << "round " << round;
  }
}

}  // namespace

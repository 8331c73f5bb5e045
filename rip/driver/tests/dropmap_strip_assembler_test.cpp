#include "rip/driver/dropmap_strip_assembler.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rip/driver/tests/driver_test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

using Policy = DropMapStripAssembler::OverlapPolicy;
using testing::make_dropmap_bundle;
using testing::make_filled_bundle;

std::vector<std::vector<std::uint8_t>> snapshot(const DropMapStripAssembler& assembler) {
  std::vector<std::vector<std::uint8_t>> maps;
  for (const DropMap& map : assembler.channels()) maps.emplace_back(map.data.begin(), map.data.end());
  return maps;
}

TEST(DropMapStripAssembler, StripGeometryIsChecked) {
  EXPECT_NO_THROW(DropMapStripAssembler(10, 20, 15, 5, 1, Policy::DisjointRectangles));
  const auto invalid = [](std::uint32_t w, std::uint32_t h, std::uint32_t y, std::uint32_t rows, std::uint32_t c) {
    return text_of_thrown<std::invalid_argument>([&] { DropMapStripAssembler(w, h, y, rows, c, Policy::PixelOwnership); });
  };
  const char* text = "DropMapStripAssembler: invalid strip geometry";
  EXPECT_EQ(invalid(10, 20, 15, 6, 1), text);  // one row past the sheet
  EXPECT_EQ(invalid(10, 20, 20, 1, 1), text);
  EXPECT_EQ(invalid(0, 20, 0, 1, 1), text);
  EXPECT_EQ(invalid(10, 0, 0, 1, 1), text);
  EXPECT_EQ(invalid(10, 20, 0, 0, 1), text);
  EXPECT_EQ(invalid(10, 20, 0, 1, 0), text);
}

// Tall rectangles copied by several row threads land exactly where one
// thread puts them, cut by the strip at either end.
TEST(DropMapStripAssembler, RowThreadsGiveTheSameStrip) {
  const auto bundle = make_dropmap_bundle(37, 500, 3, [](auto c, auto x, auto y) {
    return static_cast<std::uint8_t>((c * 7 + x * 3 + y) % 4);
  });
  std::vector<std::vector<std::vector<std::uint8_t>>> strips;
  for (const unsigned threads : {1u, 2u, 7u}) {
    DropMapStripAssembler assembler(64, 2000, 300, 700, 3, Policy::DisjointRectangles);
    assembler.set_row_threads(threads);
    assembler.scatter(bundle, 0, 100, 0, false);  // its top cut off by the strip
    assembler.scatter(bundle, 20, 700, 1, false);  // its bottom cut off by the strip
    EXPECT_EQ(assembler.scattered_bytes(), 2u * 300u * 37u * 3u) << threads;
    strips.push_back(snapshot(assembler));
  }
  EXPECT_EQ(strips[0], strips[1]);
  EXPECT_EQ(strips[0], strips[2]);
  EXPECT_EQ(strips[0][1][std::size_t{50} * 64 + 10], bundle.maps[1].row(250)[10]);
}

TEST(DropMapStripAssembler, CopiesTheVisiblePartAtItsOffset) {
  DropMapStripAssembler assembler(16, 40, 10, 8, 2, Policy::DisjointRectangles);
  // Rows 6..13 of the sheet: only 10..13 fall into the strip.
  const auto bundle = make_dropmap_bundle(4, 8, 2, [](auto c, auto x, auto y) {
    return static_cast<std::uint8_t>((c + x + y) % 3 + 1);
  });
  assembler.scatter(bundle, 3, 6, 0, false);
  for (std::uint32_t c = 0; c < 2; ++c) {
    for (std::uint32_t row = 0; row < 8; ++row) {
      for (std::uint32_t col = 0; col < 16; ++col) {
        const bool inside = row < 4 && col >= 3 && col < 7;
        const std::uint8_t expected = inside ? bundle.maps[c].row(row + 4)[col - 3] : 0;
        ASSERT_EQ(assembler.channels()[c].row(row)[col], expected) << c << "," << row << "," << col;
      }
    }
  }
  EXPECT_EQ(assembler.scattered_bytes(), 4u * 4u * 2u);

  // Wholly above the strip: nothing, and no error.
  assembler.scatter(bundle, 8, 0, 1, false);
  EXPECT_EQ(assembler.scattered_bytes(), 32u);
}

TEST(DropMapStripAssembler, ClippingKeepsEveryDotOnTheSheet) {
  DropMapStripAssembler assembler(20, 20, 0, 20, 1, Policy::DisjointRectangles);
  const auto clear_left = make_dropmap_bundle(10, 10, 1, [](auto, auto x, auto) { return x < 2 ? 0 : 2; });
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(clear_left, -2, 0, 0, false); }),
            "DropMapStripAssembler: placement is clipped by sheet bounds");
  assembler.scatter(clear_left, -2, 0, 0, true);
  EXPECT_EQ(assembler.channels()[0].row(0)[0], 2);
  EXPECT_EQ(assembler.scattered_bytes(), 80u);

  DropMapStripAssembler other(20, 20, 0, 20, 1, Policy::DisjointRectangles);
  auto dot_in_column_0 = clear_left;
  dot_in_column_0.maps[0].row(5)[0] = 1;
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { other.scatter(dot_in_column_0, -2, 0, 0, true); }),
            "DropMapStripAssembler: non-zero output is clipped by sheet bounds");
  // Below the sheet's last row, and right of its last column.
  auto dot_below = make_filled_bundle(4, 4, 1, 0);
  dot_below.maps[0].row(3)[1] = 3;
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { other.scatter(dot_below, 0, 17, 0, true); }),
            "DropMapStripAssembler: non-zero output is clipped by sheet bounds");
  auto dot_right = make_filled_bundle(4, 4, 1, 0);
  dot_right.maps[0].row(0)[3] = 3;
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { other.scatter(dot_right, 17, 0, 0, true); }),
            "DropMapStripAssembler: non-zero output is clipped by sheet bounds");
  EXPECT_EQ(other.scattered_bytes(), 0u);
}

TEST(DropMapStripAssembler, DisjointRectanglesMayTouchButNotOverlap) {
  DropMapStripAssembler assembler(20, 10, 0, 10, 1, Policy::DisjointRectangles);
  const auto empty = make_filled_bundle(5, 5, 1, 0);
  assembler.scatter(empty, 0, 0, 0, false);
  assembler.scatter(empty, 5, 0, 1, false);  // shares an edge
  const auto before = snapshot(assembler);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { assembler.scatter(make_filled_bundle(5, 5, 1, 2), 9, 4, 2, false); }),
            "DropMapStripAssembler: overlapping placement rectangles");
  EXPECT_EQ(snapshot(assembler), before);
}

TEST(DropMapStripAssembler, PixelOwnershipMergesDisjointDropsAndRefusesSharedOnes) {
  DropMapStripAssembler assembler(8, 4, 0, 4, 2, Policy::PixelOwnership);
  // Left half drops in channel 0, right half drops in channel 1.
  const auto left = make_dropmap_bundle(6, 4, 2, [](auto c, auto x, auto) { return c == 0 && x < 3 ? 1 : 0; });
  const auto right = make_dropmap_bundle(6, 4, 2, [](auto c, auto x, auto) { return c == 1 && x >= 3 ? 2 : 0; });
  assembler.scatter(left, 0, 0, 7, false);
  EXPECT_EQ(assembler.scattered_bytes(), 3u * 4u * 2u);
  assembler.scatter(right, 0, 0, 8, false);  // overlapping rectangles, disjoint drops
  for (std::uint32_t col = 0; col < 6; ++col) {
    EXPECT_EQ(assembler.channels()[0].row(1)[col], col < 3 ? 1 : 0);
    EXPECT_EQ(assembler.channels()[1].row(1)[col], col >= 3 ? 2 : 0);
  }
  // The same placement again overwrites its own dots.
  assembler.scatter(left, 0, 0, 7, false);

  const auto before = snapshot(assembler);
  const auto clash = make_dropmap_bundle(2, 2, 2, [](auto c, auto x, auto) { return c == 0 && x == 1 ? 3 : 0; });
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { assembler.scatter(clash, 1, 1, 9, false); }),
            "DropMapStripAssembler: conflicting non-zero placement pixels");
  EXPECT_EQ(snapshot(assembler), before);
}

TEST(DropMapStripAssembler, ScatteredBytesPerPolicy) {
  const auto bundle = make_dropmap_bundle(4, 2, 5, [](auto, auto x, auto y) { return x == y ? 1 : 0; });
  DropMapStripAssembler disjoint(10, 10, 0, 10, 5, Policy::DisjointRectangles);
  disjoint.scatter(bundle, 2, 2, 0, false);
  EXPECT_EQ(disjoint.scattered_bytes(), 40u);
  DropMapStripAssembler owned(10, 10, 0, 10, 5, Policy::PixelOwnership);
  owned.scatter(bundle, 2, 2, 0, false);
  EXPECT_EQ(owned.scattered_bytes(), 10u);  // two drop pixels x five channels
}

TEST(DropMapStripAssembler, RefusesBadTokensChannelsAndCoordinates) {
  DropMapStripAssembler assembler(10, 10, 0, 10, 2, Policy::PixelOwnership);
  const auto bundle = make_filled_bundle(2, 2, 2, 1);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(bundle, 0, 0, 4294967295u, false); }),
            "DropMapStripAssembler: placement token exceeds owner range");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(make_filled_bundle(2, 2, 3, 1), 0, 0, 0, false); }),
            "DropMapStripAssembler: channel count mismatch");
  constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(bundle, kTop - 1, 0, 0, true); }),
            "DropMapStripAssembler: x coordinate overflow");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(bundle, 0, kTop, 0, true); }),
            "DropMapStripAssembler: y coordinate overflow");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { assembler.scatter(FinalDropMapBundle{}, 0, 0, 0, true); }),
            "FinalDropMapBundle: no channel planes");
}

TEST(DropMapStripAssembler, MemoryBytesCountsEveryBuffer) {
  DropMapStripAssembler owned(10, 10, 0, 4, 2, Policy::PixelOwnership);
  const std::uint64_t base = 128 + 32 * 2 + 2 * 40 + 4 * 40;
  EXPECT_EQ(owned.memory_bytes(), base);
  owned.scatter(make_filled_bundle(3, 3, 2, 1), 0, 0, 0, false);
  EXPECT_GE(owned.memory_bytes(), base + 9);  // the scratch mask
  DropMapStripAssembler disjoint(10, 10, 0, 4, 2, Policy::DisjointRectangles);
  EXPECT_EQ(disjoint.memory_bytes(), 128 + 32 * 2 + 2 * 40u);
}

}  // namespace
}  // namespace dtf

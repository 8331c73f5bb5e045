// Random item sets over many seeds: whatever the input, every copy ends up
// placed exactly once or reported unplaced, nothing leaves the sheet, and
// the gap holds between every two copies of a sheet.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "nesting/box/nesting_layout.h"

namespace dtf {
namespace {

struct Instance {
  NestingLayout layout;
  std::vector<NestingItem> items;
};

Instance random_instance(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Instance in;
  in.layout.sheet_width = uniform(4.0F, 30.0F);
  in.layout.max_length = uniform(5.0F, 60.0F);
  in.layout.gap = pick(0, 4) == 0 ? 0.0F : uniform(-0.2F, 1.0F);
  in.layout.max_sheets = pick(1, 4);
  in.layout.random_seed = seed;
  const int kinds = pick(1, 9);
  for (int k = 0; k < kinds; ++k) {
    NestingItem it;
    it.id = "item" + std::to_string(k % 7);  // repeated ids on purpose
    const int shape = pick(0, 9);
    if (shape == 0) {
      it.width_in = uniform(-1.0F, 0.0F);  // invalid
      it.height_in = uniform(1.0F, 3.0F);
    } else if (shape == 1) {
      it.width_in = in.layout.sheet_width * uniform(0.9F, 1.4F);  // at or past the width
      it.height_in = uniform(0.5F, 3.0F);
    } else {
      it.width_in = uniform(0.3F, 0.45F * in.layout.sheet_width);
      it.height_in = uniform(0.3F, 0.4F * in.layout.max_length);
    }
    it.quantity = pick(-1, 12);
    in.items.push_back(it);
  }
  return in;
}

TEST(BoxNestingProperty, EveryCopyOnceInsideTheSheetAndApart) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Instance in = random_instance(seed);
    const NestingLayout& l = in.layout;

    std::map<std::string, int> expected;
    for (const NestingItem& it : in.items) {
      for (int i = 0; i < it.quantity; ++i) ++expected[it.quantity < 2 ? it.id : it.id + "_" + std::to_string(i)];
    }

    NestingResult r;
    try {
      r = l.calculate(in.items);
    } catch (const std::runtime_error& e) {
      FAIL() << e.what();
    }

    ASSERT_LE(static_cast<int>(r.sheets.size()), l.max_sheets);
    std::map<std::string, int> seen;
    const float gap = std::max(l.gap, 0.0F);
    for (const Sheet& sheet : r.sheets) {
      ASSERT_FALSE(sheet.items.empty());
      float used = 0.0F;
      for (const PlacedItem& p : sheet.items) {
        ++seen[p.id];
        EXPECT_GE(p.x_in, -1e-4F);
        EXPECT_GE(p.y_in, -1e-4F);
        EXPECT_LE(p.x_in + p.width_in, l.sheet_width + 1e-3F);
        EXPECT_LE(p.y_in + p.height_in, l.max_length + 1e-3F);
        const float w = p.rotated ? p.source_height_in : p.source_width_in;
        const float h = p.rotated ? p.source_width_in : p.source_height_in;
        EXPECT_NEAR(p.width_in, w, 0.0101F);
        EXPECT_NEAR(p.height_in, h, 0.0101F);
        EXPECT_EQ(p.rotation_degrees, 0.0);
        used = std::max(used, p.y_in + p.height_in);
      }
      EXPECT_FLOAT_EQ(sheet.used_length, used);
    }
    EXPECT_TRUE(sheets_respect_requested_gap(r.sheets, gap, {}));
    for (const auto& u : r.unplaced) {
      ++seen[u.id];
      EXPECT_FALSE(u.reason.empty());
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST(BoxNestingProperty, NoCopyIsLeftUnplacedWhenOneSheetSuffices) {
  // Small copies with room to spare: everything must be placed.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    NestingLayout l;
    l.sheet_width = 22.0F;
    l.max_length = 200.0F;
    l.gap = 0.25F;
    l.random_seed = seed;
    std::vector<NestingItem> items;
    for (int k = 0; k < 6; ++k) {
      NestingItem it;
      it.id = "k" + std::to_string(k);
      it.width_in = std::uniform_real_distribution<float>(0.5F, 8.0F)(rng);
      it.height_in = std::uniform_real_distribution<float>(0.5F, 8.0F)(rng);
      it.quantity = 3;
      items.push_back(it);
    }
    const NestingResult r = l.calculate(items);
    EXPECT_TRUE(r.unplaced.empty()) << "seed " << seed;
    EXPECT_EQ(r.sheets.size(), 1U) << "seed " << seed;
  }
}

}  // namespace
}  // namespace dtf

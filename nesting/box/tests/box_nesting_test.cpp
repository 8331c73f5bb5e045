#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "nesting/box/nesting_layout.h"

namespace dtf {

// Reaches the packing steps that callers never see.
struct NestingLayoutTestAccess {
  using WorkItem = NestingLayout::WorkItem;
  using FreeRect = NestingLayout::FreeRect;
  using BestFit = NestingLayout::BestFit;

  static WorkItem item(const std::string& id, float w, float h) {
    WorkItem it;
    it.id = id;
    it.source_id = id;
    it.width_in = w;
    it.height_in = h;
    return it;
  }
  static bool find_best_rect(const NestingLayout& l, const std::vector<FreeRect>& rects, float w, float h,
                             bool prefer_height, BestFit& best) {
    return l.find_best_rect(rects, w, h, prefer_height, best);
  }
  static std::vector<FreeRect> prune(const NestingLayout& l, const std::vector<FreeRect>& rects) {
    return l.prune_rects(rects);
  }
  static NestingResult pack(const NestingLayout& l, const std::vector<WorkItem>& items, bool prefer_height) {
    return l.try_pack(items, prefer_height);
  }
  static NestingResult shelf(const NestingLayout& l, const std::vector<WorkItem>& items) {
    return l.try_pack_shelf_rows(items);
  }
  static std::string reason(const NestingLayout& l, const WorkItem& item) { return l.classify_unplaced_reason(item); }
  static void beautify(const NestingLayout& l, std::vector<Sheet>& sheets) { l.beautify_sheets(sheets); }
  static void improve_tails(const NestingLayout& l, std::vector<Sheet>& sheets) { l.improve_sheet_tails(sheets); }
};

namespace {

using Access = NestingLayoutTestAccess;

NestingLayout layout(float width, float length, float gap, std::int32_t max_sheets = 40) {
  NestingLayout l;
  l.sheet_width = width;
  l.max_length = length;
  l.gap = gap;
  l.max_sheets = max_sheets;
  l.random_seed = 7;
  return l;
}

NestingItem item(const std::string& id, float w, float h, std::int32_t quantity = 1) {
  NestingItem it;
  it.id = id;
  it.source_path = "/art/" + id + ".png";
  it.width_in = w;
  it.height_in = h;
  it.quantity = quantity;
  it.title = id;
  return it;
}

PlacedItem placed(const std::string& id, float x, float y, float w, float h) {
  PlacedItem p;
  p.id = id;
  p.x_in = x;
  p.y_in = y;
  p.width_in = w;
  p.height_in = h;
  p.source_width_in = w;
  p.source_height_in = h;
  return p;
}

TEST(BoxNestingScore, SheetsTimesMillionPlusTruncatedLength) {
  EXPECT_EQ(nesting_score({}), 0);
  std::vector<Sheet> one(1);
  one[0].used_length = 40.7F;
  EXPECT_EQ(nesting_score(one), 1000040);
  std::vector<Sheet> two(2);
  two[0].used_length = 12.6F;
  two[1].used_length = 30.5F;
  EXPECT_EQ(nesting_score(two), 2000043);
}

TEST(BoxNestingCopies, NamesQuantitiesAndInvalidSizesLast) {
  const NestingLayout l = layout(23, 120, 0.25F);
  const NestingResult r =
      l.calculate({item("logo", 3, 2, 3), item("single", 4, 4), item("none", 2, 2, 0), item("zero", 0, 5, 2)});
  std::vector<std::string> names;
  for (const Sheet& s : r.sheets) {
    for (const PlacedItem& p : s.items) names.push_back(p.id);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"logo_0", "logo_1", "logo_2", "single"}));
  ASSERT_EQ(r.unplaced.size(), 2U);
  EXPECT_EQ(r.unplaced[0].id, "zero_0");
  EXPECT_EQ(r.unplaced[1].id, "zero_1");
  EXPECT_EQ(r.unplaced[1].source_id, "zero");
  EXPECT_EQ(r.unplaced[0].reason, "invalid size (width/height must be positive)");
  EXPECT_EQ(r.score, 1000000 + static_cast<int>(r.sheets[0].used_length));
}

TEST(BoxNestingCopies, InvalidSheetConstraintsReportEveryCopy) {
  NestingLayout l = layout(23, 120, 0.25F, 0);
  const NestingResult r = l.calculate({item("ok", 3, 2, 2), item("bad", -1, 2)});
  EXPECT_TRUE(r.sheets.empty());
  EXPECT_EQ(r.score, 0);
  ASSERT_EQ(r.unplaced.size(), 3U);
  EXPECT_EQ(r.unplaced[0].id, "bad");
  EXPECT_EQ(r.unplaced[0].reason, "invalid size (width/height must be positive)");
  EXPECT_EQ(r.unplaced[1].reason, "invalid sheet constraints (max_sheets must be positive)");
  EXPECT_EQ(r.unplaced[2].id, "ok_1");

  l = layout(0, 120, 0.25F);
  EXPECT_EQ(l.calculate({item("ok", 3, 2)}).unplaced.at(0).reason,
            "invalid sheet constraints (width/max length must be positive)");
}

TEST(BoxNestingReasons, TooLargeTextsNameBothSizes) {
  const NestingLayout l = layout(23, 120, 0.25F);
  EXPECT_EQ(Access::reason(l, Access::item("a", 30, 25)),
            "too wide for sheet width in both orientations (item 30.00x25.00 in, sheet 23.00x120.00 in)");
  EXPECT_EQ(Access::reason(l, Access::item("a", 5, 130)),
            "does not fit sheet constraints in any orientation (item 5.00x130.00 in, sheet 23.00x120.00 in)");
  const NestingLayout short_sheet = layout(30, 10, 0.25F);
  EXPECT_EQ(Access::reason(short_sheet, Access::item("a", 12, 11)),
            "too high for max sheet length in both orientations (item 12.00x11.00 in, sheet 30.00x10.00 in)");
  EXPECT_EQ(Access::reason(l, Access::item("a", 30, 5)), "no free rectangle available within sheet constraints");

  // Through the whole search: a 30 x 5 copy fits turned, 30 x 25 does not.
  const NestingResult r = l.calculate({item("turned", 30, 5), item("huge", 30, 25)});
  ASSERT_EQ(r.sheets.size(), 1U);
  ASSERT_EQ(r.sheets[0].items.size(), 1U);
  EXPECT_TRUE(r.sheets[0].items[0].rotated);
  EXPECT_FLOAT_EQ(r.sheets[0].items[0].width_in, 5.0F);
  ASSERT_EQ(r.unplaced.size(), 1U);
  EXPECT_EQ(r.unplaced[0].reason,
            "too wide for sheet width in both orientations (item 30.00x25.00 in, sheet 23.00x120.00 in)");
}

TEST(BoxNestingBestFit, WidthMatchThenOrientationPreference) {
  const NestingLayout l = layout(10, 10, 0);
  Access::BestFit fit;
  const std::vector<Access::FreeRect> two{{0, 0, 4, 10}, {0, 0, 10, 3}};
  for (bool prefer_height : {false, true}) {
    ASSERT_TRUE(Access::find_best_rect(l, two, 4, 2, prefer_height, fit));
    EXPECT_FLOAT_EQ(fit.rect.width, 4.0F);
    EXPECT_FALSE(fit.rotated);
  }
  const std::vector<Access::FreeRect> empty{{0, 0, 10, 10}};
  ASSERT_TRUE(Access::find_best_rect(l, empty, 4, 2, false, fit));
  EXPECT_TRUE(fit.rotated);
  ASSERT_TRUE(Access::find_best_rect(l, empty, 4, 2, true, fit));
  EXPECT_FALSE(fit.rotated);
  EXPECT_FALSE(Access::find_best_rect(l, empty, 11, 11, false, fit));
}

TEST(BoxNestingPrune, ContainedDropsAndOneOfTwoIdenticalStays) {
  const NestingLayout l = layout(10, 10, 0);
  const auto kept = Access::prune(l, {{0, 0, 5, 5}, {1, 1, 2, 2}, {0, 0, 5, 5}, {6, 0, 4, 10}, {6, 0.00005F, 4, 10}});
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_FLOAT_EQ(kept[0].width, 5.0F);
  EXPECT_FLOAT_EQ(kept[1].x, 6.0F);
  EXPECT_FLOAT_EQ(kept[1].y, 0.0F);
}

TEST(BoxNestingPack, SlightlyTooWideCopyIsRecordedAtSheetWidth) {
  const NestingLayout l = layout(10, 50, 0.25F);
  const NestingResult r = Access::pack(l, {Access::item("a", 10.005F, 3)}, false);
  ASSERT_EQ(r.sheets.size(), 1U);
  EXPECT_FLOAT_EQ(r.sheets[0].items[0].width_in, 10.0F);
  EXPECT_FLOAT_EQ(r.sheets[0].items[0].source_width_in, 10.005F);
}

TEST(BoxNestingPack, SheetLimitReasonOnlyForCopiesThatWouldFit) {
  const NestingLayout l = layout(10, 10, 0, 1);
  const NestingResult r =
      Access::pack(l, {Access::item("a", 10, 10), Access::item("b", 5, 5), Access::item("c", 20, 20)}, false);
  ASSERT_EQ(r.sheets.size(), 1U);
  ASSERT_EQ(r.unplaced.size(), 2U);
  for (const auto& u : r.unplaced) {
    if (u.id == "b") {
      EXPECT_EQ(u.reason, "sheet count limit reached (max 1 sheets)");
    } else {
      EXPECT_EQ(u.reason.rfind("too wide for sheet width", 0), 0U);
    }
  }
  // A sheet that takes nothing stops packing without the limit text.
  const NestingLayout roomy = layout(10, 10, 0, 5);
  const NestingResult none = Access::pack(roomy, {Access::item("c", 20, 20)}, false);
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_EQ(none.unplaced.at(0).reason.rfind("too wide", 0), 0U);
}

TEST(BoxNestingPack, LoneTallCopyIsLaidFlat) {
  const NestingLayout l = layout(10, 50, 0.25F);
  const NestingResult r = l.calculate({item("tall", 2, 8)});
  ASSERT_EQ(r.sheets.size(), 1U);
  const PlacedItem& p = r.sheets[0].items[0];
  EXPECT_TRUE(p.rotated);
  EXPECT_EQ(p.rotation_degrees, 0.0);
  EXPECT_FLOAT_EQ(p.width_in, 8.0F);
  EXPECT_FLOAT_EQ(p.height_in, 2.0F);
  EXPECT_FLOAT_EQ(p.source_width_in, 2.0F);
  EXPECT_FLOAT_EQ(p.source_height_in, 8.0F);
  EXPECT_FLOAT_EQ(p.x_in, 1.0F);  // centred by beautification
  EXPECT_FLOAT_EQ(r.sheets[0].used_length, 2.0F);
  EXPECT_EQ(p.source_path, "/art/tall.png");
  EXPECT_EQ(p.title, "tall");
}

TEST(BoxNestingShelf, RowsBreakWhenTheNextCopyPassesTheWidth) {
  const NestingLayout l = layout(10, 50, 0.5F);
  const NestingResult r =
      Access::shelf(l, {Access::item("a", 4, 2), Access::item("b", 4, 2), Access::item("c", 3, 2)});
  ASSERT_EQ(r.sheets.size(), 1U);
  const auto& items = r.sheets[0].items;
  ASSERT_EQ(items.size(), 3U);
  EXPECT_FLOAT_EQ(items[0].x_in, 0.0F);
  EXPECT_FLOAT_EQ(items[1].x_in, 4.5F);
  EXPECT_FLOAT_EQ(items[2].x_in, 0.0F);
  EXPECT_FLOAT_EQ(items[2].y_in, 2.5F);
  EXPECT_FLOAT_EQ(r.sheets[0].used_length, 4.5F);
}

TEST(BoxNestingBeautify, BandsAreCentredAndSpread) {
  const NestingLayout l = layout(10, 50, 0.5F);
  std::vector<Sheet> sheets(1);
  sheets[0].items = {placed("one", 0, 0, 4, 2)};
  Access::beautify(l, sheets);
  EXPECT_FLOAT_EQ(sheets[0].items[0].x_in, 3.0F);

  sheets[0].items = {placed("b", 2.5F, 0, 2, 2), placed("a", 0, 0, 2, 2)};
  Access::beautify(l, sheets);
  const auto& items = sheets[0].items;
  ASSERT_EQ(items[0].id, "a");  // reading order
  const float left = items[0].x_in;
  const float middle = items[1].x_in - (items[0].x_in + 2);
  const float right = 10 - (items[1].x_in + 2);
  EXPECT_NEAR(left, right, 0.05);
  EXPECT_GT(middle, 0.5F);
  EXPECT_TRUE(sheets_respect_requested_gap(sheets, 0.5F, {}));
}

TEST(BoxNestingTails, TallLastCopyComesOutFlatAndCentred) {
  const NestingLayout l = layout(10, 100, 0.5F);
  std::vector<Sheet> sheets(1);
  sheets[0].items = {placed("wide", 0, 0, 10, 2), placed("tall", 0, 2.5F, 1, 8)};
  sheets[0].used_length = 10.5F;
  sheets[0].label = "keep";
  Access::improve_tails(l, sheets);
  ASSERT_EQ(sheets[0].items.size(), 2U);
  const PlacedItem& tall = sheets[0].items[1];
  EXPECT_EQ(tall.id, "tall");
  EXPECT_TRUE(tall.rotated);
  EXPECT_FLOAT_EQ(tall.width_in, 8.0F);
  EXPECT_FLOAT_EQ(tall.x_in, 1.0F);
  EXPECT_FLOAT_EQ(tall.y_in, 2.5F);
  EXPECT_FLOAT_EQ(sheets[0].used_length, 3.5F);
  EXPECT_EQ(sheets[0].label, "keep");
}

TEST(BoxNestingGap, PairsMustBeApartOnOneAxis) {
  std::vector<Sheet> sheets(1);
  sheets[0].items = {placed("a", 0, 0, 2, 2), placed("b", 2.5F, 1, 2, 2)};
  EXPECT_TRUE(sheets_respect_requested_gap(sheets, 0.5F, {}));
  EXPECT_FALSE(sheets_respect_requested_gap(sheets, 0.6F, {}));
  EXPECT_TRUE(sheets_respect_requested_gap(sheets, -3.0F, {}));
}

TEST(BoxNestingCancel, ImmediateCancelThrowsBeforeAnyCopy) {
  NestingLayout l = layout(23, 120, 0.25F);
  std::atomic<int> polls{0};
  l.cancel = [&] {
    ++polls;
    return true;
  };
  try {
    l.calculate({item("a", 2, 2, 5)});
    FAIL() << "expected NestingCancelled";
  } catch (const NestingCancelled& e) {
    EXPECT_STREQ(e.what(), "Nesting cancelled.");
  }
  EXPECT_EQ(polls.load(), 1);

  // A cancel that arrives mid-search also leaves without a result.
  int countdown = 200;
  l.cancel = [&] { return --countdown < 0; };
  EXPECT_THROW(l.calculate({item("a", 2, 3, 30)}), NestingCancelled);
}

TEST(BoxNestingSeed, SameSeedRepeatsExactly) {
  NestingLayout l = layout(23, 120, 0.25F);
  std::vector<NestingItem> items;
  for (int i = 0; i < 12; ++i) items.push_back(item("i" + std::to_string(i), 1.0F + static_cast<float>(i % 5), 2.0F + static_cast<float>(i % 3), 2));
  const NestingResult a = l.calculate(items);
  const NestingResult b = l.calculate(items);
  ASSERT_EQ(a.sheets.size(), b.sheets.size());
  EXPECT_EQ(a.score, b.score);
  for (std::size_t s = 0; s < a.sheets.size(); ++s) {
    ASSERT_EQ(a.sheets[s].items.size(), b.sheets[s].items.size());
    for (std::size_t i = 0; i < a.sheets[s].items.size(); ++i) {
      EXPECT_EQ(a.sheets[s].items[i].id, b.sheets[s].items[i].id);
      EXPECT_EQ(a.sheets[s].items[i].x_in, b.sheets[s].items[i].x_in);
      EXPECT_EQ(a.sheets[s].items[i].y_in, b.sheets[s].items[i].y_in);
    }
  }
  // Without a seed the shared generator is used; the run still succeeds.
  l.random_seed.reset();
  EXPECT_EQ(l.calculate(items).unplaced.size(), 0U);
}

}  // namespace
}  // namespace dtf

#include "settings/document/sheet_annotation_settings.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

using json = nlohmann::json;

std::string read(const json& member, SheetAnnotationSettings& settings) {
  std::string error;
  return sheet_annotations_from_json_checked(member, settings, error) ? "" : error;
}

TEST(SheetAnnotationSettings, LegacyMembersLoadIntoTheSharedLabelValues) {
  SheetAnnotationSettings settings;
  ASSERT_EQ(read(json{{"sheet_label_color_rgb", "#102030"}, {"sheet_label_font_family", "Arial"}}, settings), "");
  EXPECT_EQ(settings.label_color_rgb, 0x102030u);
  EXPECT_EQ(settings.label_font_family, "Arial");
  const json written = sheet_annotations_to_json(settings);
  EXPECT_EQ(written.size(), 20u);
  EXPECT_FALSE(written.contains("sheet_label_color_rgb"));
  EXPECT_EQ(written["label_color_rgb"], "#102030");
  EXPECT_EQ(written["label_font_family"], "Arial");

  ASSERT_EQ(read(json{{"sheet_label_font_family", "Old"}, {"label_font_family", "New"}}, settings), "");
  EXPECT_EQ(settings.label_font_family, "New");
}

TEST(SheetAnnotationSettings, LegacyPercentHeights) {
  SheetAnnotationSettings settings;
  ASSERT_EQ(read(json{{"item_label_font_pct_of_sheet", 1}}, settings), "");
  EXPECT_FLOAT_EQ(settings.item_label_font_height_in, 0.23f);
  ASSERT_EQ(read(json{{"item_label_font_pct_of_sheet", 2}, {"item_label_font_height_in", 0.5}}, settings), "");
  EXPECT_FLOAT_EQ(settings.item_label_font_height_in, 0.5f);
  EXPECT_EQ(read(json{{"item_label_font_pct_of_sheet", 0.05}, {"item_label_font_height_in", 0.5}}, settings),
            "sheet_annotations.item_label_font_pct_of_sheet must be finite and in range 0.1..10.");
  ASSERT_EQ(read(json{{"sheet_label_font_pct_of_sheet", 10}}, settings), "");
  EXPECT_FLOAT_EQ(settings.sheet_label_font_height_in, 2.3f);
}

TEST(SheetAnnotationSettings, PlacementsFontsAndRanges) {
  struct Case {
    json member;
    const char* error;
  };
  const Case cases[] = {
      {{{"item_label_placement", "left"}}, "sheet_annotations.item_label_placement must be top, bottom, or both."},
      {{{"item_label_placement", " top"}}, "sheet_annotations.item_label_placement must be top, bottom, or both."},
      {{{"sheet_label_placement", "top-bottom"}},
       "sheet_annotations.sheet_label_placement must be top, bottom, or both."},
      {{{"label_edge_margin_in", 10.5}}, "sheet_annotations.label_edge_margin_in must be finite and in range 0..10."},
      {{{"item_label_font_height_in", 0}},
       "sheet_annotations.item_label_font_height_in must be finite and in range 0.01..10."},
      {{{"label_bold", "yes"}}, "sheet_annotations.label_bold must be a boolean."},
      {{{"logo", 1}}, "sheet_annotations.logo is not a recognized setting."},
  };
  for (const auto& c : cases) {
    SheetAnnotationSettings settings;
    EXPECT_EQ(read(c.member, settings), c.error) << c.member.dump();
    EXPECT_EQ(settings.item_label_placement, "both");
  }
  SheetAnnotationSettings settings;
  ASSERT_EQ(read(json{{"item_label_placement", "Above"},
                      {"sheet_label_placement", "TOP+BOTTOM"},
                      {"label_font_family", " \tArial  "}},
                 settings),
            "");
  EXPECT_EQ(settings.item_label_placement, "top");
  EXPECT_EQ(settings.sheet_label_placement, "both");
  EXPECT_EQ(settings.label_font_family, "Arial");
  ASSERT_EQ(read(json{{"label_font_family", "   "}}, settings), "");
  EXPECT_EQ(settings.label_font_family, "");
}

TEST(SheetAnnotationSettings, DefaultsWrittenAsWidenedFloats) {
  const json written = sheet_annotations_to_json(SheetAnnotationSettings{});
  EXPECT_EQ(written["item_label_offset_in"].dump(), "0.20000000298023224");
  EXPECT_EQ(written["item_label_font_height_in"].dump(), "0.30000001192092896");
  EXPECT_EQ(written["label_color_rgb"], "#0e1218");
  SheetAnnotationSettings back;
  back.label_bold = false;
  ASSERT_EQ(read(written, back), "");
  EXPECT_TRUE(back.label_bold);
}

}  // namespace
}  // namespace dtf

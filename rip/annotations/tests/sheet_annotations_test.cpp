#include "rip/annotations/sheet_annotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "rip/annotations/data_matrix.h"

namespace dtf {
namespace {

PlacedItem item_at(float x, float y, float w, float h, std::string title = "art.png") {
  PlacedItem item;
  item.x_in = x;
  item.y_in = y;
  item.width_in = w;
  item.height_in = h;
  item.title = std::move(title);
  return item;
}

SheetAnnotationSettings labels_off() {
  SheetAnnotationSettings s;
  s.item_labels_enabled = false;
  s.sheet_label_enabled = false;
  s.sheet_label_logo_enabled = false;
  s.label_edge_margin_in = 0.0f;
  return s;
}

// Item labels of 0.2 in font (band 0.27) with no offset: an item's label band
// reaches 0.27 in above and below it.
SheetAnnotationSettings item_labels(const std::string& placement = "both") {
  SheetAnnotationSettings s = labels_off();
  s.item_labels_enabled = true;
  s.item_label_placement = placement;
  s.item_label_font_height_in = 0.2f;
  s.item_label_offset_in = 0.0f;
  return s;
}

std::string runtime_error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no runtime_error)";
}

TEST(SheetAnnotationLabels, StemLabelCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"folder/name.final.PNG", "name.final"}, {"plain", "plain"}, {".profile", ".profile"}, {"dir/", ""},
      {"C:\\art\\logo.png", "C:\\art\\logo"},  {"", ""},           {"a.b.png", "a.b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(sheet_annotation_stem_label(input), expected) << input;
}

TEST(SheetAnnotationLabels, ItemAndSheetTexts) {
  PlacedItem item;
  item.source_path = "/in/shirt.tif";
  item.source_id = "shirt-id";
  item.id = "shirt-id_2";
  EXPECT_EQ(sheet_annotation_text_for_item(item), "shirt");
  item.source_path.clear();
  EXPECT_EQ(sheet_annotation_text_for_item(item), "shirt-id");
  item.title = "Front.png";
  EXPECT_EQ(sheet_annotation_text_for_item(item), "Front");

  Sheet sheet;
  sheet.items = {item_at(0, 0, 1, 1), item_at(2, 0, 1, 1)};
  EXPECT_EQ(sheet_annotation_text_for_sheet(sheet), "Nest");
  sheet.items.pop_back();
  EXPECT_EQ(sheet_annotation_text_for_sheet(sheet), "art");
  sheet.label = "Order 12";
  EXPECT_EQ(sheet_annotation_text_for_sheet(sheet), "Order 12");
}

TEST(SheetAnnotationLabels, FitLogoBox) {
  EXPECT_EQ(sheet_annotation_fit_logo_box(200, 100, 10, 2), std::make_pair(4.0f, 2.0f));
  EXPECT_EQ(sheet_annotation_fit_logo_box(200, 100, 3, 2), std::make_pair(3.0f, 1.5f));
  EXPECT_EQ(sheet_annotation_fit_logo_box(0, 100, 3, 2), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(sheet_annotation_fit_logo_box(NAN, 100, 3, 2), std::make_pair(0.0f, 0.0f));
}

// Push-down of items clear of each other's labels: each row is a sheet before
// and the y of every item after preparation.
TEST(SheetAnnotationPrepare, PushDownTable) {
  struct Case {
    const char* name;
    SheetAnnotationSettings settings;
    std::vector<PlacedItem> items;
    float gap;
    std::vector<float> expected_y;
  };
  const float band = 1.35f * 0.2f;  // item text band
  const std::vector<Case> cases = {
      {"first item leaves room for its top label", item_labels(), {item_at(1, 0, 2, 1)}, 0.0f, {band}},
      {"item below overlapping extents is pushed below the label bands",
       item_labels(),
       {item_at(1, 0.5f, 2, 1), item_at(2, 1.6f, 2, 1)},
       0.1f,
       {0.5f, 0.5f + 1 + band + 0.1f + band}},
      {"item beside the other within the gap collides",
       item_labels(),
       {item_at(0, 1, 2, 1), item_at(2.05f, 1.00005f, 2, 1)},
       0.1f,
       {1, 1 + 1 + band + 0.1f + band}},
      {"item beside the other beyond the gap stays",
       item_labels(),
       {item_at(0, 1, 2, 1), item_at(2.2f, 1.00005f, 2, 1)},
       0.1f,
       {1, 1.00005f}},
      {"same row is visited left to right",
       item_labels(),
       {item_at(2.05f, 1.00005f, 2, 1), item_at(0, 1, 2, 1)},
       0.1f,
       {1 + 1 + band + 0.1f + band, 1}},
      {"bottom labels only reserve below",
       item_labels("bottom"),
       {item_at(1, 0, 2, 1), item_at(1, 1.1f, 2, 1)},
       0.0f,
       {0, 1 + band}},
      {"a capitalised placement reserves nothing",
       item_labels("Top"),
       {item_at(1, 0, 2, 1), item_at(1, 0.5f, 2, 1)},
       0.0f,
       {0, 0.5f}},
      {"items with invalid sizes are neither moved nor reserved",
       item_labels(),
       {item_at(1, 0, 0, 1), item_at(1, 0.3f, 2, 1)},
       0.0f,
       {0, 0.3f}},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.items = c.items;
    prepare_sheet_for_annotations(sheet, c.settings, 22.0f, "", 0, 1, c.gap);
    ASSERT_EQ(sheet.items.size(), c.expected_y.size()) << c.name;
    for (std::size_t i = 0; i < c.expected_y.size(); ++i) {
      EXPECT_NEAR(sheet.items[i].y_in, c.expected_y[i], 1e-4) << c.name << " item " << i;
    }
  }
}

TEST(SheetAnnotationPrepare, SheetBandsMoveItemsContoursAndLength) {
  SheetAnnotationSettings s = labels_off();
  s.sheet_label_enabled = true;
  s.sheet_label_placement = "both";
  s.sheet_label_font_height_in = 0.4f;
  s.sheet_label_offset_in = 0.1f;
  Sheet sheet;
  sheet.items = {item_at(1, 0, 2, 1), item_at(1, -1.0f, 2, 0.5f)};
  sheet.items[0].contour = {{{1.0f, 0.5f}}};
  sheet.used_length = 1.0f;
  prepare_sheet_for_annotations(sheet, s, 22.0f, "Job 7", 2, 5, 0.0f);
  const float e = 1.35f * 0.4f + 0.1f;
  EXPECT_EQ(sheet.label, "Job 7");
  EXPECT_EQ(sheet.sheet_index, 2);
  EXPECT_EQ(sheet.sheet_count, 5);
  EXPECT_NEAR(sheet.items[0].y_in, e, 1e-6);
  EXPECT_NEAR(sheet.items[0].contour[0][0].y, 0.5f + e, 1e-6);
  EXPECT_EQ(sheet.items[1].y_in, -1.0f);  // nested above the sheet on purpose
  EXPECT_NEAR(sheet.used_length, 1.0f + e + e, 1e-5);
}

TEST(SheetAnnotationPrepare, TitleFallsBackToTheSheetOrItsOnlyItem) {
  Sheet one;
  one.items = {item_at(0, 0, 1, 1, "Solo.png")};
  prepare_sheet_for_annotations(one, labels_off(), 22.0f, "", 0, 1, 0.0f);
  EXPECT_EQ(one.label, "Solo");
  Sheet two;
  two.items = {item_at(0, 0, 1, 1), item_at(2, 0, 1, 1)};
  prepare_sheet_for_annotations(two, labels_off(), 22.0f, "", 0, 1, 0.0f);
  EXPECT_EQ(two.label, "Nest");
  two.label = "Kept";
  prepare_sheet_for_annotations(two, labels_off(), 22.0f, "", 0, 1, 0.0f);
  EXPECT_EQ(two.label, "Kept");
}

TEST(SheetAnnotationPrepare, GivesUpAfterTwoHundredFiftySixAdjustments) {
  Sheet sheet;
  for (int i = 0; i < 258; ++i) sheet.items.push_back(item_at(1, 0, 1, 0.1f));
  prepare_sheet_for_annotations(sheet, item_labels(), 22.0f, "", 0, 1, 0.0f);
  // Item k needs k moves; item 257 stops after 256 on the candidate of item 256.
  EXPECT_GT(sheet.items[256].y_in, sheet.items[255].y_in);
  EXPECT_FLOAT_EQ(sheet.items[257].y_in, sheet.items[256].y_in);
}

TEST(SheetAnnotationBuild, ItemLabelsSpanTheItemWithinTheMargins) {
  SheetAnnotationSettings s = item_labels("both");
  s.label_edge_margin_in = 0.5f;
  s.item_label_offset_in = 0.1f;
  s.label_color_rgb = 0xFF112233u;
  Sheet sheet;
  sheet.items = {item_at(0.2f, 2, 3, 1), item_at(21.6f, 5, 0.3f, 1), item_at(-0.5f, 8, 2, 1)};
  const auto labels = build_sheet_annotation_labels(sheet, s, 22.0f);
  ASSERT_EQ(labels.size(), 6u);
  const float band = 1.35f * 0.2f;
  EXPECT_FLOAT_EQ(labels[0].x_in, 0.5f);
  EXPECT_FLOAT_EQ(labels[0].width_in, 2.7f);
  EXPECT_NEAR(labels[0].y_in, 2 - 0.1f - band, 1e-6);
  EXPECT_NEAR(labels[1].y_in, 3.1f, 1e-6);
  EXPECT_EQ(labels[0].color_rgb, 0x112233u);
  EXPECT_EQ(labels[0].kind, SheetAnnotationLabelKind::item);
  EXPECT_FLOAT_EQ(labels[0].height_in, band);
  EXPECT_FLOAT_EQ(labels[0].font_height_in, 0.2f);
  // Wholly inside the right margin: exactly as wide as the item.
  EXPECT_FLOAT_EQ(labels[2].x_in, 21.6f);
  EXPECT_NEAR(labels[2].width_in, 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(labels[4].x_in, 0.5f);
}

TEST(SheetAnnotationBuild, SheetLabelTextCounterAndSymbol) {
  SheetAnnotationSettings s = labels_off();
  s.sheet_label_enabled = true;
  s.sheet_label_placement = "top";
  s.sheet_label_data_matrix_enabled = true;
  Sheet sheet;
  sheet.items = {item_at(0, 0, 1, 1), item_at(2, 0, 1, 1)};
  sheet.sheet_index = 2;
  sheet.sheet_count = 4;
  auto labels = build_sheet_annotation_labels(sheet, s, 22.0f);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "Nest  3 of 4");
  const DataMatrixSymbol symbol = encode_data_matrix_ecc200("Nest  3 of 4");
  EXPECT_EQ(labels[0].data_matrix_size_modules, static_cast<std::uint32_t>(symbol.size_modules));
  EXPECT_EQ(labels[0].data_matrix_modules, symbol.modules);
  sheet.sheet_count = 1;
  EXPECT_EQ(build_sheet_annotation_labels(sheet, s, 22.0f)[0].text, "Nest");
}

TEST(SheetAnnotationBuild, BothPlacementsShareOneSymbol) {
  SheetAnnotationSettings s = item_labels("both");
  s.item_label_data_matrix_enabled = true;
  Sheet sheet;
  sheet.items = {item_at(1, 2, 3, 1, "badge.png")};
  const auto labels = build_sheet_annotation_labels(sheet, s, 22.0f);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_GT(labels[0].data_matrix_size_modules, 0u);
  EXPECT_EQ(labels[0].data_matrix_modules, labels[1].data_matrix_modules);
}

TEST(SheetAnnotationBuild, SymbolsThatDoNotFitAreRefused) {
  SheetAnnotationSettings s = item_labels("top");
  s.item_label_data_matrix_enabled = true;
  Sheet sheet;
  sheet.items = {item_at(1, 2, 0.3f, 1)};  // 0.3 < 0.2 + 0.19685 + 0.0001
  EXPECT_EQ(runtime_error_text([&] { build_sheet_annotation_labels(sheet, s, 22.0f); }),
            "Data Matrix ECC200 does not fit beside the item filename label text at the configured label height and "
            "sheet width");
  SheetAnnotationSettings sheet_settings = labels_off();
  sheet_settings.sheet_label_enabled = true;
  sheet_settings.sheet_label_data_matrix_enabled = true;
  sheet_settings.sheet_label_font_height_in = 10.0f;
  EXPECT_EQ(runtime_error_text([&] { build_sheet_annotation_labels(sheet, sheet_settings, 10.0f); }),
            "Data Matrix ECC200 does not fit beside the whole job label text at the configured label height and "
            "sheet width");
}

TEST(SheetAnnotationBuild, BottomBandWithLogoSnapsOnePixelOvershoot) {
  SheetAnnotationSettings s = labels_off();
  s.sheet_label_enabled = true;
  s.sheet_label_placement = "bottom";
  s.sheet_label_font_height_in = 0.1f;
  s.sheet_label_logo_enabled = true;
  s.sheet_label_logo_path = "/logo.png";
  Sheet sheet;
  sheet.items = {item_at(0, 0, 1, 1)};
  sheet.used_length = 10.0f;  // 3000 rows at 300 ppi
  // A 151.3-pixel band: 152 rows from round(2848.7) = 2849 would end one row
  // past the sheet, so the band moves up to start at row 2848.
  s.sheet_label_logo_height_in = 151.3f / 300.0f;
  auto labels = build_sheet_annotation_labels(sheet, s, 22.0f, 300);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels[0].y_in, 2848.0f / 300.0f);
  EXPECT_TRUE(labels[0].has_logo);
  EXPECT_FLOAT_EQ(labels[0].height_in, 151.3f / 300.0f);
  // Without a grid or without a logo the band starts at used length - band.
  EXPECT_FLOAT_EQ(build_sheet_annotation_labels(sheet, s, 22.0f)[0].y_in, 10.0f - 151.3f / 300.0f);
  s.sheet_label_logo_enabled = false;
  labels = build_sheet_annotation_labels(sheet, s, 22.0f, 300);
  EXPECT_FLOAT_EQ(labels[0].y_in, 10.0f - 1.35f * 0.1f);
  EXPECT_FALSE(labels[0].has_logo);
  EXPECT_EQ(labels[0].logo_path, "/logo.png");
  // A 150-pixel band ends exactly on the last row: nothing to snap.
  s.sheet_label_logo_enabled = true;
  s.sheet_label_logo_height_in = 0.5f;
  EXPECT_FLOAT_EQ(build_sheet_annotation_labels(sheet, s, 22.0f, 300)[0].y_in, 9.5f);
}

}  // namespace
}  // namespace dtf

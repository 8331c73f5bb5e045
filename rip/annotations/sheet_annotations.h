#pragma once

// Printed labels of a nested sheet, in sheet inches: an item label beside
// every placed artwork (its file name, optionally with a Data Matrix ECC200
// symbol of the same text) and a whole-sheet label band at the top and/or
// bottom (title, counter, symbol, client logo).
//
// A freshly nested sheet is prepared once (title, index and count set, label
// bands reserved, items pushed clear of each other's labels, used length
// grown); the compositor and the previews then build the label boxes from
// the prepared sheet as often as they need.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types/sheet.h"
#include "settings/document/sheet_annotation_settings.h"

namespace dtf {

enum class SheetAnnotationLabelKind : std::uint32_t { item = 0, sheet = 1 };

struct SheetAnnotationLabel {
  SheetAnnotationLabelKind kind = SheetAnnotationLabelKind::item;
  std::string text;
  std::string logo_path;                          // sheet labels: the settings' logo path, even when the logo is off
  std::uint32_t data_matrix_size_modules = 0;     // 0: no symbol; else 10 to 144
  std::vector<std::uint8_t> data_matrix_modules;  // size x size, row-major, 1 dark
  float x_in = 0.0f;                              // top-left corner of the box; y_in is never negative
  float y_in = 0.0f;
  float width_in = 0.0f;
  float height_in = 0.0f;
  float font_height_in = 0.0f;
  float logo_height_in = 0.0f;  // 0 when no logo is drawn
  std::uint32_t color_rgb = 0;  // 0xRRGGBB
  std::string font_family;      // empty: the renderer's default
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool has_logo = false;
};

// The file name without its last extension ("a/b.c.png" gives "b.c",
// ".profile" stays whole).
std::string sheet_annotation_stem_label(const std::string& file_name_or_path);
// Stem of the title, else of the source path, the item name, the copy name.
std::string sheet_annotation_text_for_item(const PlacedItem& item);
// The sheet's title; else the only placement's item text; else "Nest".
std::string sheet_annotation_text_for_sheet(const Sheet& sheet);
float sheet_annotation_item_font_height_in(const SheetAnnotationSettings& settings, float unused);
float sheet_annotation_sheet_font_height_in(const SheetAnnotationSettings& settings, float unused);
// The logo scaled into the box, keeping its aspect; (0, 0) for unusable input.
std::pair<float, float> sheet_annotation_fit_logo_box(float logo_width, float logo_height, float box_width,
                                                      float box_height);

// Runs once per nested sheet: running it again moves items and grows the
// length again.
void prepare_sheet_for_annotations(Sheet& sheet, const SheetAnnotationSettings& settings, float sheet_width_in,
                                   std::string title, std::uint32_t sheet_index, std::uint32_t sheet_count,
                                   float item_gap_in);

// Item labels in placement order (top before bottom), then the top and the
// bottom sheet label. With a grid resolution (pixels per inch, not 0) a
// bottom sheet band with a logo is snapped to end on the sheet's last row.
// Throws std::runtime_error when a Data Matrix symbol does not fit beside
// its text; encoder errors propagate.
std::vector<SheetAnnotationLabel> build_sheet_annotation_labels(const Sheet& sheet,
                                                                const SheetAnnotationSettings& settings,
                                                                float sheet_width_in, std::uint32_t grid_dpi = 0);

}  // namespace dtf

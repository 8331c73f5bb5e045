#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dtf {

// "sheet_annotations" of settings.json: labels printed beside every item
// and for the whole sheet. Lengths are inches; placements are "top",
// "bottom" or "both"; the colour is 0xRRGGBB.
struct SheetAnnotationSettings {
  bool item_labels_enabled = false;
  bool item_label_data_matrix_enabled = false;
  std::string item_label_placement = "both";
  float item_label_offset_in = 0.2f;
  float item_label_font_height_in = 0.3f;
  float label_edge_margin_in = 0.5f;
  std::uint32_t label_color_rgb = 0x0E1218;
  std::string label_font_family = "Helvetica";
  bool label_bold = true;
  bool label_italic = false;
  bool label_underline = false;
  bool sheet_label_enabled = false;
  bool sheet_label_data_matrix_enabled = false;
  std::string sheet_label_placement = "both";
  float sheet_label_offset_in = 0.2f;
  float sheet_label_font_height_in = 0.4f;
  bool sheet_label_logo_enabled = true;
  std::string sheet_label_logo_path;
  float sheet_label_logo_height_in = 0.7f;
  bool sheet_label_counter_enabled = true;
};

// The twenty members, none of the legacy keys.
nlohmann::json sheet_annotations_to_json(const SheetAnnotationSettings& settings);
// Strict reader; also accepts the legacy sheet_label_color_rgb,
// sheet_label_font_family and the two *_font_pct_of_sheet members.
bool sheet_annotations_from_json_checked(const nlohmann::json& member, SheetAnnotationSettings& settings,
                                         std::string& error, std::vector<std::string>* unrecognized = nullptr);

}  // namespace dtf

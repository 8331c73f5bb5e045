#include "settings/document/sheet_annotation_settings.h"

#include <algorithm>

#include "core/foundation/string_util.h"
#include "settings/document/settings_readers.h"
#include "settings/document/settings_tokens.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kPrefix = "sheet_annotations";
// Older files gave label heights as a percentage of a sheet of this width.
constexpr float kLegacyPctSheetWidthIn = 23.0f;

// A legacy percentage height: validated always, applied only when the
// height itself was not given.
bool read_legacy_font_pct(const json& member, const char* pct_key, bool height_present, float& height,
                          std::string& error) {
  if (!member.contains(pct_key)) return true;
  float pct = 0.0f;
  if (!read_optional_float_range(member, pct_key, pct, 0.1f, 10.0f, error, kPrefix)) return false;
  if (!height_present) height = std::clamp(pct * kLegacyPctSheetWidthIn / 100.0f, 0.01f, 10.0f);
  return true;
}

}  // namespace

json sheet_annotations_to_json(const SheetAnnotationSettings& s) {
  const auto f = [](float value) { return static_cast<double>(value); };
  return json{
      {"item_labels_enabled", s.item_labels_enabled},
      {"item_label_data_matrix_enabled", s.item_label_data_matrix_enabled},
      {"item_label_placement", s.item_label_placement},
      {"item_label_offset_in", f(s.item_label_offset_in)},
      {"item_label_font_height_in", f(s.item_label_font_height_in)},
      {"label_edge_margin_in", f(s.label_edge_margin_in)},
      {"label_color_rgb", rgb_hex_color_to_string(s.label_color_rgb)},
      {"label_font_family", s.label_font_family},
      {"label_bold", s.label_bold},
      {"label_italic", s.label_italic},
      {"label_underline", s.label_underline},
      {"sheet_label_enabled", s.sheet_label_enabled},
      {"sheet_label_data_matrix_enabled", s.sheet_label_data_matrix_enabled},
      {"sheet_label_placement", s.sheet_label_placement},
      {"sheet_label_offset_in", f(s.sheet_label_offset_in)},
      {"sheet_label_font_height_in", f(s.sheet_label_font_height_in)},
      {"sheet_label_logo_enabled", s.sheet_label_logo_enabled},
      {"sheet_label_logo_path", s.sheet_label_logo_path},
      {"sheet_label_logo_height_in", f(s.sheet_label_logo_height_in)},
      {"sheet_label_counter_enabled", s.sheet_label_counter_enabled},
  };
}

bool sheet_annotations_from_json_checked(const json& member, SheetAnnotationSettings& settings, std::string& error,
                                         std::vector<std::string>* unrecognized) {
  if (!member.is_object()) {
    error = "sheet_annotations must be an object.";
    return false;
  }
  static constexpr const char* kKeys[] = {"item_labels_enabled",
                                          "item_label_data_matrix_enabled",
                                          "item_label_placement",
                                          "item_label_offset_in",
                                          "item_label_font_height_in",
                                          "item_label_font_pct_of_sheet",
                                          "label_edge_margin_in",
                                          "sheet_label_color_rgb",
                                          "label_color_rgb",
                                          "sheet_label_font_family",
                                          "label_font_family",
                                          "label_bold",
                                          "label_italic",
                                          "label_underline",
                                          "sheet_label_enabled",
                                          "sheet_label_data_matrix_enabled",
                                          "sheet_label_placement",
                                          "sheet_label_offset_in",
                                          "sheet_label_font_height_in",
                                          "sheet_label_font_pct_of_sheet",
                                          "sheet_label_logo_enabled",
                                          "sheet_label_logo_path",
                                          "sheet_label_logo_height_in",
                                          "sheet_label_counter_enabled"};
  if (!reject_unknown_object_keys(member, kKeys, kPrefix, error, unrecognized)) return false;

  SheetAnnotationSettings s = settings;
  const bool item_height_present = member.contains("item_label_font_height_in");
  const bool sheet_height_present = member.contains("sheet_label_font_height_in");
  const auto flag = [&](const char* key, bool& out) { return read_optional_bool(member, key, out, error, kPrefix); };
  const auto text = [&](const char* key, std::string& out) {
    return read_optional_string(member, key, out, error, kPrefix);
  };
  const auto length = [&](const char* key, float& out, float min) {
    return read_optional_float_range(member, key, out, min, 10.0f, error, kPrefix);
  };
  // Legacy members are read before their successors so that a successor
  // present in the same file wins.
  const bool typed_ok = flag("item_labels_enabled", s.item_labels_enabled) &&
                        flag("item_label_data_matrix_enabled", s.item_label_data_matrix_enabled) &&
                        text("item_label_placement", s.item_label_placement) &&
                        length("item_label_offset_in", s.item_label_offset_in, 0.0f) &&
                        length("item_label_font_height_in", s.item_label_font_height_in, 0.01f) &&
                        length("label_edge_margin_in", s.label_edge_margin_in, 0.0f) &&
                        read_optional_rgb_color(member, "sheet_label_color_rgb", s.label_color_rgb, error, kPrefix) &&
                        read_optional_rgb_color(member, "label_color_rgb", s.label_color_rgb, error, kPrefix) &&
                        text("sheet_label_font_family", s.label_font_family) &&
                        text("label_font_family", s.label_font_family) && flag("label_bold", s.label_bold) &&
                        flag("label_italic", s.label_italic) && flag("label_underline", s.label_underline) &&
                        flag("sheet_label_enabled", s.sheet_label_enabled) &&
                        flag("sheet_label_data_matrix_enabled", s.sheet_label_data_matrix_enabled) &&
                        text("sheet_label_placement", s.sheet_label_placement) &&
                        length("sheet_label_offset_in", s.sheet_label_offset_in, 0.0f) &&
                        length("sheet_label_font_height_in", s.sheet_label_font_height_in, 0.01f) &&
                        flag("sheet_label_logo_enabled", s.sheet_label_logo_enabled) &&
                        text("sheet_label_logo_path", s.sheet_label_logo_path) &&
                        length("sheet_label_logo_height_in", s.sheet_label_logo_height_in, 0.01f) &&
                        flag("sheet_label_counter_enabled", s.sheet_label_counter_enabled) &&
                        read_legacy_font_pct(member, "item_label_font_pct_of_sheet", item_height_present,
                                             s.item_label_font_height_in, error) &&
                        read_legacy_font_pct(member, "sheet_label_font_pct_of_sheet", sheet_height_present,
                                             s.sheet_label_font_height_in, error);
  if (!typed_ok) return false;

  if (!normalize_sheet_annotation_placement(s.item_label_placement, s.item_label_placement)) {
    error = "sheet_annotations.item_label_placement must be top, bottom, or both.";
    return false;
  }
  if (!normalize_sheet_annotation_placement(s.sheet_label_placement, s.sheet_label_placement)) {
    error = "sheet_annotations.sheet_label_placement must be top, bottom, or both.";
    return false;
  }
  s.label_color_rgb &= 0xFFFFFFu;
  s.label_font_family = trim_copy(std::move(s.label_font_family));
  s.label_edge_margin_in = std::clamp(s.label_edge_margin_in, 0.0f, 10.0f);
  settings = std::move(s);
  return true;
}

}  // namespace dtf

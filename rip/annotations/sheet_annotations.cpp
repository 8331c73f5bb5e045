#include "rip/annotations/sheet_annotations.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "rip/annotations/data_matrix.h"

namespace dtf {
namespace {

// 5 mm: the least room a Data Matrix symbol needs beside its text.
constexpr float kDataMatrixGapIn = 0.19685039f;
constexpr float kDefaultSheetWidthIn = 23.0f;
// Collision resolution gives up after this many moves of one placement.
constexpr int kMaxCollisionAdjustments = 256;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float clamped_font_height(float setting) { return std::clamp(finite_or(setting, 0.25f), 0.01f, 10.0f); }
float text_band(float font_height) { return std::max(1.35f * clamped_font_height(font_height), 0.01f); }
float clamped_logo_height(float setting) { return std::clamp(finite_or(setting, 0.35f), 0.01f, 10.0f); }
float clamped_offset(float setting) { return std::max(finite_or(setting, 0.0f), 0.0f); }

bool logo_drawn(const SheetAnnotationSettings& s) {
  return s.sheet_label_logo_enabled && !s.sheet_label_logo_path.empty();
}

float sheet_band(const SheetAnnotationSettings& s) {
  float band = text_band(s.sheet_label_font_height_in);
  if (logo_drawn(s)) band = std::max(band, clamped_logo_height(s.sheet_label_logo_height_in));
  return band;
}

bool places_top(const std::string& placement) { return placement == "top" || placement == "both"; }
bool places_bottom(const std::string& placement) { return placement == "bottom" || placement == "both"; }

// Sheet width W, edge margin m and usable width of a label row.
struct Edges {
  float width;
  float margin;
  float usable;
};

Edges sheet_edges(const SheetAnnotationSettings& s, float sheet_width_in) {
  Edges e{};
  e.width = std::isfinite(sheet_width_in) && sheet_width_in > 0.0f ? sheet_width_in : kDefaultSheetWidthIn;
  e.margin = std::min(0.45f * e.width, std::max(finite_or(s.label_edge_margin_in, 0.0f), 0.0f));
  e.usable = std::max(e.width - 2.0f * e.margin, 0.01f);
  return e;
}

struct Span {
  float lo;
  float hi;
  float width() const { return std::max(hi - lo, 0.0f); }
};

// The horizontal extent of an item label: the item clipped to the sheet's
// margins, or, for an item lying wholly in a margin, the item itself moved
// onto the sheet.
Span item_label_span(const PlacedItem& item, const Edges& e) {
  const float x = item.x_in;
  const float w = item.width_in;
  const float lo = std::max(x, e.margin);
  const float hi = std::min(std::max(e.margin, e.width - e.margin), x + w);
  if (hi > lo + 0.0001f) return {lo, hi};
  const float cx = x < 0.0f ? 0.0f : std::min(e.width, x);
  return {cx, std::min(cx + w, x + w)};
}

bool has_valid_size(const PlacedItem& item) {
  return std::isfinite(item.width_in) && item.width_in > 0.0f && std::isfinite(item.height_in) && item.height_in > 0.0f;
}

void move_item_down(PlacedItem& item, float dy) {
  item.y_in += dy;
  for (auto* contours : {&item.contour, &item.debug_contour}) {
    for (auto& contour : *contours) {
      for (auto& point : contour) point.y += dy;
    }
  }
}

void attach_symbol(SheetAnnotationLabel& label, const DataMatrixSymbol& symbol) {
  label.data_matrix_size_modules = static_cast<std::uint32_t>(symbol.size_modules);
  label.data_matrix_modules = symbol.modules;
}

[[noreturn]] void symbol_does_not_fit(const char* which) {
  throw std::runtime_error(std::string("Data Matrix ECC200 does not fit beside the ") + which +
                           " text at the configured label height and sheet width");
}

std::string cut_at_last_dot(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Items in reading order: by y, then by x among items whose y lie within
// 0.0001 in of the first item of their row. Grouping against the row's first
// item keeps the order a strict weak one, which a pairwise tolerance is not.
std::vector<std::size_t> reading_order(const std::vector<PlacedItem>& items) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto y_of = [&](std::size_t i) { return std::isnan(items[i].y_in) ? 0.0f : items[i].y_in; };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return y_of(a) < y_of(b); });
  for (std::size_t begin = 0; begin < order.size();) {
    std::size_t end = begin + 1;
    while (end < order.size() && y_of(order[end]) - y_of(order[begin]) <= 0.0001f) ++end;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end),
              [&](std::size_t a, std::size_t b) { return items[a].x_in < items[b].x_in; });
    begin = end;
  }
  return order;
}

}  // namespace

std::string sheet_annotation_stem_label(const std::string& file_name_or_path) {
  if (file_name_or_path.empty()) return {};
  try {
    const std::filesystem::path path(file_name_or_path);
    const std::filesystem::path name = path.filename();
    std::string result = name.has_extension() ? name.stem().string() : name.string();
    if (!result.empty()) return result;
  } catch (const std::exception&) {
  }
  const std::size_t slash = file_name_or_path.find_last_of("/\\");
  return cut_at_last_dot(slash == std::string::npos ? file_name_or_path : file_name_or_path.substr(slash + 1));
}

std::string sheet_annotation_text_for_item(const PlacedItem& item) {
  for (const std::string* source : {&item.title, &item.source_path, &item.source_id, &item.id}) {
    std::string text = sheet_annotation_stem_label(*source);
    if (!text.empty()) return text;
  }
  return {};
}

std::string sheet_annotation_text_for_sheet(const Sheet& sheet) {
  if (!sheet.label.empty()) return sheet.label;
  if (sheet.items.size() == 1) {
    std::string text = sheet_annotation_text_for_item(sheet.items.front());
    if (!text.empty()) return text;
  }
  return "Nest";
}

float sheet_annotation_item_font_height_in(const SheetAnnotationSettings& settings, float) {
  return clamped_font_height(settings.item_label_font_height_in);
}

float sheet_annotation_sheet_font_height_in(const SheetAnnotationSettings& settings, float) {
  return clamped_font_height(settings.sheet_label_font_height_in);
}

std::pair<float, float> sheet_annotation_fit_logo_box(float logo_width, float logo_height, float box_width,
                                                      float box_height) {
  auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
  if (!usable(logo_width) || !usable(logo_height) || !usable(box_width) || !usable(box_height)) return {0.0f, 0.0f};
  const float r = logo_width / logo_height;
  if (!usable(r)) return {0.0f, 0.0f};
  float width = std::min(r * box_height, box_width);
  float height = width / r;
  if (height > box_height) {
    width = r * box_height;
    height = box_height;
  }
  return {std::min(width, box_width), height};
}

void prepare_sheet_for_annotations(Sheet& sheet, const SheetAnnotationSettings& settings, float sheet_width_in,
                                   std::string title, std::uint32_t sheet_index, std::uint32_t sheet_count,
                                   float item_gap_in) {
  if (title.empty()) title = sheet.label;
  if (title.empty()) {
    title = sheet.items.size() == 1 ? sheet_annotation_text_for_item(sheet.items.front()) : std::string("Nest");
  }
  sheet.label = std::move(title);
  sheet.sheet_index = static_cast<std::int32_t>(sheet_index);
  sheet.sheet_count = static_cast<std::int32_t>(sheet_count);
  if (sheet.items.empty()) return;

  float top_sheet_band = 0.0f;
  float bottom_sheet_band = 0.0f;
  if (settings.sheet_label_enabled) {
    const float e = sheet_band(settings) + clamped_offset(settings.sheet_label_offset_in);
    if (places_top(settings.sheet_label_placement)) top_sheet_band = e;
    if (places_bottom(settings.sheet_label_placement)) bottom_sheet_band = e;
  }
  if (top_sheet_band > 0.0f) {
    // Items nested deliberately above the sheet's top edge stay where they are.
    for (PlacedItem& item : sheet.items) {
      if (!std::isnan(item.y_in) && item.y_in >= -0.0002f) move_item_down(item, top_sheet_band);
    }
    sheet.used_length += top_sheet_band;
  }

  struct Envelope {
    float left, right, top, bottom;
  };
  std::vector<Envelope> envelopes;
  const std::string& item_placement = settings.item_label_placement;
  if (settings.item_labels_enabled && (places_top(item_placement) || places_bottom(item_placement))) {
    const float b = text_band(settings.item_label_font_height_in) + clamped_offset(settings.item_label_offset_in);
    const float top_band = places_top(item_placement) ? b : 0.0f;
    const float bottom_band = places_bottom(item_placement) ? b : 0.0f;
    const float gap = std::max(finite_or(item_gap_in, 0.0f), 0.0f);
    const float min_top = top_sheet_band + top_band;
    const Edges edges = sheet_edges(settings, sheet_width_in);

    for (std::size_t index : reading_order(sheet.items)) {
      PlacedItem& item = sheet.items[index];
      if (!has_valid_size(item)) continue;
      float c = std::max(item.y_in, min_top);
      float left = item.x_in;
      float right = item.x_in + std::max(item.width_in, 0.0f);
      if (!sheet_annotation_text_for_item(item).empty()) {
        const Span span = item_label_span(item, edges);
        left = std::min(left, span.lo);
        right = std::max(right, span.hi);
      }
      // Push the item (with its label bands) below every envelope it would
      // touch, starting over after each move: a move can create a new
      // collision with an envelope already checked.
      for (int adjustments = 0; adjustments < kMaxCollisionAdjustments;) {
        bool moved = false;
        for (const Envelope& e : envelopes) {
          if (right + gap > e.left + 0.0001f && e.right + gap > left + 0.0001f &&
              c - top_band < e.bottom + gap - 0.0001f) {
            c = std::max(c, e.bottom + gap + top_band);
            moved = true;
            ++adjustments;
            break;
          }
        }
        if (!moved) break;
      }
      if (std::fabs(c - item.y_in) > 0.00001f) move_item_down(item, c - item.y_in);
      envelopes.push_back({left, right, c - top_band, c + std::max(item.height_in, 0.0f) + bottom_band});
    }
  }

  float used = sheet.used_length;
  for (const Envelope& e : envelopes) used = std::max(used, e.bottom);
  for (const PlacedItem& item : sheet.items) {
    const float bottom = item.y_in + std::max(item.height_in, 0.0f);
    if (std::isfinite(bottom)) used = std::max(used, bottom);
  }
  if (bottom_sheet_band > 0.0f) used += bottom_sheet_band;
  sheet.used_length = used;
}

std::vector<SheetAnnotationLabel> build_sheet_annotation_labels(const Sheet& sheet,
                                                                const SheetAnnotationSettings& settings,
                                                                float sheet_width_in, std::uint32_t grid_dpi) {
  std::vector<SheetAnnotationLabel> labels;
  if (sheet.items.empty()) return labels;
  const Edges edges = sheet_edges(settings, sheet_width_in);
  const std::uint32_t color = settings.label_color_rgb & 0xFFFFFFu;

  auto styled_label = [&](SheetAnnotationLabelKind kind, std::string text) {
    SheetAnnotationLabel label;
    label.kind = kind;
    label.text = std::move(text);
    label.color_rgb = color;
    label.font_family = settings.label_font_family;
    label.bold = settings.label_bold;
    label.italic = settings.label_italic;
    label.underline = settings.label_underline;
    return label;
  };

  if (settings.item_labels_enabled) {
    const float font = clamped_font_height(settings.item_label_font_height_in);
    const float band = text_band(settings.item_label_font_height_in);
    const float offset = clamped_offset(settings.item_label_offset_in);
    const std::string& placement = settings.item_label_placement;
    for (const PlacedItem& item : sheet.items) {
      if (!has_valid_size(item)) continue;
      std::string text = sheet_annotation_text_for_item(item);
      if (text.empty()) continue;
      DataMatrixSymbol symbol;
      if (settings.item_label_data_matrix_enabled) symbol = encode_data_matrix_ecc200(text);
      const Span span = item_label_span(item, edges);
      if (!(span.width() > 0.0f)) continue;
      if (symbol.size_modules > 0 && !(span.width() > font + kDataMatrixGapIn + 0.0001f)) {
        symbol_does_not_fit("item filename label");
      }
      auto add = [&](float y) {
        SheetAnnotationLabel label = styled_label(SheetAnnotationLabelKind::item, text);
        label.x_in = span.lo;
        label.width_in = span.width();
        label.y_in = std::max(y, 0.0f);
        label.height_in = band;
        label.font_height_in = font;
        if (symbol.size_modules > 0) attach_symbol(label, symbol);
        labels.push_back(std::move(label));
      };
      if (places_top(placement)) add(item.y_in - offset - band);
      if (places_bottom(placement)) add(item.y_in + item.height_in + offset);
    }
  }

  if (settings.sheet_label_enabled) {
    std::string text = sheet_annotation_text_for_sheet(sheet);
    if (settings.sheet_label_counter_enabled && sheet.sheet_count >= 2) {
      text += "  " + std::to_string(static_cast<std::int64_t>(sheet.sheet_index) + 1) + " of " +
              std::to_string(sheet.sheet_count);
    }
    DataMatrixSymbol symbol;
    if (settings.sheet_label_data_matrix_enabled) symbol = encode_data_matrix_ecc200(text);
    const float font = clamped_font_height(settings.sheet_label_font_height_in);
    const float band = sheet_band(settings);
    if (symbol.size_modules > 0 && !(edges.usable > font + kDataMatrixGapIn + 0.0001f)) {
      symbol_does_not_fit("whole job label");
    }
    auto add = [&](float y) {
      SheetAnnotationLabel label = styled_label(SheetAnnotationLabelKind::sheet, text);
      label.x_in = edges.margin;
      label.width_in = edges.usable;
      label.y_in = std::max(y, 0.0f);
      label.height_in = band;
      label.font_height_in = font;
      label.logo_path = settings.sheet_label_logo_path;
      if (settings.sheet_label_logo_enabled) {
        label.has_logo = !settings.sheet_label_logo_path.empty();
        label.logo_height_in = label.has_logo ? clamped_logo_height(settings.sheet_label_logo_height_in) : 0.0f;
      }
      if (symbol.size_modules > 0) attach_symbol(label, symbol);
      labels.push_back(std::move(label));
    };
    const std::string& placement = settings.sheet_label_placement;
    if (places_top(placement)) add(0.0f);
    if (places_bottom(placement)) {
      const float used = sheet.used_length;
      float s = std::max(used - band, 0.0f);
      // The logo is drawn at whole pixels: when rounding would let the band
      // end one row past the sheet, move it up by that row.
      if (grid_dpi != 0 && logo_drawn(settings) && std::isfinite(used) && used > 0.0f && used >= band) {
        const double d = grid_dpi;
        const double lp = std::ceil(static_cast<double>(used) * d - 0.0001);
        const double bp = std::ceil(static_cast<double>(band) * d - 0.0001);
        const double yp = std::round(d * static_cast<double>(s));
        if (lp < bp + yp && bp + yp <= lp + 1.0) s = static_cast<float>((lp - bp) / d);
      }
      add(s);
    }
  }
  return labels;
}

}  // namespace dtf

#include "platform/fonts/label_text_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "core/foundation/strict_text.h"
#include "core/foundation/string_util.h"

namespace dtf {
namespace {

[[noreturn]] void fail_text_rasterizer(const std::string& reason) {
  throw std::runtime_error("Sheet annotation text rasterization failed: " + reason);
}

// Horizontal shear of the synthetic oblique (about 11 degrees), the slant
// common type engines give a face that has no italic of its own.
constexpr double kObliqueShear = 0.2;

struct FaceChoice {
  std::string file;
  int index = 0;
  std::vector<std::string> families;  // lower-cased
};

// fontconfig's configuration and what it answered before. fontconfig calls
// are serialised here; FreeType work runs outside the lock on per-call
// objects.
class FontLookup {
 public:
  static FontLookup& instance() {
    static FontLookup* const lookup = new FontLookup;  // outlives late callers at exit
    return *lookup;
  }

  bool match(const std::string& family, bool bold, bool italic, FaceChoice& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto key = std::make_tuple(family, bold, italic);
    if (auto it = faces_.find(key); it != faces_.end()) {
      out = it->second;
      return !out.file.empty();
    }
    FaceChoice choice;
    if (config_ != nullptr) {
      FcPattern* pattern = FcPatternCreate();
      if (pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        choice = best_match(pattern);
        FcPatternDestroy(pattern);
      }
    }
    faces_[key] = choice;
    out = choice;
    return !out.file.empty();
  }

  // A face that draws `code_point`, for characters the chosen face lacks.
  bool fallback_for(char32_t code_point, FaceChoice& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = fallbacks_.find(code_point); it != fallbacks_.end()) {
      out = it->second;
      return !out.file.empty();
    }
    FaceChoice choice;
    if (config_ != nullptr) {
      FcPattern* pattern = FcPatternCreate();
      FcCharSet* chars = FcCharSetCreate();
      if (pattern != nullptr && chars != nullptr) {
        FcCharSetAddChar(chars, code_point);
        FcPatternAddCharSet(pattern, FC_CHARSET, chars);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        choice = best_match(pattern);
      }
      if (chars != nullptr) FcCharSetDestroy(chars);
      if (pattern != nullptr) FcPatternDestroy(pattern);
    }
    if (fallbacks_.size() >= 4096) fallbacks_.clear();
    fallbacks_[code_point] = choice;
    out = choice;
    return !out.file.empty();
  }

 private:
  FontLookup() : config_(FcInitLoadConfigAndFonts()) {}

  FaceChoice best_match(FcPattern* pattern) {
    FaceChoice choice;
    if (!FcConfigSubstitute(config_, pattern, FcMatchPattern)) return choice;
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    if (match == nullptr) return choice;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      choice.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
      FcChar8* name = nullptr;
      for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        choice.families.push_back(lower_ascii(reinterpret_cast<const char*>(name)));
      }
    }
    FcPatternDestroy(match);
    return choice;
  }

  std::mutex mutex_;
  FcConfig* config_;
  std::map<std::tuple<std::string, bool, bool>, FaceChoice> faces_;
  std::map<char32_t, FaceChoice> fallbacks_;
};

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// One face at the label size with the synthetic styles it needs: a face
// that is not bold itself is emboldened, one that is not italic sheared.
struct StyledFace {
  FacePtr face;
  bool embolden = false;
};

StyledFace open_face(FT_Library library, const FaceChoice& choice, std::uint32_t size_px, bool bold, bool italic) {
  FT_Face raw = nullptr;
  if (FT_New_Face(library, choice.file.c_str(), choice.index, &raw) != 0 || raw == nullptr) {
    fail_text_rasterizer("FreeType could not create the selected label font");
  }
  StyledFace styled{FacePtr(raw), false};
  if (FT_Set_Pixel_Sizes(raw, 0, size_px) != 0)
    fail_text_rasterizer("FreeType could not create the selected label font");
  styled.embolden = bold && (raw->style_flags & FT_STYLE_FLAG_BOLD) == 0;
  if (italic && (raw->style_flags & FT_STYLE_FLAG_ITALIC) == 0) {
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::lround(kObliqueShear * 65536.0)), 0, 0x10000};
    FT_Set_Transform(raw, &shear, nullptr);
  }
  return styled;
}

// A rendered glyph placed on the line: its coverage and its top-left pixel
// relative to the pen's start on the baseline (y up).
struct PlacedGlyph {
  int left = 0;
  int top = 0;
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint8_t> coverage;
};

// Source-over of white coverage onto the grey buffer, as a grey bitmap
// context draws anti-aliased white text onto black.
inline std::uint8_t over(std::uint8_t dst, std::uint8_t src) {
  return static_cast<std::uint8_t>(dst + src - (dst * src + 127) / 255);
}

}  // namespace

AnnotationTextRaster rasterize_annotation_text_alpha(const std::string& text, const std::string& font_family,
                                                     std::uint32_t font_size_px, std::uint32_t box_width,
                                                     std::uint32_t box_height, bool bold, bool italic, bool underline,
                                                     bool strict) {
  if (text.empty()) return {};
  if (box_width == 0 || box_height == 0) fail_text_rasterizer("non-empty label has no drawable area");
  std::u32string code_points;
  if (!utf8_to_code_points_strict(text, code_points)) fail_text_rasterizer("invalid UTF-8 in label text");
  if (!is_valid_utf8(font_family)) fail_text_rasterizer("invalid UTF-8 in font family");

  // An empty family asks for the default label face, which is whatever
  // fontconfig gives the generic sans-serif family: no substitute to refuse.
  const std::string family = font_family.empty() ? std::string("sans-serif") : font_family;
  const std::uint32_t size_px = std::max<std::uint32_t>(font_size_px, 5);

  FaceChoice choice;
  if (!FontLookup::instance().match(family, bold, italic, choice)) {
    fail_text_rasterizer("FreeType could not create the selected label font");
  }
  if (strict && !font_family.empty() &&
      std::find(choice.families.begin(), choice.families.end(), lower_ascii(font_family)) == choice.families.end()) {
    fail_text_rasterizer("the requested label font is unavailable: " + font_family);
  }

  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) fail_text_rasterizer("FreeType could not create the selected label font");
  LibraryPtr library(raw_library);
  StyledFace primary = open_face(library.get(), choice, size_px, bold, italic);

  // Faces by file for characters the primary face cannot draw; in strict
  // mode such a character is an error instead.
  std::map<std::pair<std::string, int>, StyledFace> fallbacks;
  auto face_for = [&](char32_t cp, FT_UInt& glyph) -> StyledFace& {
    glyph = FT_Get_Char_Index(primary.face.get(), cp);
    if (glyph != 0) return primary;
    if (strict) fail_text_rasterizer("the selected font cannot render every label character");
    FaceChoice other;
    if (!FontLookup::instance().fallback_for(cp, other)) return primary;  // draws .notdef
    auto key = std::make_pair(other.file, other.index);
    auto it = fallbacks.find(key);
    if (it == fallbacks.end()) {
      it = fallbacks.emplace(key, open_face(library.get(), other, size_px, bold, italic)).first;
    }
    const FT_UInt g = FT_Get_Char_Index(it->second.face.get(), cp);
    if (g == 0) return primary;
    glyph = g;
    return it->second;
  };

  // Lay out: pen positions in 26.6 fixed point, kerning within one face.
  std::vector<PlacedGlyph> glyphs;
  glyphs.reserve(code_points.size());
  FT_Pos pen = 0;
  FT_Face previous_face = nullptr;
  FT_UInt previous_glyph = 0;
  for (char32_t cp : code_points) {
    FT_UInt glyph = 0;
    StyledFace& styled = face_for(cp, glyph);
    FT_Face face = styled.face.get();
    if (face == previous_face && previous_glyph != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern{0, 0};
      if (FT_Get_Kerning(face, previous_glyph, glyph, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
      fail_text_rasterizer("FreeType could not load a label glyph");
    }
    if (styled.embolden) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      fail_text_rasterizer("FreeType could not render a label glyph");
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    PlacedGlyph placed;
    placed.left = static_cast<int>((pen >> 6) + face->glyph->bitmap_left);
    placed.top = face->glyph->bitmap_top;
    placed.width = bitmap.width;
    placed.rows = bitmap.rows;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr) {
      placed.coverage.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
      for (std::uint32_t r = 0; r < bitmap.rows; ++r) {
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        std::copy(src, src + bitmap.width, placed.coverage.begin() + static_cast<std::ptrdiff_t>(r) * bitmap.width);
      }
    }
    glyphs.push_back(std::move(placed));
    pen += face->glyph->advance.x;
    previous_face = face;
    previous_glyph = glyph;
  }

  // Line metrics from the primary face: typographic width, ascent, descent.
  const FT_Size_Metrics& metrics = primary.face->size->metrics;
  const double width = static_cast<double>(pen) / 64.0;
  const double ascent = static_cast<double>(metrics.ascender) / 64.0;
  const double descent = -static_cast<double>(metrics.descender) / 64.0;
  if (width <= 0.0 || ascent + descent <= 0.0) fail_text_rasterizer("FreeType measured an empty text line");
  if (strict && (width > box_width || ascent + descent > box_height)) {
    fail_text_rasterizer("the complete label does not fit its drawable area");
  }

  // The line's band is centred in the box: its baseline lies
  // max((H - (A + D)) / 2 + D, 0) above the bottom row, read with row 0 at
  // the top so the glyphs stand upright.
  const double baseline_from_bottom = std::max((box_height - (ascent + descent)) * 0.5 + descent, 0.0);
  const long baseline_row = std::lround(static_cast<double>(box_height) - baseline_from_bottom);

  const std::uint32_t out_width =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::min(std::ceil(width), 4294967295.0)), 1, box_width);
  AnnotationTextRaster raster;
  raster.width = out_width;
  raster.height = box_height;
  raster.alpha.assign(static_cast<std::size_t>(out_width) * box_height, 0);
  auto blend = [&](long x, long y, std::uint8_t value) {
    if (x < 0 || y < 0 || x >= static_cast<long>(out_width) || y >= static_cast<long>(box_height)) return;
    std::uint8_t& dst = raster.alpha[static_cast<std::size_t>(y) * out_width + static_cast<std::size_t>(x)];
    dst = over(dst, value);
  };
  for (const PlacedGlyph& g : glyphs) {
    const long top_row = baseline_row - g.top;
    for (std::uint32_t r = 0; r < g.rows; ++r) {
      for (std::uint32_t c = 0; c < g.width; ++c) {
        const std::uint8_t v = g.coverage[static_cast<std::size_t>(r) * g.width + c];
        if (v != 0) blend(g.left + static_cast<long>(c), top_row + static_cast<long>(r), v);
      }
    }
  }
  if (underline) {
    // The face's underline: position of its centre below the baseline and
    // thickness, in font units; at least one pixel thick.
    const FT_Face face = primary.face.get();
    const double scale = static_cast<double>(metrics.y_scale) / 65536.0 / 64.0;
    const double thickness = std::max(1.0, std::round(face->underline_thickness * scale));
    const long first = std::lround(baseline_row - face->underline_position * scale - thickness / 2.0);
    const long end_x = std::lround(width);
    for (long y = first; y < first + static_cast<long>(thickness); ++y) {
      for (long x = 0; x < end_x; ++x) blend(x, y, 255);
    }
  }
  if (std::all_of(raster.alpha.begin(), raster.alpha.end(), [](std::uint8_t v) { return v == 0; })) {
    fail_text_rasterizer("FreeType produced an empty text mask");
  }
  return raster;
}

}  // namespace dtf

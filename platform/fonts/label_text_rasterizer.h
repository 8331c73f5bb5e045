#pragma once

// One line of label text as an 8-bit coverage mask, through fontconfig (font
// lookup) and FreeType (outlines, grey anti-aliasing). Sheet labels and
// test-pattern captions print it; the caller chooses colour and position.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

// Row-major coverage, row 0 at the top, 0 no ink .. 255 full ink. An empty
// text gives 0 x 0 with no bytes.
struct AnnotationTextRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> alpha;
};

// Renders `text` (UTF-8) in `font_family` (empty: the default label face)
// at max(font_size_px, 5) pixels per em into a box of box_width x
// box_height: the line vertically centred, left-aligned, upright. The result
// is box_height rows tall and as wide as the line's typographic width
// (at least 1, at most box_width).
//
// Lenient mode (`strict` false) accepts the substitute fontconfig offers for
// a missing family, takes characters the face lacks from a fallback face,
// and clips a line that does not fit. Strict mode refuses a substitute
// family, a character the face cannot draw and a line larger than the box.
//
// Every failure is std::runtime_error "Sheet annotation text rasterization
// failed: " + reason. Safe to call from several threads at once.
AnnotationTextRaster rasterize_annotation_text_alpha(const std::string& text, const std::string& font_family,
                                                     std::uint32_t font_size_px, std::uint32_t box_width,
                                                     std::uint32_t box_height, bool bold, bool italic, bool underline,
                                                     bool strict);

}  // namespace dtf

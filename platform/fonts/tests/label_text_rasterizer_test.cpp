#include "platform/fonts/label_text_rasterizer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace dtf {
namespace {

constexpr const char* kPrefix = "Sheet annotation text rasterization failed: ";

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no runtime_error)";
}

AnnotationTextRaster render(const std::string& text, const std::string& family = "DejaVu Sans", std::uint32_t size = 40,
                            std::uint32_t w = 400, std::uint32_t h = 60, bool bold = false, bool italic = false,
                            bool underline = false, bool strict = false) {
  return rasterize_annotation_text_alpha(text, family, size, w, h, bold, italic, underline, strict);
}

std::uint64_t ink(const AnnotationTextRaster& r) {
  return std::accumulate(r.alpha.begin(), r.alpha.end(), std::uint64_t{0});
}

// First and last rows holding any coverage.
std::pair<int, int> ink_rows(const AnnotationTextRaster& r) {
  int first = -1, last = -1;
  for (std::uint32_t y = 0; y < r.height; ++y) {
    for (std::uint32_t x = 0; x < r.width; ++x) {
      if (r.alpha[y * r.width + x] != 0) {
        if (first < 0) first = static_cast<int>(y);
        last = static_cast<int>(y);
        break;
      }
    }
  }
  return {first, last};
}

int row_ink_width(const AnnotationTextRaster& r, int y) {
  int n = 0;
  for (std::uint32_t x = 0; x < r.width; ++x) n += r.alpha[static_cast<std::uint32_t>(y) * r.width + x] > 128;
  return n;
}

TEST(LabelTextRasterizer, EmptyTextIsEmptyWhateverTheBox) {
  const auto r = rasterize_annotation_text_alpha("", "DejaVu Sans", 20, 0, 0, false, false, false, true);
  EXPECT_EQ(r.width, 0u);
  EXPECT_EQ(r.height, 0u);
  EXPECT_TRUE(r.alpha.empty());
}

TEST(LabelTextRasterizer, RefusalsCarryTheirReasons) {
  EXPECT_EQ(failure([] { render("A", "DejaVu Sans", 20, 0, 10); }),
            std::string(kPrefix) + "non-empty label has no drawable area");
  EXPECT_EQ(failure([] { render("   "); }), std::string(kPrefix) + "FreeType produced an empty text mask");
  EXPECT_EQ(failure([] { render("a\xC3"); }), std::string(kPrefix) + "invalid UTF-8 in label text");
  EXPECT_EQ(failure([] { render("a", "Deja\xFFVu"); }), std::string(kPrefix) + "invalid UTF-8 in font family");
}

TEST(LabelTextRasterizer, GlyphsStandUprightAndCentred) {
  // A capital T: its bar is the widest row and must be at the top of the ink.
  const auto r = render("T", "DejaVu Sans", 40, 100, 80);
  ASSERT_EQ(r.height, 80u);
  const auto [first, last] = ink_rows(r);
  ASSERT_GE(first, 0);
  EXPECT_GT(row_ink_width(r, first + 1), 3 * row_ink_width(r, last - 1));
  // The line's band (ascent + descent ~ 47 px at 40 px) is centred: the cap
  // sits above the middle, not touching either edge.
  EXPECT_GT(first, 10);
  EXPECT_LT(last, 60);
  EXPECT_LT(first, 40);
}

TEST(LabelTextRasterizer, WidthFollowsTheLineAndIsClippedByTheBox) {
  const auto wide = render("WWWWWWWWWW", "DejaVu Sans", 40, 2000, 60);
  EXPECT_GT(wide.width, 300u);
  EXPECT_LT(wide.width, 2000u);
  const auto clipped = render("WWWWWWWWWW", "DejaVu Sans", 40, 100, 60);
  EXPECT_EQ(clipped.width, 100u);
  EXPECT_EQ(clipped.alpha.size(), 100u * 60u);
  EXPECT_EQ(failure([] { render("WWWWWWWWWW", "DejaVu Sans", 40, 100, 60, false, false, false, true); }),
            std::string(kPrefix) + "the complete label does not fit its drawable area");
}

TEST(LabelTextRasterizer, SizesBelowFivePixelsRenderAtFive) {
  const auto tiny = render("Hi", "DejaVu Sans", 1, 50, 20);
  const auto five = render("Hi", "DejaVu Sans", 5, 50, 20);
  EXPECT_EQ(tiny.width, five.width);
  EXPECT_EQ(tiny.alpha, five.alpha);
}

TEST(LabelTextRasterizer, UnknownFamilyIsSubstitutedOnlyInLenientMode) {
  EXPECT_GT(ink(render("Label", "No Such Family 7Q")), 0u);
  EXPECT_EQ(failure([] { render("Label", "No Such Family 7Q", 20, 400, 40, false, false, false, true); }),
            std::string(kPrefix) + "the requested label font is unavailable: No Such Family 7Q");
  // The family comparison ignores case.
  EXPECT_GT(ink(render("Label", "dejavu sans", 20, 400, 40, false, false, false, true)), 0u);
}

TEST(LabelTextRasterizer, StrictModeRefusesCharactersTheFaceLacks) {
  const std::string han = "A\xE4\xB8\xAD";  // U+4E2D, not in DejaVu Sans
  EXPECT_EQ(failure([&] { render(han, "DejaVu Sans", 20, 400, 40, false, false, false, true); }),
            std::string(kPrefix) + "the selected font cannot render every label character");
  EXPECT_GT(ink(render(han)), 0u);
}

TEST(LabelTextRasterizer, BoldItalicAndUnderlineChangeTheMask) {
  const auto regular = render("Label");
  EXPECT_GT(ink(render("Label", "DejaVu Sans", 40, 400, 60, true)), ink(regular) * 11 / 10);
  EXPECT_NE(render("Label", "DejaVu Sans", 40, 400, 60, false, true).alpha, regular.alpha);
  const auto underlined = render("Label", "DejaVu Sans", 40, 400, 60, false, false, true);
  EXPECT_GT(ink_rows(underlined).second, ink_rows(regular).second);
}

TEST(LabelTextRasterizer, FacesWithoutStylesGetSyntheticBoldAndOblique) {
  // DejaVu Math TeX Gyre has a regular face only.
  const std::string family = "DejaVu Math TeX Gyre";
  const auto regular = render("Label", family);
  EXPECT_GT(ink(render("Label", family, 40, 400, 60, true)), ink(regular) * 11 / 10);
  const auto oblique = render("l", family, 40, 100, 60, false, true);
  const auto upright = render("l", family, 40, 100, 60);
  // The stem of an oblique l leans right: its top row lies right of its bottom row.
  auto first_ink_x = [](const AnnotationTextRaster& r, int y) {
    for (std::uint32_t x = 0; x < r.width; ++x) {
      if (r.alpha[static_cast<std::uint32_t>(y) * r.width + x] > 128) return static_cast<int>(x);
    }
    return -1;
  };
  const auto [of, ol] = ink_rows(oblique);
  const auto [uf, ul] = ink_rows(upright);
  EXPECT_GT(first_ink_x(oblique, of + 2) - first_ink_x(oblique, ol - 2), 3);
  EXPECT_LE(std::abs(first_ink_x(upright, uf + 2) - first_ink_x(upright, ul - 2)), 1);
}

}  // namespace
}  // namespace dtf

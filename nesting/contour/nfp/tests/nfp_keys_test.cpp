#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/nfp/nfp_internal.h"

namespace dtf {
namespace {

using contour_nfp_detail::nfp_format_exact_number;
using contour_nfp_detail::nfp_json_escape;

ExperimentalContourNfpShape shape(std::string id, std::string source, VectorPolygon points) {
  return {std::move(id), std::move(source), "", std::move(points)};
}

TEST(NfpKey, SheetIdStandsBareOnlyAsA) {
  EXPECT_EQ(experimental_contour_nfp_cache_key({"-1", "p7", true, 0.0, 90.0}),
            R"({"A":-1,"B":"p7","inside":true,"Arotation":0,"Brotation":90})");
  EXPECT_EQ(experimental_contour_nfp_cache_key({"p1", "-1", false, 0.0, 0.0}),
            R"({"A":"p1","B":"-1","inside":false,"Arotation":0,"Brotation":0})");
}

TEST(NfpKey, RotationsAreNormalisedAndWrittenExactly) {
  auto rotation_text = [](double r) {
    const std::string key = experimental_contour_nfp_cache_key({"a", "b", false, r, 0.0});
    const auto from = key.find("\"Arotation\":") + 12;
    return key.substr(from, key.find(',', from) - from);
  };
  for (double full_turn : {360.0, 720.0, 359.9999999995, -0.0}) EXPECT_EQ(rotation_text(full_turn), "0") << full_turn;
  EXPECT_EQ(rotation_text(-90.0), "270");
  EXPECT_EQ(rotation_text(0.1), "0.10000000000000001");
  EXPECT_EQ(rotation_text(std::nan("")), "0") << "a non-finite rotation keys as 0";
  EXPECT_EQ(nfp_format_exact_number(1e-20), "9.9999999999999995e-21");
  EXPECT_EQ(nfp_format_exact_number(std::numeric_limits<double>::infinity()), "invalid");
}

TEST(NfpKey, JsonEscapeOfControlQuoteAndBackslash) {
  EXPECT_EQ(nfp_json_escape(std::string("a\"b\\c\b\t\n\f\r\x1f\x01") + "\xc3\xa9"),
            "a\\\"b\\\\c\\b\\t\\n\\f\\r\\u001f\\u0001\xc3\xa9");
}

TEST(NfpShapeKey, IdentityWritesHexFloatsOfTheCleanedOutline) {
  const auto s = shape("p1", "logo", {{10, 0}, {10, 0}, {-0.0, 2.5}, {std::nan(""), 1}, {10, 0}});
  EXPECT_EQ(experimental_contour_nfp_shape_cache_identity(s),
            "native-contour-geometry-v5-exact-orthogonal-nfp|4:logo|2|0x1.4p+3,0x0p+0;0x0p+0,0x1.4p+1;");
  // Without a source the id stands in.
  EXPECT_NE(experimental_contour_nfp_shape_cache_identity(shape("p1", "", {{1, 2}, {3, 4}, {5, 7}})).find("|2:p1|"),
            std::string::npos);
  EXPECT_EQ(experimental_contour_nfp_shape_cache_identity(shape("e", "", {})), "");
  EXPECT_EQ(experimental_contour_nfp_shape_cache_key(shape("e", "", {{std::nan(""), 0}})), "");
}

TEST(NfpShapeKey, HexFormMatchesPrintfInTheCLocale) {
  std::setlocale(LC_NUMERIC, "C");
  for (double v : {1.0, -1.0, 0.1, 1e-300, 4.9e-324, 123456.789, -2.5e-9, 1125899.906842624}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%a", v);
    const std::string identity = experimental_contour_nfp_shape_cache_identity(shape("s", "", {{v, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(identity.substr(identity.find("|3|") + 3, std::string(expected).size()), expected) << v;
  }
}

TEST(NfpShapeKey, FnvOfTheIdentityInLowercaseHex) {
  const auto s = shape("p", "", {{0, 0}, {1, 0}, {0, 1}});
  const std::string identity = experimental_contour_nfp_shape_cache_identity(s);
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : identity) h = (h ^ c) * 0x100000001b3ULL;
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h));
  EXPECT_EQ(experimental_contour_nfp_shape_cache_key(s), hex);
}

TEST(NfpCanonicalKey, SameOutlineAndSourceShareOneKey) {
  const VectorPolygon outline{{0, 0}, {2, 0}, {1, 1}};
  const auto copy1 = shape("logo#1", "logo", outline);
  const auto copy2 = shape("logo#2", "logo", outline);
  const auto other = shape("mark#1", "mark", outline);
  const auto bin = ExperimentalContourNfpShape{"-1", "bin", "binkey", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const ExperimentalContourNfpKey k1{"logo#1", "logo#2", false, 0, 90};
  const ExperimentalContourNfpKey k2{"logo#2", "logo#1", false, 0, 90};
  EXPECT_EQ(experimental_contour_nfp_canonical_cache_key(k1, copy1, copy2),
            experimental_contour_nfp_canonical_cache_key(k2, copy2, copy1));
  EXPECT_NE(experimental_contour_nfp_canonical_cache_key(k1, copy1, copy2),
            experimental_contour_nfp_canonical_cache_key(k1, copy1, other));
  // A given cache key wins; a shape without an outline falls back to the
  // caller's identifier.
  EXPECT_EQ(experimental_contour_nfp_canonical_cache_key({"-1", "x", true, 0, 0}, bin, shape("x", "", {})),
            R"({"A":"binkey","B":"x","inside":true,"Arotation":0,"Brotation":0})");
}

}  // namespace
}  // namespace dtf

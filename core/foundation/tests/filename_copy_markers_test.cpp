#include "core/foundation/filename_copy_markers.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

constexpr const char* kKopiy = "\xD0\xBA\xD0\xBE\xD0\xBF\xD0\xB8\xD0\xB9";      // копий
constexpr const char* kKopiyCaps = "\xD0\x9A\xD0\x9E\xD0\x9F\xD0\x98\xD0\x99";  // КОПИЙ
constexpr const char* kKopii = "\xD0\xBA\xD0\xBE\xD0\xBF\xD0\xB8\xD0\xB8";      // копии
constexpr const char* kKopiiCaps = "\xD0\x9A\xD0\x9E\xD0\x9F\xD0\x98\xD0\x98";  // КОПИИ

FilenameCopiesSettings enabled(FilenameCopiesMarkerPosition position) {
  FilenameCopiesSettings settings;
  settings.enabled = true;
  settings.position = position;
  return settings;
}

TEST(FilenameCopyMarkers, DefaultsAreTheThreeMarkers) {
  const FilenameCopiesSettings settings;
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.markers, (std::vector<std::string>{"copies", kKopii, kKopiy}));
  EXPECT_EQ(settings.position, FilenameCopiesMarkerPosition::MarkerBeforeNumber);
}

TEST(FilenameCopyMarkers, CountsFromFileNames) {
  using P = FilenameCopiesMarkerPosition;
  struct Case {
    P position;
    std::string name;
    std::optional<int> count;
  };
  const Case cases[] = {
      {P::MarkerBeforeNumber, "logo copies 12", 12},
      {P::MarkerBeforeNumber, "logo_COPIES-7", 7},
      {P::MarkerBeforeNumber, std::string("logo ") + kKopiyCaps + " 3", 3},
      {P::MarkerBeforeNumber, "logo copies12", 12},
      {P::MarkerBeforeNumber, "logo copies - 12", std::nullopt},
      {P::MarkerBeforeNumber, "logo copiesx12", std::nullopt},
      {P::MarkerBeforeNumber, "logo copies", std::nullopt},
      {P::MarkerBeforeNumber, "photocopies 5", 5},
      {P::MarkerBeforeNumber, "logo copies 5.png", 5},
      {P::MarkerBeforeNumber, "/work/copies 9/logo.png", std::nullopt},
      {P::MarkerBeforeNumber, "copies 0", 1},
      {P::MarkerBeforeNumber, "copies 0000007", 7},
      {P::MarkerBeforeNumber, "copies 1234567", 999999},
      {P::MarkerBeforeNumber, "copies 99999999999999999999999", 999999},
      {P::MarkerBeforeNumber, "logo \xFF copies 5", std::nullopt},
      {P::NumberBeforeMarker, "12 copies logo", 12},
      {P::NumberBeforeMarker, "5 copiesmith", 5},
      {P::NumberBeforeMarker, "12_copies", 12},
      {P::NumberBeforeMarker, "a12copies", 12},
      {P::NumberBeforeMarker, "copies", std::nullopt},
      {P::NumberBeforeMarker, "x copies", std::nullopt},
      {P::NumberBeforeMarker, " copies", std::nullopt},
      {P::NumberBeforeMarker, "3 - copies", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_filename_copies(c.name, enabled(c.position), 1, 999999), c.count) << c.name;
  }
  EXPECT_EQ(parse_filename_copies("copies 1234567", enabled(P::MarkerBeforeNumber), 999999, 1), 999999);
}

TEST(FilenameCopyMarkers, EarliestMatchWins) {
  FilenameCopiesSettings settings = enabled(FilenameCopiesMarkerPosition::MarkerBeforeNumber);
  settings.markers = {"x", "copies"};
  EXPECT_EQ(parse_filename_copies("x2 copies 5", settings, 1, 999999), 2);
  settings.markers = {"copies", "x"};
  EXPECT_EQ(parse_filename_copies("x2 copies 5", settings, 1, 999999), 2);
}

TEST(FilenameCopyMarkers, DisabledOrEmptyMarkersFindNothing) {
  FilenameCopiesSettings settings;
  EXPECT_EQ(parse_filename_copies("logo copies 12", settings, 1, 999999), std::nullopt);
  settings.enabled = true;
  settings.markers = {"", "  "};
  EXPECT_EQ(parse_filename_copies("logo copies 12", settings, 1, 999999), std::nullopt);
}

TEST(FilenameCopyMarkers, MarkerListCleaning) {
  EXPECT_EQ(normalize_filename_copy_markers({"  Copies ", "copies", "", kKopiiCaps, kKopii, "bad\xC3"}),
            (std::vector<std::string>{"Copies", kKopiiCaps}));
  const auto split = split_filename_copy_markers(std::string("copies; x,,\t") + kKopiy);
  EXPECT_EQ(split, (std::vector<std::string>{"copies", "x", kKopiy}));
  EXPECT_EQ(join_filename_copy_markers(split), std::string("copies, x, ") + kKopiy);
  EXPECT_TRUE(split_filename_copy_markers("").empty());
}

TEST(FilenameCopyMarkers, PositionTokens) {
  using P = FilenameCopiesMarkerPosition;
  EXPECT_EQ(filename_copies_position_from_string("Number-Before_Marker"), P::NumberBeforeMarker);
  EXPECT_EQ(filename_copies_position_from_string(" before "), P::NumberBeforeMarker);
  EXPECT_EQ(filename_copies_position_from_string("after"), P::MarkerBeforeNumber);
  EXPECT_EQ(filename_copies_position_from_string(""), P::MarkerBeforeNumber);
  EXPECT_STREQ(filename_copies_position_to_string(P::NumberBeforeMarker), "number_before_marker");
  EXPECT_STREQ(filename_copies_position_to_string(static_cast<P>(5)), "marker_before_number");
}

}  // namespace
}  // namespace dtf

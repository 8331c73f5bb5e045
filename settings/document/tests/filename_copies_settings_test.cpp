#include "settings/document/filename_copies_settings.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

using json = nlohmann::json;
using P = FilenameCopiesMarkerPosition;

constexpr const char* kSht = "\xD1\x88\xD1\x82";  // шт

std::string read(const json& member, FilenameCopiesSettings& settings) {
  std::string error;
  return filename_copies_from_json_checked(member, settings, error) ? "" : error;
}

TEST(FilenameCopiesSettings, PositionTokens) {
  for (const char* token : {"Number-Before-Marker", "before", "NUMBER BEFORE"}) {
    FilenameCopiesSettings settings;
    ASSERT_EQ(read(json{{"position", token}}, settings), "") << token;
    EXPECT_EQ(settings.position, P::NumberBeforeMarker) << token;
  }
  FilenameCopiesSettings settings;
  settings.position = P::NumberBeforeMarker;
  ASSERT_EQ(read(json{{"position", "marker_before_number"}}, settings), "");
  EXPECT_EQ(settings.position, P::MarkerBeforeNumber);
  EXPECT_EQ(read(json{{"position", "after"}}, settings),
            "filename_copies.position must be number_before_marker or marker_before_number.");
}

TEST(FilenameCopiesSettings, MarkersAsTextOrArray) {
  FilenameCopiesSettings from_text;
  ASSERT_EQ(read(json{{"markers", std::string("copies; pcs, ") + kSht}}, from_text), "");
  EXPECT_EQ(from_text.markers, (std::vector<std::string>{"copies", "pcs", kSht}));
  FilenameCopiesSettings from_array;
  ASSERT_EQ(read(json{{"markers", {"copies", "pcs", kSht}}}, from_array), "");
  EXPECT_EQ(from_array.markers, from_text.markers);

  ASSERT_EQ(read(json{{"markers", {"Copies", "copies", ""}}}, from_array), "");
  EXPECT_EQ(from_array.markers, std::vector<std::string>{"Copies"});
  ASSERT_EQ(read(json{{"markers", json::array()}}, from_array), "");
  EXPECT_TRUE(from_array.markers.empty());
  EXPECT_EQ(filename_copies_to_json(from_array)["markers"], json::array());
}

TEST(FilenameCopiesSettings, Refusals) {
  struct Case {
    json member;
    const char* error;
  };
  const Case cases[] = {
      {{{"markers", {5}}}, "filename_copies.markers[0] must be a string."},
      {{{"markers", {"a", std::string(32769, 'x')}}}, "filename_copies.markers[1] is too large."},
      {{{"markers", std::string(32769, 'x')}}, "filename_copies.markers is too large."},
      {{{"markers", json::object()}}, "filename_copies.markers must be a string or array."},
      {{{"enabled", "yes"}}, "filename_copies.enabled must be a boolean."},
      {{{"marker", "x"}}, "filename_copies.marker is not a recognized setting."},
  };
  for (const auto& c : cases) {
    FilenameCopiesSettings settings;
    json member = c.member;
    member["enabled"] = member.value("enabled", json(true));
    EXPECT_EQ(read(member, settings), c.error) << member.dump();
    EXPECT_FALSE(settings.enabled) << "a failed read changes nothing";
  }
  FilenameCopiesSettings settings;
  EXPECT_EQ(read(json::array(), settings), "filename_copies must be an object.");
}

TEST(FilenameCopiesSettings, WriterRoundTrip) {
  FilenameCopiesSettings settings;
  settings.enabled = true;
  settings.position = P::NumberBeforeMarker;
  settings.markers = {" pcs ", "PCS", "copies"};
  const json written = filename_copies_to_json(settings);
  EXPECT_EQ(written, (json{{"enabled", true}, {"position", "number_before_marker"}, {"markers", {"pcs", "copies"}}}));
  FilenameCopiesSettings back;
  ASSERT_EQ(read(written, back), "");
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.position, P::NumberBeforeMarker);
  EXPECT_EQ(back.markers, (std::vector<std::string>{"pcs", "copies"}));
}

}  // namespace
}  // namespace dtf

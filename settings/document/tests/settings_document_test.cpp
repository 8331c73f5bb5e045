#include "settings/document/settings_document.h"

#include <gtest/gtest.h>

#include "settings/job/job_settings.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using json = nlohmann::json;

// "" when the document reads, else the reader's sentence.
std::string read(const json& doc, RipSettings& out, std::vector<std::string>* unrecognized = nullptr) {
  std::string error;
  return rip_settings_from_json_checked(doc, out, &error, unrecognized) ? "" : error;
}

std::string read(const char* text, RipSettings& out) { return read(json::parse(text), out); }

TEST(SettingsDocument, EmptyObjectReadsAsDefaults) {
  RipSettings settings;
  settings.output_tcp_port = 1;
  std::vector<std::string> unrecognized;
  ASSERT_EQ(read(json::object(), settings, &unrecognized), "");
  EXPECT_EQ(settings.output_tcp_port, 9100u);
  EXPECT_TRUE(unrecognized.empty());
  EXPECT_EQ(read(json::array(), settings), "top-level JSON must be an object.");
}

TEST(SettingsDocument, UnrecognisedMembersAreListedOrRefused) {
  const json doc = json::parse(R"({"foo": 1, "channels": {"Black": {}}, "sheet_annotations": {"zz": 1}})");
  RipSettings settings;
  std::vector<std::string> unrecognized;
  ASSERT_EQ(read(doc, settings, &unrecognized), "");
  EXPECT_EQ(unrecognized, (std::vector<std::string>{"foo", "sheet_annotations.zz", "channels.Black"}));
  EXPECT_EQ(read(doc, settings), "foo is not a recognized setting.");
  EXPECT_EQ(read(R"({"channels": {"Black": {}}})", settings), "channels.Black is not a recognized setting.");
}

TEST(SettingsDocument, ReaderRules) {
  struct Case {
    const char* doc;
    const char* error;
  };
  const Case cases[] = {
      {R"({"output_tcp_port": 0})", "output_tcp_port must be in range 1..65535."},
      {R"({"output_tcp_port": 65536})", "output_tcp_port exceeds maximum 65535."},
      {R"({"output_target": "Direct", "output_direct_host": "h", "output_direct_port": 0})",
       "Direct Print host and port must both be set or both use the selected profile suggestion."},
      {R"({"output_target": "Direct", "output_direct_host": "", "output_direct_port": 7})",
       "Direct Print host and port must both be set or both use the selected profile suggestion."},
      {R"({"output_target": "Direct", "output_direct_port": 0})", ""},
      {R"({"output_target": "Direct", "output_direct_host": "h", "output_direct_port": 9})", ""},
      {R"({"output_target": "tcp", "output_tcp_host": " \t"})",
       "output_tcp_host must not be empty when TCP auto-send is enabled."},
      {R"({"output_target": "tcp", "output_tcp_host": " ", "output_tcp_auto_send": false})", ""},
      {R"({"output_target": "printer"})", "output_target must be file, tcp, hoson_direct, or tavik."},
      {R"({"width_policy": "content-bounds"})", "width_policy must be content_bounds."},
      {R"({"output_direct_options": {}, "output_direct_option_sources": {"x": "live"}})",
       "output_direct_option_sources.x has no matching output_direct_options value."},
      {R"({"output_direct_options": {"x": "1"}, "output_direct_option_sources": {"x": "Live"}})",
       "output_direct_option_sources.x must be live or operator."},
      {R"({"direct_mode_choice_state": []})", "direct_mode_choice_state must be an object."},
      {R"({"print_mode_id": "no_such_mode"})", "print_mode_id is not recognized."},
      {R"({"working_folder_path": "relative/folder"})", "working_folder_path must be a valid absolute path."},
      {R"({"custom_output_folder_enabled": true, "custom_output_folder_path": "  "})",
       "custom_output_folder_path must not be empty when enabled."},
      {R"({"display_units": 3})", "display_units must be a string."},
      {R"({"default_nesting_mode": "vector-grouped"})", "default_nesting_mode must be box, vector, or vector_grouped."},
      {R"({"output_file_extension_mode": "jpg"})",
       "output_file_extension_mode must be auto, prt, prn, png, bigtiff, or custom."},
      {R"({"output_file_extension_mode": "custom"})",
       "output_file_custom_extension must be valid: Custom output file extension must not be empty."},
      {R"({"sheet_width_in": 0})", "sheet_width_in must be finite and in range 0.01..500."},
      {R"({"rip_performance": {"mode": "fast"}})", "rip_performance.mode must be auto or manual."},
      {R"({"filename_copies": {"enabled": 1}})", "filename_copies.enabled must be a boolean."},
      {R"({"image_processing": {"halftone_cell_px": 1}})",
       "image_processing.halftone_cell_px must be finite and in range 2..128."},
      {R"({"channels": {"K": 3}})", "channels.K must be an object."},
  };
  for (const auto& c : cases) {
    RipSettings settings;
    EXPECT_EQ(read(c.doc, settings), c.error) << c.doc;
  }
}

TEST(SettingsDocument, StoredFormsAreCanonical) {
  RipSettings settings;
  ASSERT_EQ(read(R"({"output_target": "Direct", "width_policy": "CONTENT_BOUNDS", "display_units": "furlongs",
                     "default_nesting_mode": "Contour", "output_file_extension_mode": "Big-TIFF",
                     "output_file_custom_extension": " ..tif ", "direct_mode_choice_state": {"b": [1, 2], "a": "x"}})",
                 settings),
            "");
  EXPECT_EQ(settings.output_target, "hoson_direct");
  EXPECT_EQ(settings.width_policy, "content_bounds");
  EXPECT_EQ(settings.display_units, "in");
  EXPECT_EQ(settings.default_nesting_mode, "vector");
  EXPECT_EQ(settings.output_file_extension_mode, "bigtiff");
  EXPECT_EQ(settings.output_file_custom_extension, "tif");
  EXPECT_EQ(settings.direct_mode_choice_state, R"({"a":"x","b":[1,2]})");

  // A compact text of exactly 131072 bytes is the limit.
  const std::string overhead = R"({"k":""})";
  json state = {{"k", std::string(kDirectModeChoiceStateMaxBytes - overhead.size(), 'x')}};
  EXPECT_EQ(read(json{{"direct_mode_choice_state", state}}, settings), "");
  state["k"] = state["k"].get<std::string>() + "x";
  EXPECT_EQ(read(json{{"direct_mode_choice_state", state}}, settings),
            "direct_mode_choice_state exceeds its storage limit.");
}

TEST(SettingsDocument, SavedDefaultsHaveTheSpecifiedForm) {
  TempDir dir;
  const auto path = dir / "settings.json";
  ASSERT_TRUE(RipSettings{}.save_to_file(path.string()));
  const std::string text = read_file(path);
  EXPECT_EQ(text.rfind("{\n  \"channels\": {\n    \"Blue\": {\n      \"gamma\": 1.0,\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\n  \"sheet_width_in\": 23.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"nesting_gap_in\": 0.5,\n"), std::string::npos);
  EXPECT_NE(text.find("\"gamma\": 1.2000000476837158"), std::string::npos);
  EXPECT_NE(text.find("\"markers\": [\n      \"copies\",\n      \"\xD0\xBA\xD0\xBE"), std::string::npos)
      << "non-ASCII written as UTF-8";
  const json doc = json::parse(text);
  EXPECT_FALSE(doc.contains("output_tavik_auto_send"));
  EXPECT_FALSE(doc.contains("working_folder_path"));
  EXPECT_FALSE(doc.contains("direct_mode_choice_state"));
  EXPECT_EQ(doc.size(), 33u);  // 36 keys less the three left out
  // Keys in ascending byte order at every level.
  std::string previous;
  for (const auto& [key, value] : doc.items()) {
    (void)value;
    EXPECT_LT(previous, key);
    previous = key;
    EXPECT_NE(text.find("\n  \"" + key + "\": "), std::string::npos) << key;
  }

  RipSettings back;
  back.sheet_width_in = 1;
  ASSERT_EQ(read(doc, back), "");
  ASSERT_TRUE(back.save_to_file((dir / "again" / "settings.json").string()));
  EXPECT_EQ(read_file(dir / "again" / "settings.json"), text) << "defaults read back as the defaults";
}

TEST(SettingsDocument, TavikAutoSendIsWrittenOnlyWhenItMatters) {
  TempDir dir;
  RipSettings settings;
  settings.output_tavik_auto_send = false;
  ASSERT_TRUE(settings.save_to_file((dir / "settings.json").string()));
  EXPECT_EQ(json::parse(read_file(dir / "settings.json"))["output_tavik_auto_send"], false);
  settings.output_tavik_auto_send = true;
  settings.output_target = "Tavik";
  ASSERT_TRUE(settings.save_to_file((dir / "settings.json").string()));
  const json doc = json::parse(read_file(dir / "settings.json"));
  EXPECT_EQ(doc["output_tavik_auto_send"], true);
  EXPECT_EQ(doc["output_target"], "tavik");
}

TEST(SettingsDocument, WriterCanonicalisesAndDropsPartialCurves) {
  TempDir dir;
  RipSettings settings;
  settings.output_file_extension_mode = "Custom";
  settings.output_file_custom_extension = " .TIF ";
  settings.sheet_annotations.item_label_placement = "Above";
  settings.rip_performance.autotune_inputs.preset = "F-U-L-L";
  settings.channels[3].lut.assign(255, 1.0f);
  settings.working_folder_path = "/srv/work";
  settings.direct_mode_choice_state = R"({"mode":"x"})";
  ASSERT_TRUE(settings.save_to_file((dir / "settings.json").string()));
  const json doc = json::parse(read_file(dir / "settings.json"));
  EXPECT_EQ(doc["output_file_extension_mode"], "custom");
  EXPECT_EQ(doc["output_file_custom_extension"], "TIF");
  EXPECT_EQ(doc["sheet_annotations"]["item_label_placement"], "top");
  EXPECT_EQ(doc["rip_performance"]["autotune_inputs"]["preset"], "full");
  EXPECT_TRUE(doc["channels"]["K"]["lut"].is_null());
  EXPECT_EQ(doc["working_folder_path"], "/srv/work");
  EXPECT_EQ(doc["direct_mode_choice_state"], (json{{"mode", "x"}}));

  settings.output_file_extension_mode = "auto";
  settings.output_file_custom_extension = "  ";
  ASSERT_TRUE(settings.save_to_file((dir / "settings.json").string()));
  EXPECT_EQ(json::parse(read_file(dir / "settings.json"))["output_file_custom_extension"], "");
}

TEST(SettingsDocument, RefusalsLogAndLeaveTheFile) {
  TempDir dir;
  const std::string path = (dir / "settings.json").string();
  write_file(path, "{}");
  const std::string q = "'" + path + "'";
  struct Case {
    void (*edit)(RipSettings&);
    std::string line;
  };
  const Case cases[] = {
      {[](RipSettings& s) { s.output_target = "printer"; },
       "RipSettings: refusing to save invalid enum-domain settings to " + q + "."},
      {[](RipSettings& s) { s.sheet_annotations.sheet_label_placement = "left"; },
       "RipSettings: refusing to save invalid enum-domain settings to " + q + "."},
      {[](RipSettings& s) {
         s.image_processing.halftone_enabled = s.image_processing.alpha_optimization_enabled = true;
       },
       "RipSettings: refusing to save invalid typed settings to " + q + "."},
      {[](RipSettings& s) { s.rip_performance.parallel_rows = static_cast<RipPerformanceSwitch>(3); },
       "RipSettings: refusing to save invalid typed settings to " + q + "."},
      {[](RipSettings& s) { s.output_file_custom_extension = "a/b"; },
       "RipSettings: refusing to save invalid File Output extension to " + q +
           ": Custom output file extension contains a character that is not allowed in a filename extension."},
      {[](RipSettings& s) {
         s.output_target = "direct";
         s.output_direct_port = 5;
       },
       "RipSettings: refusing to save an incomplete Direct Print endpoint to " + q + "."},
      {[](RipSettings& s) { s.output_direct_option_sources["speed"] = "live"; },
       "RipSettings: refusing to save invalid Direct Print option provenance for 'speed' to " + q + "."},
      {[](RipSettings& s) { s.working_folder_path = "work"; },
       "RipSettings: working folder must use a valid absolute path."},
      {[](RipSettings& s) { s.print_mode_id = "no_such_mode"; },
       "RipSettings: refusing to save settings that fail checked reload for " + q +
           ": print_mode_id is not recognized."},
      {[](RipSettings& s) { s.output_tcp_port = 0; },
       "RipSettings: refusing to save settings that fail checked reload for " + q +
           ": output_tcp_port must be in range 1..65535."},
      {[](RipSettings& s) { s.ui_language = std::string(32769, 'x'); },
       "RipSettings: refusing to save settings that fail checked reload for " + q + ": ui_language is too large."},
      {[](RipSettings& s) { s.last_tiff_path = "bad\xFF"; }, "RipSettings: save failed before commit for " + q + ": "},
  };
  for (const auto& c : cases) {
    RipSettings settings;
    c.edit(settings);
    LogCapture log;
    EXPECT_FALSE(settings.save_to_file(path)) << c.line;
    EXPECT_EQ(log.lines().size(), 1u) << c.line;
    EXPECT_EQ(log.single_message().rfind(c.line, 0), 0u) << log.text();
    EXPECT_EQ(read_file(path), "{}");
  }
  RipSettings settings;
  settings.direct_mode_choice_state = "[1]";
  LogCapture log;
  EXPECT_FALSE(settings.save_to_file(path));
  EXPECT_TRUE(log.lines().empty()) << "an unusable mode-choice state ends the save without a line";
}

TEST(SettingsDocument, LinearizationChannelsForJob) {
  JobSettings job;
  EXPECT_EQ(rip_settings_linearization_channels_for_job(job), (std::vector<int>{0, 1, 2, 3, 4}));
  job.device.board = DeviceBoard::BYHX;
  job.extra_output_channels_enabled = true;
  using A = OutputChannelAssignment;
  job.output_channel_map = {A::C, A::M, A::Y, A::K, A::W, A::Spot1, A::Spot1, A::Off, A::W, A::Off};
  EXPECT_EQ(rip_settings_linearization_channels_for_job(job), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace dtf

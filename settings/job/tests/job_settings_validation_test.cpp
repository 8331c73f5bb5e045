#include "settings/job/job_settings_validation.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/job/job_settings_json.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using nlohmann::json;

JobSettings default_job() { return make_job_settings(RipSettings{}, IccSettings{}); }

json tavik_settings_json(std::int32_t print_mode_index = -1) {
  tavik::Settings settings;
  settings.print_mode_index = print_mode_index;
  json out;
  tavik::to_json(out, settings);
  return out;
}

// A versioned document for a vendor printer with its two required objects.
json tavik_document(const char* backend = "tavik_r600") {
  return json{{"schema_version", 3},
              {"printer_backend", backend},
              {"tavik", tavik_settings_json()},
              {"tavik_profile", nullptr}};
}

// A remembered R600 entry with every optional key; `edit` breaks one thing.
json preferences_entry() {
  return json{{"settings", tavik_settings_json(2)},
              {"print_mode_id", "tavik_600x600"},
              {"outputs", json::array()},
              {"print_after_rip", true},
              {"ink_mode", {{"pmi", 2}, {"value", 1}}}};
}

json printers_with(const json& entry) { return json{{"schema", 1}, {"models", {{"r600", entry}}}}; }

std::string check(const json& document, const JobSettings& base = default_job()) {
  std::string error;
  const bool ok = validate_job_settings_schema(document, base, &error);
  EXPECT_EQ(ok, error.empty()) << error;
  return ok ? "" : error;
}

struct Case {
  const char* name;
  json document;
  std::string message;  // empty: the document passes
};

std::vector<Case> schema_cases() {
  const std::string big(40000, 'x');
  return {
      {"SchemaVersionAboveRange",
       {{"schema_version", 4}},
       "Job settings field 'schema_version' has unsupported value 4."},
      {"SchemaVersionNegative",
       {{"schema_version", -1}},
       "Job settings field 'schema_version' has unsupported value -1."},
      {"SchemaVersionFraction", {{"schema_version", 2.0}}, "Job settings field 'schema_version' must be an integer."},
      {"UnknownKeyUnversioned", {{"sheet_colour", 1}}, "Unknown job settings field 'sheet_colour'."},
      {"UnknownKeyVersioned", {{"schema_version", 2}, {"sheet_colour", 1}}, ""},
      {"PrintersUnversioned",
       {{"tavik_printers", {{"schema", 1}, {"models", json::object()}}}},
       "Unknown job settings field 'tavik_printers'."},
      {"PrintersEmptyModels",
       {{"schema_version", 2}, {"tavik_printers", {{"schema", 1}, {"models", json::object()}}}},
       ""},
      {"PrintersSchema2",
       {{"schema_version", 2}, {"tavik_printers", {{"schema", 2}, {"models", json::object()}}}},
       "Tavik printer preferences: Unsupported saved Tavik printer preferences. Edit or restore the saved settings."},
      {"IccUnknownKeyUnversioned", {{"icc", {{"vendor_note", 1}}}}, "Unknown job settings field 'icc.vendor_note'."},
      {"IccUnknownKeyVersioned", {{"schema_version", 1}, {"icc", {{"vendor_note", 1}}}}, ""},
      {"FloatOverflow",
       {{"sheet_width_in", 1e39}},
       "Job settings field 'sheet_width_in' must be a finite number representable as float."},
      {"FloatWithinRange", {{"sheet_width_in", 1e38}}, ""},
      {"NumberAsString", {{"max_white_pct", "50"}}, "Job settings field 'max_white_pct' must be a finite number."},
      {"IntegerFraction",
       {{"white_choke_adaptive_min_width_dots", 3.5}},
       "Job settings field 'white_choke_adaptive_min_width_dots' must be an integer."},
      {"IntegerBeyondInt",
       {{"adaptive_white_choke_min_width_dots", 3000000000u}},
       "Job settings field 'adaptive_white_choke_min_width_dots' must be representable as int."},
      {"BooleanAsNumber", {{"white_choke_enabled", 1}}, "Job settings field 'white_choke_enabled' must be a boolean."},
      {"MapNotArray", {{"output_channel_map", "C"}}, "Job settings field 'output_channel_map' must be an array."},
      {"IccNotObject", {{"icc", json::array()}}, "Job settings field 'icc' must be an object."},
      {"TextTooLarge", {{"print_mode_id", big}}, "Job settings field 'print_mode_id' is too large."},
      {"TextAtLimitPassesKindCheck",
       {{"print_mode_id", std::string(32768, 'x')}},
       "Job settings field 'print_mode_id' has unsupported value '" + std::string(32768, 'x') +
           "' for the selected device."},
      {"UnknownBackend", {{"printer_backend", "Board"}}, "Unsupported printer_backend 'Board'."},
      {"TavikWithoutSettings", {{"printer_backend", "tavik_r600"}}, "Tavik printer settings are missing."},
      {"TavikWithoutBinding",
       {{"printer_backend", "tavik_r900"}, {"tavik", tavik_settings_json()}},
       "Tavik ICC provenance is missing. Open Printer Settings and choose the media/profile again."},
      {"TavikBrokenSettings",
       {{"printer_backend", "tavik_r600"}, {"tavik", json::array()}, {"tavik_profile", nullptr}},
       "Tavik settings: expected an object."},
      {"UnknownBoard",
       {{"device_board", "Roland"}},
       "Job settings field 'device_board' has unsupported value 'Roland'."},
      {"UnknownHead", {{"print_head", "q4000"}}, "Job settings field 'print_head' has unsupported value 'q4000'."},
      {"ByhxWithQx300",
       {{"device_board", "BYHX"}, {"print_head", "qx300"}},
       "Job settings field 'print_head' must be q3900 for BYHX devices."},
      {"ByhxWithoutHead", {{"device_board", "BYHX"}}, ""},
      {"SenyangWithQ3900",
       {{"device_board", "Senyang"}, {"print_head", "q3900"}},
       "Job settings field 'print_head' must be qx300 for Senyang devices."},
      {"WellPrintWithQ1900",
       {{"device_board", "WellPrint / Lancelot M1630"}, {"print_head", "q1900"}},
       "Job settings field 'print_head' must be qx300 for WellPrint / Lancelot M1630 devices."},
      {"ModeOfTheDevice", {{"print_head", "qx300"}, {"print_mode_id", "qx300_720x720"}}, ""},
      {"StandardModeWithOtherPasses", {{"print_head", "q1900"}, {"print_mode_id", "720x1200_4pass"}}, ""},
      {"StandardModeWithoutMatch",
       {{"print_head", "q1900"}, {"print_mode_id", "360x3000_5pass"}},
       "Job settings field 'print_mode_id' has unsupported value '360x3000_5pass' for the selected device."},
      {"ModeOfAnotherBoard",
       {{"device_board", "BYHX"}, {"print_mode_id", "qx300_720x720"}},
       "Job settings field 'print_mode_id' has unsupported value 'qx300_720x720' for the selected device."},
      {"ExtrasOnDeviceWithoutSlots",
       {{"print_head", "q1900"}, {"extra_output_channels_enabled", true}},
       "Job settings field 'extra_output_channels_enabled' is not supported by the selected device."},
      {"Q3900TwelveSlots", {{"output_channel_map", json(std::vector<std::string>(12, "Off"))}}, ""},
      {"Q3900ThirteenSlots",
       {{"output_channel_map", json(std::vector<std::string>(13, "Off"))}},
       "Job settings field 'output_channel_map' exceeds the device limit of 12 entries."},
      {"MapEntryNotString",
       {{"output_channel_map", {"K", 3}}},
       "Job settings field 'output_channel_map[1]' must be a string."},
      {"MapEntryTooLarge",
       {{"output_channel_map", {"K", "C", big}}},
       "Job settings field 'output_channel_map[2]' is too large."},
      {"MapEntryUnknown",
       {{"output_channel_map", {"K", "Gold"}}},
       "Job settings field 'output_channel_map[1]' has unsupported value 'Gold'."},
      {"SpotWithoutExtraSlots",
       {{"print_head", "q1900"}, {"output_channel_map", {"K", "C", "M", "Y", "Spot1"}}},
       "Job settings field 'output_channel_map[4]' selects an extra channel unsupported by the device."},
      {"SpotWithExtraSlots", {{"output_channel_map", {"K", "C", "M", "Y", "W", "Spot1"}}}, ""},
      {"SpotWithExtrasOff",
       {{"output_channel_map", {"K", "C", "M", "Y", "W", "Spot1"}}, {"extra_output_channels_enabled", false}},
       "Job settings field 'extra_output_channels_enabled' is false but output_channel_map contains active extra "
       "channels."},
      {"PlacementUnknown",
       {{"sheet_placement_mode", "diagonal"}},
       "Job settings field 'sheet_placement_mode' has unsupported value 'diagonal'."},
      {"PlacementLoose", {{"sheet_placement_mode", "align-left"}}, ""},
      {"LegacyStrategyUnknown",
       {{"white_choke_strategy", "fancy"}},
       "Job settings field 'white_choke_strategy' has unsupported value 'fancy'."},
      {"ResamplingUnknown",
       {{"white_resampling", "cubic"}},
       "Job settings field 'white_resampling' has unsupported value 'cubic'."},
      {"WhiteGenerationLowerCase",
       {{"white_generation_mode", "auto"}},
       "Job settings field 'white_generation_mode' has unsupported value 'auto'."},
      {"WhiteGenerationLegacy", {{"white_generation_mode", "InkBudget"}}, ""},
      {"IccIntentAbove", {{"icc", {{"intent", 4}}}}, "Job settings field 'icc.intent' must be in range 0..3."},
      {"IccIntentBelow", {{"icc", {{"intent", -1}}}}, "Job settings field 'icc.intent' must be in range 0..3."},
      {"IccIntentFraction", {{"icc", {{"intent", 1.0}}}}, "Job settings field 'icc.intent' must be an integer."},
      {"IccExtensionResemblesKnownKey",
       {{"schema_version", 2}, {"icc", {{"use_bcp", false}}}},
       "Job settings field 'icc' is invalid: Unknown ICC settings field 'use_bcp' resembles known field 'use_bpc'. "
       "Correct the likely typo before retrying."},
      {"IccPathTooLarge",
       {{"icc", {{"output_profile", big}}}},
       "Job settings field 'icc.output_profile' is too large."},
  };
}

TEST(JobSettingsValidation, DocumentTable) {
  for (const auto& c : schema_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.document), c.message);
  }
}

TEST(JobSettingsValidation, VendorPrinterChannelLimit) {
  json five = tavik_document();
  five["output_channel_map"] = {"C", "M", "Y", "K", "W"};
  EXPECT_EQ(check(five), "");
  json six = five;
  six["output_channel_map"].push_back("Off");
  EXPECT_EQ(check(six), "Job settings field 'output_channel_map' exceeds the device limit of 5 entries.");
  // Any other map of five is refused by the catalogue itself, which the
  // caller turns into a failed load or save.
  json reordered = tavik_document();
  reordered["output_channel_map"] = {"K", "C", "M", "Y", "W"};
  EXPECT_THROW(check(reordered), std::invalid_argument);
}

// The extra profile channels must feed distinct extra channels of the map,
// but only while the ICC output is actually on.
TEST(JobSettingsValidation, IccExtraChannelMapTable) {
  const json spot_map = {"K", "C", "M", "Y", "W", "Spot1", "Spot2"};
  const json active = {{"enabled", true}, {"output_profile", "/p/out.icc"}};
  const auto doc = [](json icc, const json& map = nullptr) {
    json d{{"schema_version", 2}, {"icc", std::move(icc)}};
    if (!map.is_null()) d["output_channel_map"] = map;
    return d;
  };
  const auto with = [&active](json extra) {
    json icc = active;
    icc["output_profile_extra_channel_map"] = std::move(extra);
    return icc;
  };
  const std::string prefix = "Job settings field 'icc.output_profile_extra_channel_map";
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"Spot1"}}})), "");
  EXPECT_EQ(check(doc(with({"Spot1"}))), prefix + "[0]' references a channel absent from output_channel_map.");
  EXPECT_EQ(check(doc(with({"Spot1"}), spot_map)), "");
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"C"}}})), "");
  EXPECT_EQ(check(doc(with({"", "C"}), spot_map)), prefix + "[1]' must map to an extra/spot channel or Off.");
  EXPECT_EQ(check(doc(with({"Spot1", "Spot1"}), spot_map)),
            prefix + "[1]' duplicates an earlier output channel mapping.");
  EXPECT_EQ(check(doc(with({"Off", "Spot2", "Off", "Spot1"}), spot_map)), "");
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"", "", "", "", ""}}})),
            prefix + "' must contain at most 4 entries.");
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"Gold"}}})),
            prefix + "[0]' has unsupported value 'Gold'.");
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {1}}})), prefix + "[0]' must be a string.");

  // ICC switched on by the base settings counts as active too.
  JobSettings base = default_job();
  base.icc.enabled = true;
  base.icc.output_profile = "/p/base.icc";
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"Spot1"}}}), base),
            prefix + "[0]' references a channel absent from output_channel_map.");
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"Spot1"}}, {"output_profile", ""}}), base), "");
  // The base's own map is the reference when the document has none.
  base.output_channel_map = {OutputChannelAssignment::K, OutputChannelAssignment::C, OutputChannelAssignment::M,
                             OutputChannelAssignment::Y, OutputChannelAssignment::W, OutputChannelAssignment::Spot1};
  EXPECT_EQ(check(doc({{"output_profile_extra_channel_map", {"Spot1"}}}), base), "");
}

TEST(JobSettingsValidation, TheBaseDeviceDecidesWhatAnAbsentKeyMeans) {
  JobSettings byhx = default_job();
  byhx.device = DeviceSpec{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
  EXPECT_EQ(check({{"print_head", "qx300"}}, byhx), "Job settings field 'print_head' must be q3900 for BYHX devices.");
  // A base on a vendor printer still checks the document as a board job.
  JobSettings tavik = default_job();
  tavik.device.backend = PrinterBackend::TavikR900;
  EXPECT_EQ(check({{"print_mode_id", "720x1800_6pass"}}, tavik), "");
}

TEST(JobSettingsValidation, CollectsPrinterPreferencesAndBoardOutput) {
  json doc{{"schema_version", 2}, {"tavik_printers", printers_with(preferences_entry())}};
  doc["tavik_printers"]["board_output"] = {
      {"enabled", true}, {"path", "/p/board.icc"}, {"extra_channel_map", {"Spot1"}}};
  TavikPrinterPreferencesMap printers;
  std::optional<SavedBoardOutput> board;
  std::string error;
  ASSERT_TRUE(validate_job_settings_schema(doc, default_job(), &error, &printers, &board)) << error;
  ASSERT_EQ(printers.size(), 1u);
  const auto& entry = printers.at(PrinterBackend::TavikR600);
  EXPECT_EQ(entry.print_mode_id, "tavik_600x600");
  EXPECT_EQ(entry.ink_mode, std::optional<std::uint8_t>(1));
  EXPECT_EQ(entry.print_after_rip, std::optional<bool>(true));
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->path, "/p/board.icc");
  EXPECT_EQ(board->extra_channel_map, std::vector<std::string>{"Spot1"});
}

// Each row breaks one rule of a remembered preferences entry.
TEST(JobSettingsValidation, PrinterPreferencesTable) {
  const auto entry_with = [](const char* key, json value) {
    json e = preferences_entry();
    e[key] = std::move(value);
    return e;
  };
  const json binding = {{"schema", 1},      {"model", "r600"},        {"pmi", 2},
                        {"mdx_id", "MDX1"}, {"path", "/p/media.icc"}, {"sha256", std::string(64, 'a')}};
  const json output = {
      {"pmi", 2}, {"mdx_id", "MDX1"}, {"enabled", true}, {"path", "/p/media.icc"}, {"binding", binding}};
  const std::string p = "Tavik printer preferences: ";
  const std::vector<std::pair<json, std::string>> rows = {
      {printers_with(preferences_entry()), ""},
      {printers_with(entry_with("outputs", {output})), ""},
      {printers_with(entry_with("ink_mode", {{"pmi", 2}, {"value", 3}})),
       p + "Invalid Tavik ink configuration for the saved print mode."},
      {printers_with(entry_with("ink_mode", {{"pmi", 1}, {"value", 0}})),
       p + "Invalid Tavik ink configuration for the saved print mode."},
      {printers_with(entry_with("print_after_rip", "yes")), p + "Invalid saved Tavik print-after-RIP choice."},
      {printers_with(entry_with("print_mode_id", "tavik_1200x1200")),
       p + "Unknown resolution in the saved Tavik printer preferences."},
      {printers_with(entry_with("outputs", json::object())), p + "Invalid saved Tavik printer preferences."},
      {printers_with(entry_with("colour", 1)), p + "Invalid saved Tavik printer preferences."},
      {printers_with(entry_with("outputs", {output, output})),
       p + "Duplicate saved Tavik output choice for one printer, mode and media."},
      {printers_with(entry_with("outputs", {{{"pmi", -1}}})), p + "Invalid saved Tavik media output choice."},
      {json{{"schema", 1}, {"models", {{"r700", preferences_entry()}}}}, p + "Unsupported Tavik model 'r700'."},
      {json{{"schema", 1}, {"models", json::array()}},
       p + "Unsupported saved Tavik printer preferences. Edit or restore the saved settings."},
      {json{{"schema", 1}, {"models", json::object()}, {"board_output", {{"enabled", true}}}},
       p + "Invalid saved Board output profile."},
      {json{{"schema", 1},
            {"models", json::object()},
            {"board_output", {{"enabled", true}, {"path", ""}, {"extra_channel_map", {"a", "b", "c", "d", "e"}}}}},
       p + "Invalid saved Board output profile: output_profile_extra_channel_map must contain at most 4 entries."},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(check(json{{"schema_version", 3}, {"tavik_printers", rows[i].first}}), rows[i].second);
  }
  // An output whose binding names another media is refused by the choice
  // check of the vendor-printer model.
  json other = output;
  other["mdx_id"] = "MDX2";
  EXPECT_NE(check(json{{"schema_version", 3}, {"tavik_printers", printers_with(entry_with("outputs", {other}))}}), "");
  // A missing "models" key reaches the lookup: the library's own error.
  EXPECT_NE(check(json{{"schema_version", 3}, {"tavik_printers", {{"schema", 1}, {"model", json::object()}}}})
                .find("Tavik printer preferences: [json.exception.out_of_range"),
            std::string::npos);
}

TEST(JobSettingsValidation, PrinterPreferencesRoundTrip) {
  TavikPrinterPreferences entry;
  entry.settings.print_mode_index = 1;
  entry.settings.mdx_id = "MDX1";
  entry.print_mode_id = "tavik_1200x1200";
  entry.ink_mode = 2;
  entry.outputs[{1, "MDX1"}] = TavikOutputChoice{
      true, "/p/a.icc", tavik::ProfileBinding{tavik::Model::r900, 1, "MDX1", "/p/a.icc", std::string(64, 'b')}};
  entry.outputs[{0, "B"}] = TavikOutputChoice{false, "", {}};
  entry.outputs[{0, "A"}] = TavikOutputChoice{true, "/p/hand.icc", {}};
  const TavikPrinterPreferencesMap printers{{PrinterBackend::TavikR900, entry}};
  const SavedBoardOutput board{true, "/p/board.icc", {"Spot2"}};

  const json written = tavik_printers_to_json(printers, board);
  const auto& outputs = written["models"]["r900"]["outputs"];
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0]["mdx_id"], "A");
  EXPECT_EQ(outputs[1]["mdx_id"], "B");
  EXPECT_EQ(outputs[2]["pmi"], 1);
  EXPECT_EQ(written["models"]["r900"]["ink_mode"], (json{{"pmi", 1}, {"value", 2}}));
  EXPECT_FALSE(written["models"]["r900"].contains("print_after_rip"));

  std::optional<SavedBoardOutput> board_read;
  const auto read = read_tavik_printers(written, &board_read);
  ASSERT_EQ(read.size(), 1u);
  const auto& back = read.at(PrinterBackend::TavikR900);
  EXPECT_EQ(back.print_mode_id, entry.print_mode_id);
  EXPECT_EQ(back.ink_mode, entry.ink_mode);
  EXPECT_EQ(back.outputs.size(), 3u);
  EXPECT_EQ(back.outputs.at({1, "MDX1"}).binding, entry.outputs.at({1, "MDX1"}).binding);
  ASSERT_TRUE(board_read.has_value());
  EXPECT_EQ(board_read->extra_channel_map, board.extra_channel_map);

  EXPECT_EQ(testing::thrown_text([] {
              tavik_printers_to_json({{PrinterBackend::Board, {}}}, std::nullopt);
            }),
            "The selected printer is not a Tavik R-series device.");
}

TEST(JobSettingsValidation, IccFromJsonKeepsUnknownKeysAsExtensionFields) {
  IccSettings base;
  base.output_profile = "/p/base.icc";
  base.preserved_extension_fields = R"({"old":1})";
  const json icc = {{"enabled", true}, {"intent", 3},
                    {"use_bpc", "no"}, {"output_profile_extra_channel_map", {"Spot1", 7, "Off"}},
                    {"zeta", {1, 2}},  {"alpha", "é"}};
  const IccSettings out = icc_from_json(icc, base);
  EXPECT_TRUE(out.enabled);
  EXPECT_EQ(out.intent, 3u);
  EXPECT_TRUE(out.use_bpc);  // a wrongly typed key keeps the base's value
  EXPECT_EQ(out.output_profile, "/p/base.icc");
  EXPECT_EQ(out.output_profile_extra_channel_map, (std::vector<std::string>{"Spot1", "Off"}));
  EXPECT_EQ(out.preserved_extension_fields, R"({"alpha":"é","zeta":[1,2]})");
  EXPECT_EQ(icc_from_json(json{{"enabled", false}}, base).preserved_extension_fields, "");
}

TEST(JobSettingsValidation, IccToJsonPutsExtensionFieldsBesideTheSevenKeys) {
  IccSettings icc;
  icc.preserved_extension_fields = R"({"k":1})";
  icc.intent = 2;
  const json out = icc_to_json(icc);
  EXPECT_EQ(out.size(), 8u);
  EXPECT_EQ(out["k"], 1);
  EXPECT_EQ(out["intent"], 2);
  const auto thrown = [](const IccSettings& settings) {
    try {
      icc_to_json(settings);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(no runtime_error)");
  };
  icc.preserved_extension_fields = "[1]";
  EXPECT_EQ(thrown(icc), "Invalid ICC settings: preserved ICC extension fields must be a JSON object.");
  icc.preserved_extension_fields.clear();
  icc.intent = 4;
  EXPECT_EQ(thrown(icc), "Invalid ICC settings: intent is outside the supported range.");
}

TEST(JobSettingsValidation, BindingMatchesOnlyItsOwnOutput) {
  const tavik::ProfileBinding bound{tavik::Model::r600, 2, "MDX", "/p/a.icc", std::string(64, 'a')};
  EXPECT_TRUE(binding_matches_tavik_output(tavik::ProfileBinding{}, tavik::Model::r900, 7, "X", "/other"));
  EXPECT_TRUE(binding_matches_tavik_output(bound, tavik::Model::r600, 2, "MDX", "/p/a.icc"));
  EXPECT_FALSE(binding_matches_tavik_output(bound, tavik::Model::r900, 2, "MDX", "/p/a.icc"));
  EXPECT_FALSE(binding_matches_tavik_output(bound, tavik::Model::r600, 3, "MDX", "/p/a.icc"));
  EXPECT_FALSE(binding_matches_tavik_output(bound, tavik::Model::r600, 2, "mdx", "/p/a.icc"));
  EXPECT_FALSE(binding_matches_tavik_output(bound, tavik::Model::r600, 2, "MDX", "/p/a.icc "));
}

TEST(JobSettingsValidation, FieldHelpers) {
  EXPECT_EQ(job_settings_field_path("", "intent"), "intent");
  EXPECT_EQ(job_settings_field_path("icc", "intent"), "icc.intent");
  std::string error = "untouched";
  EXPECT_TRUE(validate_optional_job_field_type(json::array(), "x", JobFieldKind::integer, &error));
  EXPECT_TRUE(validate_optional_job_field_type(json{{"y", 1}}, "x", JobFieldKind::string, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(validate_optional_job_field_type(json{{"x", -2147483648LL}}, "x", JobFieldKind::integer, nullptr));
  EXPECT_FALSE(validate_optional_job_field_type(json{{"x", -2147483649LL}}, "x", JobFieldKind::integer, nullptr));
  EXPECT_FALSE(validate_optional_job_field_type(json{{"x", std::numeric_limits<double>::infinity()}}, "x",
                                                JobFieldKind::number, &error));
  EXPECT_EQ(error, "Job settings field 'x' must be a finite number representable as float.");
  const std::string_view allowed[] = {"a", "c"};
  EXPECT_FALSE(reject_unknown_job_fields(json{{"d", 1}, {"b", 1}, {"a", 1}}, allowed, &error, "icc"));
  EXPECT_EQ(error, "Unknown job settings field 'icc.b'.");
}

// Random values at known keys, and random extra keys, must end in a verdict,
// never in a crash or a stray library exception.
TEST(JobSettingsValidationRobustness, RandomDocumentsGiveAVerdict) {
  std::mt19937 rng(20240611);
  const std::vector<json> values = {nullptr,
                                    true,
                                    false,
                                    0,
                                    -1,
                                    3,
                                    2147483648LL,
                                    1e39,
                                    0.5,
                                    "",
                                    "Spot1",
                                    "K",
                                    "tavik_r600",
                                    "InkBudget",
                                    "BYHX",
                                    "qx300",
                                    "720x1800_6pass",
                                    json::array(),
                                    json::object(),
                                    json{"C", "M", 5},
                                    json{{"enabled", true}},
                                    printers_with(preferences_entry()),
                                    tavik_settings_json()};
  const std::vector<std::string> keys = {"schema_version",
                                         "printer_backend",
                                         "tavik",
                                         "tavik_profile",
                                         "device_board",
                                         "print_head",
                                         "print_mode_id",
                                         "output_channel_map",
                                         "extra_output_channels_enabled",
                                         "icc",
                                         "tavik_printers",
                                         "white_generation_mode",
                                         "white_choke_algorithm",
                                         "sheet_width_in",
                                         "white_choke_adaptive_min_width_dots",
                                         "output_profile_extra_channel_map",
                                         "models",
                                         "enabled",
                                         "output_profile",
                                         "unknown"};
  for (int round = 0; round < 3000; ++round) {
    json doc = json::object();
    const int fields = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < fields; ++i) {
      json value = values[rng() % values.size()];
      if (value.is_object() && rng() % 2 == 0) value[keys[rng() % keys.size()]] = values[rng() % values.size()];
      doc[keys[rng() % keys.size()]] = std::move(value);
    }
    std::string error;
    try {
      validate_job_settings_schema(doc, default_job(), &error);
    } catch (const std::invalid_argument& e) {
      // The one refusal that passes through: a vendor printer's fixed map.
      EXPECT_STREQ(e.what(), "Tavik uses fixed CMYK + W ink channels; correct Printer Settings before output.")
          << doc.dump();
    }
  }
}

}  // namespace
}  // namespace dtf

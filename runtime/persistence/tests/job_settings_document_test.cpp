#include "runtime/persistence/job_settings_document.h"

#include <gtest/gtest.h>

#include "runtime/persistence/job_settings_override_document.h"
#include "testing/support/comma_locale.h"

namespace dtf::job_session_detail {
namespace {

using nlohmann::json;

json default_document() { return encode_document(JobSettings{}); }

// The decoder's sentence for a document, or "" when it was accepted.
template <typename T>
std::string refusal(const json& document) {
  T value;
  try {
    decode_document(document, value);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return {};
}

std::string field(const std::string& path, const std::string& text) {
  return "Saved job settings field '" + path + "' " + text;
}

TEST(JobSettingsDocument, RoundTripsAndIsStable) {
  JobSettings job;
  job.sheet_width_in = 22.5f;
  job.output_channel_map = {OutputChannelAssignment::C, OutputChannelAssignment::W, OutputChannelAssignment::Off};
  job.icc.output_profile_extra_channel_map = {"W"};
  job.tavik_printers[PrinterBackend::TavikR600] = TavikPrinterPreferences{};
  const json document = encode_document(job);
  EXPECT_EQ(document["schema_version"], 1);
  EXPECT_FALSE(document.contains("tavik"));
  EXPECT_EQ(encode_document(job), document);
  JobSettings read;
  read.tavik_printers[PrinterBackend::TavikR900] = TavikPrinterPreferences{};
  decode_document(document, read);
  EXPECT_FLOAT_EQ(read.sheet_width_in, 22.5f);
  EXPECT_EQ(read.output_channel_map, job.output_channel_map);
  EXPECT_EQ(read.icc.output_profile_extra_channel_map, std::vector<std::string>{"W"});
  EXPECT_TRUE(read.tavik_printers.empty());  // not carried: a decode replaces everything
  EXPECT_EQ(encode_document(read), document);
}

TEST(JobSettingsDocument, VendorPrinterJobsCarryTheirBlocks) {
  JobSettings job;
  job.device.backend = PrinterBackend::TavikR600;
  const json document = encode_document(job);
  EXPECT_EQ(document["schema_version"], 2);
  EXPECT_TRUE(document.contains("tavik"));
  EXPECT_TRUE(document["tavik_profile"].is_null());
  EXPECT_EQ(document["device"]["backend"], 1);
  EXPECT_EQ(refusal<JobSettings>(document), "");
  json version_one = document;
  version_one["schema_version"] = 1;
  EXPECT_EQ(refusal<JobSettings>(version_one), field("tavik", "is required for this Tavik job."));
  json no_binding = document;
  no_binding.erase("tavik_profile");
  EXPECT_EQ(refusal<JobSettings>(no_binding), field("tavik", "is required for this Tavik job."));

  // A board job may carry the blocks and keeps them.
  json board = default_document();
  board["tavik"] = document["tavik"];
  board["tavik_profile"] = nullptr;
  EXPECT_EQ(refusal<JobSettings>(board), "");
}

struct Refusal {
  const char* name;
  std::function<void(json&)> edit;
  std::string message;
};

class JobSettingsDocumentRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(JobSettingsDocumentRefusals, NameTheFieldByItsPath) {
  json document = default_document();
  GetParam().edit(document);
  JobSettings untouched;
  untouched.sheet_width_in = 7.0f;
  JobSettings target = untouched;
  try {
    decode_document(document, target);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_FLOAT_EQ(target.sheet_width_in, 7.0f);  // unchanged on failure
}

INSTANTIATE_TEST_SUITE_P(
    Fields, JobSettingsDocumentRefusals,
    ::testing::Values(
        Refusal{"ArrayDocument", [](json& d) { d = json::array(); }, field("", "must be an object.")},
        Refusal{"EmptyDocument", [](json& d) { d = json::object(); }, field("schema_version", "is missing.")},
        Refusal{"FutureVersion", [](json& d) { d["schema_version"] = 3; },
                field("schema_version", "is not supported by this version.")},
        Refusal{"FractionalVersion", [](json& d) { d["schema_version"] = 2.0; }, field("schema_version", "must be an integer.")},
        Refusal{"DeviceNotObject", [](json& d) { d["device"] = 4; }, field("device.", "must be an object.")},
        Refusal{"ReadingOrderDecides", [](json& d) { d.erase("print_mode"); d.erase("icc"); },
                field("print_mode", "is missing.")},
        Refusal{"UnknownKeyAfterKnownOnes", [](json& d) { d["zzz"] = 1; d.erase("icc"); }, field("icc", "is missing.")},
        Refusal{"FirstUnknownKeyInOrder", [](json& d) { d["zeta"] = 1; d["alpha"] = 1; },
                field("alpha", "is not supported by this version.")},
        Refusal{"UnknownDeviceKey", [](json& d) { d["device"]["colour"] = 1; },
                field("device.colour", "is not supported by this version.")},
        Refusal{"BoardHeadMismatch", [](json& d) { d["device"]["board"] = 1; d["device"]["head"] = 2; },
                field("device", "contains an incompatible board/head combination.")},
        Refusal{"WellPrintNeedsQx300", [](json& d) { d["device"]["board"] = 3; d["device"]["head"] = 0; },
                field("device", "contains an incompatible board/head combination.")},
        Refusal{"TooManyChannels", [](json& d) { d["output_channel_map"] = json(std::vector<int>(65, 0)); },
                field("output_channel_map", "must be an array of at most 64 entries.")},
        Refusal{"ChannelPastOff", [](json& d) { d["output_channel_map"] = json::array({21}); },
                field("output_channel_map[0]", "has an unsupported option.")},
        Refusal{"NegativeChannel", [](json& d) { d["output_channel_map"] = json::array({0, -1}); },
                field("output_channel_map[1]", "has an unsupported option.")},
        Refusal{"ZeroResolution", [](json& d) { d["print_mode"]["x_dpi"] = 0; },
                field("print_mode", "requires positive resolution and pass count.")},
        Refusal{"NegativeResolution", [](json& d) { d["print_mode"]["x_dpi"] = -1; },
                field("print_mode.x_dpi", "is out of range.")},
        Refusal{"OneBitDepth", [](json& d) { d["print_mode"]["bit_depth"] = 1; },
                field("print_mode.bit_depth", "has an unsupported option.")},
        Refusal{"HugeNumber", [](json& d) { d["nesting_gap_in"] = 1e39; },
                field("nesting_gap_in", "must be a finite number in range.")},
        Refusal{"ZeroSheet", [](json& d) { d["sheet_width_in"] = 0; }, field("sheet_width_in", "is out of range.")},
        Refusal{"SubnormalSheet", [](json& d) { d["max_length_in"] = 1e-40; }, field("max_length_in", "is out of range.")},
        Refusal{"ZeroMinWidth", [](json& d) { d["white_choke_adaptive_min_width_dots"] = 0; },
                field("white_choke_adaptive_min_width_dots", "is out of range.")},
        Refusal{"FractionalMinWidth", [](json& d) { d["white_choke_adaptive_min_width_dots"] = 2.5; },
                field("white_choke_adaptive_min_width_dots", "must be an integer.")},
        Refusal{"LongText", [](json& d) { d["icc"]["output_profile"] = std::string(32769, 'a'); },
                field("icc.output_profile", "contains invalid or excessive text.")},
        Refusal{"TextWithNul", [](json& d) { d["print_mode"]["id"] = std::string("a\0b", 3); },
                field("print_mode.id", "contains invalid or excessive text.")},
        Refusal{"FiveExtraChannels", [](json& d) { d["icc"]["output_profile_extra_channel_map"] = json::array({"a", "b", "c", "d", "e"}); },
                field("icc", "output_profile_extra_channel_map must contain at most 4 entries.")},
        Refusal{"BooleanAsNumber", [](json& d) { d["white_choke_enabled"] = 1; },
                field("white_choke_enabled", "must be true or false.")},
        Refusal{"IntentOutOfTable", [](json& d) { d["icc"]["intent"] = 4; }, field("icc.intent", "has an unsupported option.")}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(JobSettingsDocument, AcceptedEdges) {
  for (const auto& edit : std::vector<std::function<void(json&)>>{
           [](json& d) { d["nesting_gap_in"] = 1; },
           [](json& d) { d["sheet_margin_left_in"] = 0; },
           [](json& d) { d["white_choke_adaptive_min_width_dots"] = 16; },
           [](json& d) { d["device"]["board"] = 0; d["device"]["head"] = 2; },
           [](json& d) { d["device"]["backend"] = 0; },
           [](json& d) { d["output_channel_map"] = json::array(); },
           [](json& d) { d["icc"]["output_profile"] = std::string(32768, 'a'); },
           [](json& d) { d["min_white_pct"] = 90; d["max_white_pct"] = 10; }}) {
    json document = default_document();
    edit(document);
    EXPECT_EQ(refusal<JobSettings>(document), "") << document.dump();
  }
}

TEST(JobSettingsDocument, SettingsThatWouldNotReadBackAreNotEncoded) {
  JobSettings job;
  job.sheet_width_in = 0.0f;
  try {
    encode_document(job);
    ADD_FAILURE() << "encoded";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), field("sheet_width_in", "is out of range."));
  }
}

TEST(JobSettingsDocument, DecimalsSurviveACommaLocale) {
  testing::ScopedCommaNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale could be made here";
  JobSettings job;
  job.sheet_width_in = 22.5f;
  const std::string text = encode_document(job).dump();
  EXPECT_NE(text.find("\"sheet_width_in\":22.5"), std::string::npos) << text;
  JobSettings read;
  decode_document(json::parse(text), read);
  EXPECT_FLOAT_EQ(read.sheet_width_in, 22.5f);
}

TEST(JobSettingsOverrideDocument, OnlyWhatIsSetAndTheIccMode) {
  const json empty = encode_document(JobSettingsOverride{});
  EXPECT_EQ(empty, (json{{"schema_version", 1}, {"icc_mode", 0}}));
  EXPECT_EQ(refusal<JobSettingsOverride>(json::object()), field("schema_version", "is missing."));
  EXPECT_EQ(refusal<JobSettingsOverride>(json{{"schema_version", 1}}), field("icc_mode", "is missing."));

  JobSettingsOverride custom;
  custom.sheet_width_in = 30.0f;
  custom.icc_mode = IccOverrideMode::custom;
  custom.icc_custom = IccSettings{};
  custom.device = DeviceSpec{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::TavikR900};
  const json document = encode_document(custom);
  EXPECT_EQ(document["schema_version"], 2);
  EXPECT_FALSE(document.contains("tavik"));  // never required here
  JobSettingsOverride read;
  decode_document(document, read);
  EXPECT_FLOAT_EQ(read.sheet_width_in.value_or(0), 30.0f);
  EXPECT_TRUE(read.icc_custom.has_value());
  EXPECT_FALSE(read.nesting_gap_in.has_value());
  EXPECT_EQ(encode_document(read), document);
}

TEST(JobSettingsOverrideDocument, Refusals) {
  const json base = encode_document(JobSettingsOverride{});
  json d = base;
  d["icc_mode"] = 2;
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("icc_custom", "is required for a custom ICC override."));
  d["zzz"] = 1;
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("zzz", "is not supported by this version."));
  d = base;
  d["icc_mode"] = 3;
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("icc_mode", "has an unsupported option."));
  d = base;
  d["icc"] = encode_document(JobSettings{})["icc"];
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("icc", "is not supported by this version."));
  d = base;
  d["sheet_width_in"] = 0;
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("sheet_width_in", "is out of range."));
  d = base;
  d["device"] = json{{"board", 2}, {"head", 0}};
  EXPECT_EQ(refusal<JobSettingsOverride>(d), field("device", "contains an incompatible board/head combination."));
  d = base;
  d["icc_custom"] = encode_document(JobSettings{})["icc"];
  EXPECT_EQ(refusal<JobSettingsOverride>(d), "");  // kept with mode 0

  JobSettingsOverride broken;
  broken.icc_mode = IccOverrideMode::custom;
  EXPECT_THROW(encode_document(broken), std::invalid_argument);
}

}  // namespace
}  // namespace dtf::job_session_detail

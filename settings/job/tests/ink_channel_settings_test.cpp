#include "settings/job/ink_channel_settings.h"

#include <gtest/gtest.h>

#include "settings/document/rip_settings.h"

namespace dtf {
namespace {

using json = nlohmann::json;

std::string read_channels(const json& member, RipSettingsChannels& channels,
                          std::vector<std::string>* unrecognized = nullptr) {
  std::string error;
  return channels_from_json_checked(member, channels, error, unrecognized) ? "" : error;
}

TEST(InkChannelSettings, SlotNamesAndDefaults) {
  EXPECT_STREQ(rip_settings_channel_name(0), "C");
  EXPECT_STREQ(rip_settings_channel_name(15), "FL Red");
  EXPECT_STREQ(rip_settings_channel_name(20), "");
  EXPECT_STREQ(rip_settings_channel_name(-1), "");
  EXPECT_TRUE(rip_settings_channel_is_base(4));
  EXPECT_FALSE(rip_settings_channel_is_base(5));
  EXPECT_FALSE(rip_settings_channel_is_base(-1));
  EXPECT_EQ(rip_settings_channel_index_for_assignment(OutputChannelAssignment::FlPurple), 19);
  EXPECT_EQ(rip_settings_channel_index_for_assignment(OutputChannelAssignment::Off), -1);
  const RipSettings settings;
  EXPECT_EQ(settings.channels[2].limit, 190.0f);
  EXPECT_EQ(settings.channels[3].gamma, 1.5f);
  EXPECT_EQ(settings.channels[19].limit, 255.0f);
}

TEST(InkChannelSettings, PartialObjectChangesOnlyWhatItNames) {
  RipSettingsChannels channels = default_rip_settings_channels();
  channels[3].lut.assign(256, 1.0f);
  ASSERT_EQ(read_channels(json::parse(R"({"K": {"limit": 200}})"), channels), "");
  EXPECT_EQ(channels[3].limit, 200.0f);
  EXPECT_EQ(channels[3].gamma, 1.5f);
  EXPECT_EQ(channels[3].lut.size(), 256u);
  EXPECT_EQ(channels[0].limit, 220.0f);
  ASSERT_EQ(read_channels(json::parse(R"({"K": {"lut": null}})"), channels), "");
  EXPECT_TRUE(channels[3].lut.empty());
}

TEST(InkChannelSettings, RefusalsNameTheValue) {
  json lut = json::array();
  for (int i = 0; i < 256; ++i) lut.push_back(i);
  json bad_type = lut;
  bad_type[7] = "x";
  json bad_range = lut;
  bad_range[7] = 256.5;
  struct Case {
    json member;
    const char* error;
  };
  const Case cases[] = {
      {json{{"Cyan", json::object()}}, "channels.Cyan is not a recognized setting."},
      {json{{"K", {{"lut", {1, 2, 3}}}}}, "channels.K.lut must be null or an array of exactly 256 numbers."},
      {json{{"K", {{"lut", bad_type}}}}, "channels.K.lut[7] must be a finite number."},
      {json{{"K", {{"lut", bad_range}}}}, "channels.K.lut[7] must be finite and in range 0..255."},
      {json{{"K", {{"gamma", 0.05}}}}, "channels.K.gamma must be finite and in range 0.1..5."},
      {json{{"K", 3}}, "channels.K must be an object."},
      {json{{"K", {{"curve", 1}}}}, "channels.K.curve is not a recognized setting."},
  };
  for (const auto& c : cases) {
    // Every case also changes C, which must not stick when the read fails.
    json member = c.member;
    member["C"] = {{"limit", 99}};
    RipSettingsChannels channels = default_rip_settings_channels();
    EXPECT_EQ(read_channels(member, channels), c.error) << member.dump();
    EXPECT_EQ(channels[0].limit, 220.0f) << member.dump();
  }
  RipSettingsChannels channels = default_rip_settings_channels();
  EXPECT_EQ(read_channels(json::array(), channels), "channels must be an object.");

  std::vector<std::string> listed;
  EXPECT_EQ(read_channels(json{{"Cyan", 1}, {"W", {{"limit", 100}}}}, channels, &listed), "");
  EXPECT_EQ(listed, std::vector<std::string>{"channels.Cyan"});
  EXPECT_EQ(channels[4].limit, 100.0f);
}

TEST(InkChannelSettings, WriterWritesEverySlotAndOnlyWholeCurves) {
  RipSettingsChannels channels = default_rip_settings_channels();
  channels[3].lut.assign(255, 4.0f);  // not a curve the engine would use
  channels[4].lut.assign(256, 0.5f);
  const json written = channels_to_json(channels);
  EXPECT_EQ(written.size(), 20u);
  EXPECT_TRUE(written["K"]["lut"].is_null());
  EXPECT_EQ(written["W"]["lut"].size(), 256u);
  EXPECT_EQ(written["C"]["gamma"].get<double>(), static_cast<double>(1.2f));
  EXPECT_EQ(written["C"]["gamma"].dump(), "1.2000000476837158");

  RipSettingsChannels back = default_rip_settings_channels();
  ASSERT_EQ(read_channels(written, back), "");
  EXPECT_EQ(back[4].lut, channels[4].lut);
  EXPECT_TRUE(back[3].lut.empty());
}

TEST(InkChannelSettings, EngineTables) {
  RipSettings settings;
  const auto tables =
      settings.make_engine_lut({OutputChannelAssignment::K, OutputChannelAssignment::Off, OutputChannelAssignment::W});
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_FLOAT_EQ(tables[0][255], 150.0f);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(tables[1][static_cast<std::size_t>(v)], static_cast<float>(v));
    EXPECT_EQ(tables[2][static_cast<std::size_t>(v)], static_cast<float>(v)) << "limit 255, gamma 1 is the identity";
  }

  const auto defaults = settings.make_engine_lut();
  ASSERT_EQ(defaults.size(), 6u);
  EXPECT_EQ(defaults[0][0], 0.0f);
  EXPECT_NEAR(defaults[0][1], 0.2848f, 1e-4);
  EXPECT_NEAR(defaults[0][128], 96.21f, 1e-2);
  EXPECT_FLOAT_EQ(defaults[0][255], 220.0f);
  EXPECT_EQ(defaults[4], defaults[5]);

  // Curves are made safe; unusable limits and gammas fall back.
  settings.channels[0].lut.assign(256, 10.0f);
  settings.channels[0].lut[1] = std::numeric_limits<float>::quiet_NaN();
  settings.channels[0].lut[2] = -3.0f;
  settings.channels[0].lut[3] = 300.0f;
  settings.channels[1].limit = std::numeric_limits<float>::infinity();
  settings.channels[1].gamma = -2.0f;
  settings.channels[2].gamma = 50.0f;
  const auto safe =
      settings.make_engine_lut({OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y});
  EXPECT_EQ(safe[0][1], 0.0f);
  EXPECT_EQ(safe[0][2], 0.0f);
  EXPECT_EQ(safe[0][3], 255.0f);
  EXPECT_EQ(safe[0][4], 10.0f);
  EXPECT_EQ(safe[1][100], 100.0f);  // limit 255, gamma 1
  EXPECT_FLOAT_EQ(safe[2][128], std::pow(128.0f / 255.0f, 5.0f) * 190.0f);
}

}  // namespace
}  // namespace dtf

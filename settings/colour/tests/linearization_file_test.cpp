#include "settings/colour/linearization_file.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;
using dtf::testing::write_file;
using json = nlohmann::json;

std::vector<float> ramp(std::size_t n, float scale = 1.0f) {
  std::vector<float> lut(n);
  for (std::size_t i = 0; i < n; ++i) lut[i] = static_cast<float>(i) * scale;
  return lut;
}

std::vector<std::string> channel_names(const json& document) {
  std::vector<std::string> names;
  for (const auto& [name, value] : document["linearization"]["channels"].items()) names.push_back(name);
  return names;
}

// A file whose channels section is `channels` (JSON text).
json document_with(const std::string& channels) {
  return json{{"type", "kelmorin_linearization"},
              {"schema_version", 1},
              {"created_at", "0"},
              {"linearization", {{"channels", json::parse(channels)}}}};
}

const char* kBaseChannels = R"("C": {"limit": 200}, "M": {"limit": 200}, "Y": {"limit": 200}, "K": {"limit": 200})";

class LinearizationFile : public ::testing::Test {
 protected:
  // Imports `document` over `base_`; "" on success, else the error.
  std::string import(const json& document) {
    write_file(path(), document.dump());
    std::string error;
    return import_linearization_file(path(), base_, out_, &error) ? std::string() : error;
  }
  std::string import_channels(const std::string& extra) {
    return import(document_with(std::string("{") + kBaseChannels + (extra.empty() ? "" : ", ") + extra + "}"));
  }
  std::string path() const { return (dir_ / "calibration.dtflin").string(); }

  TempDir dir_;
  RipSettings base_;
  RipSettings out_;
};

TEST_F(LinearizationFile, ExportWritesAllChannelsInKeyOrderAndReadsBack) {
  RipSettings settings;
  settings.channels[0].limit = 0.1f;
  settings.channels[3].lut = ramp(256, 0.5f);
  settings.channels[6].gamma = 2.5f;
  settings.channels[7].lut = ramp(255);  // not a curve the engine can use: written as null
  std::string error;
  ASSERT_TRUE(export_linearization_file(path(), settings, &error)) << error;

  const std::string text = read_file(path());
  EXPECT_EQ(text.rfind("{\n  \"created_at\": \"", 0), 0u);
  EXPECT_NE(text.find("\"limit\": 0.10000000149011612"), std::string::npos);
  const json document = json::parse(text);
  EXPECT_EQ(document["type"], "kelmorin_linearization");
  EXPECT_EQ(document["schema_version"], 1);
  EXPECT_FALSE(document.contains("job_settings"));
  EXPECT_EQ(channel_names(document).size(), 20u);
  EXPECT_TRUE(document["linearization"]["channels"]["Blue"]["lut"].is_null());

  ASSERT_TRUE(import_linearization_file(path(), RipSettings{}, out_, &error)) << error;
  EXPECT_EQ(out_.channels[0].limit, 0.1f);
  EXPECT_EQ(out_.channels[3].lut, ramp(256, 0.5f));
  EXPECT_EQ(out_.channels[6].gamma, 2.5f);
  EXPECT_TRUE(out_.channels[7].lut.empty());
}

TEST_F(LinearizationFile, JobExportCoversTheJobsChannelsAndItsSettings) {
  JobSettings job;
  std::string error;
  ASSERT_TRUE(export_linearization_file(path(), RipSettings{}, job, &error)) << error;
  const json document = json::parse(read_file(path()));
  EXPECT_EQ(channel_names(document), (std::vector<std::string>{"C", "K", "M", "W", "Y"}));
  EXPECT_EQ(document["job_settings"]["device_board"], "Hoson");

  // The job settings are ignored on import.
  ASSERT_TRUE(import_linearization_file(path(), base_, out_, &error)) << error;

  job.icc.intent = 9;
  write_file(path(), "previous");
  EXPECT_EQ(thrown_message([&] { export_linearization_file(path(), RipSettings{}, job, &error); }),
            "Invalid ICC settings: intent is outside the supported range.");
  EXPECT_EQ(read_file(path()), "previous");
}

TEST_F(LinearizationFile, BaseChannelsAreRequiredAndOthersKeepTheirValues) {
  base_.channels[5].limit = 77.0f;
  EXPECT_EQ(import(document_with(R"({"C": {}, "M": {}, "Y": {}, "K": {}})")),
            "Linearization package is missing channel W.");
  EXPECT_EQ(import(document_with(R"({"M": {}, "Y": {}, "K": {}, "W": {}})")),
            "Linearization package is missing channel C.");
  ASSERT_EQ(import_channels(R"("W": {"gamma": 2})"), "");
  EXPECT_EQ(out_.channels[5].limit, 77.0f);  // Orange absent: kept
  EXPECT_EQ(out_.channels[0].limit, 200.0f);
  EXPECT_EQ(out_.channels[4].gamma, 2.0f);
}

TEST_F(LinearizationFile, ValuesAreClampedAndAbsentMembersKept) {
  base_.channels[4].limit = 123.0f;
  base_.channels[4].lut = ramp(256);
  base_.channels[8].lut = ramp(256);
  base_.channels[9].lut = ramp(256);
  json lut = json::array();
  for (int i = 0; i < 256; ++i) lut.push_back(i == 10 ? 300.0 : i == 11 ? -2.0 : 1.0);
  json document = document_with(std::string("{") + kBaseChannels +
                                R"(, "W": {"gamma": 3}, "Orange": {"limit": 300, "gamma": 0},
                                     "Green": {"limit": -5, "gamma": 9}, "Red": {"lut": null}, "Light Cyan": {}})");
  document["linearization"]["channels"]["Blue"] = {{"lut", lut}};
  ASSERT_EQ(import(document), "");
  EXPECT_EQ(out_.channels[4].limit, 123.0f);  // only gamma given: limit kept, curve dropped
  EXPECT_EQ(out_.channels[4].gamma, 3.0f);
  EXPECT_TRUE(out_.channels[4].lut.empty());
  EXPECT_EQ(out_.channels[5].limit, 255.0f);
  EXPECT_EQ(out_.channels[5].gamma, 0.1f);
  EXPECT_EQ(out_.channels[6].limit, 0.0f);
  EXPECT_EQ(out_.channels[6].gamma, 5.0f);
  EXPECT_EQ(out_.channels[7].lut[10], 255.0f);
  EXPECT_EQ(out_.channels[7].lut[11], 0.0f);
  EXPECT_TRUE(out_.channels[8].lut.empty());  // null
  EXPECT_TRUE(out_.channels[9].lut.empty());  // missing
}

TEST_F(LinearizationFile, ChannelErrorsNameTheChannel) {
  const std::string lut255 = json(ramp(255)).dump();
  std::string lut_bad = json(ramp(256)).dump();
  lut_bad.replace(lut_bad.find(",1.0,"), 5, ",\"1\",");
  std::string lut_huge = json(ramp(256)).dump();
  lut_huge.replace(lut_huge.find(",1.0,"), 5, ",1e39,");
  const std::pair<std::string, std::string> cases[] = {
      {R"("W": {"lut": )" + lut255 + "}", "Invalid channel W: Channel LUT must contain exactly 256 values."},
      {R"("W": {"lut": {}})", "Invalid channel W: Channel LUT must contain exactly 256 values."},
      {R"("W": {"lut": )" + lut_bad + "}", "Invalid channel W: Channel LUT contains a non-numeric value."},
      {R"("W": {"lut": )" + lut_huge + "}", "Invalid channel W: Channel LUT contains an invalid value."},
      {R"("W": {"limit": "80"})", "Invalid channel W: Channel limit is not numeric."},
      {R"("W": {}, "Violet": {"gamma": true})", "Invalid channel Violet: Channel gamma is not numeric."},
      {R"("W": {"limit": -1e39})", "Invalid channel W: Channel limit/gamma contains invalid values."},
      {R"("W": [])", "Invalid channel W: Channel entry is not an object."},
  };
  for (const auto& [channels, message] : cases) EXPECT_EQ(import_channels(channels), message) << channels;
}

TEST_F(LinearizationFile, HeaderAndDocumentChecks) {
  json document = document_with(std::string("{") + kBaseChannels + R"(, "W": {}})");
  const auto with = [&](const char* key, json value) {
    json changed = document;
    changed[key] = std::move(value);
    return import(changed);
  };
  EXPECT_EQ(with("type", "kelmorin_color_config"), "Wrong package type.");
  EXPECT_EQ(with("schema_version", 2), "Unsupported package schema version.");
  EXPECT_EQ(with("schema_version", 1.9), "");
  EXPECT_EQ(with("schema_version", -1), "Unsupported package schema version.");
  EXPECT_EQ(import(json::array()), "Package root is not an object.");
  json no_version = document;
  no_version.erase("schema_version");
  EXPECT_EQ(import(no_version), "Unsupported package schema version.");
  json no_data = document;
  no_data.erase("linearization");
  EXPECT_EQ(import(no_data), "Linearization file does not contain linearization data.");
  EXPECT_EQ(with("linearization", json{{"channels", json::array()}}),
            "Linearization package does not contain channels.");

  EXPECT_THROW(with("type", 5), json::type_error);
  EXPECT_THROW(with("schema_version", "1"), json::type_error);
  EXPECT_THROW(with("schema_version", true), json::type_error);
}

TEST_F(LinearizationFile, MissingAndOversizedFilesAreRefused) {
  std::string error;
  EXPECT_FALSE(import_linearization_file((dir_ / "none.dtflin").string(), base_, out_, &error));
  EXPECT_EQ(error, "Linearization file does not exist.");

  std::string big = document_with(std::string("{") + kBaseChannels + R"(, "W": {}})").dump();
  big.insert(big.size() - 1, std::string(kLinearizationFileMaxBytes, ' '));
  write_file(path(), big);
  EXPECT_FALSE(import_linearization_file(path(), base_, out_, &error));
  EXPECT_EQ(error.rfind("File exceeds size cap (", 0), 0u) << error;
}

TEST_F(LinearizationFile, RobustnessHostileBytesNeverCrashTheImport) {
  const std::string seed =
      document_with(std::string("{") + kBaseChannels + R"(, "W": {"lut": )" + json(ramp(256)).dump() + "}}").dump();
  std::mt19937 rng(20240917);
  for (int round = 0; round < 300; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) text[rng() % text.size()] = static_cast<char>(rng() & 0xFF);
    write_file(path(), text);
    std::string error;
    try {
      if (import_linearization_file(path(), base_, out_, &error)) {
        for (const auto& slot : out_.channels) {
          EXPECT_TRUE(slot.limit >= 0.0f && slot.limit <= 255.0f);
          EXPECT_TRUE(slot.lut.empty() || slot.lut.size() == 256u);
        }
      }
    } catch (const json::type_error&) {
      // A header member of the wrong type is the library's error by design.
    }
  }
}

}  // namespace
}  // namespace dtf

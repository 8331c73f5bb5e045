#include "settings/job/job_settings_document.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/job/job_settings_validation.h"
#include "settings/job/tests/job_settings_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

JobSettings default_job() { return make_job_settings(RipSettings{}, IccSettings{}); }

json read_json(const std::filesystem::path& path) { return json::parse(read_file(path)); }

TEST(JobSettingsDocument, FirstSaveWritesEveryKeyOfTheDocument) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  JobSettings job = default_job();
  job.nesting_gap_in = 0.1f;
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), job));
  const json doc = read_json(path);
  std::set<std::string> keys;
  for (const auto& item : doc.items()) keys.insert(item.key());
  const std::set<std::string> expected = {"schema_version",
                                          "device_board",
                                          "print_head",
                                          "print_mode_id",
                                          "output_channel_map",
                                          "extra_output_channels_enabled",
                                          "nesting_gap_in",
                                          "sheet_width_in",
                                          "max_length_in",
                                          "sheet_margin_left_in",
                                          "sheet_margin_right_in",
                                          "sheet_margin_top_in",
                                          "sheet_margin_bottom_in",
                                          "sheet_placement_mode",
                                          "screening_phase_policy",
                                          "icc",
                                          "white_generation_mode",
                                          "white_choke_enabled",
                                          "white_choke_amount_px_at_300dpi",
                                          "white_choke_algorithm",
                                          "white_choke_adaptive_min_width_dots",
                                          "white_choke_adaptive_protect_light_enabled",
                                          "white_choke_adaptive_lightness_threshold",
                                          "color_resampling_mode",
                                          "color_resampling",
                                          "color_resampling_linear_light",
                                          "white_resampling_mode",
                                          "white_resampling",
                                          "white_ink_limit_enabled",
                                          "total_ink_budget_pct",
                                          "max_white_pct",
                                          "min_white_pct"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(doc["schema_version"], 2);
  EXPECT_EQ(doc["device_board"], "Hoson");
  EXPECT_EQ(doc["print_head"], "q3900");
  EXPECT_EQ(doc["print_mode_id"], "720x1800_6pass");
  EXPECT_EQ(doc["output_channel_map"], (json{"K", "C", "M", "Y", "W", "Off"}));
  EXPECT_EQ(doc["white_choke_algorithm"], "hybrid");
  EXPECT_EQ(doc["icc"].size(), 7u);
  // The float as stored, widened: what is read back is what was saved.
  EXPECT_NE(read_file(path).find("\"nesting_gap_in\": 0.10000000149011612"), std::string::npos);
  std::string error;
  EXPECT_TRUE(validate_job_settings_schema(doc, job, &error)) << error;
}

TEST(JobSettingsDocument, TwoSavesGiveIdenticalSortedBytes) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  JobSettings job = default_job();
  job.icc.input_rgb_profile = "/profils/für/sRGB.icc";
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), job));
  const std::string first = read_file(path);
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), job));
  EXPECT_EQ(read_file(path), first);
  EXPECT_EQ(first.rfind("{\n  \"color_resampling\": \"smooth\",\n", 0), 0u) << first.substr(0, 80);
  EXPECT_NE(first.find("für"), std::string::npos);  // UTF-8 kept, not escaped
  EXPECT_NE(first.back(), '\n');
}

TEST(JobSettingsDocument, UnknownKeysSurviveOnlyInVersionedFiles) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  write_file(path, R"({"schema_version": 1, "future_key": {"b": [1, 2.5]}, "icc": {"vendor_note": "x"}})");
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), default_job()));
  const json saved = read_json(path);
  EXPECT_EQ(saved["future_key"], (json{{"b", {1, 2.5}}}));
  EXPECT_EQ(saved["icc"]["vendor_note"], "x");
  EXPECT_EQ(saved["schema_version"], 2);

  const std::string unversioned = "{\"future_key\": 1,\n \"nesting_gap_in\": 0.25}";
  write_file(path, unversioned);
  LogCapture log;
  EXPECT_FALSE(save_default_job_settings_to_file(path.string(), default_job()));
  EXPECT_EQ(read_file(path), unversioned);
  EXPECT_EQ(log.single_message(), "JobSettings: refusing to overwrite incompatible settings at '" + path.string() +
                                      "': Unknown job settings field 'future_key'.");
}

TEST(JobSettingsDocument, LegacyKeysStayInertBesideTheirCurrentTwins) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  write_file(path, R"({"repeated_file_gap_in": 0.75, "white_choke_strategy": "adaptive"})");
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), default_job()));
  const json saved = read_json(path);
  EXPECT_EQ(saved["repeated_file_gap_in"], 0.75);
  EXPECT_EQ(saved["white_choke_strategy"], "adaptive");
  EXPECT_EQ(saved["nesting_gap_in"], 0.5);
  EXPECT_EQ(saved["schema_version"], 2);
}

// Files the save cannot understand stay exactly as they were.
TEST(JobSettingsDocument, RefusesToOverwriteWhatItCannotRead) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  const std::string p = path.string();
  struct Row {
    std::string bytes;
    std::string message;
  };
  const Row rows[] = {
      {"{\"schema_version\": 2,", "refusing to overwrite unreadable settings at '" + p + "': Cannot parse JSON: " + p},
      {"[]", "refusing to overwrite non-object settings at '" + p + "'."},
      {R"({"schema_version": 9})", "refusing to overwrite incompatible settings at '" + p +
                                       "': Job settings field 'schema_version' has unsupported value 9."},
      {R"({"device_board": "BYHX", "print_head": "qx300"})",
       "refusing to overwrite incompatible settings at '" + p +
           "': Job settings field 'print_head' must be q3900 for BYHX devices."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    write_file(path, row.bytes);
    LogCapture log;
    EXPECT_FALSE(save_default_job_settings_to_file(p, default_job()));
    EXPECT_EQ(read_file(path), row.bytes);
    EXPECT_EQ(log.single_message(), "JobSettings: " + row.message);
  }
}

// A file of exactly the cap is read; the written file obeys the same cap.
TEST(JobSettingsDocument, SizeCapOnReadAndWrite) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  const auto padded = [](std::size_t length) {
    return "{\"schema_version\": 2, \"pad\": \"" + std::string(length, 'x') + "\"}";
  };
  // The written size grows one for one with the padding: measure once.
  write_file(path, padded(1));
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), default_job()));
  const std::size_t fixed = read_file(path).size() - 1;
  const std::size_t fitting = kJobSettingsJsonMaxBytes - fixed;

  write_file(path, padded(fitting));
  EXPECT_TRUE(save_default_job_settings_to_file(path.string(), default_job()));
  EXPECT_EQ(read_file(path).size(), kJobSettingsJsonMaxBytes);

  write_file(path, padded(fitting + 1));
  {
    LogCapture log;
    EXPECT_FALSE(save_default_job_settings_to_file(path.string(), default_job()));
    EXPECT_EQ(log.single_message(),
              "JobSettings: refusing to save settings larger than 1048576 bytes to '" + path.string() + "'.");
  }

  const std::size_t exact = kJobSettingsJsonMaxBytes - padded(0).size();
  write_file(path, padded(exact));
  ASSERT_EQ(read_file(path).size(), kJobSettingsJsonMaxBytes);
  {
    LogCapture log;
    EXPECT_FALSE(save_default_job_settings_to_file(path.string(), default_job()));
    EXPECT_TRUE(log.has("refusing to save settings larger than")) << log.text();
  }
  write_file(path, padded(exact + 1));
  {
    LogCapture log;
    EXPECT_FALSE(save_default_job_settings_to_file(path.string(), default_job()));
    EXPECT_TRUE(log.has("refusing to overwrite unreadable settings")) << log.text();
    EXPECT_TRUE(log.has("File exceeds size cap")) << log.text();
  }
}

TEST(JobSettingsDocument, EmptyPrintModeSavesTheDeviceDefault) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  JobSettings job = default_job();
  job.device.head = PrintHead::QX300;
  job.print_mode = PrintMode{};
  job.output_channel_map.clear();
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), job));
  EXPECT_EQ(read_json(path)["print_mode_id"], default_print_mode_id(job.device));
}

TEST(JobSettingsDocument, IccExtensionFieldsAreWrittenBesideTheSevenKeys) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  JobSettings job = default_job();
  job.icc.preserved_extension_fields = R"({"k":1})";
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), job));
  const json icc = read_json(path)["icc"];
  EXPECT_EQ(icc.size(), 8u);
  EXPECT_EQ(icc["k"], 1);

  const std::string before = read_file(path);
  job.icc.preserved_extension_fields = "[1]";
  LogCapture log;
  EXPECT_FALSE(save_default_job_settings_to_file(path.string(), job));
  EXPECT_EQ(read_file(path), before);
  const std::string line = log.single_message();
  EXPECT_EQ(line.rfind("JobSettings: save failed for '" + path.string() + "': ", 0), 0u) << line;
  EXPECT_NE(line.find("xtension fields must be a JSON object."), std::string::npos) << line;
}

// Whatever cannot be written faithfully is refused before the old file is
// touched.
TEST(JobSettingsDocument, RefusesValuesTheFileCannotHold) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), default_job()));
  const std::string before = read_file(path);

  JobSettings nan_budget = default_job();
  nan_budget.total_ink_budget_pct = std::numeric_limits<float>::quiet_NaN();
  JobSettings bad_utf8 = default_job();
  bad_utf8.icc.output_profile = "/p/\xff.icc";
  JobSettings bad_intent = default_job();
  bad_intent.icc.intent = 7;
  const std::pair<JobSettings, std::string> rows[] = {
      {nan_budget, "JobSettings: refusing to save invalid settings to '" + path.string() +
                       "': Job settings field 'total_ink_budget_pct' must be a finite number representable as float."},
      {bad_utf8, "JobSettings: save failed for '" + path.string() + "': [json.exception.type_error.316]"},
      {bad_intent, "JobSettings: save failed for '" + path.string() +
                       "': Invalid ICC settings: intent is outside the supported range."},
  };
  for (const auto& [job, message] : rows) {
    SCOPED_TRACE(message);
    LogCapture log;
    EXPECT_FALSE(save_default_job_settings_to_file(path.string(), job));
    EXPECT_EQ(log.single_message().substr(0, message.size()), message);
    EXPECT_EQ(read_file(path), before);
  }
}

TEST(JobSettingsDocument, VendorPrinterJobWritesItsBackendAndPreferences) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), testing::tavik_r600_job_with_confirmed_output()));
  json doc = read_json(path);
  EXPECT_EQ(doc["schema_version"], 3);
  EXPECT_EQ(doc["printer_backend"], "tavik_r600");
  EXPECT_EQ(doc["tavik"]["mdx_id"], "MDX1");
  EXPECT_EQ(doc["tavik_profile"]["pmi"], 2);
  EXPECT_EQ(doc["output_channel_map"], (json{"C", "M", "Y", "K", "W"}));
  const json& entry = doc["tavik_printers"]["models"]["r600"];
  EXPECT_EQ(entry["print_mode_id"], "tavik_600x600");
  ASSERT_EQ(entry["outputs"].size(), 1u);
  EXPECT_EQ(entry["outputs"][0]["path"], "/p/media.icc");
  EXPECT_EQ(doc["tavik_printers"]["board_output"]["enabled"], false);

  // Back to the board: the vendor keys go, the remembered choices stay.
  JobSettings board = default_job();
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), board));
  doc = read_json(path);
  EXPECT_EQ(doc["schema_version"], 2);
  EXPECT_FALSE(doc.contains("printer_backend"));
  EXPECT_FALSE(doc.contains("tavik"));
  EXPECT_FALSE(doc.contains("tavik_profile"));
  EXPECT_EQ(doc["tavik_printers"]["models"]["r600"]["outputs"].size(), 1u);
}

TEST(JobSettingsDocument, PreferencesMergeWithThoseOfTheFile) {
  TempDir dir;
  const auto path = dir / "job_settings.json";
  JobSettings first = testing::tavik_r600_job_with_confirmed_output();
  first.tavik_printers[PrinterBackend::TavikR600].print_after_rip = true;
  first.tavik_printers[PrinterBackend::TavikR600].ink_mode = 1;
  TavikPrinterPreferences r900;
  r900.print_mode_id = "tavik_1200x1200";
  first.tavik_printers[PrinterBackend::TavikR900] = r900;
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), first));

  // A job that knows only another output of the R600.
  JobSettings second = testing::tavik_r600_job_with_confirmed_output();
  second.tavik_printers[PrinterBackend::TavikR600].outputs.clear();
  second.tavik_printers[PrinterBackend::TavikR600].outputs[{2, "MDX2"}] = TavikOutputChoice{false, "", {}};
  ASSERT_TRUE(save_default_job_settings_to_file(path.string(), second));

  const json models = read_json(path)["tavik_printers"]["models"];
  ASSERT_TRUE(models.contains("r900"));
  const json& r600 = models["r600"];
  EXPECT_EQ(r600["print_after_rip"], true);  // kept: the job had no choice
  EXPECT_FALSE(r600.contains("ink_mode"));   // cleared: the job's is unset
  ASSERT_EQ(r600["outputs"].size(), 2u);
  EXPECT_EQ(r600["outputs"][0]["mdx_id"], "MDX1");
  EXPECT_EQ(r600["outputs"][1]["mdx_id"], "MDX2");
}

TEST(JobSettingsDocument, SavesIntoTheConfigurationFolder) {
  TempDir dir;
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", dir.path().c_str());
  const JobSettingsLocation location = resolve_job_settings_location();
  ASSERT_TRUE(location.usable) << location.error;
  EXPECT_EQ(location.path.rfind(dir.path().string(), 0), 0u) << location.path;
  EXPECT_EQ(std::filesystem::path(location.path).filename(), "job_settings.json");
  ASSERT_TRUE(save_default_job_settings(default_job()));
  EXPECT_EQ(read_json(location.path)["schema_version"], 2);
}

// Without HOME the folder would be a stand-in nobody looks at: refuse.
TEST(JobSettingsDocument, RefusesToSaveWithoutTheRealConfigurationFolder) {
  TempDir dir;
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", nullptr);
  testing::ScopedEnv home("HOME", "");
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  EXPECT_FALSE(resolve_job_settings_location().usable);
  LogCapture log;
  EXPECT_FALSE(save_default_job_settings(default_job()));
  EXPECT_EQ(log.single_message(), "JobSettings: refusing to save without a canonical user-config path: HOME is empty");
  EXPECT_FALSE(std::filesystem::exists(resolve_job_settings_location().path));
}

TEST(JobSettingsDocument, PathBesideTheApplicationSettings) {
  EXPECT_EQ(job_settings_path_for("/a/settings.json"), "/a/job_settings.json");
  EXPECT_EQ(job_settings_path_for("/a/zuvra_settings.json"), "/a/zuvra_job_settings.json");
  EXPECT_EQ(job_settings_path_for("/a/b"), "/a/b.job_settings.json");
  EXPECT_EQ(job_settings_path_for("/settings.json/x/settings.json"), "/settings.json/x/job_settings.json");
}

}  // namespace
}  // namespace dtf

#include "settings/job/job_settings_loading.h"

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/colour/icc_settings_file.h"
#include "settings/job/job_settings_document.h"
#include "settings/job/tests/job_settings_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::TempDir;
using testing::write_file;
using A = OutputChannelAssignment;
using Status = JobSettingsLoadStatus;
using Source = JobSettingsLoadSource;

JobSettings default_job() { return make_job_settings(RipSettings{}, IccSettings{}); }

// A job folder with the two files side by side.
struct Files {
  TempDir dir;
  std::string job = (dir / "job_settings.json").string();
  std::string icc = (dir / "icc_settings.json").string();

  JobSettingsLoadResult load() const { return load_default_job_settings_from_paths_checked(job, icc, RipSettings{}); }
  JobSettingsLoadResult load_json(const json& doc) const {
    write_file(job, doc.dump());
    return load();
  }
};

json tavik_settings_json(std::int32_t print_mode_index, const std::string& mdx_id) {
  tavik::Settings settings;
  settings.print_mode_index = print_mode_index;
  settings.mdx_id = mdx_id;
  json out;
  tavik::to_json(out, settings);
  return out;
}

json binding_json(const std::string& path) {
  json out;
  tavik::to_json(out, tavik::ProfileBinding{tavik::Model::r600, 2, "MDX1", path, std::string(64, 'a')});
  return out;
}

TEST(JobSettingsLoading, MissingFilesGiveTheDefaults) {
  Files files;
  const auto result = files.load();
  EXPECT_EQ(result.status, Status::Missing);
  EXPECT_EQ(result.source, Source::JobSettingsFile);
  EXPECT_EQ(result.path, files.job);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(icc_equals(result.settings.icc, IccSettings{}));
  EXPECT_EQ(result.settings.print_mode, default_job().print_mode);
  EXPECT_EQ(result.settings.output_channel_map, default_job().output_channel_map);
}

TEST(JobSettingsLoading, OlderIccSettingsFileIsTakenOverWhileTheJobFileIsMissing) {
  Files files;
  write_file(files.icc, R"({"schema_version": 1, "enabled": true, "output_profile": "/p/out.icc", "intent": 3})");
  auto result = files.load();
  EXPECT_EQ(result.status, Status::Missing);
  EXPECT_TRUE(result.settings.icc.enabled);
  EXPECT_EQ(result.settings.icc.output_profile, "/p/out.icc");
  EXPECT_EQ(result.settings.icc.intent, 3u);

  // A map entry the default channel map cannot feed refuses the takeover.
  write_file(files.icc,
             R"({"enabled": true, "output_profile": "/p/out.icc", "output_profile_extra_channel_map": ["Spot1"]})");
  result = files.load();
  EXPECT_EQ(result.status, Status::Invalid);
  EXPECT_EQ(result.source, Source::LegacyIccSettingsFile);
  EXPECT_EQ(result.path, files.icc);
  EXPECT_EQ(result.message,
            "Job settings field 'icc.output_profile_extra_channel_map[0]' references a channel absent from "
            "output_channel_map.");
  EXPECT_TRUE(icc_equals(result.settings.icc, IccSettings{}));

  write_file(files.icc, R"({"intent": 9})");
  result = files.load();
  EXPECT_EQ(result.status, Status::Invalid);
  EXPECT_EQ(result.source, Source::LegacyIccSettingsFile);
  EXPECT_EQ(result.message, "intent is outside the supported range.");

  write_file(files.icc, std::string(kJobSettingsJsonMaxBytes + 1, ' '));
  EXPECT_EQ(files.load().status, Status::TooLarge);

  // An existing job file wins and the ICC file is not even read.
  write_file(files.job, R"({"schema_version": 2})");
  result = files.load();
  EXPECT_EQ(result.status, Status::Loaded);
  EXPECT_TRUE(icc_equals(result.settings.icc, IccSettings{}));
}

TEST(JobSettingsLoading, UnusableFilesAreRefusedWithTheirReason) {
  Files files;
  write_file(files.job, "[]");
  auto result = files.load();
  EXPECT_EQ(result.status, Status::Invalid);
  EXPECT_EQ(result.message, "Job settings root must be a JSON object.");

  write_file(files.job, "{\"schema_version\": ");
  result = files.load();
  EXPECT_EQ(result.status, Status::Invalid);
  EXPECT_EQ(result.message, "Cannot parse JSON: " + files.job);

  write_file(files.job, std::string(kJobSettingsJsonMaxBytes + 1, ' '));
  EXPECT_EQ(files.load().status, Status::TooLarge);

  std::filesystem::remove(files.job);
  std::filesystem::create_directory(files.job);
  result = files.load();
  EXPECT_EQ(result.status, Status::IoError);
  EXPECT_EQ(result.source, Source::JobSettingsFile);
  EXPECT_NE(result.message, "");
}

TEST(JobSettingsLoading, RefusedDocumentsLogNoTokenWarning) {
  Files files;
  LogCapture log;
  const auto result = files.load_json({{"device_board", "Roland"}});
  EXPECT_EQ(result.status, Status::Invalid);
  EXPECT_EQ(result.message, "Job settings field 'device_board' has unsupported value 'Roland'.");
  EXPECT_EQ(log.lines().size(), 0u) << log.text();
  EXPECT_EQ(files.load_json({{"device_board", "wellprint"}, {"sheet_placement_mode", "align_right"}}).status,
            Status::Loaded);
  EXPECT_EQ(log.lines().size(), 0u) << log.text();
}

TEST(JobSettingsLoading, OldQx300MapKeepsWhiteInSlotFive) {
  Files files;
  const json doc = {{"print_head", "qx300"}, {"output_channel_map", {"K", "C", "M", "Y", "Off", "Off", "Off"}}};
  LogCapture log;
  auto result = files.load_json(doc);
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  EXPECT_EQ(result.settings.output_channel_map, (OutputChannelMap{A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off}));
  EXPECT_TRUE(result.show_compatibility_notice);
  EXPECT_EQ(result.compatibility_notice.rfind("This older QX300 profile keeps White enabled in channel 5", 0), 0u);
  EXPECT_EQ(log.count("JobSettings compatibility (schema 1/unversioned): This older QX300 profile"), 1u);

  json v1 = doc;
  v1["schema_version"] = 1;
  EXPECT_TRUE(files.load_json(v1).show_compatibility_notice);

  json v2 = doc;
  v2["schema_version"] = 2;
  result = files.load_json(v2);
  EXPECT_EQ(result.settings.output_channel_map, (OutputChannelMap{A::K, A::C, A::M, A::Y, A::Off, A::Off, A::Off}));
  EXPECT_FALSE(result.show_compatibility_notice);
  EXPECT_EQ(result.compatibility_notice, "");
}

// Each row loads one document and checks what the loader made of it.
TEST(JobSettingsLoading, ValuesAreCorrectedIntoTheirRanges) {
  struct Row {
    const char* name;
    json doc;
    std::function<void(const JobSettings&)> check;
  };
  const Row rows[] = {
      {"SheetWidthFloor",
       {{"sheet_width_in", 0}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.sheet_width_in, 0.01f); }},
      {"NegativeMarginAndGap",
       {{"sheet_margin_top_in", -1}, {"nesting_gap_in", -2}},
       [](const JobSettings& j) {
         EXPECT_FLOAT_EQ(j.sheet_margin_top_in, 0.0f);
         EXPECT_FLOAT_EQ(j.nesting_gap_in, 0.0f);
       }},
      {"ChokeAmount",
       {{"white_choke_amount_px_at_300dpi", 7}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.white_choke_amount_px_at_300dpi, 2.5f); }},
      {"MinWidthLow",
       {{"white_choke_adaptive_min_width_dots", 0}},
       [](const JobSettings& j) { EXPECT_EQ(j.white_choke_adaptive_min_width_dots, 1); }},
      {"MinWidthHigh",
       {{"white_choke_adaptive_min_width_dots", 40}},
       [](const JobSettings& j) { EXPECT_EQ(j.white_choke_adaptive_min_width_dots, 16); }},
      {"Lightness",
       {{"white_choke_adaptive_lightness_threshold", 150}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.white_choke_adaptive_lightness_threshold, 100.0f); }},
      {"BudgetAbove100",
       {{"total_ink_budget_pct", 120}, {"max_white_pct", 30}, {"min_white_pct", 10}},
       [](const JobSettings& j) {
         EXPECT_FLOAT_EQ(j.total_ink_budget_pct, 50.0f);
         EXPECT_FLOAT_EQ(j.max_white_pct, 100.0f);
         EXPECT_FLOAT_EQ(j.min_white_pct, 60.0f);
       }},
      {"MinWhiteAboveMax",
       {{"max_white_pct", 40}, {"min_white_pct", 70}},
       [](const JobSettings& j) {
         EXPECT_FLOAT_EQ(j.max_white_pct, 40.0f);
         EXPECT_FLOAT_EQ(j.min_white_pct, 40.0f);
       }},
      {"NegativeBudget",
       {{"total_ink_budget_pct", -5}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.total_ink_budget_pct, 0.0f); }},
      {"BaselineBecomesProduction",
       {{"white_choke_algorithm", "baseline"}},
       [](const JobSettings& j) { EXPECT_EQ(j.white_choke_algorithm, WhiteChokeAlgorithm::Production); }},
      {"LegacyStrategyAlias",
       {{"white_choke_strategy", "adaptive"}},
       [](const JobSettings& j) { EXPECT_EQ(j.white_choke_algorithm, WhiteChokeAlgorithm::Adaptive); }},
      {"CurrentKeyWinsOverLegacy",
       {{"schema_version", 2}, {"nesting_gap_in", 0.25}, {"repeated_file_gap_in", 0.75}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.nesting_gap_in, 0.25f); }},
      {"LegacyGapAlone",
       {{"repeated_file_gap_in", 0.75}},
       [](const JobSettings& j) { EXPECT_FLOAT_EQ(j.nesting_gap_in, 0.75f); }},
      {"LegacyChokeKeys",
       {{"use_color_expansion_over_white", false},
        {"expansion_amount_px_at_300dpi", 1.5},
        {"adaptive_white_choke_min_width_dots", 4},
        {"adaptive_white_choke_protect_light_enabled", false},
        {"adaptive_white_choke_lightness_threshold", 70}},
       [](const JobSettings& j) {
         EXPECT_FALSE(j.white_choke_enabled);
         EXPECT_FLOAT_EQ(j.white_choke_amount_px_at_300dpi, 1.5f);
         EXPECT_EQ(j.white_choke_adaptive_min_width_dots, 4);
         EXPECT_FALSE(j.white_choke_adaptive_protect_light_enabled);
         EXPECT_FLOAT_EQ(j.white_choke_adaptive_lightness_threshold, 70.0f);
       }},
      {"HardColourDropsLinearLight",
       {{"color_resampling_mode", "hard"}, {"color_resampling_linear_light", true}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.color_resampling_mode, ResamplingMode::Hard);
         EXPECT_FALSE(j.color_resampling_linear_light);
       }},
      {"ShortResamplingKeys",
       {{"color_resampling", "nearest"}, {"white_resampling", "hard"}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.color_resampling_mode, ResamplingMode::Hard);
         EXPECT_EQ(j.white_resampling_mode, ResamplingMode::Hard);
       }},
      {"InkBudgetTurnsTheLimitOn",
       {{"white_generation_mode", "InkBudget"}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.white_generation_mode, WhiteGenerationMode::Auto);
         EXPECT_TRUE(j.white_ink_limit_enabled);
       }},
      {"InkBudgetWithLimitOff",
       {{"white_generation_mode", "InkBudget"}, {"white_ink_limit_enabled", false}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.white_generation_mode, WhiteGenerationMode::Auto);
         EXPECT_FALSE(j.white_ink_limit_enabled);
       }},
      {"SpotOnly",
       {{"white_generation_mode", "SpotOnly"}},
       [](const JobSettings& j) { EXPECT_EQ(j.white_generation_mode, WhiteGenerationMode::SpotOnly); }},
      {"DeviceModeTakenWhole",
       {{"print_head", "q1900"}, {"print_mode_id", "q1900_720x900_observed"}},
       [](const JobSettings& j) { EXPECT_EQ(j.print_mode.display_name, "720x900 (observed 5-slot)"); }},
      {"StandardModeFittedToTheDevice",
       {{"print_head", "q1900"}, {"print_mode_id", "720x1200_4pass"}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.print_mode.id, "q1900_720x1200_observed");
         EXPECT_EQ(j.device.head, PrintHead::Q1900);
       }},
      {"HeadFollowsTheBoard",
       {{"device_board", "Senyang"}},
       [](const JobSettings& j) {
         EXPECT_EQ(j.device.board, DeviceBoard::Senyang);
         EXPECT_EQ(j.device.head, PrintHead::QX300);
       }},
      {"ExtrasFromTheMap",
       {{"output_channel_map", {"K", "C", "M", "Y", "W", "Spot1"}}},
       [](const JobSettings& j) {
         EXPECT_TRUE(j.extra_output_channels_enabled);
         EXPECT_EQ(j.output_channel_map.back(), A::Spot1);
       }},
      {"IccOverTheDefaults",
       {{"schema_version", 3}, {"icc", {{"enabled", true}, {"vendor_note", "x"}}}},
       [](const JobSettings& j) {
         EXPECT_TRUE(j.icc.enabled);
         EXPECT_EQ(j.icc.intent, 1u);
         EXPECT_EQ(j.icc.preserved_extension_fields, R"({"vendor_note":"x"})");
       }},
  };
  Files files;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = files.load_json(row.doc);
    ASSERT_EQ(result.status, Status::Loaded) << result.message;
    row.check(result.settings);
  }
}

TEST(JobSettingsLoading, LegacyWhiteGenerationIsLogged) {
  Files files;
  LogCapture log;
  files.load_json({{"white_generation_mode", "InkBudget"}});
  EXPECT_EQ(log.count("JobSettings: legacy white_generation_mode 'InkBudget' migrated to Auto"), 1u);
  EXPECT_EQ(log.count("JobSettings: legacy InkBudget maps to white_ink_limit_enabled."), 1u);
  files.load_json({{"white_generation_mode", "SolidUnderbase"}});
  EXPECT_EQ(log.count("legacy white_generation_mode 'SolidUnderbase' migrated to Auto"), 1u);
  EXPECT_EQ(log.count("legacy InkBudget maps"), 1u);
}

TEST(JobSettingsLoading, SavedSettingsLoadBackUnchanged) {
  Files files;
  JobSettings job = default_job();
  job.device = DeviceSpec{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
  job.extra_output_channels_enabled = true;
  job.nesting_gap_in = 0.1f;
  job.sheet_margin_left_in = 0.3f;
  job.white_choke_algorithm = WhiteChokeAlgorithm::Adaptive;
  job.white_resampling_mode = ResamplingMode::Hard;
  job.icc.enabled = true;
  job.icc.output_profile = "/p/out.icc";
  job.icc.output_profile_extra_channel_map = {"Spot1", ""};
  job.icc.preserved_extension_fields = R"({"vendor_note":"x"})";
  job.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
  ASSERT_TRUE(save_default_job_settings_to_file(files.job, job));
  const auto result = files.load();
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  const JobSettings expected = resolve_job_settings(job);
  const JobSettings& got = result.settings;
  EXPECT_EQ(got.device, expected.device);
  EXPECT_EQ(got.print_mode, expected.print_mode);
  EXPECT_EQ(got.output_channel_map, expected.output_channel_map);
  EXPECT_TRUE(got.extra_output_channels_enabled);
  EXPECT_EQ(got.nesting_gap_in, 0.1f);
  EXPECT_EQ(got.sheet_margin_left_in, 0.3f);
  EXPECT_EQ(got.white_choke_algorithm, WhiteChokeAlgorithm::Adaptive);
  EXPECT_EQ(got.white_resampling_mode, ResamplingMode::Hard);
  EXPECT_EQ(got.screening_phase_policy, ScreeningPhasePolicy::PrintLocked);
  EXPECT_TRUE(icc_equals(got.icc, job.icc));
  EXPECT_FALSE(make_job_settings_override(expected, got).has_any_override());
}

TEST(JobSettingsLoading, VendorPrinterJobsRoundTripWithTheirPreferences) {
  Files files;
  JobSettings job = testing::tavik_r600_job_with_confirmed_output();
  job.tavik_printers[PrinterBackend::TavikR600].print_after_rip = false;
  ASSERT_TRUE(save_default_job_settings_to_file(files.job, job));

  const auto result = files.load();
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  const JobSettings& got = result.settings;
  EXPECT_EQ(got.device.backend, PrinterBackend::TavikR600);
  EXPECT_TRUE(got.tavik == job.tavik);
  EXPECT_EQ(got.tavik_profile, job.tavik_profile);
  EXPECT_EQ(got.output_channel_map, default_output_channel_map(got.device));
  ASSERT_EQ(got.tavik_printers.size(), 1u);
  const auto& entry = got.tavik_printers.at(PrinterBackend::TavikR600);
  EXPECT_EQ(entry.print_after_rip, std::optional<bool>(false));
  EXPECT_EQ(entry.outputs.size(), 1u);
  EXPECT_TRUE(has_tavik_output_choice(got));
  ASSERT_TRUE(got.board_output.has_value());
  EXPECT_FALSE(got.board_output->enabled);
}

// Files written before the per-model choices carry the vendor output only
// in the job; the loader adopts it where the binding vouches for it.
TEST(JobSettingsLoading, OlderVendorPrinterFileAdoptsItsOutputChoice) {
  Files files;
  json doc = {{"schema_version", 3},
              {"printer_backend", "tavik_r600"},
              {"tavik", tavik_settings_json(2, "MDX1")},
              {"tavik_profile", binding_json("/p/media.icc")},
              {"print_mode_id", "tavik_600x600"},
              {"icc", {{"enabled", true}, {"output_profile", "/p/media.icc"}}}};
  auto result = files.load_json(doc);
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  ASSERT_EQ(result.settings.tavik_printers.count(PrinterBackend::TavikR600), 1u);
  const auto& entry = result.settings.tavik_printers.at(PrinterBackend::TavikR600);
  EXPECT_EQ(entry.print_mode_id, "tavik_600x600");
  ASSERT_EQ(entry.outputs.count({2, "MDX1"}), 1u);
  EXPECT_EQ(entry.outputs.at({2, "MDX1"}).path, "/p/media.icc");

  // A binding for another profile does not vouch for this output.
  doc["icc"]["output_profile"] = "/p/other.icc";
  result = files.load_json(doc);
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  EXPECT_TRUE(result.settings.tavik_printers.at(PrinterBackend::TavikR600).outputs.empty());

  // Without a stated ICC choice only the vendor settings are remembered.
  doc["icc"] = json::object();
  result = files.load_json(doc);
  ASSERT_EQ(result.status, Status::Loaded) << result.message;
  EXPECT_TRUE(result.settings.tavik_printers.at(PrinterBackend::TavikR600).outputs.empty());
}

TEST(JobSettingsLoading, VendorPrinterMapRefusalIsAnIoError) {
  Files files;
  const auto result = files.load_json({{"schema_version", 3},
                                       {"printer_backend", "tavik_r900"},
                                       {"tavik", tavik_settings_json(-1, "")},
                                       {"tavik_profile", nullptr},
                                       {"output_channel_map", {"K", "C", "M", "Y", "W"}}});
  EXPECT_EQ(result.status, Status::IoError);
  EXPECT_EQ(
      result.message,
      "Job settings load failed: Tavik uses fixed CMYK + W ink channels; correct Printer Settings before output.");
  EXPECT_EQ(result.settings.device.backend, PrinterBackend::Board);  // the defaults
}

TEST(JobSettingsLoading, ThrowingLoadsNameTheFileToRepair) {
  Files files;
  write_file(files.job, "[]");
  const auto thrown = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(no runtime_error)");
  };
  LogCapture log;
  const std::string text =
      thrown([&] { load_default_job_settings_from_file(files.job, RipSettings{}, IccSettings{}); });
  EXPECT_EQ(text,
            "JobSettings: cannot load invalid job settings from '" + files.job +
                "': Job settings root must be a JSON object. Repair or replace the job settings file, then retry.");
  EXPECT_EQ(log.count(text), 1u);

  std::filesystem::remove(files.job);
  EXPECT_NO_THROW(load_default_job_settings_from_file(files.job, RipSettings{}, IccSettings{}));

  // Through the configuration folder, with a broken older ICC file.
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", files.dir.path().c_str());
  const auto icc_path = resolve_icc_path().path;
  write_file(icc_path, "{");
  EXPECT_EQ(thrown([] { load_default_job_settings(RipSettings{}); }),
            "JobSettings: cannot load invalid legacy ICC settings from '" + icc_path +
                "': Cannot parse JSON: " + icc_path + ". Repair or replace the legacy ICC settings file, then retry.");
}

TEST(JobSettingsLoading, ConfigurationFolderLoads) {
  TempDir dir;
  {
    testing::ScopedEnv config("ZUVRA_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(load_default_job_settings_checked(RipSettings{}).status, Status::Missing);
    JobSettings job = default_job();
    job.sheet_width_in = 30.0f;
    ASSERT_TRUE(save_default_job_settings(job));
    const auto result = load_default_job_settings_checked(RipSettings{});
    EXPECT_EQ(result.status, Status::Loaded);
    EXPECT_EQ(result.path, resolve_job_settings_location().path);
    EXPECT_FLOAT_EQ(result.settings.sheet_width_in, 30.0f);
  }
  testing::ScopedEnv config("ZUVRA_CONFIG_HOME", nullptr);
  testing::ScopedEnv home("HOME", "");
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  const auto result = load_default_job_settings_checked(RipSettings{});
  EXPECT_EQ(result.status, Status::IoError);
  EXPECT_EQ(result.message, "Cannot resolve canonical user-config path: HOME is empty");
}

// Hostile files must end in a status, never in an exception or a crash.
TEST(JobSettingsLoadingRobustness, HostileFilesGiveAStatus) {
  Files files;
  std::mt19937 rng(77);
  const json base = {{"schema_version", 2},
                     {"device_board", "Hoson"},
                     {"print_head", "qx300"},
                     {"output_channel_map", {"K", "C", "M", "Y", "W"}},
                     {"icc", {{"enabled", true}, {"output_profile", "/p"}, {"output_profile_extra_channel_map", {""}}}},
                     {"white_generation_mode", "InkBudget"},
                     {"total_ink_budget_pct", 90}};
  const std::string text = base.dump();
  const std::vector<json> values = {nullptr, -1, 1e300, "x", json::array(), json::object(), true, 2147483648LL};
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    if (round % 2 == 0) {
      bytes = text;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng() % 256);
    } else {
      json doc = base;
      auto it = doc.begin();
      std::advance(it, rng() % doc.size());
      *it = values[rng() % values.size()];
      if (rng() % 3 == 0) doc.erase("schema_version");
      bytes = doc.dump();
    }
    write_file(files.job, bytes);
    JobSettingsLoadResult result;
    ASSERT_NO_THROW(result = files.load()) << bytes;
    EXPECT_EQ(result.status == Status::Loaded || result.status == Status::Missing, result.message.empty()) << bytes;
  }
}

}  // namespace
}  // namespace dtf

#include "settings/document/runtime_settings_validation.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using Type = SettingsValidationResultType;

SettingsValidationContext linux_context() {
  SettingsValidationContext context;
  context.platform = PlatformId::linux;
  return context;
}

std::vector<std::string> codes(const SettingsValidationReport& report) {
  std::vector<std::string> out;
  for (const auto& issue : report.issues) out.push_back(issue.code);
  return out;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(RuntimeSettingsValidation, DefaultSettingsPassWithEmptyIssueArray) {
  const SettingsValidationReport report = validate_rip_settings_for_runtime(RipSettings{}, linux_context());
  EXPECT_EQ(report.result, Type::OK);
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(report.has_blocking_issue());
  EXPECT_EQ(settings_validation_report_to_json(report),
            "{\n  \"issues\": [],\n  \"ok\": true,\n  \"result\": \"OK\",\n  \"schema\": "
            "\"zuvra.settings_validation_report.v1\"\n}");
}

TEST(RuntimeSettingsValidation, RangeRuleAcceptsBothBoundsAndRefusesNonFinite) {
  struct Case {
    float RipSettings::*member;
    const char* name;
    float value;
    bool valid;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {&RipSettings::nesting_gap_in, "nesting_gap_in", 0.0f, true},
      {&RipSettings::nesting_gap_in, "nesting_gap_in", 100.0f, true},
      {&RipSettings::nesting_gap_in, "nesting_gap_in", 100.001f, false},
      {&RipSettings::nesting_gap_in, "nesting_gap_in", -0.0001f, false},
      {&RipSettings::nesting_gap_in, "nesting_gap_in", nan, false},
      {&RipSettings::nesting_gap_in, "nesting_gap_in", inf, false},
      {&RipSettings::sheet_width_in, "sheet_width_in", 0.0f, false},
      {&RipSettings::sheet_width_in, "sheet_width_in", 0.01f, true},
      {&RipSettings::sheet_width_in, "sheet_width_in", 500.0f, true},
      {&RipSettings::max_length_in, "max_length_in", 10000.0f, true},
      {&RipSettings::max_length_in, "max_length_in", -inf, false},
  };
  for (const Case& c : cases) {
    RipSettings settings;
    settings.*c.member = c.value;
    const SettingsValidationReport report = validate_rip_settings_for_runtime(settings, linux_context());
    SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
    if (c.valid) {
      EXPECT_TRUE(report.issues.empty());
      continue;
    }
    ASSERT_EQ(report.issues.size(), 1u);
    const SettingsValidationIssue& issue = report.issues[0];
    EXPECT_EQ(issue.type, Type::FAIL_OUTPUT_AFFECTING);
    EXPECT_EQ(issue.code, "output_affecting_setting_invalid");
    EXPECT_EQ(issue.field, c.name);
    EXPECT_EQ(issue.message, std::string(c.name) + " is invalid and would change output if silently defaulted.");
    EXPECT_TRUE(issue.output_affecting);
    EXPECT_FALSE(issue.security_sensitive);
    EXPECT_TRUE(issue.user_repairable);
    EXPECT_TRUE(report.has_blocking_issue());
  }
}

TEST(RuntimeSettingsValidation, ChannelChecksRunInChannelOrder) {
  RipSettings settings;
  settings.channels[2].gamma = 0.0f;
  settings.channels[7].gamma = std::numeric_limits<float>::quiet_NaN();
  settings.channels[19].gamma = 5.5f;
  settings.channels[3].lut.assign(255, 1.0f);
  settings.channels[4].lut.assign(256, 1.0f);
  settings.channels[5].limit = 255.5f;
  settings.channels[6].gamma = 0.1f;  // the bound itself, in single precision
  const SettingsValidationReport report = validate_rip_settings_for_runtime(settings, linux_context());
  std::vector<std::string> fields;
  for (const auto& issue : report.issues) fields.push_back(issue.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"channels[2].gamma", "channels[3].lut", "channels[5].limit",
                                              "channels[7].gamma", "channels[19].gamma"}));
  EXPECT_EQ(report.issues[1].code, "output_affecting_lut_invalid");
  EXPECT_EQ(report.issues[1].message, "Channel LUT must contain exactly 256 values when present.");
  EXPECT_EQ(report.result, Type::FAIL_OUTPUT_AFFECTING);
}

TEST(RuntimeSettingsValidation, OutputTargetHelpers) {
  RipSettings settings;
  settings.output_target = "TCP";
  EXPECT_TRUE(settings_output_target_is_tcp(settings));
  settings.output_target = " tcp";
  EXPECT_FALSE(settings_output_target_is_tcp(settings));
  settings.output_target = "Hoson_Direct";
  EXPECT_TRUE(settings_output_target_is_direct(settings));

  EXPECT_TRUE(output_target_change_requires_direct_print_warning("file", "HOSON_DIRECT"));
  EXPECT_FALSE(output_target_change_requires_direct_print_warning("hoson_direct", "hoson_direct"));
  EXPECT_FALSE(output_target_change_leaves_direct_print("hoson_direct", "hoson_direct"));
  EXPECT_TRUE(output_target_change_leaves_direct_print("Hoson_Direct", "tcp"));

  struct Case {
    const char* target;
    bool explicit_file;
    const char* effective;
  };
  const Case cases[] = {{"tavik", false, "tavik"},      {"TCP", false, "tcp"},  {"hoson_direct", false, "hoson_direct"},
                        {"hoson_direct", true, "file"}, {"lpr", false, "file"}, {"", false, "file"}};
  for (const Case& c : cases) {
    settings.output_target = c.target;
    SettingsValidationContext context = linux_context();
    context.explicit_file_output = c.explicit_file;
    EXPECT_EQ(settings_effective_output_target(settings, context), c.effective) << c.target;
  }

  EXPECT_EQ(trim_ascii(" \t\n\v\f\ra b\r\n"), "a b");
  EXPECT_EQ(trim_ascii(" \t "), "");
}

TEST(RuntimeSettingsValidation, SavedTcpTargetIsOnlyAWarningUnderExplicitFileOutput) {
  RipSettings settings;
  settings.output_target = "tcp";
  SettingsValidationContext context = linux_context();
  EXPECT_TRUE(validate_rip_settings_for_runtime(settings, context).issues.empty());
  context.explicit_file_output = true;
  const SettingsValidationReport report = validate_rip_settings_for_runtime(settings, context);
  ASSERT_EQ(codes(report), std::vector<std::string>{"saved_tcp_profile_ignored_for_explicit_file_output"});
  EXPECT_EQ(report.result, Type::WARNING_NON_OUTPUT);
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(report.issues[0].output_affecting || report.issues[0].security_sensitive ||
               report.issues[0].user_repairable);
}

TEST(RuntimeSettingsValidation, DirectPrintEndpointMustBeWholeOrEmpty) {
  struct Case {
    const char* host;
    std::uint32_t port;
    bool complete;
  };
  const Case cases[] = {{"  ", 9100, false}, {"10.0.0.5", 0, false}, {"", 0, true}, {"10.0.0.5", 9100, true}};
  for (const Case& c : cases) {
    RipSettings settings;
    settings.output_target = "hoson_direct";
    settings.output_direct_host = c.host;
    settings.output_direct_port = c.port;
    const SettingsValidationReport report = validate_rip_settings_for_runtime(settings, linux_context());
    SCOPED_TRACE(std::string("'") + c.host + "':" + std::to_string(c.port));
    if (c.complete) {
      EXPECT_TRUE(report.issues.empty());
    } else {
      ASSERT_EQ(codes(report), std::vector<std::string>{"direct_print_endpoint_incomplete"});
      EXPECT_EQ(report.issues[0].field, "output_direct_host");
    }
  }
}

TEST(RuntimeSettingsValidation, AiAndArchiveChecksAskTheMacRegistry) {
  RipSettings settings;
  settings.image_processing.ai_upscale_enabled = true;
  SettingsValidationContext mac;
  mac.platform = PlatformId::macos;
  // The registry lists the AI upscaler as supported on macOS.
  EXPECT_TRUE(validate_rip_settings_for_runtime(settings, mac).issues.empty());

  HotFolderSettings hotfolder;
  hotfolder.enabled = true;
  hotfolder.archive_auto_rip = true;
  EXPECT_EQ(codes(validate_hotfolder_settings_for_runtime(hotfolder, mac)),
            (std::vector<std::string>{"hotfolder_path_missing", "hotfolder_archive_auto_rip_requires_job_validation"}));
  EXPECT_EQ(codes(validate_hotfolder_settings_for_runtime(hotfolder, linux_context())),
            std::vector<std::string>{"hotfolder_path_missing"});
  const SettingsValidationReport repair = validate_hotfolder_settings_for_runtime(hotfolder, linux_context());
  EXPECT_EQ(repair.result, Type::NEEDS_USER_REPAIR);
  EXPECT_EQ(repair.issues[0].field, "hotfolder.folder_path");
  hotfolder.enabled = false;
  EXPECT_TRUE(validate_hotfolder_settings_for_runtime(hotfolder, mac).issues.empty());
}

TEST(RuntimeSettingsValidation, UpdaterChecksOnlyOnMac) {
  for (const PlatformId platform : {PlatformId::linux, PlatformId::windows}) {
    EXPECT_TRUE(validate_updater_settings_for_runtime(platform, true, "windows").issues.empty());
  }
  EXPECT_TRUE(validate_updater_settings_for_runtime(PlatformId::macos, false, "macos").issues.empty());

  const SettingsValidationReport package = validate_updater_settings_for_runtime(PlatformId::macos, false, "Windows");
  ASSERT_EQ(package.issues.size(), 1u);
  EXPECT_EQ(package.issues[0].code, "macos_beta_updater_disabled");
  EXPECT_EQ(package.issues[0].field, "updater");
  EXPECT_EQ(package.issues[0].message, "macOS must reject Windows update packages.");
  EXPECT_TRUE(package.issues[0].security_sensitive);
  EXPECT_FALSE(package.issues[0].output_affecting || package.issues[0].user_repairable);
  EXPECT_EQ(package.result, Type::FAIL_UNSUPPORTED_FEATURE);

  const SettingsValidationReport apply = validate_updater_settings_for_runtime(PlatformId::macos, true, "macos");
  ASSERT_EQ(apply.issues.size(), 1u);
  EXPECT_EQ(apply.issues[0].message, "Windows-style updater apply is unavailable on macOS.");
}

class CustomOutputFolder : public ::testing::Test {
 protected:
  SettingsValidationReport check(const std::string& path, bool create) {
    RipSettings settings;
    settings.custom_output_folder_enabled = true;
    settings.custom_output_folder_path = path;
    SettingsValidationContext context = linux_context();
    context.check_output_folder = true;
    context.create_output_folder = create;
    return validate_rip_settings_for_runtime(settings, context);
  }
  TempDir dir_;
};

TEST_F(CustomOutputFolder, MissingFolderIsCreatedProbedAndLeftEmpty) {
  const fs::path folder = dir_ / "out" / "nested";
  const SettingsValidationReport report = check(folder.string(), true);
  EXPECT_TRUE(report.issues.empty());
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(CustomOutputFolder, ProbeNeverWritesThroughAnExistingProbeName) {
  // A link under the name a fixed-name probe would use must not let the
  // check truncate a file elsewhere.
  const fs::path victim = dir_ / "victim.txt";
  write_file(victim, "keep me");
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  fs::create_symlink(victim, folder / ".zuvra_write_probe.tmp");
  EXPECT_TRUE(check(folder.string(), false).issues.empty());
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(entries(folder), std::vector<std::string>{".zuvra_write_probe.tmp"});
}

TEST_F(CustomOutputFolder, EachFailureStopsTheStepWithItsCode) {
  write_file(dir_ / "plain", "x");
  struct Case {
    std::string path;
    bool create;
    Type type;
    const char* code;
    std::string message;
  };
  const Case cases[] = {
      {"", true, Type::FAIL_INVALID_PATH, "output_folder_empty",
       "Custom output folder is enabled, but no path is configured."},
      {std::string("bad\0name", 8), true, Type::FAIL_INVALID_PATH, "output_folder_invalid",
       "Custom output folder path is invalid: path contains a NUL byte"},
      {(dir_ / "missing").string(), false, Type::NEEDS_USER_REPAIR, "output_folder_missing_user_repair",
       "Custom output folder does not exist."},
      {(dir_ / "plain" / "sub").string(), true, Type::FAIL_INVALID_PATH, "output_folder_create_failed",
       "Custom output folder cannot be created: Not a directory"},
      {(dir_ / "plain").string(), true, Type::FAIL_INVALID_PATH, "output_folder_not_directory",
       "Custom output folder path is not a directory."},
  };
  for (const Case& c : cases) {
    const SettingsValidationReport report = check(c.path, c.create);
    SCOPED_TRACE(c.code);
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.result, c.type);
    EXPECT_EQ(report.issues[0].code, c.code);
    EXPECT_EQ(report.issues[0].message, c.message);
    EXPECT_EQ(report.issues[0].field, "custom_output_folder_path");
    EXPECT_FALSE(report.issues[0].output_affecting);
    EXPECT_TRUE(report.issues[0].user_repairable);
  }
}

TEST_F(CustomOutputFolder, RefusedOrFailedProbeMeansNotWritable) {
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  {
    platform::ScopedFileSyscalls sys;
    sys->open = [](const char*, int, mode_t) { return dtf::testing::fail_with(EACCES); };
    EXPECT_EQ(codes(check(folder.string(), false)), std::vector<std::string>{"output_folder_not_writable"});
  }
  {
    platform::ScopedFileSyscalls sys;
    sys->write = [](int, const void*, std::size_t) -> ssize_t { return dtf::testing::fail_with(ENOSPC); };
    EXPECT_EQ(codes(check(folder.string(), false)), std::vector<std::string>{"output_folder_not_writable"});
  }
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(CustomOutputFolder, CheckedOnlyWhenAskedAndEnabled) {
  RipSettings settings;
  settings.custom_output_folder_enabled = true;
  EXPECT_TRUE(validate_rip_settings_for_runtime(settings, linux_context()).issues.empty());
  SettingsValidationContext context = linux_context();
  context.check_output_folder = true;
  settings.custom_output_folder_enabled = false;
  EXPECT_TRUE(validate_rip_settings_for_runtime(settings, context).issues.empty());
}

TEST(RuntimeSettingsValidation, ProfileChecksNameTheReason) {
  TempDir dir;
  write_file(dir / "empty.icc", "");
  write_file(dir / "good.icc", "acsp");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {(dir / "empty.icc").string(), "file is empty"},
      {(dir / "none.icc").string(), "file does not exist"},
      {dir.path().string(), "path is not a regular file"},
      {std::string("a\0b", 3), "path is invalid: path contains a NUL byte"},
  };
  for (const Case& c : cases) {
    IccSettings icc;
    icc.enabled = true;
    icc.output_profile = c.path;
    const SettingsValidationReport report = validate_icc_settings_for_runtime(icc, linux_context());
    ASSERT_EQ(report.issues.size(), 1u) << c.reason;
    EXPECT_EQ(report.issues[0].code, "icc_selected_profile_unavailable");
    EXPECT_EQ(report.issues[0].field, "output_profile");
    EXPECT_EQ(report.issues[0].message, "Selected ICC/profile resource is not available: " + c.reason);
    EXPECT_EQ(report.result, Type::FAIL_MISSING_RESOURCE);
  }

  IccSettings icc;
  icc.enabled = true;
  icc.output_profile = (dir / "good.icc").string();
  EXPECT_TRUE(validate_icc_settings_for_runtime(icc, linux_context()).issues.empty());  // optional inputs empty
  icc.input_cmyk_profile = (dir / "empty.icc").string();
  const SettingsValidationReport optional = validate_icc_settings_for_runtime(icc, linux_context());
  ASSERT_EQ(optional.issues.size(), 1u);
  EXPECT_EQ(optional.issues[0].field, "input_cmyk_profile");

  icc.output_profile.clear();
  EXPECT_EQ(codes(validate_icc_settings_for_runtime(icc, linux_context())),
            (std::vector<std::string>{"icc_selected_profile_missing", "icc_selected_profile_unavailable"}));
  icc.enabled = false;
  EXPECT_TRUE(validate_icc_settings_for_runtime(icc, linux_context()).issues.empty());
}

TEST(RuntimeSettingsValidation, BundleRanksFailuresAboveRepairAndKeepsTheFirstOfARank) {
  TempDir dir;
  RipSettings settings;
  settings.custom_output_folder_enabled = true;
  settings.custom_output_folder_path = (dir / "missing").string();
  IccSettings icc;
  icc.enabled = true;
  HotFolderSettings hotfolder;
  hotfolder.enabled = true;
  SettingsValidationContext context = linux_context();
  context.check_output_folder = true;

  const SettingsValidationReport repair_only =
      validate_runtime_settings_bundle(settings, IccSettings{}, nullptr, context);
  EXPECT_EQ(repair_only.result, Type::NEEDS_USER_REPAIR);

  const SettingsValidationReport report = validate_runtime_settings_bundle(settings, icc, &hotfolder, context);
  EXPECT_EQ(codes(report), (std::vector<std::string>{"output_folder_missing_user_repair",
                                                     "icc_selected_profile_missing", "hotfolder_path_missing"}));
  EXPECT_EQ(report.result, Type::FAIL_MISSING_RESOURCE);

  settings.custom_output_folder_path.clear();
  settings.sheet_width_in = 0.0f;
  const SettingsValidationReport first = validate_runtime_settings_bundle(settings, icc, nullptr, context);
  EXPECT_EQ(codes(first), (std::vector<std::string>{"output_affecting_setting_invalid", "output_folder_empty",
                                                    "icc_selected_profile_missing"}));
  EXPECT_EQ(first.result, Type::FAIL_OUTPUT_AFFECTING);
}

TEST(RuntimeSettingsValidation, JsonTextCheckReportsCorruptAndNonObjectDocuments) {
  const SettingsValidationReport array = validate_settings_json_text("[]", "settings.json");
  ASSERT_EQ(codes(array), std::vector<std::string>{"settings_json_top_level_not_object"});
  EXPECT_EQ(array.issues[0].field, "settings.json");
  EXPECT_EQ(array.issues[0].message, "Settings JSON top level must be an object.");

  for (const char* text : {"{", "{/* c */}", ""}) {
    const SettingsValidationReport corrupt = validate_settings_json_text(text, "settings.json");
    ASSERT_EQ(codes(corrupt), std::vector<std::string>{"settings_json_corrupt"}) << text;
    EXPECT_EQ(corrupt.issues[0].message.rfind("Settings JSON is corrupt: [json.exception.parse_error", 0), 0u);
  }
  EXPECT_TRUE(validate_settings_json_text("{\"anything\": [1]}", "settings.json").issues.empty());
}

TEST(RuntimeSettingsValidation, ReportJsonKeepsKeyOrderAndUtf8) {
  SettingsValidationReport report = validate_settings_json_text("[]", "r\xC3\xA9glages.json");
  EXPECT_EQ(settings_validation_report_to_json(report),
            "{\n"
            "  \"issues\": [\n"
            "    {\n"
            "      \"code\": \"settings_json_top_level_not_object\",\n"
            "      \"field\": \"r\xC3\xA9glages.json\",\n"
            "      \"message\": \"Settings JSON top level must be an object.\",\n"
            "      \"output_affecting\": true,\n"
            "      \"security_sensitive\": false,\n"
            "      \"type\": \"FAIL_OUTPUT_AFFECTING\",\n"
            "      \"user_repairable\": true\n"
            "    }\n"
            "  ],\n"
            "  \"ok\": false,\n"
            "  \"result\": \"FAIL_OUTPUT_AFFECTING\",\n"
            "  \"schema\": \"zuvra.settings_validation_report.v1\"\n"
            "}");
  report.issues[0].field = "\xFF";
  EXPECT_THROW(settings_validation_report_to_json(report), nlohmann::json::type_error);
}

TEST(RuntimeSettingsValidation, TypeNamesAndBlocking) {
  const std::pair<Type, const char*> names[] = {
      {Type::OK, "OK"},
      {Type::WARNING_NON_OUTPUT, "WARNING_NON_OUTPUT"},
      {Type::FAIL_OUTPUT_AFFECTING, "FAIL_OUTPUT_AFFECTING"},
      {Type::FAIL_UNSUPPORTED_FEATURE, "FAIL_UNSUPPORTED_FEATURE"},
      {Type::FAIL_MISSING_RESOURCE, "FAIL_MISSING_RESOURCE"},
      {Type::FAIL_INVALID_PATH, "FAIL_INVALID_PATH"},
      {Type::NEEDS_USER_REPAIR, "NEEDS_USER_REPAIR"},
      {static_cast<Type>(99), "UNKNOWN"},
  };
  for (const auto& [type, name] : names) {
    EXPECT_STREQ(settings_validation_result_type_name(type), name);
    const bool blocks = type != Type::OK && type != Type::WARNING_NON_OUTPUT;
    EXPECT_EQ(settings_validation_result_blocks_runtime(type), blocks) << name;
    SettingsValidationReport report;
    report.result = type;
    EXPECT_EQ(report.has_blocking_issue(), blocks) << name;
  }
}

}  // namespace
}  // namespace dtf

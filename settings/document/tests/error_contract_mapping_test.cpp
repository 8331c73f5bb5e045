// The error contracts map every code the runtime validation of settings can
// report.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/error_contracts.h"
#include "platform/fs/file_syscalls_testing.h"
#include "settings/document/runtime_settings_validation.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::TempDir;
using dtf::testing::write_file;

// Runs every check of the runtime validation into a failure and maps each
// code it reports: a report must never hold a code the mapping refuses.
TEST(ErrorContracts, EveryRuntimeValidationIssueCodeMaps) {
  TempDir dir;
  write_file(dir / "plain", "x");
  write_file(dir / "empty.icc", "");
  std::vector<SettingsValidationReport> reports;

  SettingsValidationContext mac;
  mac.platform = PlatformId::macos;
  mac.check_output_folder = true;
  mac.explicit_file_output = true;
  RipSettings settings;
  settings.sheet_width_in = 0.0f;
  settings.channels[0].lut.assign(3, 0.0f);
  settings.output_target = "tcp";
  settings.custom_output_folder_enabled = true;
  reports.push_back(validate_rip_settings_for_runtime(settings, mac));
  settings.output_target = "hoson_direct";
  settings.output_direct_port = 1;
  for (const std::string& path : {std::string(), std::string("a\0b", 3), (dir / "missing").string(),
                                  (dir / "plain").string(), (dir / "plain" / "x").string()}) {
    settings.custom_output_folder_path = path;
    mac.create_output_folder = path == (dir / "plain" / "x").string();
    reports.push_back(validate_rip_settings_for_runtime(settings, mac));
  }
  {
    platform::ScopedFileSyscalls sys;
    sys->open = [](const char*, int, mode_t) { return dtf::testing::fail_with(EACCES); };
    settings.custom_output_folder_path = dir.path().string();
    reports.push_back(validate_rip_settings_for_runtime(settings, mac));
  }
  IccSettings icc;
  icc.enabled = true;
  icc.input_rgb_profile = (dir / "empty.icc").string();
  reports.push_back(validate_icc_settings_for_runtime(icc, mac));
  HotFolderSettings hotfolder;
  hotfolder.enabled = true;
  hotfolder.archive_auto_rip = true;
  reports.push_back(validate_hotfolder_settings_for_runtime(hotfolder, mac));
  reports.push_back(validate_updater_settings_for_runtime(PlatformId::macos, true, "windows"));
  reports.push_back(validate_settings_json_text("[]", "settings.json"));
  reports.push_back(validate_settings_json_text("{", "settings.json"));

  std::set<std::string> seen;
  for (const auto& report : reports) {
    for (const auto& issue : report.issues) seen.insert(issue.code);
  }
  const std::set<std::string> expected = {"output_affecting_setting_invalid",
                                          "output_affecting_lut_invalid",
                                          "saved_tcp_profile_ignored_for_explicit_file_output",
                                          "direct_print_endpoint_incomplete",
                                          "output_folder_empty",
                                          "output_folder_invalid",
                                          "output_folder_missing_user_repair",
                                          "output_folder_not_directory",
                                          "output_folder_create_failed",
                                          "output_folder_not_writable",
                                          "icc_selected_profile_missing",
                                          "icc_selected_profile_unavailable",
                                          "hotfolder_path_missing",
                                          "hotfolder_archive_auto_rip_requires_job_validation",
                                          "macos_beta_updater_disabled",
                                          "settings_json_top_level_not_object",
                                          "settings_json_corrupt"};
  EXPECT_EQ(seen, expected);
  for (const auto& code : seen) {
    EXPECT_NO_THROW(error_code_from_settings_validation_issue_code(code)) << code;
  }
  // The AI check reports the registry's reason when the upscaler is not
  // supported on macOS.
  const PlatformFeatureStatus ai = platform_feature_status(PlatformId::macos, PlatformFeature::AiUpscaler);
  if (ai.state != FeatureAvailabilityState::Supported) {
    EXPECT_NO_THROW(error_code_from_settings_validation_issue_code(ai.backing)) << ai.backing;
  }
  EXPECT_EQ(error_code_from_settings_validation_issue_code("output_folder_not_directory"),
            ErrorCode::InvalidOutputPath);
  EXPECT_EQ(error_code_from_settings_validation_issue_code("direct_print_endpoint_incomplete"),
            ErrorCode::StaleConfigUnsupportedField);
}

}  // namespace
}  // namespace dtf

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/features/platform_features.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/hotfolder_settings.h"
#include "settings/document/rip_settings.h"

namespace dtf {

// The checks a loaded setting passes before runtime work starts. A value
// that would change printed output is reported, never silently replaced by
// a default. The checks read settings only, never throw for a bad setting
// and never save anything; the one side effect is the custom-output-folder
// check, which may create the folder and writes and removes a probe file.

// Declared in this order; NEEDS_USER_REPAIR ranks below every FAIL_ value
// (see settings_validation_result_rank in the source).
enum class SettingsValidationResultType : std::int32_t {
  OK = 0,
  WARNING_NON_OUTPUT = 1,
  FAIL_OUTPUT_AFFECTING = 2,
  FAIL_UNSUPPORTED_FEATURE = 3,
  FAIL_MISSING_RESOURCE = 4,
  FAIL_INVALID_PATH = 5,
  NEEDS_USER_REPAIR = 6,
};

struct SettingsValidationIssue {
  SettingsValidationResultType type = SettingsValidationResultType::OK;
  std::string code;     // stable snake_case kind of finding
  std::string field;    // as the settings file names it: "channels[3].gamma"
  std::string message;  // one English sentence for the operator
  bool output_affecting = false;
  bool security_sensitive = false;
  bool user_repairable = false;
};

struct SettingsValidationReport {
  // The highest-ranked type among the issues; the first added wins a tie.
  SettingsValidationResultType result = SettingsValidationResultType::OK;
  std::vector<SettingsValidationIssue> issues;  // in the order found

  bool ok() const;
  bool has_blocking_issue() const;
};

// What the caller knows about the run. Platform-specific checks run only
// for macos.
struct SettingsValidationContext {
  PlatformId platform = current_platform_id();
  bool explicit_file_output = false;  // the operator asked for file output
  bool check_output_folder = false;   // verify the custom output folder
  bool create_output_folder = false;  // create it instead of reporting it
};

// True for every value but OK and WARNING_NON_OUTPUT.
bool settings_validation_result_blocks_runtime(SettingsValidationResultType type);
// "OK", "WARNING_NON_OUTPUT", ...; "UNKNOWN" outside the enumeration.
const char* settings_validation_result_type_name(SettingsValidationResultType type);

// The output-target tokens compared with ASCII letters lower-cased, not
// trimmed.
bool settings_output_target_is_tcp(const RipSettings& settings);
bool settings_output_target_is_direct(const RipSettings& settings);
bool output_target_change_requires_direct_print_warning(const std::string& current_target,
                                                        const std::string& new_target);
bool output_target_change_leaves_direct_print(const std::string& current_target, const std::string& new_target);
// "file", "tavik", "tcp" or "hoson_direct": where output of this run goes.
std::string settings_effective_output_target(const RipSettings& settings, const SettingsValidationContext& context);

// Without leading and trailing space, tab, LF, VT, FF and CR.
std::string trim_ascii(std::string text);

SettingsValidationReport validate_rip_settings_for_runtime(const RipSettings& settings,
                                                           const SettingsValidationContext& context);
// The context is not consulted.
SettingsValidationReport validate_icc_settings_for_runtime(const IccSettings& icc,
                                                           const SettingsValidationContext& context);
SettingsValidationReport validate_hotfolder_settings_for_runtime(const HotFolderSettings& hotfolder,
                                                                 const SettingsValidationContext& context);
SettingsValidationReport validate_updater_settings_for_runtime(PlatformId platform, bool windows_style_apply,
                                                               const std::string& package_platform);
// The application settings, then the ICC profiles (when enabled), then the
// hot folder (when given). Updater checks are not part of it.
SettingsValidationReport validate_runtime_settings_bundle(const RipSettings& settings, const IccSettings& icc,
                                                          const HotFolderSettings* hotfolder,
                                                          const SettingsValidationContext& context);
// Only that the text is strict JSON with an object at the top level.
SettingsValidationReport validate_settings_json_text(const std::string& text, const std::string& field);

// The "zuvra.settings_validation_report.v1" document: keys in byte order,
// two-space indentation, UTF-8 unescaped, no final line break. Throws the
// JSON library's type error for a text that is not valid UTF-8.
std::string settings_validation_report_to_json(const SettingsValidationReport& report);

}  // namespace dtf

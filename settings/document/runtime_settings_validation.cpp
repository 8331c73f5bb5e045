#include "settings/document/runtime_settings_validation.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/foundation/string_util.h"
#include "platform/files/no_replace_publish.h"

namespace dtf {

namespace {

namespace fs = std::filesystem;
using Type = SettingsValidationResultType;

// Aggregation rank. The FAIL_ values outrank NEEDS_USER_REPAIR: a setting
// the operator can fix later still blocks, but a broken one says more.
int settings_validation_result_rank(Type type) {
  switch (type) {
    case Type::OK: return 0;
    case Type::WARNING_NON_OUTPUT: return 1;
    case Type::NEEDS_USER_REPAIR: return 2;
    case Type::FAIL_OUTPUT_AFFECTING:
    case Type::FAIL_UNSUPPORTED_FEATURE:
    case Type::FAIL_MISSING_RESOURCE:
    case Type::FAIL_INVALID_PATH: return 3;
  }
  return 3;
}

struct IssueFlags {
  bool output_affecting = false;
  bool security_sensitive = false;
  bool user_repairable = false;
};

constexpr IssueFlags kOutputRepairable{true, false, true};
constexpr IssueFlags kRepairable{false, false, true};
constexpr IssueFlags kNoFlags{};

void add_issue(SettingsValidationReport& report, Type type, std::string code, std::string field, std::string message,
               IssueFlags flags) {
  report.issues.push_back(SettingsValidationIssue{type, std::move(code), std::move(field), std::move(message),
                                                  flags.output_affecting, flags.security_sensitive,
                                                  flags.user_repairable});
  if (settings_validation_result_rank(type) > settings_validation_result_rank(report.result)) report.result = type;
}

void merge_report(SettingsValidationReport& into, const SettingsValidationReport& from) {
  for (const auto& issue : from.issues) {
    add_issue(into, issue.type, issue.code, issue.field, issue.message,
              {issue.output_affecting, issue.security_sensitive, issue.user_repairable});
  }
}

void check_range(SettingsValidationReport& report, const std::string& name, float value, float lo, float hi) {
  if (std::isfinite(value) && value >= lo && value <= hi) return;
  add_issue(report, Type::FAIL_OUTPUT_AFFECTING, "output_affecting_setting_invalid", name,
            name + " is invalid and would change output if silently defaulted.", kOutputRepairable);
}

void validate_output_affecting_numbers(SettingsValidationReport& report, const RipSettings& settings) {
  check_range(report, "nesting_gap_in", settings.nesting_gap_in, 0.0f, 100.0f);
  check_range(report, "sheet_width_in", settings.sheet_width_in, 0.01f, 500.0f);
  check_range(report, "max_length_in", settings.max_length_in, 0.01f, 10000.0f);
  for (int i = 0; i < kRipSettingsChannelCount; ++i) {
    const ChannelSettings& channel = settings.channels[static_cast<std::size_t>(i)];
    const std::string prefix = "channels[" + std::to_string(i) + "].";
    check_range(report, prefix + "limit", channel.limit, 0.0f, 255.0f);
    check_range(report, prefix + "gamma", channel.gamma, 0.1f, 5.0f);
    if (!channel.lut.empty() && channel.lut.size() != kEngineLutSize) {
      add_issue(report, Type::FAIL_OUTPUT_AFFECTING, "output_affecting_lut_invalid", prefix + "lut",
                "Channel LUT must contain exactly 256 values when present.", kOutputRepairable);
    }
  }
}

// Paths are bytes here; only an embedded NUL cannot reach a system call
// intact (it would silently cut the name short).
bool to_file_system_path(const std::string& text, fs::path& path, std::string& reason) {
  if (text.find('\0') != std::string::npos) {
    reason = "path contains a NUL byte";
    return false;
  }
  path = fs::path(text);
  return true;
}

// The reason the profile at `text` cannot be used, or "" when it can.
std::string selected_profile_problem(const std::string& text) {
  fs::path path;
  std::string reason;
  if (!to_file_system_path(text, path, reason)) return "path is invalid: " + reason;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return "file does not exist";
  if (ec) return ec.message();
  if (!fs::is_regular_file(status)) return "path is not a regular file";
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return ec.message();
  if (size == 0) return "file is empty";
  // O_NONBLOCK: should the file have been swapped for a FIFO since the
  // status query, the check must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "file is not readable";
  char byte = 0;
  ssize_t n = 0;
  do {
    n = ::read(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n != 1) return "file cannot be read";
  return {};
}

void validate_selected_profile(SettingsValidationReport& report, const std::string& path, const std::string& field,
                               bool required) {
  if (path.empty()) {
    if (required) {
      add_issue(report, Type::FAIL_MISSING_RESOURCE, "icc_selected_profile_missing", field,
                "Selected ICC/profile resource is missing.", kOutputRepairable);
    }
    return;
  }
  const std::string problem = selected_profile_problem(path);
  if (problem.empty()) return;
  add_issue(report, Type::FAIL_MISSING_RESOURCE, "icc_selected_profile_unavailable", field,
            "Selected ICC/profile resource is not available: " + problem, kOutputRepairable);
}

// Whether a new file can be written in the folder. The probe name is
// unique and created exclusively (O_EXCL, O_NOFOLLOW), so a file or link
// an operator or another check already keeps under a probe name is never
// truncated or written through, and two checks of one folder never meet.
bool folder_accepts_new_file(const fs::path& folder) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr int kAttempts = 8;
  static constexpr char kProbeBytes[] = {'p', 'r', 'o', 'b', 'e'};
  std::random_device random("/dev/urandom");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = ".zuvra_write_probe.";
    for (int i = 0; i < 16; ++i) name += kHex[random() & 0xFu];
    name += ".tmp";
    const std::string probe = (folder / name).string();
    const FileOpsResult written =
        fileops_write_binary_file_exclusive_utf8(probe, kProbeBytes, sizeof kProbeBytes, FileOpsOptions{});
    if (written.ok) {
      ::unlink(probe.c_str());  // a leftover probe is harmless; its failure is ignored
      return true;
    }
    if (written.native_error != EEXIST) return false;
  }
  return false;
}

void validate_custom_output_folder(SettingsValidationReport& report, const RipSettings& settings,
                                   const SettingsValidationContext& context) {
  const auto issue = [&report](Type type, const char* code, std::string message) {
    add_issue(report, type, code, "custom_output_folder_path", std::move(message), kRepairable);
  };
  const std::string& text = settings.custom_output_folder_path;
  if (text.empty()) {
    issue(Type::FAIL_INVALID_PATH, "output_folder_empty",
          "Custom output folder is enabled, but no path is configured.");
    return;
  }
  fs::path folder;
  std::string reason;
  if (!to_file_system_path(text, folder, reason)) {
    issue(Type::FAIL_INVALID_PATH, "output_folder_invalid",
          reason.empty() ? std::string("Custom output folder path is invalid.")
                         : "Custom output folder path is invalid: " + reason);
    return;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec || status.type() == fs::file_type::not_found) {
    if (!context.create_output_folder) {
      issue(Type::NEEDS_USER_REPAIR, "output_folder_missing_user_repair", "Custom output folder does not exist.");
      return;
    }
    std::error_code create_ec;
    fs::create_directories(folder, create_ec);
    if (create_ec) {
      issue(Type::FAIL_INVALID_PATH, "output_folder_create_failed",
            "Custom output folder cannot be created: " + create_ec.message());
      return;
    }
  }
  ec.clear();
  if (!fs::is_directory(fs::status(folder, ec)) || ec) {
    issue(Type::FAIL_INVALID_PATH, "output_folder_not_directory", "Custom output folder path is not a directory.");
    return;
  }
  if (!folder_accepts_new_file(folder)) {
    issue(Type::FAIL_INVALID_PATH, "output_folder_not_writable", "Custom output folder is not writable.");
  }
}

bool target_is(const std::string& target, const char* token) { return lower_ascii(target) == token; }

}  // namespace

bool SettingsValidationReport::ok() const { return result == Type::OK || result == Type::WARNING_NON_OUTPUT; }

bool SettingsValidationReport::has_blocking_issue() const { return !ok(); }

bool settings_validation_result_blocks_runtime(SettingsValidationResultType type) {
  return type != Type::OK && type != Type::WARNING_NON_OUTPUT;
}

const char* settings_validation_result_type_name(SettingsValidationResultType type) {
  switch (type) {
    case Type::OK: return "OK";
    case Type::WARNING_NON_OUTPUT: return "WARNING_NON_OUTPUT";
    case Type::FAIL_OUTPUT_AFFECTING: return "FAIL_OUTPUT_AFFECTING";
    case Type::FAIL_UNSUPPORTED_FEATURE: return "FAIL_UNSUPPORTED_FEATURE";
    case Type::FAIL_MISSING_RESOURCE: return "FAIL_MISSING_RESOURCE";
    case Type::FAIL_INVALID_PATH: return "FAIL_INVALID_PATH";
    case Type::NEEDS_USER_REPAIR: return "NEEDS_USER_REPAIR";
  }
  return "UNKNOWN";
}

bool settings_output_target_is_tcp(const RipSettings& settings) { return target_is(settings.output_target, "tcp"); }

bool settings_output_target_is_direct(const RipSettings& settings) {
  return target_is(settings.output_target, "hoson_direct");
}

bool output_target_change_requires_direct_print_warning(const std::string& current_target,
                                                        const std::string& new_target) {
  return target_is(new_target, "hoson_direct") && !target_is(current_target, "hoson_direct");
}

bool output_target_change_leaves_direct_print(const std::string& current_target, const std::string& new_target) {
  return target_is(current_target, "hoson_direct") && !target_is(new_target, "hoson_direct");
}

std::string settings_effective_output_target(const RipSettings& settings, const SettingsValidationContext& context) {
  if (context.explicit_file_output) return "file";
  if (target_is(settings.output_target, "tavik")) return "tavik";
  if (settings_output_target_is_tcp(settings)) return "tcp";
  if (settings_output_target_is_direct(settings)) return "hoson_direct";
  return "file";
}

std::string trim_ascii(std::string text) { return trim_copy(std::move(text)); }

SettingsValidationReport validate_rip_settings_for_runtime(const RipSettings& settings,
                                                           const SettingsValidationContext& context) {
  SettingsValidationReport report;
  validate_output_affecting_numbers(report, settings);

  if (context.platform == PlatformId::macos && settings.image_processing.ai_upscale_enabled &&
      settings.image_processing.ai_upscale_pre_rip_enabled) {
    const PlatformFeatureStatus ai = platform_feature_status(PlatformId::macos, PlatformFeature::AiUpscaler);
    if (ai.state != FeatureAvailabilityState::Supported) {
      add_issue(report, Type::FAIL_UNSUPPORTED_FEATURE, ai.backing.empty() ? "macos_beta_ai_disabled" : ai.backing,
                "image_processing.ai_upscale_enabled",
                "AI upscale is unavailable on macOS beta and cannot be enabled by stale config.", kOutputRepairable);
    }
  }

  if (context.explicit_file_output && settings_output_target_is_tcp(settings)) {
    add_issue(report, Type::WARNING_NON_OUTPUT, "saved_tcp_profile_ignored_for_explicit_file_output", "output_target",
              "Saved TCP output profile is ignored because explicit file output mode was requested.", kNoFlags);
  }

  if (settings_output_target_is_direct(settings)) {
    const bool host_set = !trim_ascii(settings.output_direct_host).empty();
    const bool port_set = settings.output_direct_port != 0;
    if (host_set != port_set) {
      add_issue(report, Type::FAIL_OUTPUT_AFFECTING, "direct_print_endpoint_incomplete", "output_direct_host",
                "Direct Print host and port must both be explicit or both come from the selected profile.",
                kOutputRepairable);
    }
  }

  if (context.check_output_folder && settings.custom_output_folder_enabled) {
    validate_custom_output_folder(report, settings, context);
  }
  return report;
}

SettingsValidationReport validate_icc_settings_for_runtime(const IccSettings& icc,
                                                           const SettingsValidationContext& /*context*/) {
  SettingsValidationReport report;
  if (!icc.enabled) return report;
  validate_selected_profile(report, icc.output_profile, "output_profile", true);
  validate_selected_profile(report, icc.input_rgb_profile, "input_rgb_profile", false);
  validate_selected_profile(report, icc.input_cmyk_profile, "input_cmyk_profile", false);
  return report;
}

SettingsValidationReport validate_hotfolder_settings_for_runtime(const HotFolderSettings& hotfolder,
                                                                 const SettingsValidationContext& context) {
  SettingsValidationReport report;
  if (!hotfolder.enabled) return report;
  if (hotfolder.folder_path.empty()) {
    add_issue(report, Type::NEEDS_USER_REPAIR, "hotfolder_path_missing", "hotfolder.folder_path",
              "Hot folder is enabled, but no folder path is configured.", kRepairable);
  }
  if (context.platform == PlatformId::macos && hotfolder.archive_auto_rip) {
    add_issue(report, Type::WARNING_NON_OUTPUT, "hotfolder_archive_auto_rip_requires_job_validation",
              "hotfolder.archive_auto_rip",
              "Archive auto-RIP is allowed only through the shared queue/job validation path.", kNoFlags);
  }
  return report;
}

SettingsValidationReport validate_updater_settings_for_runtime(PlatformId platform, bool windows_style_apply,
                                                               const std::string& package_platform) {
  SettingsValidationReport report;
  if (platform != PlatformId::macos) return report;
  const bool windows_package = lower_ascii(package_platform) == "windows";
  const PlatformFeatureStatus updater = platform_feature_status(PlatformId::macos, PlatformFeature::UpdaterApply);
  if (windows_style_apply || windows_package) {
    add_issue(report, Type::FAIL_UNSUPPORTED_FEATURE,
              updater.backing.empty() ? "macos_beta_updater_disabled" : updater.backing, "updater",
              windows_package ? "macOS must reject Windows update packages."
                              : "Windows-style updater apply is unavailable on macOS.",
              IssueFlags{false, true, false});
  }
  return report;
}

SettingsValidationReport validate_runtime_settings_bundle(const RipSettings& settings, const IccSettings& icc,
                                                          const HotFolderSettings* hotfolder,
                                                          const SettingsValidationContext& context) {
  SettingsValidationReport report;
  merge_report(report, validate_rip_settings_for_runtime(settings, context));
  if (icc.enabled) merge_report(report, validate_icc_settings_for_runtime(icc, context));
  if (hotfolder != nullptr) merge_report(report, validate_hotfolder_settings_for_runtime(*hotfolder, context));
  return report;
}

SettingsValidationReport validate_settings_json_text(const std::string& text, const std::string& field) {
  SettingsValidationReport report;
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text, nullptr, true, false);
  } catch (const nlohmann::json::exception& e) {
    add_issue(report, Type::FAIL_OUTPUT_AFFECTING, "settings_json_corrupt", field,
              std::string("Settings JSON is corrupt: ") + e.what(), kOutputRepairable);
    return report;
  }
  if (!document.is_object()) {
    add_issue(report, Type::FAIL_OUTPUT_AFFECTING, "settings_json_top_level_not_object", field,
              "Settings JSON top level must be an object.", kOutputRepairable);
  }
  return report;
}

std::string settings_validation_report_to_json(const SettingsValidationReport& report) {
  nlohmann::json issues = nlohmann::json::array();
  for (const auto& issue : report.issues) {
    issues.push_back(nlohmann::json{{"type", settings_validation_result_type_name(issue.type)},
                                    {"code", issue.code},
                                    {"field", issue.field},
                                    {"message", issue.message},
                                    {"output_affecting", issue.output_affecting},
                                    {"security_sensitive", issue.security_sensitive},
                                    {"user_repairable", issue.user_repairable}});
  }
  const nlohmann::json document{{"schema", "zuvra.settings_validation_report.v1"},
                                {"result", settings_validation_result_type_name(report.result)},
                                {"ok", report.ok()},
                                {"issues", std::move(issues)}};
  return document.dump(2);
}

}  // namespace dtf

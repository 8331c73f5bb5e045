#include "core/foundation/error_contracts.h"

#include <array>
#include <stdexcept>

namespace dtf {

namespace {

using C = ErrorCode;
using S = ErrorSeverity;
using R = ErrorRetryability;
using Q = ErrorQueueTransition;

// Flags in the order partial_output_allowed, may_ignore, output_affecting,
// data_lifecycle_risk, security_risk.
const ErrorContract kContracts[] = {
    {C::MissingResource, "missing_resource", S::P1_BLOCKING_RUNTIME, R::RETRY_AFTER_USER_REPAIR,
     "A required resource is missing. Reinstall or repair the app resources.",
     "Required resource is missing; operation is blocked.", Q::APP_STARTUP_BLOCKED, false, false, false, false, false},
    {C::MissingIccProfile, "missing_icc_profile", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "The selected ICC/profile resource is missing or unreadable.",
     "Selected ICC/profile resource is missing or unreadable; RIP is blocked.", Q::BLOCK_BEFORE_RIP, false, false, true,
     false, false},
    {C::CorruptIccProfile, "corrupt_icc_profile", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "The selected ICC/profile is corrupt or cannot be initialized.",
     "Selected ICC/profile is corrupt or cannot initialize; RIP is blocked.", Q::BLOCK_BEFORE_RIP, false, false, true,
     false, false},
    {C::LcmsUnavailable, "lcms_unavailable", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_EXTERNAL_CHANGE,
     "The color conversion runtime is unavailable.", "LCMS/color conversion runtime is unavailable; RIP is blocked.",
     Q::BLOCK_BEFORE_RIP, false, false, true, false, false},
    {C::ImageDecodeFailed, "image_decode_failed", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "The image could not be decoded.", "Image decode failed; job is failed before successful output.", Q::JOB_FAILED,
     false, false, true, false, false},
    {C::UnsupportedImageFormat, "unsupported_image_format", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "This image format is not supported by the current build.",
     "Unsupported image format; job is failed before successful output.", Q::JOB_FAILED, false, false, true, false,
     false},
    {C::UnsupportedFeature, "unsupported_feature", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "This feature is not available in the current build.",
     "Unsupported feature requested; job is blocked fail-closed.", Q::BLOCK_BEFORE_RIP, false, false, true, false,
     false},
    {C::StaleConfigUnsupportedField, "stale_config_unsupported_field", S::P0_BLOCKING_OUTPUT,
     R::RETRY_AFTER_USER_REPAIR, "Saved settings contain an unsupported or invalid output-affecting field.",
     "Stale/invalid output-affecting settings are blocked fail-closed.", Q::BLOCK_BEFORE_RIP, false, false, true, false,
     false},
    {C::InvalidOutputPath, "invalid_output_path", S::P0_BLOCKING_DATA, R::RETRY_AFTER_USER_REPAIR,
     "The output folder is missing or not writable.", "Invalid output path; job must not be marked successful.",
     Q::JOB_RETRYABLE_FAILED, false, false, false, true, false},
    {C::PermissionDenied, "permission_denied", S::P0_BLOCKING_DATA, R::RETRY_AFTER_USER_REPAIR,
     "The app does not have permission for the requested file or folder.",
     "Permission denied; operation is failed without fake success.", Q::JOB_RETRYABLE_FAILED, false, false, false, true,
     false},
    {C::DiskFull, "disk_full", S::P0_BLOCKING_DATA, R::RETRY_AFTER_EXTERNAL_CHANGE,
     "There is not enough disk space to complete the operation.",
     "Disk full or write exhaustion detected; operation is failed.", Q::JOB_RETRYABLE_FAILED, false, false, false, true,
     false},
    {C::QueueStateCorruption, "queue_state_corruption", S::P0_BLOCKING_DATA, R::RETRY_AFTER_USER_REPAIR,
     "The queue state is inconsistent and needs recovery.", "Queue state corruption detected; processing is blocked.",
     Q::QUEUE_CORRUPT, false, false, false, true, false},
    {C::HotFolderUnavailable, "hotfolder_unavailable", S::P0_BLOCKING_DATA, R::RETRY_AFTER_USER_REPAIR,
     "The hot folder is unavailable or not configured.", "Hot-folder source is unavailable; file is not processed.",
     Q::JOB_RETRYABLE_FAILED, false, false, false, true, false},
    {C::PrinterSendFailed, "printer_send_failed", S::P0_BLOCKING_DATA, R::RETRY_SAFE,
     "Sending output failed. The job was not marked printed.",
     "Printer/output send failed; successful printed state is blocked.", Q::JOB_RETRYABLE_FAILED, false, false, false,
     true, false},
    {C::TcpConnectionFailed, "tcp_connection_failed", S::P0_BLOCKING_DATA, R::RETRY_SAFE,
     "TCP output connection failed. The job was not marked printed.",
     "TCP output connection failed; successful printed state is blocked.", Q::JOB_RETRYABLE_FAILED, false, false, false,
     true, false},
    {C::UpdaterDisabled, "updater_disabled", S::P0_BLOCKING_SECURITY, R::NOT_RETRYABLE,
     "Updates are unavailable in this build.", "Updater is disabled by product policy; update flow is blocked.",
     Q::NONE, false, false, false, false, true},
    {C::UpdaterWrongPlatformManifest, "updater_wrong_platform_manifest", S::P0_BLOCKING_SECURITY, R::NOT_RETRYABLE,
     "The update package does not match this platform.",
     "Updater manifest/package platform mismatch; apply is blocked.", Q::NONE, false, false, false, false, true},
    {C::SigningDeliveryNotRuntime, "signing_delivery_not_runtime", S::WARNING, R::NOT_RETRYABLE,
     "Signing and notarization are delivery checks, not runtime app actions.",
     "Signing/delivery check is not applicable at runtime.", Q::NONE, true, true, false, false, false},
    {C::PdfRendererUnavailable, "pdf_renderer_unavailable", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_EXTERNAL_CHANGE,
     "PDF rendering is unavailable in this build.",
     "PDF renderer unavailable; PDF job is failed before successful output.", Q::JOB_FAILED, false, false, true, false,
     false},
    {C::PdfSpotWhiteUnsupported, "pdf_spot_white_unsupported", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "PDF spot-white separation is not supported by the current beta.",
     "PDF spot-white request is unsupported; no silent output downgrade allowed.", Q::BLOCK_BEFORE_RIP, false, false,
     true, false, false},
    {C::AiUnavailableMacOS, "ai_unavailable_macos", S::P0_BLOCKING_OUTPUT, R::RETRY_AFTER_USER_REPAIR,
     "AI processing is unavailable on macOS beta.", "AI requested on macOS beta; job is blocked before RIP.",
     Q::BLOCK_BEFORE_RIP, false, false, true, false, false},
    {C::UnexpectedException, "unexpected_exception", S::P1_BLOCKING_RUNTIME, R::RETRY_AFTER_EXTERNAL_CHANGE,
     "An unexpected error occurred. The operation did not complete.",
     "Unexpected exception; operation is failed without fake success.", Q::JOB_FAILED, false, false, true, true, true},
};

using F = RecoveryErrorFlow;
using A = RecoveryAction;

const RecoveryErrorContract kRecoveryContracts[] = {
    {F::Update, "update", "ZUVRA-UPDATE-CHECK-FAILED", A::RETRY_UPDATE_CHECK,
     "Retry the update check or use the verified public installer."},
    {F::Input, "input", "ZUVRA-INPUT-RECOVERY-FAILED", A::CHOOSE_ANOTHER_INPUT,
     "Choose a supported readable file and retry the import."},
    {F::RipOutput, "rip_output", "ZUVRA-RIP-OUTPUT-FAILED", A::REPAIR_OUTPUT_DESTINATION,
     "Repair the reported output problem, then retry the RIP."},
    {F::Ai, "ai", "ZUVRA-AI-RUNTIME-UNAVAILABLE", A::REPAIR_AI_RUNTIME,
     "Install or repair the supported AI runtime, then retry."},
    {F::Diagnostics, "diagnostics", "ZUVRA-DIAGNOSTICS-UPLOAD-FAILED", A::RETRY_DIAGNOSTICS_UPLOAD,
     "Retry the diagnostics upload after network access is restored."},
    {F::Settings, "settings", "ZUVRA-SETTINGS-RECOVERY-FAILED", A::REPAIR_SETTINGS,
     "Repair, reset, or temporarily use safe default settings."},
    {F::HotFolder, "hotfolder", "ZUVRA-HOTFOLDER-UNAVAILABLE", A::REPAIR_HOT_FOLDER,
     "Restore access to the configured Hot Folder, then retry."},
};

const std::vector<ErrorContract> kContractTable(std::begin(kContracts), std::end(kContracts));
const std::vector<RecoveryErrorContract> kRecoveryTable(std::begin(kRecoveryContracts), std::end(kRecoveryContracts));

struct IssueCodeMapping {
  std::string_view issue_code;
  ErrorCode error_code;
};

// Every code the runtime settings validation produces. The folder,
// Direct Print endpoint, saved-TCP and hot-folder archive codes are listed
// too, so no issue a report carries makes the lookup throw.
constexpr IssueCodeMapping kIssueCodes[] = {
    {"icc_selected_profile_missing", C::MissingIccProfile},
    {"icc_selected_profile_unavailable", C::MissingIccProfile},
    {"icc_input_profile_unavailable", C::MissingIccProfile},
    {"settings_json_corrupt", C::StaleConfigUnsupportedField},
    {"settings_json_top_level_not_object", C::StaleConfigUnsupportedField},
    {"output_affecting_setting_invalid", C::StaleConfigUnsupportedField},
    {"output_affecting_lut_invalid", C::StaleConfigUnsupportedField},
    {"direct_print_endpoint_incomplete", C::StaleConfigUnsupportedField},
    {"saved_tcp_profile_ignored_for_explicit_file_output", C::StaleConfigUnsupportedField},
    {"output_folder_empty", C::InvalidOutputPath},
    {"output_folder_unavailable", C::InvalidOutputPath},
    {"output_folder_not_writable", C::InvalidOutputPath},
    {"output_folder_missing_user_repair", C::InvalidOutputPath},
    {"output_folder_invalid", C::InvalidOutputPath},
    {"output_folder_create_failed", C::InvalidOutputPath},
    {"output_folder_not_directory", C::InvalidOutputPath},
    {"hotfolder_path_missing", C::HotFolderUnavailable},
    {"hotfolder_archive_auto_rip_requires_job_validation", C::UnsupportedFeature},
    {"macos_beta_updater_disabled", C::UpdaterDisabled},
    {"macos_beta_ai_disabled", C::AiUnavailableMacOS},
};

const RecoveryErrorContract& required_recovery_contract(RecoveryErrorFlow flow) {
  const RecoveryErrorContract* row = recovery_error_contract(flow);
  if (row == nullptr) throw std::invalid_argument("Unknown recovery error flow");
  return *row;
}

}  // namespace

namespace error_contracts_detail {

std::string csv_field(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace error_contracts_detail

const char* error_code_name(ErrorCode code) {
  switch (code) {
    case C::MissingResource: return "MissingResource";
    case C::MissingIccProfile: return "MissingIccProfile";
    case C::CorruptIccProfile: return "CorruptIccProfile";
    case C::LcmsUnavailable: return "LcmsUnavailable";
    case C::ImageDecodeFailed: return "ImageDecodeFailed";
    case C::UnsupportedImageFormat: return "UnsupportedImageFormat";
    case C::UnsupportedFeature: return "UnsupportedFeature";
    case C::StaleConfigUnsupportedField: return "StaleConfigUnsupportedField";
    case C::InvalidOutputPath: return "InvalidOutputPath";
    case C::PermissionDenied: return "PermissionDenied";
    case C::DiskFull: return "DiskFull";
    case C::QueueStateCorruption: return "QueueStateCorruption";
    case C::HotFolderUnavailable: return "HotFolderUnavailable";
    case C::PrinterSendFailed: return "PrinterSendFailed";
    case C::TcpConnectionFailed: return "TcpConnectionFailed";
    case C::UpdaterDisabled: return "UpdaterDisabled";
    case C::UpdaterWrongPlatformManifest: return "UpdaterWrongPlatformManifest";
    case C::SigningDeliveryNotRuntime: return "SigningDeliveryNotRuntime";
    case C::PdfRendererUnavailable: return "PdfRendererUnavailable";
    case C::PdfSpotWhiteUnsupported: return "PdfSpotWhiteUnsupported";
    case C::AiUnavailableMacOS: return "AiUnavailableMacOS";
    case C::UnexpectedException: return "UnexpectedException";
  }
  return "Unknown";
}

const char* error_severity_name(ErrorSeverity severity) {
  switch (severity) {
    case S::WARNING: return "WARNING";
    case S::P0_BLOCKING_OUTPUT: return "P0_BLOCKING_OUTPUT";
    case S::P0_BLOCKING_DATA: return "P0_BLOCKING_DATA";
    case S::P0_BLOCKING_SECURITY: return "P0_BLOCKING_SECURITY";
    case S::P1_BLOCKING_RUNTIME: return "P1_BLOCKING_RUNTIME";
  }
  return "UNKNOWN";
}

const char* error_retryability_name(ErrorRetryability retryability) {
  switch (retryability) {
    case R::NOT_RETRYABLE: return "NOT_RETRYABLE";
    case R::RETRY_AFTER_USER_REPAIR: return "RETRY_AFTER_USER_REPAIR";
    case R::RETRY_AFTER_EXTERNAL_CHANGE: return "RETRY_AFTER_EXTERNAL_CHANGE";
    case R::RETRY_SAFE: return "RETRY_SAFE";
  }
  return "UNKNOWN";
}

const char* error_queue_transition_name(ErrorQueueTransition transition) {
  switch (transition) {
    case Q::NONE: return "NONE";
    case Q::BLOCK_BEFORE_RIP: return "BLOCK_BEFORE_RIP";
    case Q::JOB_FAILED: return "JOB_FAILED";
    case Q::JOB_RETRYABLE_FAILED: return "JOB_RETRYABLE_FAILED";
    case Q::QUEUE_CORRUPT: return "QUEUE_CORRUPT";
    case Q::APP_STARTUP_BLOCKED: return "APP_STARTUP_BLOCKED";
  }
  return "UNKNOWN";
}

const char* recovery_action_name(RecoveryAction action) {
  switch (action) {
    case A::RETRY_UPDATE_CHECK: return "RETRY_UPDATE_CHECK";
    case A::CHOOSE_ANOTHER_INPUT: return "CHOOSE_ANOTHER_INPUT";
    case A::REPAIR_OUTPUT_DESTINATION: return "REPAIR_OUTPUT_DESTINATION";
    case A::REPAIR_AI_RUNTIME: return "REPAIR_AI_RUNTIME";
    case A::RETRY_DIAGNOSTICS_UPLOAD: return "RETRY_DIAGNOSTICS_UPLOAD";
    case A::REPAIR_SETTINGS: return "REPAIR_SETTINGS";
    case A::REPAIR_HOT_FOLDER: return "REPAIR_HOT_FOLDER";
  }
  return "UNKNOWN";
}

const std::vector<ErrorContract>& all_error_contracts() { return kContractTable; }

const ErrorContract* error_contract(ErrorCode code) {
  for (const auto& row : kContractTable) {
    if (row.error_code == code) return &row;
  }
  return nullptr;
}

const ErrorContract* error_contract_by_internal_code(std::string_view internal_code) {
  for (const auto& row : kContractTable) {
    if (internal_code == row.internal_code) return &row;
  }
  return nullptr;
}

const std::vector<RecoveryErrorContract>& all_recovery_error_contracts() { return kRecoveryTable; }

const RecoveryErrorContract* recovery_error_contract(RecoveryErrorFlow flow) {
  for (const auto& row : kRecoveryTable) {
    if (row.flow == flow) return &row;
  }
  return nullptr;
}

std::string recovery_error_id(RecoveryErrorFlow flow) { return required_recovery_contract(flow).error_id; }

std::string format_recovery_error_message(RecoveryErrorFlow flow, std::string_view message) {
  const std::string_view id = required_recovery_contract(flow).error_id;
  if (id.empty() || message.find(id) != std::string_view::npos) return std::string(message);
  std::string out(message);
  if (!out.empty()) out += ' ';
  out += "[Error ID: ";
  out += id;
  out += ']';
  return out;
}

bool error_contract_blocks_success(ErrorCode code) {
  const ErrorContract* row = error_contract(code);
  if (row == nullptr) return true;
  if (row->may_ignore) return false;
  if (row->partial_output_allowed) return row->severity != S::WARNING;
  return true;
}

std::string error_contract_matrix_csv() {
  std::string out =
      "internal_code,error_code,severity,retryability,user_message,log_message,queue_transition,"
      "partial_output_allowed,may_ignore,output_affecting,data_lifecycle_risk,security_risk\n";
  const auto flag = [](bool value) { return value ? ",true" : ",false"; };
  for (const auto& row : kContractTable) {
    const char* const texts[] = {row.internal_code,
                                 error_code_name(row.error_code),
                                 error_severity_name(row.severity),
                                 error_retryability_name(row.retryability),
                                 row.user_message,
                                 row.log_message,
                                 error_queue_transition_name(row.queue_transition)};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      if (i > 0) out += ',';
      out += error_contracts_detail::csv_field(texts[i]);
    }
    out += flag(row.partial_output_allowed);
    out += flag(row.may_ignore);
    out += flag(row.output_affecting);
    out += flag(row.data_lifecycle_risk);
    out += flag(row.security_risk);
    out += '\n';
  }
  return out;
}

ErrorCode error_code_from_settings_validation_issue_code(std::string_view issue_code) {
  for (const auto& mapping : kIssueCodes) {
    if (mapping.issue_code == issue_code) return mapping.error_code;
  }
  throw std::invalid_argument("Unknown settings validation issue code");
}

}  // namespace dtf

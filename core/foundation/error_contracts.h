#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dtf {

// The fixed contract of every failure class that can stop output, damage
// data or block the program, and the error identifiers of the recovery
// flows the operator meets. Both tables are immutable after static
// initialisation; every function is safe on any thread.

enum class ErrorCode : std::int32_t {
  MissingResource,
  MissingIccProfile,
  CorruptIccProfile,
  LcmsUnavailable,
  ImageDecodeFailed,
  UnsupportedImageFormat,
  UnsupportedFeature,
  StaleConfigUnsupportedField,
  InvalidOutputPath,
  PermissionDenied,
  DiskFull,
  QueueStateCorruption,
  HotFolderUnavailable,
  PrinterSendFailed,
  TcpConnectionFailed,
  UpdaterDisabled,
  UpdaterWrongPlatformManifest,
  SigningDeliveryNotRuntime,
  PdfRendererUnavailable,
  PdfSpotWhiteUnsupported,
  AiUnavailableMacOS,
  UnexpectedException,
};

enum class ErrorSeverity : std::int32_t {
  WARNING,
  P0_BLOCKING_OUTPUT,
  P0_BLOCKING_DATA,
  P0_BLOCKING_SECURITY,
  P1_BLOCKING_RUNTIME,
};

enum class ErrorRetryability : std::int32_t {
  NOT_RETRYABLE,
  RETRY_AFTER_USER_REPAIR,
  RETRY_AFTER_EXTERNAL_CHANGE,
  RETRY_SAFE,
};

enum class ErrorQueueTransition : std::int32_t {
  NONE,
  BLOCK_BEFORE_RIP,
  JOB_FAILED,
  JOB_RETRYABLE_FAILED,
  QUEUE_CORRUPT,
  APP_STARTUP_BLOCKED,
};

enum class RecoveryAction : std::int32_t {
  RETRY_UPDATE_CHECK,
  CHOOSE_ANOTHER_INPUT,
  REPAIR_OUTPUT_DESTINATION,
  REPAIR_AI_RUNTIME,
  RETRY_DIAGNOSTICS_UPLOAD,
  REPAIR_SETTINGS,
  REPAIR_HOT_FOLDER,
};

enum class RecoveryErrorFlow : std::int32_t { Update, Input, RipOutput, Ai, Diagnostics, Settings, HotFolder };

struct ErrorContract {
  const ErrorCode error_code;
  const char* const internal_code;  // stable snake-case identifier
  const ErrorSeverity severity;
  const ErrorRetryability retryability;
  const char* const user_message;
  const char* const log_message;
  const ErrorQueueTransition queue_transition;
  const bool partial_output_allowed;
  const bool may_ignore;
  const bool output_affecting;
  const bool data_lifecycle_risk;
  const bool security_risk;
};

struct RecoveryErrorContract {
  const RecoveryErrorFlow flow;
  const char* const name;      // the flow's token
  const char* const error_id;  // "ZUVRA-..."
  const RecoveryAction action;
  const char* const guidance;  // the next step offered to the operator
};

// The printed names; "Unknown" (error codes) or "UNKNOWN" outside the
// enumerations.
const char* error_code_name(ErrorCode code);
const char* error_severity_name(ErrorSeverity severity);
const char* error_retryability_name(ErrorRetryability retryability);
const char* error_queue_transition_name(ErrorQueueTransition transition);
const char* recovery_action_name(RecoveryAction action);

// The contract table in its fixed order.
const std::vector<ErrorContract>& all_error_contracts();
// The first row of the code, or null.
const ErrorContract* error_contract(ErrorCode code);
// Exact, case-sensitive match of the whole identifier, or null.
const ErrorContract* error_contract_by_internal_code(std::string_view internal_code);

const std::vector<RecoveryErrorContract>& all_recovery_error_contracts();
const RecoveryErrorContract* recovery_error_contract(RecoveryErrorFlow flow);
// Throws std::invalid_argument "Unknown recovery error flow" for a flow
// without a row.
std::string recovery_error_id(RecoveryErrorFlow flow);
// The message followed by " [Error ID: <id>]", unless it already holds the
// identifier; an empty message gives the bracket alone. Throws as above.
std::string format_recovery_error_message(RecoveryErrorFlow flow, std::string_view message);

// Whether the failure forbids reporting the operation as successful: every
// code does but an ignorable one, or a partial-output warning; a code
// without a row does.
bool error_contract_blocks_success(ErrorCode code);

// The whole contract table as RFC 4180 CSV, one header line, LF line ends.
std::string error_contract_matrix_csv();

// The error code of a runtime settings-validation issue code (exact bytes).
// Throws std::invalid_argument "Unknown settings validation issue code" for
// a code that is not listed.
ErrorCode error_code_from_settings_validation_issue_code(std::string_view issue_code);

namespace error_contracts_detail {

// One CSV field as RFC 4180 writes it: inside double quotes, with quotes
// doubled, only when it holds a comma, a double quote, CR or LF.
std::string csv_field(std::string_view field);

}  // namespace error_contracts_detail

}  // namespace dtf

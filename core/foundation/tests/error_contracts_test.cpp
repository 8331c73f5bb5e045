#include "core/foundation/error_contracts.h"

#include <algorithm>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::thrown_text;

TEST(ErrorContracts, TableHasOneRowPerCodeInDeclarationOrder) {
  const auto& rows = all_error_contracts();
  ASSERT_EQ(rows.size(), 22u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(rows[i].error_code), i);
    EXPECT_EQ(error_contract(rows[i].error_code), &rows[i]);
    EXPECT_EQ(error_contract_by_internal_code(rows[i].internal_code), &rows[i]);
  }
  const ErrorContract& unexpected = *error_contract(ErrorCode::UnexpectedException);
  EXPECT_STREQ(unexpected.internal_code, "unexpected_exception");
  EXPECT_EQ(unexpected.severity, ErrorSeverity::P1_BLOCKING_RUNTIME);
  EXPECT_TRUE(unexpected.output_affecting && unexpected.data_lifecycle_risk && unexpected.security_risk);
  EXPECT_EQ(error_contract(static_cast<ErrorCode>(22)), nullptr);
}

TEST(ErrorContracts, InternalCodeLookupIsExact) {
  ASSERT_NE(error_contract_by_internal_code("disk_full"), nullptr);
  EXPECT_EQ(error_contract_by_internal_code("disk_full")->error_code, ErrorCode::DiskFull);
  for (const char* near : {"DISK_FULL", "disk_full ", "disk_ful", ""}) {
    EXPECT_EQ(error_contract_by_internal_code(near), nullptr) << near;
  }
  EXPECT_EQ(error_contract_by_internal_code(std::string_view("disk_full\0", 10)), nullptr);
}

TEST(ErrorContracts, NamesOutsideTheEnumerations) {
  EXPECT_STREQ(error_code_name(ErrorCode::AiUnavailableMacOS), "AiUnavailableMacOS");
  EXPECT_STREQ(error_code_name(static_cast<ErrorCode>(22)), "Unknown");
  EXPECT_STREQ(error_severity_name(static_cast<ErrorSeverity>(5)), "UNKNOWN");
  EXPECT_STREQ(error_retryability_name(static_cast<ErrorRetryability>(4)), "UNKNOWN");
  EXPECT_STREQ(error_queue_transition_name(static_cast<ErrorQueueTransition>(6)), "UNKNOWN");
  EXPECT_STREQ(recovery_action_name(static_cast<RecoveryAction>(7)), "UNKNOWN");
  EXPECT_STREQ(recovery_action_name(RecoveryAction::REPAIR_HOT_FOLDER), "REPAIR_HOT_FOLDER");
}

TEST(ErrorContracts, RecoveryMessagesCarryTheIdentifierOnce) {
  const std::string once = format_recovery_error_message(RecoveryErrorFlow::RipOutput, "Output failed.");
  EXPECT_EQ(once, "Output failed. [Error ID: ZUVRA-RIP-OUTPUT-FAILED]");
  EXPECT_EQ(format_recovery_error_message(RecoveryErrorFlow::RipOutput, once), once);
  EXPECT_EQ(format_recovery_error_message(RecoveryErrorFlow::RipOutput, ""), "[Error ID: ZUVRA-RIP-OUTPUT-FAILED]");
  EXPECT_EQ(recovery_error_id(RecoveryErrorFlow::HotFolder), "ZUVRA-HOTFOLDER-UNAVAILABLE");
  EXPECT_EQ(all_recovery_error_contracts().size(), 7u);
  EXPECT_STREQ(recovery_error_contract(RecoveryErrorFlow::Settings)->name, "settings");

  const auto bad = static_cast<RecoveryErrorFlow>(7);
  EXPECT_EQ(recovery_error_contract(bad), nullptr);
  EXPECT_EQ(thrown_text([&] { recovery_error_id(bad); }), "Unknown recovery error flow");
  EXPECT_EQ(thrown_text([&] { format_recovery_error_message(bad, "x"); }), "Unknown recovery error flow");
}

TEST(ErrorContracts, OnlyTheIgnorableWarningAllowsSuccess) {
  for (const auto& row : all_error_contracts()) {
    EXPECT_EQ(error_contract_blocks_success(row.error_code), row.error_code != ErrorCode::SigningDeliveryNotRuntime)
        << row.internal_code;
  }
  EXPECT_TRUE(error_contract_blocks_success(static_cast<ErrorCode>(40)));
}

TEST(ErrorContracts, MatrixCsvHasExactHeaderAndOneLinePerRow) {
  const std::string csv = error_contract_matrix_csv();
  ASSERT_EQ(csv.back(), '\n');
  std::istringstream in(csv);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0],
            "internal_code,error_code,severity,retryability,user_message,log_message,queue_transition,"
            "partial_output_allowed,may_ignore,output_affecting,data_lifecycle_risk,security_risk");
  EXPECT_EQ(lines[1],
            "missing_resource,MissingResource,P1_BLOCKING_RUNTIME,RETRY_AFTER_USER_REPAIR,A required resource is "
            "missing. Reinstall or repair the app resources.,Required resource is missing; operation is "
            "blocked.,APP_STARTUP_BLOCKED,false,false,false,false,false");
  // The one table text with a comma in it is quoted; nothing else is.
  EXPECT_EQ(lines[18],
            "signing_delivery_not_runtime,SigningDeliveryNotRuntime,WARNING,NOT_RETRYABLE,\"Signing and notarization "
            "are delivery checks, not runtime app actions.\",Signing/delivery check is not applicable at "
            "runtime.,NONE,true,true,false,false,false");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '"'), 2);
}

TEST(ErrorContracts, CsvFieldsAreQuotedOnlyWhenNeeded) {
  using error_contracts_detail::csv_field;
  EXPECT_EQ(csv_field("plain text"), "plain text");
  EXPECT_EQ(csv_field(""), "");
  EXPECT_EQ(csv_field("a, b"), "\"a, b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\r\nlines"), "\"two\r\nlines\"");
}

TEST(ErrorContracts, IssueCodesMapExactly) {
  EXPECT_EQ(error_code_from_settings_validation_issue_code("output_folder_empty"), ErrorCode::InvalidOutputPath);
  EXPECT_EQ(error_code_from_settings_validation_issue_code("icc_input_profile_unavailable"),
            ErrorCode::MissingIccProfile);
  EXPECT_EQ(error_code_from_settings_validation_issue_code("macos_beta_ai_disabled"), ErrorCode::AiUnavailableMacOS);
  EXPECT_EQ(thrown_text([] { error_code_from_settings_validation_issue_code("Output_folder_empty"); }),
            "Unknown settings validation issue code");
}

}  // namespace
}  // namespace dtf

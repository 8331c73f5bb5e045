#pragma once

// The board reports errors, warnings and log lines as inner messages of the
// profile's diagnostics tuple with four records: a message text, a level, a
// numeric code and a parameter. This turns one such message into the raw
// fields, an operator message from the profile's diagnostic catalog, the
// handling action the profile attaches to particular codes, and, for the
// board's own pass-check log lines, the check it reports. Decoding never
// fails: what does not fit becomes a message that says so.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/wire/inner_message.h"

namespace dtf::direct_print {

enum class DirectPrintBoardPassCheck : std::int32_t {
  position_compare_over_200 = 0,
  position_compare_over_400 = 1,
  hardware_finish_check_failed = 2,
};

struct DirectPrintOperatorMessage {
  // "ERROR", "WARN" or "INFO".
  std::string log_level;
  // The code zero-filled to at least 6 digits; empty for the out-of-range
  // and unrecognized-layout messages.
  std::string display_code;
  std::string module;
  std::string type;
  std::string summary;
  // Possible causes and recommended actions; may be empty.
  std::string reason;
  std::string solution;
  // The one-line operator text.
  std::string text;
  // A stable key for messages the user interface words itself
  // ("media_empty", ...); usually empty.
  std::string operator_message_key;

  friend bool operator==(const DirectPrintOperatorMessage&, const DirectPrintOperatorMessage&) = default;
};

struct DirectPrintDiagnosticDecodeResult {
  bool is_diagnostic = false;
  bool has_operator_message = false;
  std::optional<std::int64_t> raw_level;
  std::optional<std::int64_t> raw_code;
  std::optional<std::int64_t> raw_parameter;
  // The message record's bytes as lower-case hexadecimal.
  std::string raw_message_hex;
  // The diagnostic's log line.
  std::string log_text;
  // "pause_active_print" (from the profile), "continue_active_media_feed"
  // or "stop_active_media_feed" (media-feed qualification); empty when none.
  std::string handling_action;
  std::optional<DirectPrintBoardPassCheck> controller_pass_check;
  DirectPrintOperatorMessage operator_message;
};

// The board's code for a print whose passes did not all finish.
inline constexpr std::uint32_t kDirectPrintUnfinishedPassCode = 13047;

DirectPrintDiagnosticDecodeResult decode_direct_print_diagnostic(const DirectPrintProfile& profile,
                                                                 const InnerMessage& message);

// The catalog's message for `code`, or the unknown-code message. Severity
// follows the entry's module: "Error" is an error, "Warning" a warning,
// anything else information.
DirectPrintOperatorMessage direct_print_operator_message_for_catalog_code(const DirectPrintProfile& profile,
                                                                          std::uint32_t code);

// Adds the pass checks the board logged during the job to the message of
// its unfinished-pass code.
void describe_direct_print_unfinished_pass(DirectPrintDiagnosticDecodeResult& result,
                                           const std::set<DirectPrintBoardPassCheck>& pass_checks);

// While a media feed runs, the board's refusal of a competing action lets
// the feed go on, and running out of media stops it.
void qualify_direct_print_media_feed_diagnostic(DirectPrintDiagnosticDecodeResult& result, bool media_feed_active);

// True for an error with an operator message and no handling action.
bool direct_print_diagnostic_stops_operation(const DirectPrintDiagnosticDecodeResult& result);

// The enumerator's name; empty for any other value.
std::string direct_print_board_pass_check_name(DirectPrintBoardPassCheck check);

}  // namespace dtf::direct_print

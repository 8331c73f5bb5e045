#include "direct_print/diagnostics/board_diagnostics.h"

#include <cstring>
#include <vector>

#include "core/foundation/sha256.h"

namespace dtf::direct_print {

namespace {

// The board writes its pass-check log lines in the GBK code page: the text
// "[运行模式] --- " (a 15-byte prefix) followed by the check.
constexpr std::uint8_t kPassCheckPrefix[] = {0x5b, 0xd4, 0xcb, 0xd0, 0xd0, 0xc4, 0xa3, 0xca,
                                             0xbd, 0x5d, 0x20, 0x2d, 0x2d, 0x2d, 0x20};
// GBK for the sentence that the check for a normally ended print failed.
constexpr std::uint8_t kHardwareFinishCheckFailed[] = {0xbc, 0xec, 0xb2, 0xe9, 0xd3, 0xb2, 0xbc, 0xfe, 0xca, 0xc7,
                                                       0xb7, 0xf1, 0xd5, 0xfd, 0xb3, 0xa3, 0xbd, 0xe1, 0xca, 0xf8,
                                                       0xb4, 0xf2, 0xd3, 0xa1, 0xca, 0xa7, 0xb0, 0xdc, 0x21};

std::string replace_item_separators(std::string text) {
  for (std::size_t at = text.find("###"); at != std::string::npos; at = text.find("###", at + 2)) {
    text.replace(at, 3, "; ");
  }
  return text;
}

// "Printer <module>[ <code>]: <summary>[ | Possible causes: ...][ |
// Recommended actions: ...]", the catalog's "###" item separators shown as
// "; ".
std::string format_operator_message(const DirectPrintOperatorMessage& message) {
  std::string text = "Printer " + message.module;
  if (!message.display_code.empty()) text += " " + message.display_code;
  text += ": " + message.summary;
  if (!message.reason.empty()) text += " | Possible causes: " + replace_item_separators(message.reason);
  if (!message.solution.empty()) text += " | Recommended actions: " + replace_item_separators(message.solution);
  return text;
}

DirectPrintOperatorMessage unrecognized_message(std::string summary) {
  DirectPrintOperatorMessage message;
  message.log_level = "WARN";
  message.module = "Diagnostic";
  message.type = "Unknown";
  message.summary = std::move(summary);
  message.text = format_operator_message(message);
  return message;
}

// The record with `vid` when exactly one record carries it.
const InnerRecord* unique_record(const InnerMessage& message, std::uint16_t vid) {
  const InnerRecord* found = nullptr;
  for (const InnerRecord& record : message.records) {
    if (record.vid != vid) continue;
    if (found != nullptr) return nullptr;
    found = &record;
  }
  return found;
}

std::optional<DirectPrintBoardPassCheck> pass_check_of(const InnerRecord& record) {
  if (record.value_type != kValueTypeText || record.count != record.data.size()) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = record.data;
  const std::size_t prefix = sizeof kPassCheckPrefix;
  if (bytes.size() < prefix || std::memcmp(bytes.data(), kPassCheckPrefix, prefix) != 0) return std::nullopt;
  const std::string rest(bytes.begin() + static_cast<std::ptrdiff_t>(prefix), bytes.end());
  if (rest == "nJetCarPosiCmpMaxTimes>200") return DirectPrintBoardPassCheck::position_compare_over_200;
  if (rest == "nJetCarPosiCmpMaxTimes>400") return DirectPrintBoardPassCheck::position_compare_over_400;
  if (rest == std::string(std::begin(kHardwareFinishCheckFailed), std::end(kHardwareFinishCheckFailed))) {
    return DirectPrintBoardPassCheck::hardware_finish_check_failed;
  }
  return std::nullopt;
}

}  // namespace

DirectPrintOperatorMessage direct_print_operator_message_for_catalog_code(const DirectPrintProfile& profile,
                                                                          std::uint32_t code) {
  DirectPrintOperatorMessage message;
  std::string digits = std::to_string(code);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  message.display_code = digits;
  const auto& diagnostics = profile.protocol.diagnostics;
  const auto entry = diagnostics ? diagnostics->catalog_entries.find(code)
                                 : std::map<std::uint32_t, DirectPrintDiagnosticCatalogEntry>::const_iterator{};
  if (diagnostics && entry != diagnostics->catalog_entries.end()) {
    message.module = entry->second.module;
    message.type = entry->second.type;
    message.summary = entry->second.summary;
    message.reason = entry->second.reason;
    message.solution = entry->second.solution;
    // The catalog files the severity under `module` ("Error", "Warning");
    // `type` names the part of the machine. Reading the severity from
    // `type` would make every board error a mere notice that never stops
    // an operation.
    if (message.module == "Error") {
      message.log_level = "ERROR";
    } else if (message.module == "Warning") {
      message.log_level = "WARN";
    } else {
      message.log_level = "INFO";
    }
  } else {
    message.log_level = "WARN";
    message.module = "Diagnostic";
    message.type = "Unknown";
    message.summary = "Unknown printer diagnostic code; raw fields were retained in the protocol trace.";
  }
  message.text = format_operator_message(message);
  return message;
}

DirectPrintDiagnosticDecodeResult decode_direct_print_diagnostic(const DirectPrintProfile& profile,
                                                                 const InnerMessage& message) {
  DirectPrintDiagnosticDecodeResult result;
  const auto& spec = profile.protocol.diagnostics;
  if (!spec || !(message.tuple == spec->tuple)) return result;
  result.is_diagnostic = true;

  const InnerRecord* text = unique_record(message, spec->message_record_vid);
  const InnerRecord* level = unique_record(message, spec->level_record_vid);
  const InnerRecord* code = unique_record(message, spec->code_record_vid);
  const InnerRecord* parameter = unique_record(message, spec->parameter_record_vid);
  if (text) result.raw_message_hex = hex_lower(text->data.data(), text->data.size());
  if (level) result.raw_level = level->int_value();
  if (code) result.raw_code = code->int_value();
  if (parameter) result.raw_parameter = parameter->int_value();

  if (!text || !result.raw_level || !result.raw_code || !result.raw_parameter) {
    result.has_operator_message = true;
    result.operator_message = unrecognized_message(
        "Unrecognized printer diagnostic record layout; raw fields were retained in the protocol trace.");
    result.log_text = result.operator_message.summary;
    return result;
  }
  const std::int64_t value = *result.raw_code;
  if (value == 0) {
    if (*result.raw_level == 1 && *result.raw_parameter == 0) result.controller_pass_check = pass_check_of(*text);
    return result;
  }
  result.has_operator_message = true;
  if (static_cast<std::uint64_t>(value) > 4294967295u) {
    result.operator_message =
        unrecognized_message("Printer emitted an out-of-range diagnostic code " + std::to_string(value) + ".");
    result.log_text = result.operator_message.summary;
    return result;
  }
  const auto code32 = static_cast<std::uint32_t>(value);
  result.operator_message = direct_print_operator_message_for_catalog_code(profile, code32);
  result.log_text = result.operator_message.text;
  const auto action = spec->handling.find(code32);
  if (action != spec->handling.end()) {
    result.handling_action = action->second.action;
    result.operator_message.operator_message_key = action->second.operator_message_key;
    result.operator_message.log_level = "WARN";
  }
  return result;
}

void describe_direct_print_unfinished_pass(DirectPrintDiagnosticDecodeResult& result,
                                           const std::set<DirectPrintBoardPassCheck>& pass_checks) {
  if (result.raw_code != kDirectPrintUnfinishedPassCode || !result.has_operator_message || pass_checks.empty()) return;
  std::string& summary = result.operator_message.summary;
  if (pass_checks.contains(DirectPrintBoardPassCheck::position_compare_over_400)) {
    summary += " The controller reported nJetCarPosiCmpMaxTimes>400.";
  } else if (pass_checks.contains(DirectPrintBoardPassCheck::position_compare_over_200)) {
    summary += " The controller reported nJetCarPosiCmpMaxTimes>200.";
  }
  if (pass_checks.contains(DirectPrintBoardPassCheck::hardware_finish_check_failed)) {
    summary += " The controller's check for hardware print completion failed.";
  }
  result.operator_message.text = format_operator_message(result.operator_message);
  result.log_text = result.operator_message.text;
}

void qualify_direct_print_media_feed_diagnostic(DirectPrintDiagnosticDecodeResult& result, bool media_feed_active) {
  if (!media_feed_active || !result.is_diagnostic || !result.has_operator_message || !result.raw_code) return;
  DirectPrintOperatorMessage& message = result.operator_message;
  if (*result.raw_code == 3002 && message.log_level == "WARN" && result.handling_action.empty()) {
    result.handling_action = "continue_active_media_feed";
    message.operator_message_key = "media_feed_competing_action_rejected";
  } else if (*result.raw_code == 12002 && message.log_level == "WARN" &&
             result.handling_action == "pause_active_print" && message.operator_message_key == "media_empty") {
    result.handling_action = "stop_active_media_feed";
  }
}

bool direct_print_diagnostic_stops_operation(const DirectPrintDiagnosticDecodeResult& result) {
  return result.is_diagnostic && result.has_operator_message && result.handling_action.empty() &&
         result.operator_message.log_level == "ERROR";
}

std::string direct_print_board_pass_check_name(DirectPrintBoardPassCheck check) {
  switch (check) {
    case DirectPrintBoardPassCheck::position_compare_over_200:
      return "position_compare_over_200";
    case DirectPrintBoardPassCheck::position_compare_over_400:
      return "position_compare_over_400";
    case DirectPrintBoardPassCheck::hardware_finish_check_failed:
      return "hardware_finish_check_failed";
  }
  return {};
}

}  // namespace dtf::direct_print

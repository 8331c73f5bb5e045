#include "direct_print/diagnostics/board_diagnostics.h"

#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Check = DirectPrintBoardPassCheck;

// GBK "[运行模式] --- " and the three pass-check lines that follow it.
const Bytes kPrefix = {0x5b, 0xd4, 0xcb, 0xd0, 0xd0, 0xc4, 0xa3, 0xca, 0xbd, 0x5d, 0x20, 0x2d, 0x2d, 0x2d, 0x20};
const Bytes kHardwareLine = {0xbc, 0xec, 0xb2, 0xe9, 0xd3, 0xb2, 0xbc, 0xfe, 0xca, 0xc7, 0xb7, 0xf1, 0xd5, 0xfd, 0xb3,
                             0xa3, 0xbd, 0xe1, 0xca, 0xf8, 0xb4, 0xf2, 0xd3, 0xa1, 0xca, 0xa7, 0xb0, 0xdc, 0x21};

Bytes line(const Bytes& rest) {
  Bytes out = kPrefix;
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class BoardDiagnostics : public ::testing::Test {
 protected:
  BoardDiagnostics() : profile(*testing::reference_direct_print_profile()) {}

  DirectPrintDiagnosticSpec& spec() { return *profile.protocol.diagnostics; }

  InnerMessage diagnostic(std::optional<std::int64_t> code, std::int64_t level = 2, std::optional<std::int64_t> parameter = 0,
                          const Bytes& message_text = text("board says")) {
    InnerMessage m{0, spec().tuple, {}};
    m.records.push_back(InnerRecord{spec().message_record_vid, kValueTypeText,
                                    static_cast<std::uint32_t>(message_text.size()), message_text});
    m.records.push_back(make_int64_record(spec().level_record_vid, level));
    if (code) m.records.push_back(make_int64_record(spec().code_record_vid, *code));
    if (parameter) m.records.push_back(make_int64_record(spec().parameter_record_vid, *parameter));
    return m;
  }

  DirectPrintDiagnosticDecodeResult decode(const InnerMessage& m) { return decode_direct_print_diagnostic(profile, m); }

  DirectPrintProfile profile;
};

TEST_F(BoardDiagnostics, OtherMessagesAreNotDiagnostics) {
  InnerMessage other = diagnostic(1002);
  other.tuple.value += 1;
  const auto result = decode(other);
  EXPECT_FALSE(result.is_diagnostic);
  EXPECT_FALSE(result.has_operator_message);
  EXPECT_FALSE(result.raw_code);
  profile.protocol.diagnostics.reset();
  EXPECT_FALSE(decode(diagnostic(1002)).is_diagnostic);
}

TEST_F(BoardDiagnostics, ACatalogErrorStopsTheOperation) {
  const auto result = decode(diagnostic(1002));
  ASSERT_TRUE(result.has_operator_message);
  const DirectPrintOperatorMessage& m = result.operator_message;
  EXPECT_EQ(m.log_level, "ERROR");
  EXPECT_EQ(m.display_code, "001002");
  EXPECT_EQ(m.module, "Error");
  EXPECT_EQ(m.type, "Head");
  EXPECT_EQ(m.text,
            "Printer Error 001002: Print head over temperature | Possible causes: The head heater overshot. | "
            "Recommended actions: Let the head cool, then reset the alarm.");
  EXPECT_EQ(result.log_text, m.text);
  EXPECT_EQ(result.raw_level, 2);
  EXPECT_EQ(result.raw_parameter, 0);
  EXPECT_EQ(result.raw_message_hex, "626f6172642073617973");
  EXPECT_TRUE(direct_print_diagnostic_stops_operation(result));
}

// The catalog files the severity under `module`; `type` names the part of
// the machine. Taking the severity from `type` would let no board error
// ever stop an operation.
TEST_F(BoardDiagnostics, SeverityComesFromTheCatalogModule) {
  auto& entries = spec().catalog_entries;
  entries[1003].module = "Board";
  entries[1003].type = "Error";
  const auto by_type = decode(diagnostic(1003));
  EXPECT_EQ(by_type.operator_message.log_level, "INFO");
  EXPECT_FALSE(direct_print_diagnostic_stops_operation(by_type));
  EXPECT_EQ(decode(diagnostic(2001)).operator_message.log_level, "WARN");
  entries[1003].module = "warning";
  EXPECT_EQ(direct_print_operator_message_for_catalog_code(profile, 1003).log_level, "INFO");
  entries[1003].module = "Warning";
  EXPECT_EQ(direct_print_operator_message_for_catalog_code(profile, 1003).log_level, "WARN");
}

TEST_F(BoardDiagnostics, AProfileActionKeepsTheOperationGoing) {
  const auto result = decode(diagnostic(1001));
  EXPECT_EQ(result.handling_action, "pause_active_print");
  EXPECT_EQ(result.operator_message.operator_message_key, "media_empty");
  EXPECT_EQ(result.operator_message.log_level, "WARN");
  EXPECT_EQ(result.operator_message.text,
            "Printer Error 001001: Media empty | Possible causes: The film roll has run out. | Recommended actions: "
            "Load a new roll of film.");
  EXPECT_FALSE(direct_print_diagnostic_stops_operation(result));
}

TEST_F(BoardDiagnostics, CatalogItemsAreJoinedWithSemicolons) {
  spec().catalog_entries[1003].reason = "first cause###second cause";
  spec().catalog_entries[1003].solution = "a######b";
  EXPECT_EQ(direct_print_operator_message_for_catalog_code(profile, 1003).text,
            "Printer Error 001003: Board busy | Possible causes: first cause; second cause | Recommended actions: a; ; b");
}

TEST_F(BoardDiagnostics, UnknownAndOutOfRangeCodesAreNamed) {
  const auto unknown = decode(diagnostic(4242));
  EXPECT_EQ(unknown.operator_message.log_level, "WARN");
  EXPECT_EQ(unknown.operator_message.text,
            "Printer Diagnostic 004242: Unknown printer diagnostic code; raw fields were retained in the protocol trace.");
  EXPECT_EQ(decode(diagnostic(1234567)).operator_message.display_code, "1234567");

  const auto huge = decode(diagnostic(4294967296));
  EXPECT_EQ(huge.operator_message.summary, "Printer emitted an out-of-range diagnostic code 4294967296.");
  EXPECT_EQ(huge.operator_message.display_code, "");
  EXPECT_EQ(huge.log_text, huge.operator_message.summary);
  EXPECT_EQ(huge.operator_message.text, "Printer Diagnostic: Printer emitted an out-of-range diagnostic code 4294967296.");
  EXPECT_EQ(decode(diagnostic(-1)).operator_message.summary, "Printer emitted an out-of-range diagnostic code -1.");
  EXPECT_EQ(decode(diagnostic(4294967295)).operator_message.display_code, "4294967295");
}

TEST_F(BoardDiagnostics, AnIncompleteLayoutKeepsTheRawFields) {
  const auto result = decode(diagnostic(1002, 2, std::nullopt));
  EXPECT_TRUE(result.has_operator_message);
  EXPECT_EQ(result.operator_message.summary,
            "Unrecognized printer diagnostic record layout; raw fields were retained in the protocol trace.");
  EXPECT_EQ(result.raw_level, 2);
  EXPECT_EQ(result.raw_code, 1002);
  EXPECT_FALSE(result.raw_parameter);
  // A record id that occurs twice counts as absent.
  InnerMessage twice = diagnostic(1002);
  twice.records.push_back(make_int64_record(spec().code_record_vid, 1002));
  EXPECT_FALSE(decode(twice).raw_code);
  EXPECT_EQ(decode(InnerMessage{0, spec().tuple, {}}).operator_message.log_level, "WARN");
}

TEST_F(BoardDiagnostics, BoardLogLinesReportPassChecks) {
  const auto over_400 = decode(diagnostic(0, 1, 0, line(text("nJetCarPosiCmpMaxTimes>400"))));
  EXPECT_EQ(over_400.controller_pass_check, Check::position_compare_over_400);
  EXPECT_FALSE(over_400.has_operator_message);
  EXPECT_EQ(decode(diagnostic(0, 1, 0, line(text("nJetCarPosiCmpMaxTimes>200")))).controller_pass_check,
            Check::position_compare_over_200);
  EXPECT_EQ(decode(diagnostic(0, 1, 0, line(kHardwareLine))).controller_pass_check, Check::hardware_finish_check_failed);
  EXPECT_FALSE(decode(diagnostic(0, 2, 0, line(text("nJetCarPosiCmpMaxTimes>400")))).controller_pass_check);
  EXPECT_FALSE(decode(diagnostic(0, 1, 1, line(text("nJetCarPosiCmpMaxTimes>400")))).controller_pass_check);
  EXPECT_FALSE(decode(diagnostic(0, 1, 0, line(text("nJetCarPosiCmpMaxTimes>400!")))).controller_pass_check);
  EXPECT_FALSE(decode(diagnostic(0, 1, 0, text("nJetCarPosiCmpMaxTimes>400"))).controller_pass_check);
}

TEST_F(BoardDiagnostics, AnUnfinishedPassNamesTheChecksTheBoardLogged) {
  auto result = decode(diagnostic(kDirectPrintUnfinishedPassCode));
  const std::string summary = result.operator_message.summary;
  describe_direct_print_unfinished_pass(result, {});
  EXPECT_EQ(result.operator_message.summary, summary);
  describe_direct_print_unfinished_pass(
      result, {Check::position_compare_over_200, Check::position_compare_over_400, Check::hardware_finish_check_failed});
  EXPECT_EQ(result.operator_message.summary, summary +
                                                 " The controller reported nJetCarPosiCmpMaxTimes>400. The controller's "
                                                 "check for hardware print completion failed.");
  EXPECT_EQ(result.log_text, result.operator_message.text);
  EXPECT_NE(result.operator_message.text.find("nJetCarPosiCmpMaxTimes>400"), std::string::npos);

  auto other = decode(diagnostic(1002));
  describe_direct_print_unfinished_pass(other, {Check::position_compare_over_200});
  EXPECT_EQ(other.operator_message.summary, "Print head over temperature");
}

TEST_F(BoardDiagnostics, MediaFeedQualificationDecidesWhetherTheFeedGoesOn) {
  auto competing = decode(diagnostic(3002));
  qualify_direct_print_media_feed_diagnostic(competing, false);
  EXPECT_EQ(competing.handling_action, "");
  qualify_direct_print_media_feed_diagnostic(competing, true);
  EXPECT_EQ(competing.handling_action, "continue_active_media_feed");
  EXPECT_EQ(competing.operator_message.operator_message_key, "media_feed_competing_action_rejected");

  spec().handling[12002] = DirectPrintDiagnosticHandlingSpec{"pause_active_print", "media_empty"};
  auto empty = decode(diagnostic(12002));
  qualify_direct_print_media_feed_diagnostic(empty, true);
  EXPECT_EQ(empty.handling_action, "stop_active_media_feed");
}

TEST(BoardPassCheckNames, NameEachCheck) {
  EXPECT_EQ(direct_print_board_pass_check_name(Check::position_compare_over_200), "position_compare_over_200");
  EXPECT_EQ(direct_print_board_pass_check_name(Check::position_compare_over_400), "position_compare_over_400");
  EXPECT_EQ(direct_print_board_pass_check_name(Check::hardware_finish_check_failed), "hardware_finish_check_failed");
  EXPECT_EQ(direct_print_board_pass_check_name(static_cast<Check>(3)), "");
}

}  // namespace
}  // namespace dtf::direct_print

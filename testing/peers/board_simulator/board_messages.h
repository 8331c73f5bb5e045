#pragma once

// The inner messages a board sends, built the way the board lays them out:
// status messages of key/value record pairs, diagnostics, panel actions and
// plain replies. Used by the board simulator and by tests that feed a
// session frames without a socket.

#include <cstdint>
#include <string>
#include <vector>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/wire/inner_message.h"

namespace dtf::testing {

// The records of a status message: for each field in VID order a key record
// (the profile's key value type, the field's VID as its value) and a value
// record: int64, except the physical progress field, which has the
// profile's progress value type. Records are numbered 1, 2, 3, ... so their
// own VIDs stay unique.
std::vector<direct_print::InnerRecord> board_status_records(const direct_print::ProtocolSpec& protocol,
                                                            const direct_print::DirectPrintStatusValues& status);

// Writes the trailer's body CRC again after the body of `payload` was
// changed (the folded checksum does not cover it). For crafting payloads
// that pass the trailer checks and test what lies behind them.
void reseal_inner_payload(std::vector<std::uint8_t>& payload);

// A complete inner payload as the board sends it: message kind 2 when the
// profile accepts it, else the profile's first accepted kind.
std::vector<std::uint8_t> board_message_payload(const direct_print::ProtocolSpec& protocol,
                                                const direct_print::CommandTuple& tuple, std::uint32_t correlation,
                                                const std::vector<direct_print::InnerRecord>& records);

std::vector<std::uint8_t> board_status_payload(const direct_print::ProtocolSpec& protocol,
                                               const direct_print::DirectPrintStatusValues& status,
                                               std::uint32_t correlation = 0);

// A diagnostic of the profile's diagnostics tuple (the profile must have a
// diagnostics section): the text as a type-6 record, level, code and
// parameter as int64 records.
std::vector<std::uint8_t> board_diagnostic_payload(const direct_print::ProtocolSpec& protocol, std::int64_t code,
                                                   std::int64_t level, std::int64_t parameter,
                                                   const std::vector<std::uint8_t>& text);

// A complete outer frame under the profile's first header-check variant.
std::vector<std::uint8_t> board_frame(const direct_print::ProtocolSpec& protocol, std::uint32_t sequence,
                                      std::uint8_t frame_type, const std::vector<std::uint8_t>& payload);

// The status a board shows in each phase of a job, from the profile's
// predicates: every full-status VID at 0, then the first alternative of
// "idle"; while printing the first alternative of the start predicate;
// paused and resumed add those predicates' first alternatives. Dialects
// with the job-result status also carry VIDs 8 (result), 9 (copies) and 10
// (print state).
struct BoardStatusModel {
  direct_print::DirectPrintStatusValues idle;
  direct_print::DirectPrintStatusValues printing;
  direct_print::DirectPrintStatusValues paused;
  direct_print::DirectPrintStatusValues finished;
  direct_print::DirectPrintStatusValues cancelled;
};

BoardStatusModel board_status_model(const direct_print::DirectPrintProfile& profile);

}  // namespace dtf::testing

#include "testing/peers/board_simulator/board_messages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "direct_print/wire/outer_frame.h"

namespace dtf::testing {

using namespace dtf::direct_print;

namespace {

// Writes the first alternative of predicate `name` over `status`.
void apply_predicate(const ProtocolSpec& protocol, const std::string& name, DirectPrintStatusValues& status) {
  const auto it = protocol.status_predicates.find(name);
  if (it == protocol.status_predicates.end() || it->second.empty()) return;
  for (const auto& [vid, value] : it->second.front()) status[vid] = value;
}

}  // namespace

std::vector<InnerRecord> board_status_records(const ProtocolSpec& protocol, const DirectPrintStatusValues& status) {
  std::vector<InnerRecord> records;
  std::uint16_t record_vid = 1;
  for (const auto& [field, value] : status) {
    InnerRecord key{record_vid++, protocol.physical_print_progress.key_value_type, 1, {}};
    put_wire_u64(key.data, field);
    records.push_back(std::move(key));
    // The progress field travels in the value type the profile names for
    // it (a float64 holds the percentage itself); every other field as an
    // int64.
    const DirectPrintPhysicalPrintProgressSpec& progress = protocol.physical_print_progress;
    if (field == progress.field_id && progress.value_type == kValueTypeFloat64) {
      const double percent = static_cast<double>(value);
      std::uint64_t bits = 0;
      std::memcpy(&bits, &percent, sizeof bits);
      InnerRecord real{record_vid++, kValueTypeFloat64, 1, {}};
      put_wire_u64(real.data, bits);
      records.push_back(std::move(real));
    } else if (field == progress.field_id) {
      InnerRecord number = make_int64_record(record_vid++, value);
      number.value_type = progress.value_type;
      records.push_back(std::move(number));
    } else {
      records.push_back(make_int64_record(record_vid++, value));
    }
  }
  return records;
}

void reseal_inner_payload(std::vector<std::uint8_t>& payload) {
  if (payload.size() < kHsppTrailerBytes) return;
  const std::size_t body = payload.size() - kHsppTrailerBytes;
  const std::uint32_t crc = hoson_crc32(payload.data(), body);
  for (int i = 0; i < 4; ++i) payload[body + 18 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

std::vector<std::uint8_t> board_message_payload(const ProtocolSpec& protocol, const CommandTuple& tuple,
                                                std::uint32_t correlation, const std::vector<InnerRecord>& records) {
  std::string error;
  std::vector<std::uint8_t> payload = build_inner_records_payload(protocol, tuple, correlation, records, &error);
  if (payload.empty()) throw std::runtime_error("Board simulator cannot build a message: " + error);
  const auto& kinds = protocol.inner_message_prefixes;
  if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kInnerMessageKindRequest) == kinds.end()) {
    // Another message kind changes the body, so its CRC in the trailer too.
    payload[0] = kinds.front();
    reseal_inner_payload(payload);
  }
  return payload;
}

std::vector<std::uint8_t> board_status_payload(const ProtocolSpec& protocol, const DirectPrintStatusValues& status,
                                               std::uint32_t correlation) {
  return board_message_payload(protocol, protocol.status_triplet, correlation, board_status_records(protocol, status));
}

std::vector<std::uint8_t> board_diagnostic_payload(const ProtocolSpec& protocol, std::int64_t code, std::int64_t level,
                                                   std::int64_t parameter, const std::vector<std::uint8_t>& text) {
  if (!protocol.diagnostics) throw std::runtime_error("Board simulator: the profile declares no diagnostics");
  const DirectPrintDiagnosticSpec& spec = *protocol.diagnostics;
  std::vector<InnerRecord> records;
  records.push_back(InnerRecord{spec.message_record_vid, kValueTypeText, static_cast<std::uint32_t>(text.size()), text});
  records.push_back(make_int64_record(spec.level_record_vid, level));
  records.push_back(make_int64_record(spec.code_record_vid, code));
  records.push_back(make_int64_record(spec.parameter_record_vid, parameter));
  return board_message_payload(protocol, spec.tuple, 0, records);
}

std::vector<std::uint8_t> board_frame(const ProtocolSpec& protocol, std::uint32_t sequence, std::uint8_t frame_type,
                                      const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame =
      build_outer_frame(protocol, sequence, frame_type, payload, protocol.outer_header_checksum_variants.front());
  if (frame.empty()) throw std::runtime_error("Board simulator cannot build an outer frame");
  return frame;
}

BoardStatusModel board_status_model(const DirectPrintProfile& profile) {
  const ProtocolSpec& protocol = profile.protocol;
  const DirectPrintJobFlowSpec& flow = protocol.job_flow;
  BoardStatusModel model;
  for (const std::uint16_t vid : protocol.full_status_vids) model.idle[vid] = 0;
  apply_predicate(protocol, "idle", model.idle);
  model.printing = model.idle;
  apply_predicate(protocol, flow.start_status_predicate, model.printing);
  model.paused = model.printing;
  apply_predicate(protocol, "paused", model.paused);
  model.finished = model.idle;
  model.cancelled = model.idle;
  if (flow.job_result_algorithm == "printexp-v2-result-status-v1") {
    // 8: 1 in progress, 2 cancelled at the printer, 4 finished; 9: copies
    // done; 10: print state, 1 at rest, 2 printing, 3 paused.
    const auto result = [](DirectPrintStatusValues& s, std::int64_t r, std::int64_t copies, std::int64_t state) {
      s[8] = r;
      s[9] = copies;
      s[10] = state;
    };
    result(model.idle, 4, 0, 1);
    result(model.printing, 1, 0, 2);
    result(model.paused, 1, 0, 3);
    result(model.finished, 4, 1, 1);
    result(model.cancelled, 2, 0, 1);
  }
  return model;
}

}  // namespace dtf::testing

#pragma once

// The inner message carried by a semantic outer frame: a 16-byte command
// header, typed records, and a 58-byte trailer that begins with the
// profile's HSPP magic and carries three checks of its own.
//
// Command header (body bytes, little-endian): 0 message kind (2 when we
// send; on receipt one of the profile's inner_message_prefixes), 1-2 zero,
// 3-6 correlation, 7 tuple type, 8 tuple group, 9 zero, 10-11 tuple value,
// 12-15 record count. Each record: VID u16, value type u16, count u32, data.
//
// Trailer (58 bytes after the body): 0-3 HSPP magic, 4 version 1, 5-13
// zero, 14-17 CRC-32 of trailer bytes 26-57, 18-21 CRC-32 of the body,
// 22-25 the folded checksum of trailer bytes 0-21, 26-57 zero.
//
// Everything here is pure: refusals are values, nothing throws for bad
// input, and no state survives a call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/protocol/protocol_spec.h"
#include "direct_print/wire/wire_bytes.h"

namespace dtf::direct_print {

struct ResolvedDirectPrintSettings;

inline constexpr std::size_t kInnerHeaderBytes = 16;
inline constexpr std::size_t kHsppTrailerBytes = 58;
inline constexpr std::size_t kInnerRecordHeaderBytes = 8;
// The message kind of every message this system sends.
inline constexpr std::uint8_t kInnerMessageKindRequest = 2;

// Record value types.
inline constexpr std::uint16_t kValueTypeInt64 = 1;
inline constexpr std::uint16_t kValueTypeFloat64 = 2;
inline constexpr std::uint16_t kValueTypeInt64Array = 3;
inline constexpr std::uint16_t kValueTypeInt64OrArray = 4;
inline constexpr std::uint16_t kValueTypeBytes = 5;
inline constexpr std::uint16_t kValueTypeText = 6;
inline constexpr std::uint16_t kValueTypeUint32Array = 8;

// The data length of a record of `value_type` and `count`: 8 for types 1
// and 2; count x 8 for 3; 8 for type 4 with a count of 0 or 1, else count x
// 8; count for 5 and 6; count x 4 for 8. Computed in 64 bits, so a count
// near 2^32 cannot wrap. Empty for an unsupported type (0, 7, above 8).
std::optional<std::uint64_t> inner_record_data_length(std::uint16_t value_type, std::uint32_t count);

struct InnerRecord {
  std::uint16_t vid = 0;
  std::uint16_t value_type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> data;

  // Types 1, 3, 4 with exactly 8 data bytes, as a signed little-endian value.
  std::optional<std::int64_t> int_value() const;
  // Type 2 with exactly 8 data bytes.
  std::optional<double> double_value() const;
  // Type 6 whose data length equals its count: the bytes up to the first
  // zero byte.
  std::optional<std::string> string_value() const;

  friend bool operator==(const InnerRecord&, const InnerRecord&) = default;
};

// A signed 64-bit record (type 1, count 1).
InnerRecord make_int64_record(std::uint16_t vid, std::int64_t value);

struct InnerMessage {
  std::uint32_t correlation = 0;
  CommandTuple tuple;
  // In wire order; VIDs unique.
  std::vector<InnerRecord> records;

  // The record with `vid`, or null.
  const InnerRecord* find(std::uint16_t vid) const;
};

struct InnerEnvelope {
  std::uint32_t correlation = 0;
  CommandTuple tuple;
  // The whole body, command header included, trailer removed.
  std::vector<std::uint8_t> body;
};

struct InnerParseResult {
  std::optional<InnerMessage> message;
  std::string error;
  // Set when parsing failed inside the record list: the failing index and
  // the fields of the last record header read.
  std::optional<std::uint32_t> failed_record_index;
  std::optional<std::uint16_t> failed_record_vid;
  std::optional<std::uint16_t> failed_record_value_type;
  std::optional<std::uint32_t> failed_record_count_or_length;
};

// The trailer's folded checksum: the overlapping little-endian words that
// start at offsets 0 .. n/2-1, the middle byte once more when n is odd,
// folded to 16 bits and complemented to 32 (so the high half is all ones).
// 0 for null bytes with a nonzero length.
std::uint32_t hoson_hspp_folded_sum(const std::uint8_t* bytes, std::size_t length);

// Checks the trailer and the command header.
std::optional<InnerEnvelope> parse_inner_envelope(const ProtocolSpec& protocol, const std::vector<std::uint8_t>& payload,
                                                  std::string* error = nullptr);

// Checks the envelope and reads every record.
InnerParseResult parse_inner_message(const ProtocolSpec& protocol, const std::vector<std::uint8_t>& payload);

// A request of `tuple` carrying `records`, trailer appended. Empty with the
// reason in `error` for a duplicate VID, an unsupported value type or data
// that does not match its type and count.
std::vector<std::uint8_t> build_inner_records_payload(const ProtocolSpec& protocol, const CommandTuple& tuple,
                                                      std::uint32_t correlation, const std::vector<InnerRecord>& records,
                                                      std::string* error = nullptr);

// The payload of a profile command: its tuple followed by its raw suffix
// (which supplies the record count and any records), or by the records of
// its int32 templates ("constant" values, or "setting_boolean" values taken
// from `settings`). Empty with the reason in `error` on refusal.
std::vector<std::uint8_t> build_control_payload(const ProtocolSpec& protocol, const CommandSpec& command,
                                                std::uint32_t correlation, std::string* error = nullptr,
                                                const ResolvedDirectPrintSettings* settings = nullptr);

}  // namespace dtf::direct_print

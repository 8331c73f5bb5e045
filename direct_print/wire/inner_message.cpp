#include "direct_print/wire/inner_message.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "direct_print/settings/resolved_settings.h"
#include "direct_print/wire/outer_frame.h"

namespace dtf::direct_print {

namespace {

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

void put_command_header(std::vector<std::uint8_t>& body, const CommandTuple& tuple, std::uint32_t correlation) {
  body.push_back(kInnerMessageKindRequest);
  body.push_back(0);
  body.push_back(0);
  put_wire_u32(body, correlation);
  body.push_back(tuple.type);
  body.push_back(tuple.group);
  body.push_back(0);
  put_wire_u16(body, tuple.value);
}

// Appends the trailer: magic, version 1, the CRC of the 32 zero bytes at
// its end, the body CRC, the folded checksum of its first 22 bytes.
std::vector<std::uint8_t> build_hspp_payload(const ProtocolSpec& protocol, std::vector<std::uint8_t> body) {
  std::uint8_t trailer[kHsppTrailerBytes] = {};
  std::memcpy(trailer, protocol.hspp_magic.data(), 4);
  trailer[4] = 1;
  const std::uint32_t tail_crc = hoson_crc32(trailer + 26, 32);
  const std::uint32_t body_crc = hoson_crc32(body.data(), body.size());
  for (int i = 0; i < 4; ++i) {
    trailer[14 + i] = static_cast<std::uint8_t>(tail_crc >> (8 * i));
    trailer[18 + i] = static_cast<std::uint8_t>(body_crc >> (8 * i));
  }
  const std::uint32_t folded = hoson_hspp_folded_sum(trailer, 22);
  trailer[22] = static_cast<std::uint8_t>(folded & 0xFF);
  trailer[23] = static_cast<std::uint8_t>((folded >> 8) & 0xFF);
  trailer[24] = 0xFF;
  trailer[25] = 0xFF;
  body.insert(body.end(), trailer, trailer + kHsppTrailerBytes);
  return body;
}

}  // namespace

std::optional<std::uint64_t> inner_record_data_length(std::uint16_t value_type, std::uint32_t count) {
  const std::uint64_t n = count;
  switch (value_type) {
    case kValueTypeInt64:
    case kValueTypeFloat64:
      return 8;
    case kValueTypeInt64Array:
      return n * 8;
    case kValueTypeInt64OrArray:
      return n <= 1 ? 8 : n * 8;
    case kValueTypeBytes:
    case kValueTypeText:
      return n;
    case kValueTypeUint32Array:
      return n * 4;
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> InnerRecord::int_value() const {
  if (value_type != kValueTypeInt64 && value_type != kValueTypeInt64Array && value_type != kValueTypeInt64OrArray) {
    return std::nullopt;
  }
  if (data.size() != 8) return std::nullopt;
  return static_cast<std::int64_t>(wire_u64(data.data()));
}

std::optional<double> InnerRecord::double_value() const {
  if (value_type != kValueTypeFloat64 || data.size() != 8) return std::nullopt;
  const std::uint64_t bits = wire_u64(data.data());
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::optional<std::string> InnerRecord::string_value() const {
  if (value_type != kValueTypeText || data.size() != count) return std::nullopt;
  const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  return std::string(data.begin(), end);
}

InnerRecord make_int64_record(std::uint16_t vid, std::int64_t value) {
  InnerRecord record{vid, kValueTypeInt64, 1, {}};
  put_wire_u64(record.data, static_cast<std::uint64_t>(value));
  return record;
}

const InnerRecord* InnerMessage::find(std::uint16_t vid) const {
  for (const InnerRecord& record : records) {
    if (record.vid == vid) return &record;
  }
  return nullptr;
}

std::uint32_t hoson_hspp_folded_sum(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr && length != 0) return 0;
  // Words start at every byte offset of the first half, so only about the
  // first half of the bytes takes part; over a trailer that is the magic,
  // version and zeros, never the CRC fields.
  const std::size_t half = length / 2;
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < half; ++k) sum += wire_u16(bytes + k);
  if (length % 2 != 0) sum += bytes[half];
  while (sum > 0xFFFF) sum = (sum >> 16) + (sum & 0xFFFF);
  return ~static_cast<std::uint32_t>(sum);
}

std::optional<InnerEnvelope> parse_inner_envelope(const ProtocolSpec& protocol, const std::vector<std::uint8_t>& payload,
                                                  std::string* error) {
  if (payload.size() < kHsppTrailerBytes) {
    set_error(error, "Hoson inner payload is shorter than the HSPP trailer.");
    return std::nullopt;
  }
  const std::size_t body_bytes = payload.size() - kHsppTrailerBytes;
  const std::uint8_t* trailer = payload.data() + body_bytes;
  if (std::memcmp(trailer, protocol.hspp_magic.data(), 4) != 0) {
    set_error(error, "Hoson inner payload has an invalid HSPP magic.");
    return std::nullopt;
  }
  if (trailer[4] != 1) {
    set_error(error, "Hoson HSPP trailer version is unsupported.");
    return std::nullopt;
  }
  if (hoson_crc32(trailer + 26, 32) != wire_u32(trailer + 14)) {
    set_error(error, "Hoson HSPP tail CRC mismatch.");
    return std::nullopt;
  }
  if (hoson_crc32(payload.data(), body_bytes) != wire_u32(trailer + 18)) {
    set_error(error, "Hoson HSPP body CRC mismatch.");
    return std::nullopt;
  }
  if (wire_u32(trailer + 22) != hoson_hspp_folded_sum(trailer, 22)) {
    set_error(error, "Hoson HSPP folded checksum mismatch.");
    return std::nullopt;
  }
  const std::uint8_t* body = payload.data();
  const auto& prefixes = protocol.inner_message_prefixes;
  if (body_bytes < kInnerHeaderBytes || std::find(prefixes.begin(), prefixes.end(), body[0]) == prefixes.end() ||
      body[1] != 0 || body[2] != 0 || body[9] != 0) {
    set_error(error, "Hoson inner command header is invalid.");
    return std::nullopt;
  }
  InnerEnvelope envelope;
  envelope.correlation = wire_u32(body + 3);
  envelope.tuple = CommandTuple{body[7], body[8], wire_u16(body + 10)};
  envelope.body.assign(body, body + body_bytes);
  return envelope;
}

InnerParseResult parse_inner_message(const ProtocolSpec& protocol, const std::vector<std::uint8_t>& payload) {
  InnerParseResult result;
  std::optional<InnerEnvelope> envelope = parse_inner_envelope(protocol, payload, &result.error);
  if (!envelope) return result;
  const std::vector<std::uint8_t>& body = envelope->body;
  const std::uint32_t count = wire_u32(body.data() + 12);

  InnerMessage message;
  message.correlation = envelope->correlation;
  message.tuple = envelope->tuple;
  // The count is the board's claim: reserve no more than the body can hold.
  message.records.reserve(std::min<std::size_t>(count, (body.size() - kInnerHeaderBytes) / kInnerRecordHeaderBytes));
  std::set<std::uint16_t> seen;
  std::size_t offset = kInnerHeaderBytes;
  const auto fail = [&](std::uint32_t index, const char* text) {
    result.error = text;
    result.failed_record_index = index;
    return result;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    if (body.size() - offset < kInnerRecordHeaderBytes) {
      return fail(i, "Hoson record header exceeds the validated HSPP body.");
    }
    const std::uint8_t* header = body.data() + offset;
    InnerRecord record;
    record.vid = wire_u16(header);
    record.value_type = wire_u16(header + 2);
    record.count = wire_u32(header + 4);
    result.failed_record_vid = record.vid;
    result.failed_record_value_type = record.value_type;
    result.failed_record_count_or_length = record.count;
    offset += kInnerRecordHeaderBytes;
    const auto length = inner_record_data_length(record.value_type, record.count);
    if (!length) return fail(i, "Hoson record uses an unsupported value type.");
    // Compared as 64-bit values before anything is read or allocated.
    if (*length > body.size() - offset) return fail(i, "Hoson record data exceeds the validated HSPP body.");
    if (!seen.insert(record.vid).second) return fail(i, "Hoson inner message contains a duplicate VID.");
    const auto data_bytes = static_cast<std::size_t>(*length);
    record.data.assign(body.begin() + static_cast<std::ptrdiff_t>(offset),
                       body.begin() + static_cast<std::ptrdiff_t>(offset + data_bytes));
    offset += data_bytes;
    message.records.push_back(std::move(record));
  }
  result.failed_record_vid.reset();
  result.failed_record_value_type.reset();
  result.failed_record_count_or_length.reset();
  if (offset != body.size()) {
    result.error = "Hoson inner body contains unparsed or missing bytes.";
    return result;
  }
  result.message = std::move(message);
  return result;
}

std::vector<std::uint8_t> build_inner_records_payload(const ProtocolSpec& protocol, const CommandTuple& tuple,
                                                      std::uint32_t correlation, const std::vector<InnerRecord>& records,
                                                      std::string* error) {
  std::vector<std::uint8_t> body;
  put_command_header(body, tuple, correlation);
  if (records.size() > std::numeric_limits<std::uint32_t>::max()) {
    set_error(error, "Hoson record count exceeds the wire domain.");
    return {};
  }
  put_wire_u32(body, static_cast<std::uint32_t>(records.size()));
  std::set<std::uint16_t> seen;
  for (const InnerRecord& record : records) {
    if (!seen.insert(record.vid).second) {
      set_error(error, "Hoson record list contains a duplicate VID.");
      return {};
    }
    const auto length = inner_record_data_length(record.value_type, record.count);
    if (!length) {
      set_error(error, "Hoson record uses an unsupported value type.");
      return {};
    }
    if (*length != record.data.size()) {
      set_error(error, "Hoson record data length does not match its declared type/count.");
      return {};
    }
    put_wire_u16(body, record.vid);
    put_wire_u16(body, record.value_type);
    put_wire_u32(body, record.count);
    body.insert(body.end(), record.data.begin(), record.data.end());
  }
  return build_hspp_payload(protocol, std::move(body));
}

std::vector<std::uint8_t> build_control_payload(const ProtocolSpec& protocol, const CommandSpec& command,
                                                std::uint32_t correlation, std::string* error,
                                                const ResolvedDirectPrintSettings* settings) {
  if (command.records.empty()) {
    std::vector<std::uint8_t> body;
    put_command_header(body, command.tuple, correlation);
    body.insert(body.end(), command.suffix.begin(), command.suffix.end());
    if (body.size() < kInnerHeaderBytes) {
      set_error(error, "Control command suffix does not form a complete command body.");
      return {};
    }
    return build_hspp_payload(protocol, std::move(body));
  }
  std::vector<InnerRecord> records;
  records.reserve(command.records.size());
  for (const RecordTemplate& record : command.records) {
    std::optional<std::int64_t> value;
    if (record.source == "setting_boolean") {
      // The template's text value names the setting.
      if (record.type == RecordValueType::int32 && settings != nullptr && record.value &&
          std::holds_alternative<std::string>(*record.value)) {
        if (const auto flag = settings->boolean(std::get<std::string>(*record.value))) value = *flag ? 1 : 0;
      }
      if (!value) {
        set_error(error, "Control command boolean setting is missing or invalid.");
        return {};
      }
    } else if (record.type == RecordValueType::int32 && record.source == "constant" && record.value &&
               std::holds_alternative<std::int64_t>(*record.value)) {
      value = std::get<std::int64_t>(*record.value);
    } else {
      set_error(error, "Control command record has an unsupported scalar source or type.");
      return {};
    }
    records.push_back(make_int64_record(record.vid, *value));
  }
  return build_inner_records_payload(protocol, command.tuple, correlation, records, error);
}

}  // namespace dtf::direct_print

#include "direct_print/wire/status_decode.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dtf::direct_print {

namespace {

constexpr const char* kStatusPairsDecoder = "printexp-status-pairs-v1";
// In grouped dialects the board sends its print state as a one-byte text.
constexpr std::uint16_t kGroupedTextStateVid = 41;

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

bool is_integer_type(std::uint16_t value_type) {
  return value_type == kValueTypeInt64 || value_type == kValueTypeInt64Array || value_type == kValueTypeInt64OrArray;
}

// Walks the key/value pairs and checks every key: its value type, an
// integer within the 16-bit field domain, and no repetition. `visit`
// returns true to stop the walk. The error is empty when every key passed.
template <typename Visit>
std::string walk_status_pairs(const InnerMessage& message, const ProtocolSpec& protocol, Visit visit) {
  std::set<std::uint16_t> keys;
  for (std::size_t i = 0; i + 1 < message.records.size(); i += 2) {
    const InnerRecord& key = message.records[i];
    const InnerRecord& value = message.records[i + 1];
    if (key.value_type != protocol.physical_print_progress.key_value_type) {
      return "PrintExp status-pair key uses an unexpected value type.";
    }
    const bool in_domain = is_integer_type(key.value_type) && key.data.size() == 8 &&
                           std::all_of(key.data.begin() + 2, key.data.end(), [](std::uint8_t b) { return b == 0; });
    if (!in_domain) return "PrintExp status-pair key is outside the semantic field domain.";
    const auto field = static_cast<std::uint16_t>(key.data[0] | (key.data[1] << 8));
    if (!keys.insert(field).second) return "PrintExp status-pair payload contains a duplicate semantic field.";
    if (visit(field, value)) break;
  }
  return {};
}

// The value of a status field, or nothing when its record has another form.
std::optional<std::int64_t> status_field_value(std::uint16_t field, const InnerRecord& value, bool grouped) {
  if (grouped && field == kGroupedTextStateVid) {
    const bool text = value.value_type == kValueTypeText && value.count != 0 && value.count == value.data.size();
    const bool integer = value.value_type == kValueTypeInt64 && value.count == 1 && value.data.size() == 8;
    if (text || integer) return value.data[0];
    return std::nullopt;
  }
  return value.int_value();
}

}  // namespace

std::optional<DirectPrintStatusValues> decode_integer_status(const InnerMessage& message, const ProtocolSpec& protocol,
                                                             bool* complete, std::string* error) {
  if (complete) *complete = false;
  if (!(message.tuple == protocol.status_triplet)) {
    set_error(error, "Hoson inner message is not the profile's status tuple.");
    return std::nullopt;
  }
  if (protocol.physical_print_progress.decoder != kStatusPairsDecoder) {
    set_error(error, "Direct Print profile uses an unsupported status decoder.");
    return std::nullopt;
  }
  if (message.records.size() % 2 != 0) {
    set_error(error, "PrintExp status-pair payload has an odd record count.");
    return std::nullopt;
  }
  const bool grouped = protocol.job_flow.grouped_current_configuration;
  DirectPrintStatusValues status;
  const std::string walk_error = walk_status_pairs(message, protocol, [&](std::uint16_t field, const InnerRecord& value) {
    if (const auto number = status_field_value(field, value, grouped)) status[field] = *number;
    return false;
  });
  if (!walk_error.empty()) {
    if (error) *error = walk_error;
    return std::nullopt;
  }
  if (complete) {
    *complete = std::all_of(protocol.full_status_vids.begin(), protocol.full_status_vids.end(),
                            [&](std::uint16_t vid) { return status.contains(vid); });
  }
  if (error) error->clear();
  return status;
}

std::optional<double> decode_physical_print_progress(const InnerMessage& message, const ProtocolSpec& protocol,
                                                     std::string* error) {
  const DirectPrintPhysicalPrintProgressSpec& spec = protocol.physical_print_progress;
  if (!(message.tuple == protocol.status_triplet)) {
    set_error(error, "Hoson inner message is not the profile's status tuple.");
    return std::nullopt;
  }
  if (spec.decoder != kStatusPairsDecoder) {
    set_error(error, "Direct Print profile uses an unsupported physical progress decoder.");
    return std::nullopt;
  }
  if (message.records.size() % 2 != 0) {
    set_error(error, "PrintExp status-pair payload has an odd record count.");
    return std::nullopt;
  }
  std::optional<double> progress;
  const char* field_error = nullptr;
  bool found = false;
  const std::string walk_error = walk_status_pairs(message, protocol, [&](std::uint16_t field, const InnerRecord& value) {
    if (field != spec.field_id) return false;
    found = true;
    if (value.value_type != spec.value_type) {
      field_error = "PrintExp physical progress field uses an unexpected value type.";
      return true;
    }
    double number = std::nan("");
    if (value.value_type == kValueTypeFloat64) {
      if (const auto v = value.double_value()) number = *v;
    } else if (const auto v = value.int_value()) {
      number = static_cast<double>(*v);
    }
    if (!std::isfinite(number)) {
      field_error = "PrintExp physical progress field is not a finite scalar.";
    } else if (number < spec.minimum_percent || number > spec.maximum_percent) {
      field_error = "PrintExp physical progress field is outside the profile bounds.";
    } else {
      progress = number;
    }
    return true;
  });
  if (!walk_error.empty()) {
    if (error) *error = walk_error;
    return std::nullopt;
  }
  if (field_error != nullptr) {
    set_error(error, field_error);
    return std::nullopt;
  }
  if (!found) {
    set_error(error, "PrintExp status-pair payload is missing the physical progress field.");
    return std::nullopt;
  }
  if (error) error->clear();
  return progress;
}

}  // namespace dtf::direct_print

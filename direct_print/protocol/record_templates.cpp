#include <set>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

RecordValueType record_type(const Json& value, const std::string& path) {
  static const std::pair<const char*, RecordValueType> kTypes[] = {
      {"int32", RecordValueType::int32},       {"float64", RecordValueType::float64},
      {"byte", RecordValueType::byte},         {"string64", RecordValueType::string64},
      {"fixed_string", RecordValueType::fixed_string}, {"float32_array", RecordValueType::float32_array},
      {"bytes", RecordValueType::bytes},
  };
  const std::string text = string_value(value, path, false);
  for (const auto& [name, type] : kTypes) {
    if (text == name) return type;
  }
  invalid(path, "unsupported record type");
}

// The template's own value, by its JSON kind; it is not checked against
// the record type, which the job builder does when it builds the record.
void read_template_value(const Json& value, const std::string& path, RecordTemplate& record) {
  if (value.is_object()) {
    if (value.empty()) invalid(path, "object value must not be empty");
    for (const auto& [name, member] : value.items()) record.value_map[name] = number_value(member, member_path(path, name));
  } else if (value.is_number_integer()) {
    record.value = integer_value<std::int64_t>(value, path, kAnyMinimum, kAnyMaximum);
  } else if (value.is_string()) {
    record.value = value.get<std::string>();
  } else if (value.is_number_float()) {
    record.value = number_value(value, path);
  } else {
    invalid(path, "unsupported template value");
  }
}

RecordTemplate record_template(const Json& value, const std::string& path) {
  exact_keys(value, {"vid", "type", "source"}, {"length", "value", "value_hex"}, path);
  RecordTemplate record;
  record.vid = integer_value<std::uint16_t>(value.at("vid"), member_path(path, "vid"), 0, 65535);
  record.type = record_type(value.at("type"), member_path(path, "type"));
  const std::string length_path = member_path(path, "length");
  if (record.type == RecordValueType::fixed_string) {
    if (!has_key(value, "length")) invalid(length_path, "fixed_string requires a length");
    record.length = integer_value<std::uint32_t>(value.at("length"), length_path, 1, 4096);
  } else if (has_key(value, "length")) {
    invalid(length_path, "length is valid only for fixed_string");
  }
  record.source = string_value(value.at("source"), member_path(path, "source"), false);

  if (has_key(value, "value") && has_key(value, "value_hex")) {
    invalid(path, "record template cannot contain both value and value_hex");
  }
  if (has_key(value, "value")) read_template_value(value.at("value"), member_path(path, "value"), record);
  if (has_key(value, "value_hex")) {
    const std::string hex_path = member_path(path, "value_hex");
    record.value_hex = hex_bytes(value.at("value_hex"), hex_path);
    if (record.type != RecordValueType::bytes || record.value_hex.empty()) {
      invalid(hex_path, "value_hex requires a non-empty bytes record");
    }
  }
  if (record.source == "constant") {
    if (!record.value && record.value_map.empty() && record.value_hex.empty()) {
      invalid(path, "constant record requires value");
    }
    if (record.type == RecordValueType::bytes && record.value_hex.empty()) {
      invalid(path, "constant bytes records require value_hex");
    }
  }
  return record;
}

}  // namespace

std::vector<RecordTemplate> records(const Json& value, const std::string& path) {
  if (!value.is_array() || value.empty()) invalid(path, "expected non-empty record array");
  std::vector<RecordTemplate> out;
  out.reserve(value.size());
  std::set<std::uint16_t> vids;
  for (std::size_t i = 0; i < value.size(); ++i) {
    RecordTemplate record = record_template(value[i], element_path(path, i));
    if (!vids.insert(record.vid).second) invalid(path, "duplicate VID");
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace dtf::direct_print::profile_detail

#include "direct_print/profile/profile_values_internal.h"

#include <cmath>
#include <set>

#include "core/foundation/string_util.h"

namespace dtf::direct_print::profile_detail {

void invalid(const std::string& path, std::string_view reason) {
  std::string text;
  text.reserve(path.size() + 2 + reason.size());
  text.append(path).append(": ").append(reason);
  throw std::runtime_error(text);
}

std::string member_path(const std::string& path, std::string_view key) {
  std::string out;
  out.reserve(path.size() + 1 + key.size());
  out.append(path).append(".").append(key);
  return out;
}

std::string element_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

const Json& require_object(const Json& parent, const char* key, const std::string& path) {
  if (parent.is_object()) {
    const auto it = parent.find(key);
    if (it != parent.end() && it->is_object()) return *it;
  }
  invalid(member_path(path, key), "required object is missing or has the wrong type");
}

void exact_keys(const Json& value, std::initializer_list<const char*> required,
                std::initializer_list<const char*> optional, const std::string& path) {
  if (!value.is_object()) invalid(path, "expected object");
  std::set<std::string_view> allowed;
  for (const char* key : required) {
    allowed.insert(key);
    if (!value.contains(key)) invalid(member_path(path, key), "required key is missing");
  }
  for (const char* key : optional) allowed.insert(key);
  // The library keeps an object's keys in ascending byte order, so the
  // first unknown key met is the smallest.
  for (const auto& [key, member] : value.items()) {
    if (!allowed.contains(key)) invalid(member_path(path, key), "unknown key");
  }
}

bool has_key(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

std::string string_value(const Json& value, const std::string& path, bool allow_empty) {
  if (!value.is_string()) invalid(path, "expected string");
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() && !allow_empty) invalid(path, "must not be empty");
  return text;
}

std::uint64_t integer_bits(const Json& value, const std::string& path, std::int64_t minimum, std::uint64_t maximum) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if ((minimum > 0 && u < static_cast<std::uint64_t>(minimum)) || u > maximum) {
      invalid(path, "integer is out of range");
    }
    return u;
  }
  if (value.is_number_integer()) {
    const auto s = value.get<std::int64_t>();
    // A negative value is never above the maximum.
    if (s < minimum || (s >= 0 && static_cast<std::uint64_t>(s) > maximum)) invalid(path, "integer is out of range");
    return static_cast<std::uint64_t>(s);
  }
  invalid(path, "expected integer");
}

double number_value(const Json& value, const std::string& path) {
  double out = 0.0;
  if (value.is_number_unsigned()) {
    out = static_cast<double>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    out = static_cast<double>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    out = value.get<double>();
  } else {
    invalid(path, "expected number");
  }
  if (!std::isfinite(out)) invalid(path, "number must be finite");
  return out;
}

bool boolean_value(const Json& value, const std::string& path) {
  if (!value.is_boolean()) invalid(path, "expected boolean");
  return value.get<bool>();
}

std::vector<std::uint8_t> hex_bytes(const Json& value, const std::string& path,
                                    std::optional<std::size_t> expected_bytes) {
  if (!value.is_string()) invalid(path, "expected string");
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() % 2 != 0) invalid(path, "hex string must contain whole bytes");
  if (expected_bytes && text.size() != *expected_bytes * 2) invalid(path, "hex string has the wrong byte length");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit_value(text[i]);
    const int low = hex_digit_value(text[i + 1]);
    if (high < 0 || low < 0) invalid(path, "contains a non-hexadecimal character");
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

CommandTuple tuple_value(const Json& value, const std::string& path) {
  if (!value.is_array() || value.size() != 3) invalid(path, "expected [type, group, value]");
  CommandTuple tuple;
  tuple.type = integer_value<std::uint8_t>(value[0], path + "[0]", 0, 255);
  tuple.group = integer_value<std::uint8_t>(value[1], path + "[1]", 0, 255);
  tuple.value = integer_value<std::uint16_t>(value[2], path + "[2]", 0, 65535);
  return tuple;
}

bool is_lowercase_sha256(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string sha256_value(const Json& value, const std::string& path) {
  std::string text = string_value(value, path, false);
  if (!is_lowercase_sha256(text)) invalid(path, "expected lowercase SHA-256");
  return text;
}

}  // namespace dtf::direct_print::profile_detail

#pragma once

// The value readers every profile section is read through. Each takes the
// value and its JSON path ("profile", then ".key" or "[index]" per step)
// and either returns the converted value or throws std::runtime_error with
// the text "<path>: <reason>", which the loader shows behind the file name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "direct_print/protocol/command_tuple.h"

namespace dtf::direct_print::profile_detail {

using Json = nlohmann::json;

// The widest bounds an integer reader can be given.
inline constexpr std::int64_t kAnyMinimum = std::numeric_limits<std::int64_t>::min();
inline constexpr std::uint64_t kAnyMaximum = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void invalid(const std::string& path, std::string_view reason);

std::string member_path(const std::string& path, std::string_view key);
std::string element_path(const std::string& path, std::size_t index);

// The member `key` of `parent` when it is an object; path names the parent.
const Json& require_object(const Json& parent, const char* key, const std::string& path);

// The object's key set: every required key present (the first missing one
// in list order is reported), no key outside both lists (the smallest in
// byte order is reported), missing before unknown.
void exact_keys(const Json& value, std::initializer_list<const char*> required,
                std::initializer_list<const char*> optional, const std::string& path);

bool has_key(const Json& object, const char* key);

std::string string_value(const Json& value, const std::string& path, bool allow_empty);

// An integer of either JSON integer kind inside [minimum, maximum], compared
// mathematically; the accepted value is converted to T bit for bit, so a
// signed 64-bit reader given the unsigned maximum keeps all 64 bits.
std::uint64_t integer_bits(const Json& value, const std::string& path, std::int64_t minimum, std::uint64_t maximum);

template <typename T>
T integer_value(const Json& value, const std::string& path, std::int64_t minimum, std::uint64_t maximum) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  return static_cast<T>(integer_bits(value, path, minimum, maximum));
}

double number_value(const Json& value, const std::string& path);

// A JSON boolean, else "expected boolean".
bool boolean_value(const Json& value, const std::string& path);

std::vector<std::uint8_t> hex_bytes(const Json& value, const std::string& path,
                                    std::optional<std::size_t> expected_bytes = std::nullopt);

template <std::size_t N>
std::array<std::uint8_t, N> hex_byte_array(const Json& value, const std::string& path) {
  const std::vector<std::uint8_t> bytes = hex_bytes(value, path, N);
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = bytes[i];
  return out;
}

CommandTuple tuple_value(const Json& value, const std::string& path);

template <typename T, std::size_t N>
std::array<T, N> fixed_integer_array(const Json& value, const std::string& path, std::int64_t minimum,
                                     std::uint64_t maximum) {
  if (!value.is_array() || value.size() != N) invalid(path, "array has the wrong length");
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = integer_value<T>(value[i], element_path(path, i), minimum, maximum);
  return out;
}

// 64 characters of 0-9 and a-f.
bool is_lowercase_sha256(std::string_view text);

// A non-empty string of 64 lowercase hexadecimal digits, else "expected
// lowercase SHA-256".
std::string sha256_value(const Json& value, const std::string& path);

}  // namespace dtf::direct_print::profile_detail

#include "settings/document/settings_readers.h"

#include <cmath>
#include <sstream>

#include "core/foundation/string_util.h"
#include "settings/document/settings_enums.h"

namespace dtf {

namespace {

using json = nlohmann::json;

const json* find_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool fail(std::string& error, std::string_view prefix, std::string_view key, std::string_view phrase) {
  error = settings_member_path(prefix, key);
  error += phrase;
  return false;
}

// As a default output stream writes a float: six significant digits.
std::string float_text(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

std::string settings_member_path(std::string_view prefix, std::string_view key) {
  std::string path;
  path.reserve(prefix.size() + key.size() + 1);
  if (!prefix.empty()) {
    path += prefix;
    path += '.';
  }
  path += key;
  return path;
}

bool read_optional_string(const json& object, const char* key, std::string& out, std::string& error,
                          std::string_view prefix) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (!value->is_string()) return fail(error, prefix, key, " must be a string.");
  const auto& text = value->get_ref<const std::string&>();
  if (text.size() > kMaxSettingsStringBytes) return fail(error, prefix, key, " is too large.");
  out = text;
  return true;
}

bool read_optional_float_range(const json& object, const char* key, float& out, float min, float max,
                               std::string& error, std::string_view prefix) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (!value->is_number()) return fail(error, prefix, key, " must be a finite number.");
  const double number = value->get<double>();
  if (!std::isfinite(number) || number < static_cast<double>(min) || number > static_cast<double>(max)) {
    return fail(error, prefix, key, " must be finite and in range " + float_text(min) + ".." + float_text(max) + ".");
  }
  out = static_cast<float>(number);
  return true;
}

bool read_optional_bool(const json& object, const char* key, bool& out, std::string& error, std::string_view prefix) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (!value->is_boolean()) return fail(error, prefix, key, " must be a boolean.");
  out = value->get<bool>();
  return true;
}

bool read_optional_u32_range(const json& object, const char* key, std::uint32_t& out, std::uint32_t max,
                             std::string& error, std::string_view prefix) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (!value->is_number_integer()) return fail(error, prefix, key, " must be a non-negative integer.");
  if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) {
    return fail(error, prefix, key, " must be non-negative.");
  }
  const auto number = value->get<std::uint64_t>();
  if (number > max) return fail(error, prefix, key, " exceeds maximum " + std::to_string(max) + ".");
  out = static_cast<std::uint32_t>(number);
  return true;
}

bool read_optional_rgb_color(const json& object, const char* key, std::uint32_t& out, std::string& error,
                             std::string_view prefix) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (value->is_string()) {
    std::string_view text = value->get_ref<const std::string&>();
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::uint32_t color = 0;
    bool ok = text.size() == 6;
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
      const int digit = hex_digit_value(text[i]);
      ok = digit >= 0;
      color = (color << 4) | static_cast<std::uint32_t>(digit);
    }
    if (!ok) return fail(error, prefix, key, " must be an RGB color like #112233.");
    out = color;
    return true;
  }
  if (value->is_number_integer()) {
    if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) {
      return fail(error, prefix, key, " must be non-negative.");
    }
    const auto number = value->get<std::uint64_t>();
    if (number > 0xFFFFFFu) return fail(error, prefix, key, " exceeds #ffffff.");
    out = static_cast<std::uint32_t>(number);
    return true;
  }
  return fail(error, prefix, key, " must be an RGB color string or integer.");
}

bool read_optional_string_map(const json& object, const char* key, std::map<std::string, std::string>& out,
                              std::string& error) {
  const json* value = find_member(object, key);
  if (value == nullptr) return true;
  if (!value->is_object()) return fail(error, {}, key, " must be an object.");
  if (value->size() > kMaxSettingsMapEntries) return fail(error, {}, key, " has too many entries.");
  std::map<std::string, std::string> read;
  for (const auto& [name, member] : value->items()) {
    if (name.empty() || name.size() > kMaxSettingsMapKeyBytes || !member.is_string()) {
      return fail(error, key, name, " must be a bounded string setting.");
    }
    const auto& text = member.get_ref<const std::string&>();
    if (text.size() > kMaxSettingsStringBytes) return fail(error, key, name, " is too large.");
    read.emplace(name, text);
  }
  out = std::move(read);
  return true;
}

bool reject_unknown_object_keys(const json& object, std::span<const char* const> allowed, std::string_view prefix,
                                std::string& error, std::vector<std::string>* unrecognized) {
  for (const auto& [name, member] : object.items()) {
    (void)member;
    bool known = false;
    for (const char* candidate : allowed) {
      if (name == candidate) {
        known = true;
        break;
      }
    }
    if (known) continue;
    if (unrecognized == nullptr) return fail(error, prefix, name, " is not a recognized setting.");
    unrecognized->push_back(settings_member_path(prefix, name));
  }
  return true;
}

std::string rgb_hex_color_to_string(std::uint32_t color) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(7, '#');
  for (int i = 0; i < 6; ++i) text[static_cast<std::size_t>(6 - i)] = kDigits[(color >> (4 * i)) & 0xFu];
  return text;
}

std::string fold_settings_token(const std::string& token) {
  // The settings files and the job settings share one token grammar.
  return normalize_text_token(token);
}

}  // namespace dtf

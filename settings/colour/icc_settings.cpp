#include "settings/colour/icc_settings.h"

#include <algorithm>
#include <array>

#include "settings/colour/icc_settings_file.h"
#include "settings/document/settings_readers.h"

namespace dtf {

namespace {

using json = nlohmann::json;

// In this order: the first that an unknown name resembles is reported.
constexpr std::array<std::string_view, 8> kKnownFields = {"schema_version",
                                                          "enabled",
                                                          "input_rgb_profile",
                                                          "input_cmyk_profile",
                                                          "output_profile",
                                                          "output_profile_extra_channel_map",
                                                          "intent",
                                                          "use_bpc"};

// One edit apart: a replaced character, two adjacent characters swapped,
// or one character inserted or deleted.
bool one_edit_apart(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a.size() == b.size()) {
    std::size_t first = a.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      if (count == 0) first = i;
      ++count;
    }
    if (count == 1) return true;
    return count == 2 && first + 1 < a.size() && a[first] == b[first + 1] && a[first + 1] == b[first] &&
           a[first] != b[first];
  }
  const std::string_view& longer = a.size() > b.size() ? a : b;
  const std::string_view& shorter = a.size() > b.size() ? b : a;
  if (longer.size() != shorter.size() + 1) return false;
  std::size_t i = 0;
  while (i < shorter.size() && longer[i] == shorter[i]) ++i;
  return longer.substr(i + 1) == shorter.substr(i);
}

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace

bool is_known_icc_settings_field(std::string_view name) {
  for (const std::string_view known : kKnownFields) {
    if (name == known) return true;
  }
  return false;
}

bool parse_preserved_extension_fields(const IccSettings& settings, json& out, std::string* error) {
  out = json::object();
  const std::string& text = settings.preserved_extension_fields;
  if (text.empty()) return true;
  if (text.size() > kIccSettingsMaxBytes) return fail(error, "preserved ICC extension fields are too large.");
  json parsed;
  try {
    parsed = json::parse(text);
  } catch (const json::parse_error& e) {
    return fail(error, std::string("preserved ICC extension fields are invalid JSON: ") + e.what());
  }
  if (!parsed.is_object()) return fail(error, "preserved ICC extension fields must be a JSON object.");
  for (const auto& [name, value] : parsed.items()) {
    (void)value;
    if (is_known_icc_settings_field(name)) {
      return fail(error, "preserved ICC extension fields must not replace known field '" + name + "'.");
    }
    for (const std::string_view known : kKnownFields) {
      if (one_edit_apart(name, known)) {
        return fail(error, "Unknown ICC settings field '" + name + "' resembles known field '" + std::string(known) +
                               "'. Correct the likely typo before retrying.");
      }
    }
  }
  out = std::move(parsed);
  return true;
}

bool validate_icc_settings(const IccSettings& settings, std::string* error) {
  json extension;
  if (!parse_preserved_extension_fields(settings, extension, error)) return false;
  if (settings.intent >= 4) return fail(error, "intent is outside the supported range.");
  if (settings.input_rgb_profile.size() > kIccMaxTextBytes) return fail(error, "input_rgb_profile is too large.");
  if (settings.input_cmyk_profile.size() > kIccMaxTextBytes) return fail(error, "input_cmyk_profile is too large.");
  if (settings.output_profile.size() > kIccMaxTextBytes) return fail(error, "output_profile is too large.");
  const auto& map = settings.output_profile_extra_channel_map;
  if (map.size() > kIccMaxExtraChannels) {
    return fail(error, "output_profile_extra_channel_map must contain at most " + std::to_string(kIccMaxExtraChannels) +
                           " entries.");
  }
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (map[i].size() > kIccMaxTextBytes) {
      return fail(error, "output_profile_extra_channel_map[" + std::to_string(i) + "] is too large.");
    }
  }
  return true;
}

bool read_optional_string_array(const json& document, const char* key, std::vector<std::string>& out,
                                std::string& error) {
  if (!document.is_object()) return true;
  const auto it = document.find(key);
  if (it == document.end()) return true;
  const std::string name(key);
  if (!it->is_array()) return fail(&error, name + " must be an array.");
  if (it->size() > kIccMaxExtraChannels) {
    return fail(&error, name + " must contain at most " + std::to_string(kIccMaxExtraChannels) + " entries.");
  }
  std::vector<std::string> values;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const json& element = (*it)[i];
    const std::string path = name + "[" + std::to_string(i) + "]";
    if (!element.is_string()) return fail(&error, path + " must be a string.");
    if (element.get_ref<const std::string&>().size() > kIccMaxTextBytes) return fail(&error, path + " is too large.");
    values.push_back(element.get<std::string>());
  }
  out = std::move(values);
  return true;
}

bool read_optional_intent(const json& document, IccIntent& out, std::string& error) {
  if (!document.is_object()) return true;
  const auto it = document.find("intent");
  if (it == document.end()) return true;
  if (!it->is_number_integer()) return fail(&error, "intent must be an integer.");
  const bool in_range = it->is_number_unsigned() ? it->get<std::uint64_t>() <= 3
                                                 : it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() <= 3;
  if (!in_range) return fail(&error, "intent is outside the supported range.");
  out = static_cast<IccIntent>(it->get<std::int64_t>());
  return true;
}

bool icc_settings_from_json_checked(const json& document, IccSettings& out, std::string& error) {
  if (!document.is_object()) return fail(&error, "top-level JSON must be an object.");
  const auto version = document.find("schema_version");
  const bool versioned = version != document.end();
  if (!versioned) {
    for (const auto& [name, value] : document.items()) {
      (void)value;
      if (!is_known_icc_settings_field(name)) {
        return fail(&error, "Unknown unversioned ICC settings field '" + name + "'.");
      }
    }
  } else {
    if (!version->is_number_integer()) return fail(&error, "schema_version must be an integer.");
    // Any value above 1 is reported as 2, the next version; negative
    // values as they are.
    std::int64_t value = 2;
    if (version->is_number_unsigned()) {
      value = static_cast<std::int64_t>(std::min<std::uint64_t>(version->get<std::uint64_t>(), 2));
    } else {
      value = version->get<std::int64_t>();
      if (value >= 0) value = std::min<std::int64_t>(value, 2);
    }
    if (value != 1) return fail(&error, "schema_version has unsupported value " + std::to_string(value) + ".");
  }

  IccSettings settings;
  if (!read_optional_bool(document, "enabled", settings.enabled, error) ||
      !read_optional_string(document, "input_rgb_profile", settings.input_rgb_profile, error) ||
      !read_optional_string(document, "input_cmyk_profile", settings.input_cmyk_profile, error) ||
      !read_optional_string(document, "output_profile", settings.output_profile, error) ||
      !read_optional_string_array(document, "output_profile_extra_channel_map",
                                  settings.output_profile_extra_channel_map, error) ||
      !read_optional_intent(document, settings.intent, error) ||
      !read_optional_bool(document, "use_bpc", settings.use_bpc, error)) {
    return false;
  }
  if (versioned) {
    json extension = json::object();
    for (const auto& [name, value] : document.items()) {
      if (!is_known_icc_settings_field(name)) extension[name] = value;
    }
    if (!extension.empty()) settings.preserved_extension_fields = extension.dump();
  }
  if (!validate_icc_settings(settings, &error)) return false;
  out = std::move(settings);
  return true;
}

}  // namespace dtf

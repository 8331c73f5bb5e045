#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dtf {

// The strict readers every object of settings.json is read with. A reader
// looks up `key` in `object` (case-sensitive); an absent member, or an
// `object` that is not a JSON object, leaves `out` alone and passes. A present
// member is stored only when it is acceptable; otherwise `out` is untouched
// and `error` becomes "<path> <phrase>", where path is `key` alone or
// "<prefix>.<key>". That form is load-bearing: the repairing load finds the
// offending setting by cutting the sentence at its phrase.

// Longest string a settings value may hold, in bytes.
inline constexpr std::size_t kMaxSettingsStringBytes = 32768;
// Members of a string map, and bytes of one member name.
inline constexpr std::size_t kMaxSettingsMapEntries = 256;
inline constexpr std::size_t kMaxSettingsMapKeyBytes = 256;

// "<prefix>.<key>", or `key` for an empty prefix.
std::string settings_member_path(std::string_view prefix, std::string_view key);

bool read_optional_string(const nlohmann::json& object, const char* key, std::string& out, std::string& error,
                          std::string_view prefix = {});
// Any JSON number, finite and within [min, max] (bounds widened to double);
// stored rounded to float.
bool read_optional_float_range(const nlohmann::json& object, const char* key, float& out, float min, float max,
                               std::string& error, std::string_view prefix = {});
bool read_optional_bool(const nlohmann::json& object, const char* key, bool& out, std::string& error,
                        std::string_view prefix = {});
// A JSON integer from 0 to `max`; 3.0 is not an integer.
bool read_optional_u32_range(const nlohmann::json& object, const char* key, std::uint32_t& out, std::uint32_t max,
                             std::string& error, std::string_view prefix = {});
// "#RRGGBB" / "RRGGBB" (either case) or an integer 0..0xFFFFFF.
bool read_optional_rgb_color(const nlohmann::json& object, const char* key, std::uint32_t& out, std::string& error,
                             std::string_view prefix = {});
// An object of at most 256 string members; its paths start with `key`. The
// destination is replaced as a whole, and only when every member passed.
bool read_optional_string_map(const nlohmann::json& object, const char* key, std::map<std::string, std::string>& out,
                              std::string& error);

// Every member of `object` (which must be an object) must be one of
// `allowed`. Without `unrecognized` the first stranger in name order fails
// with "<path> is not a recognized setting."; with it, every stranger's path
// is appended and the call passes.
bool reject_unknown_object_keys(const nlohmann::json& object, std::span<const char* const> allowed,
                                std::string_view prefix, std::string& error,
                                std::vector<std::string>* unrecognized = nullptr);

// "#" and six lower-case hex digits of the low 24 bits.
std::string rgb_hex_color_to_string(std::uint32_t color);

// The form enumeration tokens are compared in: bytes up to 0x20 and "-",
// "." and "_" dropped, ASCII letters lowered. Never stored.
std::string fold_settings_token(const std::string& token);

}  // namespace dtf

#pragma once

#include <string>
#include <string_view>

namespace dtf {

// Wide text holds one UTF-16 code unit per wide character, so a character
// above U+FFFF takes a surrogate pair even where wchar_t is 32 bits wide.
// Both conversions fail as a whole: invalid input gives an empty string, never
// partial text or replacement characters.
std::wstring utf8_to_wide_strict(const std::string& text);
std::string wide_to_utf8_strict(const std::wstring& text);

// The Unicode scalar values of strict UTF-8 (RFC 3629); false, with `out`
// holding a prefix, at the first invalid or cut-short sequence.
bool utf8_to_code_points_strict(std::string_view text, std::u32string& out);

// True for the empty string and for valid UTF-8.
bool is_valid_utf8(const std::string& text);

// True when the text shows the typical damage of UTF-8 that was read in a
// single-byte code page and saved again, or a character lost on the way.
bool has_common_mojibake_markers(const std::string& text);

}  // namespace dtf

#pragma once

// Reading and writing numbers in text the same way under every locale.
// The C library's conversions (strtof, strtod, printf's %f) follow the
// process's numeric locale, which a GUI program takes from the environment:
// under a comma locale "12.5" would be read as 12 with ".5" left over, and
// 12.5 would be written "12,5". Saved settings, documents and action values
// always use '.', so they are read and written here instead.

#include <cstdint>
#include <string>
#include <string_view>

namespace dtf {

// The whole text as one number in the C library's syntax: optional leading
// blanks, optional sign, then a decimal number (".5", "1.", "2e3") or a
// hexadecimal one ("0x1.8p3"), and nothing after it. Infinities and NaN are
// read (callers decide about them). A value too small for a float reads as
// the nearest float (towards 0); one too large is refused. False leaves
// `value` untouched.
bool parse_c_float(std::string_view text, float& value);
bool parse_c_double(std::string_view text, double& value);
// Optional leading blanks, optional sign, base-10 digits, nothing after;
// refused outside the range of the type.
bool parse_c_int32(std::string_view text, std::int32_t& value);
// Optional leading blanks, optional sign, optional "0x", base-16 digits,
// nothing after; a negative value wraps as the C library's strtoul does.
bool parse_c_hex_u64(std::string_view text, std::uint64_t& value);

// `decimals` digits after a '.', like printf's "%.*f" in the C locale.
std::string format_c_fixed(double value, int decimals);

}  // namespace dtf

#pragma once

#include <string>
#include <string_view>

namespace dtf {

// Without leading and trailing bytes of the C space class.
std::string trim_copy(std::string text);

// Every byte passed through the C library's lower-casing.
std::string lower_ascii(std::string text);

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other
// character.
int hex_digit_value(char c);

}  // namespace dtf

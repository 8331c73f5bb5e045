#pragma once

#include <cstdint>
#include <vector>

// Appends the UTF-16 code units of a UTF-8 text to `units`. 1 at the end of
// the text, 0 when the text ends inside a sequence (the units appended so far
// stay) or is missing.
int ConvUtf8ToUtf16(const char* text, std::vector<uint16_t>& units);

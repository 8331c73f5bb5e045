#include "sdk/common/utf16.h"

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Number of continuation bytes a lead byte announces and the value bits it
// carries; -1 for 0xFE and 0xFF, which start nothing.
int sequence_length(unsigned char lead, uint32_t& bits) {
  if (lead < 0x80) return bits = lead, 0;
  if ((lead & 0xE0) == 0xC0) return bits = lead & 0x1F, 1;
  if ((lead & 0xF0) == 0xE0) return bits = lead & 0x0F, 2;
  if ((lead & 0xF8) == 0xF0) return bits = lead & 0x07, 3;
  if ((lead & 0xFC) == 0xF8) return bits = lead & 0x03, 4;
  if ((lead & 0xFE) == 0xFC) return bits = lead & 0x01, 5;
  return -1;
}

void append_code_point(uint32_t cp, std::vector<uint16_t>& units) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    units.push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
  } else {
    units.push_back(static_cast<uint16_t>(cp & 0xFFFF));
  }
}

}  // namespace

int ConvUtf8ToUtf16(const char* text, std::vector<uint16_t>& units) {
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    // Stray continuation bytes where a lead byte belongs are skipped.
    while (is_continuation(*p)) ++p;
    if (*p == 0) return 0;
    uint32_t cp = 0;
    const int more = sequence_length(*p++, cp);
    if (more < 0) continue;  // 0xFE and 0xFF carry no code point
    bool complete = true;
    for (int i = 0; i < more; ++i) {
      if (*p == 0) return 0;
      if (!is_continuation(*p)) {
        // A sequence cut short: its lead is dropped and the byte that broke
        // it starts the next one, so nothing is read past the terminator.
        complete = false;
        break;
      }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    if (complete) append_code_point(cp, units);
  }
  return 1;
}

#include "core/foundation/diagnostic_text.h"

#include <algorithm>

namespace dtf {

namespace {
bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }
}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = at(0);
  std::size_t len = 0;
  unsigned char second_min = 0x80, second_max = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < len) return 0;
  if (at(1) < second_min || at(1) > second_max) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  return len;
}

std::string diagnostic_utf8_text(std::string_view text, std::size_t max_bytes, std::string_view marker) {
  std::string out;
  out.reserve(std::min(max_bytes, text.size()));
  bool replaced = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos >= max_bytes) break;
    const std::size_t len = utf8_sequence_length(text, pos);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      replaced = true;
      ++pos;
      continue;
    }
    if (len > max_bytes - pos) break;
    out.append(text.substr(pos, len));
    pos += len;
  }
  if (replaced) out += "[invalid-utf8]";
  if (pos < text.size()) out.append(marker);
  return out;
}

std::string log_line_text(std::string_view text) {
  const std::string valid = diagnostic_utf8_text(text);
  std::string out;
  out.reserve(valid.size());
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace dtf

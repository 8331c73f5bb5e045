#include "core/foundation/strict_text.h"

#include <string_view>

#include "core/foundation/diagnostic_text.h"

namespace dtf {

bool utf8_to_code_points_strict(std::string_view text, std::u32string& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t len = utf8_sequence_length(text, pos);
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
    switch (len) {
      case 1:
        out.push_back(byte(0));
        break;
      case 2:
        out.push_back(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
        break;
      case 3:
        out.push_back(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
        break;
      case 4:
        out.push_back(((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                      (byte(3) & 0x3F));
        break;
      default:
        return false;
    }
    pos += len;
  }
  return true;
}

std::wstring utf8_to_wide_strict(const std::string& text) {
  std::u32string code_points;
  if (!utf8_to_code_points_strict(text, code_points)) return {};
  std::wstring out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string wide_to_utf8_strict(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(text[i]);
    std::uint32_t cp = unit;
    // Each wide character is one UTF-16 code unit; anything wider is not
    // UTF-16 and fails the conversion like a lone surrogate.
    if (unit > 0xFFFF || (unit >= 0xDC00 && unit <= 0xDFFF)) return {};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size()) return {};
      const auto low = static_cast<std::uint32_t>(text[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return {};
      cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool is_valid_utf8(const std::string& text) { return text.empty() || !utf8_to_wide_strict(text).empty(); }

bool has_common_mojibake_markers(const std::string& text) {
  // What common characters become when their UTF-8 bytes are read as
  // Windows-1252 or Latin-1 and written back as UTF-8, plus the traces of a
  // character lost on the way (U+FFFD, a Cyrillic lead byte before '?').
  static constexpr std::string_view kMarkers[] = {
      "\xC3\x90",                          // Ð: Cyrillic lead byte 0xD0
      "\xC3\x91",                          // Ñ: Cyrillic lead byte 0xD1
      "\xC3\x83",                          // Ã: lead byte 0xC3
      "\xC3\x82",                          // Â: lead byte 0xC2
      "\xC3\xAF\xC2\xBB\xC2\xBF",          // ï»¿: byte-order mark
      "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9D",  // U+2014
      "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9C",  // U+2013
      "\xC3\xA2\xE2\x82\xAC\xCB\x9C",      // U+2018
      "\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2",  // U+2019
      "\xC3\xA2\xE2\x82\xAC\xC5\x93",      // U+201C
      "\xC3\xA2\xE2\x82\xAC\xC2\x9D",      // U+201D
      "\xEF\xBF\xBD",                      // U+FFFD
      "\xD0?",                             // Cyrillic character with its second byte lost
      "\xD1?",
  };
  const std::string_view view(text);
  for (const std::string_view marker : kMarkers) {
    if (view.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace dtf

#include "core/foundation/base64.h"

#include <cstdint>

namespace dtf {
namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The RFC 4648 alphabet value of a character, or -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool base64_decode(std::string_view text, std::string& bytes, std::string& reason) {
  std::string compact;
  compact.reserve(text.size());
  for (const char c : text) {
    if (!is_white_space(c)) compact += c;
  }
  if (compact.size() % 4 != 0) {
    reason = "Invalid base64 payload length.";
    return false;
  }
  bytes.clear();
  bytes.reserve(compact.size() / 4 * 3);
  for (std::size_t g = 0; g < compact.size(); g += 4) {
    std::uint32_t v = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = compact[g + k];
      if (c == '=') {
        if (k == 3 && padding >= 2) {
          reason = "Invalid base64 padding.";
          return false;
        }
        ++padding;
        v <<= 6;
        continue;
      }
      const int value = base64_value(c);
      if (value < 0 || padding > 0) {
        reason = "Invalid base64 payload.";
        return false;
      }
      v = v << 6 | static_cast<std::uint32_t>(value);
    }
    if (padding > 0 && g + 4 != compact.size()) {
      reason = "Invalid base64 padding position.";
      return false;
    }
    bytes += static_cast<char>(v >> 16);
    if (padding < 2) bytes += static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(v & 0xFF);
  }
  return true;
}

}  // namespace dtf

#include "core/foundation/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace dtf {
namespace {

bool c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading blanks and one sign off the text; true when the sign was '-'.
bool strip_blanks_and_sign(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && c_space(text[i])) ++i;
  text.remove_prefix(i);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return negative;
}

bool hex_prefix(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

template <typename Real>
bool parse_real(std::string_view text, Real& value) {
  const bool negative = strip_blanks_and_sign(text);
  // from_chars takes no sign of its own here: a second sign is a refusal,
  // as it is for the C library.
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  std::chars_format format = std::chars_format::general;
  if (hex_prefix(text)) {
    text.remove_prefix(2);
    format = std::chars_format::hex;
    if (text.front() == '+' || text.front() == '-') return false;
  }
  const char* const end = text.data() + text.size();
  Real parsed{};
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, format);
  if (ec == std::errc::result_out_of_range && ptr == end) {
    // Too small for the type: the C library gives the nearest value towards
    // zero; too large: refused. Decide by reading it wider.
    long double wide = 0;
    auto [wide_ptr, wide_ec] = std::from_chars(text.data(), end, wide, format);
    if (wide_ec != std::errc() || wide_ptr != end) return false;
    if (std::fabs(wide) >= 1.0L) return false;
    parsed = static_cast<Real>(wide);
    ec = std::errc();
  }
  if (ec != std::errc() || ptr != end) return false;
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace

bool parse_c_float(std::string_view text, float& value) { return parse_real(text, value); }

bool parse_c_double(std::string_view text, double& value) { return parse_real(text, value); }

bool parse_c_int32(std::string_view text, std::int32_t& value) {
  const bool negative = strip_blanks_and_sign(text);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  std::uint64_t magnitude = 0;
  const char* const end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, 10);
  if (ec != std::errc() || ptr != end) return false;
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  if (magnitude > limit) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

bool parse_c_hex_u64(std::string_view text, std::uint64_t& value) {
  const bool negative = strip_blanks_and_sign(text);
  if (hex_prefix(text)) text.remove_prefix(2);
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  std::uint64_t parsed = 0;
  const char* const end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, 16);
  if (ec != std::errc() || ptr != end) return false;
  value = negative ? (~parsed + 1) : parsed;
  return true;
}

std::string format_c_fixed(double value, int decimals) {
  char buffer[512];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::isfinite(value) ? std::string() : (std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
  return std::string(buffer, ptr);
}

}  // namespace dtf

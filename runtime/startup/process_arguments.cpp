#include "runtime/startup/process_arguments.h"

#include <cstring>
#include <string_view>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/strict_text.h"

namespace dtf::gui::runtime {
namespace {

constexpr wchar_t kEscapedByteBase = 0xDC00;

bool is_escaped_byte(std::uint32_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

}  // namespace

std::wstring widen_process_argument(const char* argument) {
  if (argument == nullptr) return {};
  const std::string_view text(argument, std::strlen(argument));
  std::wstring out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) {
      // Not UTF-8 here: keep the byte itself.
      out.push_back(static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(text[pos])));
      ++pos;
      continue;
    }
    out += utf8_to_wide_strict(std::string(text.substr(pos, length)));
    pos += length;
  }
  return out;
}

std::string process_argument_bytes(const std::wstring& argument) {
  std::string out;
  std::wstring run;  // valid UTF-16 since the last escaped byte
  const auto flush = [&]() -> bool {
    if (run.empty()) return true;
    const std::string bytes = wide_to_utf8_strict(run);
    if (bytes.empty()) return false;
    out += bytes;
    run.clear();
    return true;
  };
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(argument[i]);
    const bool after_high = i > 0 && static_cast<std::uint32_t>(argument[i - 1]) >= 0xD800 &&
                            static_cast<std::uint32_t>(argument[i - 1]) <= 0xDBFF;
    if (is_escaped_byte(unit) && !after_high) {
      if (!flush()) return {};
      out.push_back(static_cast<char>(unit - kEscapedByteBase));
      continue;
    }
    run.push_back(argument[i]);
  }
  if (!flush()) return {};
  return out;
}

}  // namespace dtf::gui::runtime

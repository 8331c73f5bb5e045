#pragma once

// Failures inside the dot-count library travel as these; only the exported
// functions turn them into result codes.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace omvela {

namespace detail {
template <typename T>
void Put(std::ostringstream& out, const T& value) {
  if constexpr (std::is_pointer_v<T> && !std::is_same_v<std::decay_t<T>, const char*> &&
                !std::is_same_v<std::decay_t<T>, char*>) {
    out << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(value) << std::dec;
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char> ||
                       std::is_same_v<T, signed char>) {
    out << static_cast<int>(value);
  } else {
    out << value;
  }
}
}  // namespace detail

// Fills "{}" placeholders in order and "{N}" by position; other text is kept.
template <typename... Args>
std::string Format(const std::string& pattern, const Args&... args) {
  std::string parts[sizeof...(Args) + 1];
  size_t n = 0;
  ((void)[&] {
    std::ostringstream out;
    out.precision(17);
    detail::Put(out, args);
    parts[n++] = out.str();
  }(), ...);
  std::string result;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      size_t close = pattern.find('}', i);
      if (close != std::string::npos) {
        std::string inside = pattern.substr(i + 1, close - i - 1);
        bool digits = inside.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
          size_t index = inside.empty() ? next++ : std::stoul(inside);
          if (index < n) {
            result += parts[index];
            i = close;
            continue;
          }
        }
      }
    }
    result += pattern[i];
  }
  return result;
}

constexpr uint32_t kCodeInternal = 0xFFFFFFFFu;

class Except : public std::exception {
 public:
  Except(uint32_t code, std::string message);
  template <typename... Args>
  Except(uint32_t code, const std::string& pattern, const Args&... args)
      : Except(code, Format(pattern, args...)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  uint32_t Code() const { return m_code; }

 private:
  uint32_t m_code;
  std::string m_message;
};

class InvalidArgument : public Except {
 public:
  template <typename... Args>
  explicit InvalidArgument(const std::string& pattern, const Args&... args) : Except(2, pattern, args...) {}
};

class InvalidResource : public Except {
 public:
  template <typename... Args>
  explicit InvalidResource(const std::string& pattern, const Args&... args) : Except(1, pattern, args...) {}
};

}  // namespace omvela

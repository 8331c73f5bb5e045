#pragma once

// A log entry built in memory and written with one append, so an entry of
// many lines costs one open of its file. Logging never fails an operation:
// text that cannot be stored is dropped.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

class LogText {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0) return;
    try {
      m_text.append(line);
    } catch (...) {
    }
  }
  const char* c_str() const { return m_text.c_str(); }
  bool empty() const { return m_text.empty(); }

  // Pointers are shown as "%X" of their low 32 bits.
  static unsigned Pointer(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

 private:
  std::string m_text;
};

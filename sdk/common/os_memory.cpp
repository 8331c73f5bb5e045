#include "sdk/common/os_memory.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void* Mem_Alloc(uint64_t size) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

int Mem_Free(void* block) {
  if (block == nullptr) return 0;
  std::free(block);
  return 1;
}

void* Mem_Copy(void* destination, const void* source, uint64_t length) {
  if (destination == nullptr || source == nullptr || length == 0) return nullptr;
  std::memmove(destination, source, static_cast<size_t>(length));
  return destination;
}

void* Mem_Set(void* block, int value, uint64_t length) {
  if (block != nullptr && length != 0) std::memset(block, value, static_cast<size_t>(length));
  return block;
}

void Mem_Zero(void* block, int32_t length) {
  if (block != nullptr && length > 0) std::memset(block, 0, static_cast<size_t>(length));
}

void Mem_OrCopy(void* destination, const void* source, int32_t length) {
  if (destination == nullptr || source == nullptr) return;
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  for (int32_t i = 0; i < length; ++i) d[i] |= s[i];
}

int Mem_Comp(const void* a, const void* b, int32_t length) {
  if (length <= 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(length));
}

char* Str_Strcpy(char* destination, size_t size, const char* source) {
  if (destination == nullptr || size == 0) return destination;
  if (source == nullptr) {
    destination[0] = '\0';
    return destination;
  }
  const size_t n = strnlen(source, size - 1);
  std::memmove(destination, source, n);
  destination[n] = '\0';
  return destination;
}

char* Str_Strcat(char* destination, size_t size, const char* source) {
  if (destination == nullptr || size == 0 || source == nullptr) return destination;
  const size_t used = strnlen(destination, size);
  if (used >= size) {
    destination[size - 1] = '\0';
    return destination;
  }
  const size_t n = strnlen(source, size - 1 - used);
  std::memmove(destination + used, source, n);
  destination[used + n] = '\0';
  return destination;
}

int Str_Sprintf(char* destination, size_t size, const char* format, ...) {
  if (destination == nullptr || size == 0 || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(destination, size, format, args);
  va_end(args);
  if (n < 0) {
    destination[0] = '\0';
    return 0;
  }
  // The length of what the buffer holds, so a caller can append after it.
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

int Str_GetLength(const char* text, uint32_t* length, uint32_t maximum) {
  if (length != nullptr) *length = 0;
  if (text == nullptr) return -1;
  const void* end = std::memchr(text, '\0', maximum);
  if (end == nullptr) return -1;
  if (length != nullptr) *length = static_cast<uint32_t>(static_cast<const char*>(end) - text);
  return 0;
}

int Str_Comp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
  return std::strcmp(a, b);
}

int Str_Atoi(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Saturates instead of overflowing: ini values and resource texts come
  // from files.
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

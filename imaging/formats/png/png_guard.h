#pragma once

// Private to the PNG routines: libpng's error callback of a guarded routine.

#include <png.h>

#include <cstring>

namespace dtf {

inline constexpr std::size_t kPngErrorBufferSize = 256;

// Copies libpng's message into the routine's buffer (the error pointer) and
// jumps back to the routine's recovery point.
[[noreturn]] inline void png_error_to_buffer(png_structp png, png_const_charp text) {
  char* buffer = static_cast<char*>(png_get_error_ptr(png));
  std::strncpy(buffer, text && *text ? text : "unknown libpng error", kPngErrorBufferSize - 1);
  buffer[kPngErrorBufferSize - 1] = '\0';
  png_longjmp(png, 1);
}

}  // namespace dtf

#include "core/foundation/source_file_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace dtf {
namespace {

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Signed values are written as the two's-complement pattern of their width.
std::string hex_signed(std::int64_t value) { return hex(static_cast<std::uint64_t>(value)); }

bool inspect_stat(const struct stat& st, std::string& token, std::string* error) {
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "Source is not the captured regular file; it was retained.";
    return false;
  }
  token = "posix-v1:" + hex(static_cast<std::uint32_t>(st.st_dev)) + ":" + hex(st.st_ino) + ":" +
          hex_signed(st.st_size) + ":" + hex_signed(st.st_mtim.tv_sec) + ":" + hex_signed(st.st_mtim.tv_nsec) + ":" +
          hex_signed(st.st_ctim.tv_sec) + ":" + hex_signed(st.st_ctim.tv_nsec);
  return true;
}

}  // namespace

bool capture_open_source_read_generation(std::FILE* stream, std::string& generation, std::string* error) {
  generation.clear();
  if (error) error->clear();
  if (!stream) {
    if (error) *error = "Cannot identify a closed source.";
    return false;
  }
  struct stat st{};
  if (::fstat(::fileno(stream), &st) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::string token;
  if (!inspect_stat(st, token, error)) return false;
  generation = std::move(token);
  return true;
}

}  // namespace dtf

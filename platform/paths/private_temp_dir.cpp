#include "platform/paths/private_temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace dtf {

std::string platform_make_private_temp_dir(const std::string& prefix, std::string* error) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) {
    if (error != nullptr) *error = "Cannot find the temporary folder: " + ec.message();
    return {};
  }
  const std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    if (error != nullptr) *error = std::string("Cannot create a private temporary folder: ") + std::strerror(errno);
    return {};
  }
  return std::string(buffer.data());
}

}  // namespace dtf

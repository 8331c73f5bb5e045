#include "runtime/import/zip_name_test.h"

namespace dtf {

bool is_zip_file(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot + 1 == path.size()) return false;
  const std::string extension = path.substr(dot + 1);
  if (extension.size() != 3) return false;
  const char* expected = "zip";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

}  // namespace dtf

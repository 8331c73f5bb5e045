#pragma once

#include <cctype>
#include <string>

namespace dtf {

// The text after the path's last '.', ASCII letters lowered; empty for a
// path without a dot or ending in one.
inline std::string lower_extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == path.size()) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace dtf

#include "sdk/media_service/text_safety.h"

#include <cstdio>

#include "sdk/media_service/utility.h"

namespace msc {

std::string JsonString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", b);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string XmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool IsSafeNameComponent(const std::string& text) {
  if (text.empty() || text.size() > 200) return false;
  if (text.find("..") != std::string::npos) return false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

std::string FileNameForDownload(const std::string& header_name, bool found, const char* extension) {
  if (found) {
    const size_t slash = header_name.find_last_of('/');
    const std::string last = slash == std::string::npos ? header_name : header_name.substr(slash + 1);
    bool usable = !last.empty() && last != "." && last != ".." && last.size() <= 255;
    for (const char c : last) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) usable = false;
    }
    if (usable) return last;
  }
  return RandomFileName(extension);
}

}  // namespace msc

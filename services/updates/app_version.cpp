#include "services/updates/app_version.h"

#include <cstdio>
#include <utility>

#ifndef ZUVRA_APP_VERSION
#define ZUVRA_APP_VERSION "0.0.0"
#endif
#ifndef ZUVRA_APP_BUILD_ID
#define ZUVRA_APP_BUILD_ID "local"
#endif
#ifndef ZUVRA_APP_CHANNEL
#define ZUVRA_APP_CHANNEL "stable"
#endif

namespace dtf {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// JSON string escaping byte by byte: UTF-8 passes through untouched.
void append_escaped(std::string& out, const std::string& value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
}

}  // namespace

namespace app_version_detail {

std::string version_or(const std::string& setting) {
  std::string value = trimmed(setting);
  return value.empty() ? "0.1.0" : value;
}

std::string build_id_or(const std::string& setting) {
  std::string value = trimmed(setting);
  return value.empty() ? "dev" : value;
}

std::string channel_or(const std::string& setting) {
  std::string value = trimmed(setting);
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value.empty() ? "stable" : value;
}

}  // namespace app_version_detail

std::string app_version_string() { return app_version_detail::version_or(ZUVRA_APP_VERSION); }
std::string app_build_id() { return app_version_detail::build_id_or(ZUVRA_APP_BUILD_ID); }
std::string app_update_channel() { return app_version_detail::channel_or(ZUVRA_APP_CHANNEL); }
std::string app_update_platform() { return "linux"; }

std::string app_update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

AppVersionInfo current_app_version_info() {
  return {app_version_string(), app_build_id(), app_update_channel(), app_update_platform(), app_update_arch()};
}

std::string app_version_json(const AppVersionInfo& info) {
  std::string out = "{";
  const std::pair<const char*, const std::string*> fields[] = {{"version", &info.version},
                                                               {"build_id", &info.build_id},
                                                               {"channel", &info.channel},
                                                               {"platform", &info.platform},
                                                               {"arch", &info.arch}};
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":\"";
    append_escaped(out, *value);
    out += '"';
  }
  out += '}';
  return out;
}

std::string current_app_version_json() { return app_version_json(current_app_version_info()); }

}  // namespace dtf

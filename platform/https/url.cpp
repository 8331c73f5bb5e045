#include "platform/https/url.h"

namespace dtf::net {
namespace {

bool is_ascii_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim_ascii_ws(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_ascii_ws(text[begin])) ++begin;
  while (end > begin && is_ascii_ws(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

char lower_az(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

ParsedHttpUrl failed(const char* message) {
  ParsedHttpUrl result;
  result.error = message;
  return result;
}

}  // namespace

ParsedHttpUrl parse_http_url(const std::string& url, bool require_https) {
  const std::string text = trim_ascii_ws(url);
  const std::size_t scheme_end = text.find("://");
  if (text.size() < 3 || scheme_end == std::string::npos || scheme_end == 0) {
    return failed("URL must include http or https scheme");
  }

  std::string scheme = text.substr(0, scheme_end);
  for (char& c : scheme) c = lower_az(c);
  if (scheme != "http" && scheme != "https") return failed("URL scheme must be http or https");
  const bool https = scheme == "https";
  if (require_https && !https) return failed("URL must use HTTPS");

  const std::size_t authority_begin = scheme_end + 3;
  const std::size_t delimiter = text.find_first_of("/?#", authority_begin);
  const std::size_t authority_end = delimiter == std::string::npos ? text.size() : delimiter;
  const std::string authority = text.substr(authority_begin, authority_end - authority_begin);
  if (authority.empty() || authority.find('@') != std::string::npos) {
    return failed("URL host is empty or contains user info");
  }

  std::string host;
  std::string port_text;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos || close == 1) return failed("Invalid IPv6 URL host");
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return failed("Invalid URL authority");
      port_text = authority.substr(close + 2);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) port_text = authority.substr(colon + 1);
    if (host.empty()) return failed("URL host is empty");
    for (char& c : host) {
      if (!is_host_char(c)) return failed("URL host contains unsupported characters");
      c = lower_az(c);
    }
  }

  std::int32_t port = https ? 443 : 80;
  if (!port_text.empty()) {
    std::int32_t value = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return failed("URL port is invalid");
      value = value * 10 + (c - '0');
      if (value >= 65536) return failed("URL port is out of range");
    }
    if (value == 0) return failed("URL port is out of range");
    port = value;
  }

  std::string path = "/";
  if (delimiter != std::string::npos) {
    path = text.substr(delimiter);
    path = path.substr(0, path.find('#'));
    if (path.empty()) path = "/";
    else if (path.front() == '?') path.insert(path.begin(), '/');
  }

  ParsedHttpUrl result;
  result.ok = true;
  result.https = https;
  result.port = port;
  result.scheme = std::move(scheme);
  result.host = std::move(host);
  result.path = std::move(path);
  return result;
}

std::string join_origin_and_endpoint(const std::string& origin, const std::string& endpoint) {
  std::string joined = trim_ascii_ws(origin);
  while (!joined.empty() && joined.back() == '/') joined.pop_back();
  if (endpoint.empty() || endpoint.front() != '/') joined += '/';
  joined += endpoint;
  return joined;
}

bool extract_https_host_lower(const std::string& url, std::string& host, std::string* error) {
  host.clear();
  ParsedHttpUrl parsed = parse_http_url(url, true);
  if (!parsed.ok) {
    if (error != nullptr) *error = parsed.error;
    return false;
  }
  host = std::move(parsed.host);
  return true;
}

}  // namespace dtf::net

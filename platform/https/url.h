#pragma once

#include <cstdint>
#include <string>

#include "platform/https/http_client.h"

namespace dtf::net {

// An http or https URL taken apart. When `ok` is false only `error` means
// anything.
struct ParsedHttpUrl {
  bool ok = false;
  bool https = false;
  std::int32_t port = 0;  // explicit, else 443 / 80
  std::string scheme;  // "http" or "https"
  std::string host;  // lower-cased; a bracketed IPv6 literal as written, without brackets
  std::string path;  // path and query, starts with "/", no fragment
  std::string error;
};

ParsedHttpUrl parse_http_url(const std::string& url, bool require_https);

// The origin without trailing "/" joined to the endpoint by exactly one "/".
std::string join_origin_and_endpoint(const std::string& origin, const std::string& endpoint);

// The lower-case host of an HTTPS URL; false (and the parser's message in
// *error when given) for anything else.
bool extract_https_host_lower(const std::string& url, std::string& host, std::string* error);

}  // namespace dtf::net

#include "sdk/media_service/web_api.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "sdk/media_service/media_data.h"
#include "sdk/media_service/utility.h"

namespace msc {

namespace web_server_api {

std::string API_PRINTER(const std::string& serial) { return API_PRINTERS + "/" + ToURLString(serial); }

std::string API_PRINTERMEDIA(const std::string& serial) { return API_PRINTER(serial) + "/" + API_GET_MEDIA; }

std::string API_PRINTERMEDIA_BANK(const std::string& serial, int bank, const std::string& segment) {
  return API_PRINTERMEDIA(serial) + "/" + std::to_string(bank) + "/" + segment;
}

}  // namespace web_server_api

namespace {

int32_t version_component(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (begin == end || ec != std::errc() || ptr != end) throw std::invalid_argument("bad version component: " + text);
  return value;
}

}  // namespace

int CompareVersion(const std::string& a, const std::string& b) {
  std::vector<std::string> left;
  std::vector<std::string> right;
  splitString(a, '.', left);
  splitString(b, '.', right);
  const size_t shared = std::min(left.size(), right.size());
  for (size_t i = 0; i < shared; ++i) {
    const int32_t x = version_component(left[i]);
    const int32_t y = version_component(right[i]);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  if (left.size() > right.size()) return 1;
  if (left.size() < right.size()) return -1;
  return 0;
}

}  // namespace msc

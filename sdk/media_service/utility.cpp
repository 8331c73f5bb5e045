#include "sdk/media_service/utility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <system_error>
#include <vector>

namespace msc {

std::string stringFormatA(const char* format, ...) {
  if (format == nullptr) return {};
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return {};
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (written < 0) return {};
  return std::string(buffer.data());
}

std::wstring stringFormatW(const wchar_t* format, ...) {
  if (format == nullptr) return {};
  // vswprintf cannot measure: grow the buffer until the text fits.
  for (size_t size = 8; size <= 524288; size *= 2) {
    std::vector<wchar_t> buffer(size, L'\0');
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written >= 0) return std::wstring(buffer.data());
  }
  return {};
}

int GetCurrentPID() { return static_cast<int>(::getpid()); }

int localtime_s(struct tm* out, const time_t* time) {
  struct tm converted {};
  ::localtime_r(time, &converted);
  *out = converted;
  return 0;
}

int GetCurrentLocalTime(struct tm* out) {
  const time_t now = std::time(nullptr);
  return localtime_s(out, &now);
}

Time::Time(const struct tm& t)
    : year(t.tm_year + 1900), month(t.tm_mon + 1), day(t.tm_mday), hour(t.tm_hour), minute(t.tm_min),
      second(t.tm_sec) {}

std::string Time::ToString(const char* separator) const {
  char text[24];
  std::snprintf(text, sizeof(text), "%02d%s%02d%s%02d %02d:%02d:%02d", year, separator, month, separator, day, hour,
                minute, second);
  return text;
}

std::string Time::ToDateString(const char* separator) const {
  char text[24];
  std::snprintf(text, sizeof(text), "%02d%s%02d%s%02d", year, separator, month, separator, day);
  return text;
}

std::wstring Time::ToStringW(const wchar_t* separator) const {
  wchar_t text[24] = {};
  std::swprintf(text, 24, L"%02d%ls%02d%ls%02d %02d:%02d:%02d", year, separator, month, separator, day, hour, minute,
                second);
  return text;
}

std::wstring Time::ToDateStringW(const wchar_t* separator) const {
  wchar_t text[24] = {};
  std::swprintf(text, 24, L"%02d%ls%02d%ls%02d", year, separator, month, separator, day);
  return text;
}

Time CurrentLocalTime() {
  struct tm now {};
  GetCurrentLocalTime(&now);
  return Time(now);
}

namespace {

// Decodes one UTF-8 sequence at text[i]; false for an invalid or overlong
// sequence, a surrogate or a value above 0x10FFFF.
bool decode_utf8(const std::string& text, size_t& i, char32_t& out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    out = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (i + extra >= text.size()) return false;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return false;
    value = (value << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  out = value;
  i += extra + 1;
  return true;
}

}  // namespace

std::wstring Utf8ToWideString(const std::string& text, const std::wstring& replacement) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    char32_t value = 0;
    if (!decode_utf8(text, i, value)) {
      valid = false;
      break;
    }
    wide.push_back(static_cast<wchar_t>(value));
  }
  if (valid) return wide;
  wide.clear();
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      wide.push_back(static_cast<wchar_t>(c));
    } else {
      wide += replacement;
    }
  }
  return wide;
}

std::filesystem::path CharOrUtf8ToPath(const std::string& text) { return std::filesystem::path(text); }

std::filesystem::path CharOrUtf8ToPath(const char* text) {
  return text != nullptr ? std::filesystem::path(text) : std::filesystem::path();
}

std::string CharToUtf8(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

bool CreateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  return std::filesystem::is_directory(folder, ec);
}

void GetExeFolderPath(std::filesystem::path& out) {
  out.clear();
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return;
  out = std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
}

void GetLibFolderPath(std::filesystem::path& out) {
  const char* value = std::getenv("LD_LIBRARY_PATH");
  out = value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

void GetUserHomePath(std::filesystem::path& out) {
  const char* value = std::getenv("HOME");
  out = value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

std::string GetSubnetMask(const std::string& address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string mask;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr || address != text) continue;
    if (entry->ifa_netmask != nullptr) {
      const auto* m = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
      char mask_text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &m->sin_addr, mask_text, sizeof(mask_text)) != nullptr) mask = mask_text;
    }
    break;
  }
  ::freeifaddrs(list);
  return mask;
}

std::string ExtractPrinterModelName(const std::string& name) {
  static constexpr size_t kPrefix = sizeof(MODEL_NAME_PREFFIX) - 1;
  static constexpr size_t kSuffix = sizeof(MODEL_NAME_SUFFIX) - 1;
  if (name.compare(0, kPrefix, MODEL_NAME_PREFFIX) != 0) return name;
  std::string model = name.substr(kPrefix);
  if (model.size() >= kSuffix + 1 && model.compare(model.size() - kSuffix, kSuffix, MODEL_NAME_SUFFIX) == 0) {
    model.resize(model.size() - kSuffix);
  }
  return model;
}

std::string ToURLString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) break;
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

namespace {

template <typename Char, typename Number, typename Parse>
Number parse_number(const std::basic_string<Char>& text, size_t* index, Parse parse) {
  Char* end = nullptr;
  const int saved = errno;
  errno = 0;
  const Number value = parse(text.c_str(), &end);
  const bool failed = end == text.c_str() || errno == ERANGE;
  errno = saved;
  if (index != nullptr) *index = failed ? 0 : static_cast<size_t>(end - text.c_str());
  return failed ? Number{} : value;
}

int clamp_to_int(long value) {
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int>(value);
}

}  // namespace

int stoi(const std::string& text, size_t* index, int base) {
  return clamp_to_int(parse_number<char, long>(text, index, [base](const char* s, char** e) { return std::strtol(s, e, base); }));
}
int stoi(const std::wstring& text, size_t* index, int base) {
  return clamp_to_int(
      parse_number<wchar_t, long>(text, index, [base](const wchar_t* s, wchar_t** e) { return std::wcstol(s, e, base); }));
}
unsigned long stoul(const std::string& text, size_t* index, int base) {
  return parse_number<char, unsigned long>(text, index,
                                           [base](const char* s, char** e) { return std::strtoul(s, e, base); });
}
unsigned long stoul(const std::wstring& text, size_t* index, int base) {
  return parse_number<wchar_t, unsigned long>(
      text, index, [base](const wchar_t* s, wchar_t** e) { return std::wcstoul(s, e, base); });
}
float stof(const std::string& text, size_t* index) {
  return parse_number<char, float>(text, index, [](const char* s, char** e) { return std::strtof(s, e); });
}
float stof(const std::wstring& text, size_t* index) {
  return parse_number<wchar_t, float>(text, index, [](const wchar_t* s, wchar_t** e) { return std::wcstof(s, e); });
}

void dylibInit(int, char**, char**) {}

std::string RandomFileName(const char* extension) {
  unsigned char bytes[8] = {};
  size_t got = 0;
  while (got < sizeof(bytes)) {
    const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No entropy source: the time and a counter still keep names apart.
      static std::atomic<unsigned> counter{0};
      const auto mixed = static_cast<unsigned long long>(std::time(nullptr)) * 2654435761ull + ++counter;
      std::memcpy(bytes, &mixed, sizeof(bytes));
      break;
    }
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (size_t i = 0; i < 8; ++i) {
    if (i > 0 && i % 2 == 0) name.push_back('-');
    name.push_back(kHex[bytes[i] >> 4]);
    name.push_back(kHex[bytes[i] & 0xF]);
  }
  return name + extension;
}

}  // namespace msc

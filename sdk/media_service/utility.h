#pragma once

// The library's small utilities: formatted strings, local time and its text
// forms, the process id, path and text conversions, a folder creator, the
// subnet mask of a local address, the model name of a vendor printer name,
// percent-encoding of URL path segments, and number conversions that never
// throw.

#include <ctime>
#include <cstddef>
#include <filesystem>
#include <string>

namespace msc {

std::string stringFormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring stringFormatW(const wchar_t* format, ...);

int GetCurrentPID();
int localtime_s(struct tm* out, const time_t* time);
int GetCurrentLocalTime(struct tm* out);

// A local calendar time: year (calendar year), month 1 to 12, day, hour,
// minute, second.
struct Time {
  explicit Time(const struct tm& t);
  std::string ToString(const char* separator) const;
  std::string ToDateString(const char* separator) const;
  std::wstring ToStringW(const wchar_t* separator) const;
  std::wstring ToDateStringW(const wchar_t* separator) const;

  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

Time CurrentLocalTime();

// The whole text as UTF-8; if any sequence is invalid, the text again byte by
// byte with every non-ASCII byte replaced by the replacement.
std::wstring Utf8ToWideString(const std::string& text, const std::wstring& replacement);

std::filesystem::path CharOrUtf8ToPath(const std::string& text);
std::filesystem::path CharOrUtf8ToPath(const char* text);
std::string CharToUtf8(const char* text);

// Creates the folder and its missing parents; true also when it exists.
bool CreateFolder(const std::filesystem::path& folder);

void GetExeFolderPath(std::filesystem::path& out);
// The library search path of the loader (LD_LIBRARY_PATH on this platform).
void GetLibFolderPath(std::filesystem::path& out);
void GetUserHomePath(std::filesystem::path& out);

// The netmask of the interface that carries this IPv4 address, as dotted
// text; empty when no interface carries it.
std::string GetSubnetMask(const std::string& address);

constexpr const char MODEL_NAME_PREFFIX[] = "TAVIK ";
constexpr const char MODEL_NAME_SUFFIX[] = " Comm Driver";
std::string ExtractPrinterModelName(const std::string& name);

// Percent-encodes everything but digits, ASCII letters and "-._~"; a zero
// byte ends the text.
std::string ToURLString(const std::string& text);

// Conversions with the standard signatures that never throw: 0 when nothing
// parses.
int stoi(const std::string& text, size_t* index = nullptr, int base = 10);
int stoi(const std::wstring& text, size_t* index = nullptr, int base = 10);
unsigned long stoul(const std::string& text, size_t* index = nullptr, int base = 10);
unsigned long stoul(const std::wstring& text, size_t* index = nullptr, int base = 10);
float stof(const std::string& text, size_t* index = nullptr);
float stof(const std::wstring& text, size_t* index = nullptr);

// The library's load-time initialiser: nothing to do, since the constants
// build themselves by static initialisation.
void dylibInit(int argc, char** argv, char** envp);

// Sixteen random lower-case hexadecimal digits in four groups, "3f2a-09bc-
// 77d1-e0a4", followed by the extension: the name of a file whose reply named
// none.
std::string RandomFileName(const char* extension);

}  // namespace msc

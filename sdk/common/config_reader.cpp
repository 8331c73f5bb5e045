#include "sdk/common/config_reader.h"

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim_blanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The section name of a header line, scanning for the latest '[' and ']':
// a ']' before the '[' makes the scan forget both and go on.
bool header_name(const std::string& line, std::string& name) {
  long open = -1;
  long close = -1;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '[') open = static_cast<long>(i);
    if (line[i] == ']') close = static_cast<long>(i);
    if (open >= 0 && close >= 0) {
      if (close > open) {
        name = line.substr(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1));
        return true;
      }
      open = close = -1;
    }
  }
  return false;
}

// The ini folder cut back for a value that climbs with "../": up to the
// (k + 1)-th '/' from its end, never above its first component.
std::string climb(const std::string& folder, size_t levels) {
  std::vector<size_t> slashes;
  for (size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] == '/') slashes.push_back(i);
  }
  if (slashes.empty()) return {};
  const size_t keep = slashes.size() >= levels + 1 ? slashes[slashes.size() - (levels + 1)] : slashes.front();
  return folder.substr(0, keep + 1);
}

size_t count_of(const std::string& text, const char* what) {
  size_t n = 0;
  const size_t len = std::strlen(what);
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + len)) ++n;
  return n;
}

}  // namespace

std::string IniFolderOf(const char* path) {
  if (path == nullptr) return {};
  const std::string text(path);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

int32_t CConfigurationFileReader::Load(const char* path) {
  if (path == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return TVHD_ERR_FILE_OPEN;
  try {
    m_sections.emplace_back(0, std::string());
    std::string line;
    for (;;) {
      line.clear();
      bool line_end = false;
      bool file_end = false;
      while (line.size() < kMaxLine + 1) {
        char c = 0;
        if (file.Read(&c, 1) != 1) {
          file_end = true;
          break;
        }
        line.push_back(c);
        if (c == '\n' || c == '\r') {
          line_end = true;
          break;
        }
      }
      if (line.empty() && file_end) break;
      // A line of 1024 characters or more ends the reading; what came
      // before stays loaded.
      if (!line_end && !file_end) break;
      if (line_end) line.pop_back();
      AddLine(std::move(line));
      if (file_end) break;
    }
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  return 0;
}

void CConfigurationFileReader::AddLine(std::string line) {
  if (line.size() < 2) return;
  const size_t comment = line.find("//");
  if (comment != std::string::npos) line.erase(comment);
  // A line of blanks only is kept as it is (and so becomes a key-less line).
  const std::string trimmed = trim_blanks(line);
  if (!trimmed.empty()) line = trimmed;
  if (line.size() < 2) return;

  const int32_t current = m_sections.back().GetNumber();
  std::string name;
  if (header_name(line, name)) {
    m_sections.emplace_back(static_cast<int32_t>(m_sections.size()), std::move(name));
    return;
  }
  const size_t equals = line.find('=');
  if (equals != std::string::npos && equals > 0) {
    m_items.emplace_back(current, trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1)));
    return;
  }
  m_keyless.emplace_back(current, "NOKEY" + std::to_string(m_keyless.size()), std::move(line));
}

const CCFGItemInfo* CConfigurationFileReader::FindItemInfo(const char* section, const char* key) const {
  if (key == nullptr) return nullptr;
  const char* wanted = section != nullptr ? section : "";
  for (const CCFGSectionInfo& s : m_sections) {
    if (s.GetName() != wanted) continue;
    for (const CCFGItemInfo& item : m_items) {
      if (item.GetSection() == s.GetNumber() && item.GetKey() == key) return &item;
    }
  }
  return nullptr;
}

int32_t CConfigurationFileReader::GetConfigurationString(const char* section, const char* key, char* destination,
                                                         uint32_t capacity, const char* default_text) const {
  if (key == nullptr || destination == nullptr || default_text == nullptr || capacity == 0) return 0;
  const CCFGItemInfo* item = FindItemInfo(section, key);
  const char* text = item != nullptr ? item->GetValue().c_str() : default_text;
  uint32_t length = 0;
  if (Str_GetLength(text, &length, 1025) != 0) length = 0;
  const uint32_t n = length < capacity ? length : capacity;
  std::memcpy(destination, text, n);
  destination[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t CConfigurationFileReader::GetConfigurationString(const char* path, const char* section, const char* key,
                                                         char* destination, uint32_t capacity,
                                                         const char* default_text) {
  if (destination != nullptr && capacity != 0) destination[0] = '\0';
  if (path == nullptr || key == nullptr || destination == nullptr || default_text == nullptr || capacity == 0) {
    return 0;
  }
  try {
    CConfigurationFileReader reader;
    if (reader.Load(path) != 0) return 0;
    return reader.GetConfigurationString(section, key, destination, capacity, default_text);
  } catch (const std::bad_alloc&) {
    destination[0] = '\0';
    return 0;
  }
}

int32_t CConfigurationFileReader::GetConfigurationInt(const char* path, const char* section, const char* key,
                                                      int32_t default_value) {
  char value[1025];
  if (GetConfigurationString(path, section, key, value, 1024, "") == 0) return default_value;
  return Str_Atoi(value);
}

int32_t CConfigurationFileReader::GetConfigurationFullPath(const char* path, const char* section, const char* key,
                                                           char* destination, uint32_t capacity,
                                                           const char* default_text) {
  if (destination == nullptr || capacity == 0) return 0;
  destination[0] = '\0';
  uint32_t path_length = 0;
  if (Str_GetLength(path, &path_length, capacity) != 0) return 0;
  try {
    std::string buffer(static_cast<size_t>(capacity) + 1, '\0');
    if (GetConfigurationString(path, section, key, buffer.data(), capacity, default_text) == 0) return 0;
    std::string value(buffer.c_str());
    if (value[0] == '"') std::erase(value, '"');

    std::string result;
    if (value.rfind("./", 0) == 0) {
      result = IniFolderOf(path) + value.substr(2);
    } else if (value.rfind("../", 0) == 0) {
      const size_t last = value.rfind("./");
      result = climb(IniFolderOf(path), count_of(value, "../")) + value.substr(last + 2);
    } else {
      result = value;
    }
    if (result.size() > capacity) return 0;
    std::memcpy(destination, result.c_str(), result.size() + 1);
    return static_cast<int32_t>(result.size());
  } catch (const std::bad_alloc&) {
    destination[0] = '\0';
    return 0;
  }
}

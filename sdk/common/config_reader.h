#pragma once

// The ini reader of the SDK: modules.ini and the debug log's settings file.
// A reader lives for one lookup; the class-level lookups load a fresh reader
// each time, so an edit to the file is seen by the next lookup.

#include <cstdint>
#include <string>
#include <vector>

class CCFGSectionInfo {
 public:
  CCFGSectionInfo(int32_t number, std::string name) : m_number(number), m_name(std::move(name)) {}
  virtual ~CCFGSectionInfo() = default;
  int32_t GetNumber() const { return m_number; }
  const std::string& GetName() const { return m_name; }

 private:
  int32_t m_number;
  std::string m_name;
};

class CCFGItemInfo {
 public:
  CCFGItemInfo(int32_t section, std::string key, std::string value)
      : m_section(section), m_key(std::move(key)), m_value(std::move(value)) {}
  virtual ~CCFGItemInfo() = default;
  int32_t GetSection() const { return m_section; }
  const std::string& GetKey() const { return m_key; }
  const std::string& GetValue() const { return m_value; }

 private:
  int32_t m_section;
  std::string m_key;
  std::string m_value;
};

class CConfigurationFileReader {
 public:
  // Longest line, line end excluded; a longer line ends the reading.
  static constexpr size_t kMaxLine = 1023;

  CConfigurationFileReader() = default;
  virtual ~CConfigurationFileReader() = default;

  // 0 (also when an over-long line ended the reading); 0x4000000 for a null
  // path, 0x6000000 when the file cannot be opened, 0x9000000 when a record
  // cannot be made (the records made so far stay).
  int32_t Load(const char* path);

  // The first keyed item of that key in the sections of that name, in file
  // order; none for no key. No section name means the unnamed section.
  const CCFGItemInfo* FindItemInfo(const char* section, const char* key) const;

  // Copies the value found, or the default, into `destination`, which holds
  // capacity + 1 bytes; gives the number of characters copied.
  int32_t GetConfigurationString(const char* section, const char* key, char* destination, uint32_t capacity,
                                 const char* default_text) const;

  static int32_t GetConfigurationString(const char* path, const char* section, const char* key, char* destination,
                                        uint32_t capacity, const char* default_text);
  static int32_t GetConfigurationInt(const char* path, const char* section, const char* key, int32_t default_value);
  // The value made into a file path: "./" and "../" resolve against the ini
  // file's folder, quotes are dropped. Gives the length, 0 when not found.
  static int32_t GetConfigurationFullPath(const char* path, const char* section, const char* key, char* destination,
                                          uint32_t capacity, const char* default_text);

  const std::vector<CCFGSectionInfo>& Sections() const { return m_sections; }
  const std::vector<CCFGItemInfo>& Items() const { return m_items; }
  const std::vector<CCFGItemInfo>& KeylessItems() const { return m_keyless; }

 private:
  void AddLine(std::string line);

  std::vector<CCFGSectionInfo> m_sections;
  std::vector<CCFGItemInfo> m_items;
  std::vector<CCFGItemInfo> m_keyless;
};

// The folder of a file path: up to and including its last '/'; empty when
// the path has none.
std::string IniFolderOf(const char* path);

#pragma once

// CTdffData: one TDFF document, the class through which every SDK resource
// file is read (and, for the generator's checks, written). Loaded read-only
// it keeps only its source and reads lazily; loaded editable it holds the
// whole tree and can be changed and saved.

#include <cstdint>
#include <vector>

#include "sdk/common/tdff/tdff_directory.h"

enum : int32_t {
  TDFF_MODE_READ = 0,
  TDFF_MODE_EDIT = 1,
};

class CTdffData {
 public:
  static constexpr uint32_t kHeaderSize = 28;

  CTdffData() = default;
  ~CTdffData();
  CTdffData(const CTdffData&) = delete;
  CTdffData& operator=(const CTdffData&) = delete;

  void Clear();
  uint32_t Load(const char* path, int32_t mode);
  uint32_t Load(const void* buffer, uint32_t size, int32_t mode);
  uint32_t Load(CTdffAccess* stream);
  uint32_t Save(const char* path, uint16_t mark);
  uint32_t Save(void* buffer, uint32_t capacity, uint32_t* needed, uint16_t mark);
  uint32_t Save(CTdffAccess* stream);

  uint32_t GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry);
  uint32_t SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data);
  uint32_t GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity,
                    ENTRY_POINT* entry_point);
  uint32_t GetValueAll(const int32_t* path, uint32_t path_capacity, std::vector<CEntryData>* records,
                       ENTRY_POINT* entry_point);
  uint32_t GetValueAll(uint32_t index, std::vector<CEntryData>* records, ENTRY_POINT* entry_point);
  uint32_t EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type, uint32_t* count,
                   ENTRY_POINT* entry_point);
  uint32_t GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point);
  uint32_t GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point);

  const char* GetSignature() const { return m_signature; }
  uint16_t GetEndian() const { return m_mark; }
  uint8_t GetVersionHigh() const { return m_version[0]; }
  uint8_t GetVersionLow() const { return m_version[1]; }
  bool IsEditable() const { return m_mode == TDFF_MODE_EDIT; }
  bool HasDirectory() const { return m_directory != nullptr; }

 private:
  char m_signature[5] = {};
  uint16_t m_mark = 0;
  uint8_t m_version[2] = {1, 0};
  CDataFileDirectory* m_directory = nullptr;
  int32_t m_mode = 0;
};

#pragma once

// TDFF directories. Paths are arrays of signed 32-bit tags ended by -1;
// types, counts, capacities, indexes and sizes are unsigned 32-bit; a
// capacity counts elements. A read-only directory parses nothing at load and
// answers each query from its source; an editable one holds the whole tree.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/common/tdff/tdff_entry.h"

constexpr int32_t TDFF_PATH_END = -1;

// A remembered sub-directory: its absolute file offset for a read-only
// directory, the directory object for an editable one. Valid only with the
// document that produced it.
union ENTRY_POINT {
  uint32_t offset;
  CDataFileDirectoryEdit* directory;
  uint8_t raw[8];
};

class CDataFileDirectory {
 public:
  virtual ~CDataFileDirectory();
  virtual uint32_t Load(CTdffAccess* stream) = 0;
  virtual uint32_t Save(CTdffAccess* stream) = 0;
  virtual uint32_t GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry, ENTRY_POINT* entry_point) = 0;
  virtual uint32_t SetDirectoryEntry(const int32_t* path, CDirectoryEntry* entry) = 0;
  virtual uint32_t DeleteDirectoryEntry(const int32_t* path) = 0;
  virtual uint32_t MoveDirectoryEntry(const int32_t* path, uint32_t from, uint32_t to) = 0;
  virtual uint32_t SortDirectoryEntry(const int32_t* path, int descending) = 0;
  virtual uint32_t GetValueAll(const int32_t* path, uint32_t path_capacity, std::vector<CEntryData>* records,
                               ENTRY_POINT* entry_point) = 0;
  virtual uint32_t GetValueAll(uint32_t index, std::vector<CEntryData>* records, ENTRY_POINT* entry_point) = 0;
  virtual uint32_t GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity,
                            ENTRY_POINT* entry_point) = 0;
  virtual uint32_t SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data) = 0;
  virtual uint32_t GetSize(uint32_t* size) = 0;
  virtual uint32_t EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type, uint32_t* count,
                           ENTRY_POINT* entry_point) = 0;
  virtual uint32_t GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) = 0;
  virtual uint32_t GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) = 0;
  virtual void Clear() = 0;

  // Mode 1 gives an editable directory, any other a read-only one over the
  // path or over a private copy of the block; none when it cannot be made.
  static CDataFileDirectory* NewDataFileDirectory(const char* path, int32_t mode);
  static CDataFileDirectory* NewDataFileDirectory(const void* buffer, uint32_t size, int32_t mode);
};

class CDataFileDirectoryRead : public CDataFileDirectory {
 public:
  CDataFileDirectoryRead() = default;
  ~CDataFileDirectoryRead() override;

  uint32_t Load(CTdffAccess* stream) override;
  uint32_t Save(CTdffAccess* stream) override;
  uint32_t GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry, ENTRY_POINT* entry_point) override;
  uint32_t SetDirectoryEntry(const int32_t* path, CDirectoryEntry* entry) override;
  uint32_t DeleteDirectoryEntry(const int32_t* path) override;
  uint32_t MoveDirectoryEntry(const int32_t* path, uint32_t from, uint32_t to) override;
  uint32_t SortDirectoryEntry(const int32_t* path, int descending) override;
  uint32_t GetValueAll(const int32_t* path, uint32_t path_capacity, std::vector<CEntryData>* records,
                       ENTRY_POINT* entry_point) override;
  uint32_t GetValueAll(uint32_t index, std::vector<CEntryData>* records, ENTRY_POINT* entry_point) override;
  uint32_t GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity,
                    ENTRY_POINT* entry_point) override;
  uint32_t SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data) override;
  uint32_t GetSize(uint32_t* size) override;
  uint32_t EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type, uint32_t* count,
                   ENTRY_POINT* entry_point) override;
  uint32_t GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) override;
  uint32_t GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) override;
  void Clear() override;

  virtual uint32_t SetFilename(const char* path);
  virtual uint32_t SetBuffer(const void* buffer, uint32_t size);

 private:
  friend class CTdffReadQuery;

  int32_t m_source_kind = 0;  // 1 a private copy of a block, 0 a file name
  uint8_t* m_buffer = nullptr;
  uint32_t m_buffer_size = 0;
  std::string m_filename;
};

class CDataFileDirectoryEdit : public CDataFileDirectory {
 public:
  CDataFileDirectoryEdit() = default;
  ~CDataFileDirectoryEdit() override;

  uint32_t Load(CTdffAccess* stream) override;
  uint32_t Save(CTdffAccess* stream) override;
  uint32_t GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry, ENTRY_POINT* entry_point) override;
  uint32_t SetDirectoryEntry(const int32_t* path, CDirectoryEntry* entry) override;
  uint32_t DeleteDirectoryEntry(const int32_t* path) override;
  uint32_t MoveDirectoryEntry(const int32_t* path, uint32_t from, uint32_t to) override;
  uint32_t SortDirectoryEntry(const int32_t* path, int descending) override;
  uint32_t GetValueAll(const int32_t* path, uint32_t path_capacity, std::vector<CEntryData>* records,
                       ENTRY_POINT* entry_point) override;
  uint32_t GetValueAll(uint32_t index, std::vector<CEntryData>* records, ENTRY_POINT* entry_point) override;
  uint32_t GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity,
                    ENTRY_POINT* entry_point) override;
  uint32_t SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data) override;
  uint32_t GetSize(uint32_t* size) override;
  uint32_t EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type, uint32_t* count,
                   ENTRY_POINT* entry_point) override;
  uint32_t GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) override;
  uint32_t GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) override;
  void Clear() override;

  virtual uint32_t GetDirectoryEntry(int32_t index, CDirectoryEntry** entry);

  uint32_t FindDirectoryEntry(int32_t tag, CDirectoryEntry** entry, uint32_t* index);
  uint32_t GetEntryNum() const { return static_cast<uint32_t>(m_entries.size()); }

 private:
  uint32_t LoadValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type, uint32_t count);
  uint32_t LoadDFDValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base);
  uint32_t LoadOffsetValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type,
                           uint32_t count);
  uint32_t LoadNormalValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t type, uint32_t count);
  uint32_t SaveValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type, uint32_t count,
                     uint32_t data_start, uint32_t* used);
  uint32_t SaveDFDValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t data_start,
                        uint32_t* used);
  uint32_t SaveOffsetValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type,
                           uint32_t count, uint32_t data_start, uint32_t* used);
  uint32_t SaveNormalValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t type, uint32_t count);
  uint64_t GetValueSize(CDirectoryEntry* entry, uint32_t count) const;
  // The directory a path other than -1 alone names, or, for -1 alone, the
  // entry point's directory or this one.
  uint32_t TargetDirectory(const int32_t* path, ENTRY_POINT* entry_point, CDataFileDirectoryEdit** target);
  // The directory reached by following every element of the path.
  uint32_t FollowPath(const int32_t* path, CDataFileDirectoryEdit** target);
  uint32_t LoadEntries(CTdffAccess* stream);

  std::vector<CDirectoryEntry*> m_entries;
};

bool ascending(const CDirectoryEntry* a, const CDirectoryEntry* b);
bool descending(const CDirectoryEntry* a, const CDirectoryEntry* b);

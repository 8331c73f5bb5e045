#pragma once

// The in-memory form of TDFF entries: one class per type code, the value kept
// in place (four bytes or less) or in an owned array, a sub-directory entry
// holding a whole editable directory. CEntryData is the flat value record in
// which a read-only directory hands out all values of a directory.

#include <cstdint>

#include "sdk/common/tdff/tdff_access.h"

class CDataFileDirectoryEdit;

// Element size by type code; 0 for a code that is no valid type.
extern const uint32_t g_ulTypeSizeTable[100];

class CDirectoryEntry {
 public:
  explicit CDirectoryEntry(int32_t tag);
  virtual ~CDirectoryEntry();
  CDirectoryEntry(const CDirectoryEntry&) = delete;
  CDirectoryEntry& operator=(const CDirectoryEntry&) = delete;

  virtual uint32_t GetCount();
  // Capacities and counts count elements of the entry's type (bytes for a
  // sub-directory entry).
  virtual uint32_t GetData(void* buffer, uint32_t capacity) = 0;
  virtual uint32_t SetData(const void* data, uint32_t count) = 0;

  static CDirectoryEntry* NewDirectoryEntry(int32_t tag, uint32_t type);
  static uint32_t GetTypeSize(uint32_t type);

  int32_t GetTag() const { return m_tag; }
  uint32_t GetType() const { return m_type; }
  uint32_t GetSize(uint32_t* element_size, uint32_t* count) const;
  bool IsDFDOffset() const { return m_type == TDFF_TYPE_OFFSET; }
  bool IsOffset() const { return IsOffset(m_count); }
  bool IsOffset(uint32_t count) const { return static_cast<uint64_t>(m_element_size) * count > 4; }
  uint32_t GetOffset(void** address);
  uint32_t SetOffset(void* address);
  void Free();

 protected:
  CDirectoryEntry(int32_t tag, uint32_t type, uint32_t element_size);

  // Stores count elements from data: in place when they fit in four bytes,
  // else in a new array (so the 8- and 12-byte types always use one).
  uint32_t StoreElements(const void* data, uint32_t count);
  // Copies the count elements out.
  void CopyElements(void* buffer) const;
  const void* Elements() const;

  int32_t m_tag;
  uint32_t m_type;
  uint32_t m_count;
  union {
    uint8_t bytes[8];
    void* pointer;
  } m_store;
  uint32_t m_element_size;
};

class CDirectoryEntryUINT8 : public CDirectoryEntry {
 public:
  explicit CDirectoryEntryUINT8(int32_t tag) : CDirectoryEntry(tag, TDFF_TYPE_UINT8, 1) {}
  uint32_t GetData(void* buffer, uint32_t capacity) override;
  uint32_t SetData(const void* data, uint32_t count) override;

 protected:
  CDirectoryEntryUINT8(int32_t tag, uint32_t type) : CDirectoryEntry(tag, type, 1) {}
};

class CDirectoryEntrySINT8 : public CDirectoryEntryUINT8 {
 public:
  explicit CDirectoryEntrySINT8(int32_t tag) : CDirectoryEntryUINT8(tag, TDFF_TYPE_SINT8) {}

 protected:
  CDirectoryEntrySINT8(int32_t tag, uint32_t type) : CDirectoryEntryUINT8(tag, type) {}
};

class CDirectoryEntrySTR : public CDirectoryEntrySINT8 {
 public:
  explicit CDirectoryEntrySTR(int32_t tag) : CDirectoryEntrySINT8(tag, TDFF_TYPE_STR) {}
  // A count of 0 with a text takes the text's length plus its terminator.
  uint32_t SetData(const void* data, uint32_t count) override;
};

class CDirectoryEntryUNDEFINE : public CDirectoryEntryUINT8 {
 public:
  explicit CDirectoryEntryUNDEFINE(int32_t tag) : CDirectoryEntryUINT8(tag, TDFF_TYPE_UNDEFINE) {}
};

// Elements of 2, 4, 8 or 12 bytes: the 16- and 32-bit families keep up to
// four bytes in place, the wider ones always use an array.
class CDirectoryEntryWide : public CDirectoryEntry {
 public:
  uint32_t GetData(void* buffer, uint32_t capacity) override;
  uint32_t SetData(const void* data, uint32_t count) override;

 protected:
  CDirectoryEntryWide(int32_t tag, uint32_t type, uint32_t element_size)
      : CDirectoryEntry(tag, type, element_size) {}
};

class CDirectoryEntryUINT16 : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryUINT16(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_UINT16, 2) {}

 protected:
  CDirectoryEntryUINT16(int32_t tag, uint32_t type) : CDirectoryEntryWide(tag, type, 2) {}
};

class CDirectoryEntrySINT16 : public CDirectoryEntryUINT16 {
 public:
  explicit CDirectoryEntrySINT16(int32_t tag) : CDirectoryEntryUINT16(tag, TDFF_TYPE_SINT16) {}
};

class CDirectoryEntryUINT32 : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryUINT32(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_UINT32, 4) {}

 protected:
  CDirectoryEntryUINT32(int32_t tag, uint32_t type) : CDirectoryEntryWide(tag, type, 4) {}
};

class CDirectoryEntrySINT32 : public CDirectoryEntryUINT32 {
 public:
  explicit CDirectoryEntrySINT32(int32_t tag) : CDirectoryEntryUINT32(tag, TDFF_TYPE_SINT32) {}
};

class CDirectoryEntryUINT64 : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryUINT64(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_UINT64, 8) {}

 protected:
  CDirectoryEntryUINT64(int32_t tag, uint32_t type) : CDirectoryEntryWide(tag, type, 8) {}
};

class CDirectoryEntrySINT64 : public CDirectoryEntryUINT64 {
 public:
  explicit CDirectoryEntrySINT64(int32_t tag) : CDirectoryEntryUINT64(tag, TDFF_TYPE_SINT64) {}
};

class CDirectoryEntryDOUBLE : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryDOUBLE(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_DOUBLE, 8) {}
};

class CDirectoryEntryURATIONAL32 : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryURATIONAL32(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_URATIONAL32, 8) {}

 protected:
  CDirectoryEntryURATIONAL32(int32_t tag, uint32_t type) : CDirectoryEntryWide(tag, type, 8) {}
};

class CDirectoryEntrySRATIONAL32 : public CDirectoryEntryURATIONAL32 {
 public:
  explicit CDirectoryEntrySRATIONAL32(int32_t tag) : CDirectoryEntryURATIONAL32(tag, TDFF_TYPE_SRATIONAL32) {}
};

class CDirectoryEntryDATE : public CDirectoryEntryWide {
 public:
  explicit CDirectoryEntryDATE(int32_t tag) : CDirectoryEntryWide(tag, TDFF_TYPE_DATE, 12) {}
};

class CDirectoryEntryOFFSET : public CDirectoryEntry {
 public:
  explicit CDirectoryEntryOFFSET(int32_t tag);
  ~CDirectoryEntryOFFSET() override;
  // The embedded directory's current size, 4 when it cannot be had.
  uint32_t GetCount() override;
  // The sub-directory as its block of bytes, little-endian.
  uint32_t GetData(void* buffer, uint32_t capacity) override;
  // Loads a block into the embedded directory, joining what it holds.
  uint32_t SetData(const void* data, uint32_t count) override;
  CDataFileDirectoryEdit* GetDirectory() const { return static_cast<CDataFileDirectoryEdit*>(m_store.pointer); }
};

class CEntryData {
 public:
  CEntryData() = default;
  CEntryData(const CEntryData& other);
  CEntryData(CEntryData&& other) noexcept;
  CEntryData& operator=(const CEntryData& other);
  CEntryData& operator=(CEntryData&& other) noexcept;
  virtual ~CEntryData();

  // Obtains count × element size bytes, unfilled, and sets the fields.
  uint32_t SetInfo(int32_t tag, uint32_t type, uint32_t count);
  uint32_t GetByteSize() const { return m_byte_size; }
  void* GetValuePtr() { return m_value; }
  const void* GetValuePtr() const { return m_value; }
  uint32_t GetValue(void* buffer, uint32_t capacity) const;
  int32_t GetTag() const { return m_tag; }
  uint32_t GetType() const { return m_type; }
  uint32_t GetCount() const { return m_count; }

 private:
  void Release();

  int32_t m_tag = 0;
  uint32_t m_type = TDFF_TYPE_UNDEFINE;
  uint32_t m_count = 0;
  uint32_t m_byte_size = 0;
  void* m_value = nullptr;
};

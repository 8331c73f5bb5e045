#include "sdk/common/tdff/tdff_entry.h"

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/tdff/tdff_directory.h"

const uint32_t g_ulTypeSizeTable[100] = {
    0, 1, 1, 2, 2, 4, 4, 8, 8, 8,  // 0-9
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10-19
    0, 0, 0, 0, 0, 8, 8, 0, 0, 0,  // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 40-49
    0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 50-59
    0, 12, 0, 0, 0, 0, 0, 0, 0, 0, // 60-69
    0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 70-79
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80-89
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 90-99
};

// ---- base

CDirectoryEntry::CDirectoryEntry(int32_t tag) : CDirectoryEntry(tag, TDFF_TYPE_UNDEFINE, 1) {}

CDirectoryEntry::CDirectoryEntry(int32_t tag, uint32_t type, uint32_t element_size)
    : m_tag(tag), m_type(type), m_count(0), m_store{}, m_element_size(element_size) {}

CDirectoryEntry::~CDirectoryEntry() { Free(); }

uint32_t CDirectoryEntry::GetTypeSize(uint32_t type) { return type < 100 ? g_ulTypeSizeTable[type] : 0; }

CDirectoryEntry* CDirectoryEntry::NewDirectoryEntry(int32_t tag, uint32_t type) {
  switch (type) {
    case TDFF_TYPE_UINT8:
      return new (std::nothrow) CDirectoryEntryUINT8(tag);
    case TDFF_TYPE_SINT8:
      return new (std::nothrow) CDirectoryEntrySINT8(tag);
    case TDFF_TYPE_UINT16:
      return new (std::nothrow) CDirectoryEntryUINT16(tag);
    case TDFF_TYPE_SINT16:
      return new (std::nothrow) CDirectoryEntrySINT16(tag);
    case TDFF_TYPE_UINT32:
      return new (std::nothrow) CDirectoryEntryUINT32(tag);
    case TDFF_TYPE_SINT32:
      return new (std::nothrow) CDirectoryEntrySINT32(tag);
    case TDFF_TYPE_UINT64:
      return new (std::nothrow) CDirectoryEntryUINT64(tag);
    case TDFF_TYPE_SINT64:
      return new (std::nothrow) CDirectoryEntrySINT64(tag);
    case TDFF_TYPE_DOUBLE:
      return new (std::nothrow) CDirectoryEntryDOUBLE(tag);
    case TDFF_TYPE_URATIONAL32:
      return new (std::nothrow) CDirectoryEntryURATIONAL32(tag);
    case TDFF_TYPE_SRATIONAL32:
      return new (std::nothrow) CDirectoryEntrySRATIONAL32(tag);
    case TDFF_TYPE_STR:
      return new (std::nothrow) CDirectoryEntrySTR(tag);
    case TDFF_TYPE_DATE:
      return new (std::nothrow) CDirectoryEntryDATE(tag);
    case TDFF_TYPE_UNDEFINE:
      return new (std::nothrow) CDirectoryEntryUNDEFINE(tag);
    case TDFF_TYPE_OFFSET: {
      auto* entry = new (std::nothrow) CDirectoryEntryOFFSET(tag);
      if (entry != nullptr && entry->GetDirectory() == nullptr) {
        delete entry;
        return nullptr;
      }
      return entry;
    }
    default:
      return nullptr;
  }
}

uint32_t CDirectoryEntry::GetCount() { return m_count; }

uint32_t CDirectoryEntry::GetSize(uint32_t* element_size, uint32_t* count) const {
  if (element_size == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  if (IsDFDOffset()) return TDFF_ERR_NOTSUPPORT;
  *element_size = m_element_size;
  *count = m_count;
  return 0;
}

uint32_t CDirectoryEntry::GetOffset(void** address) {
  if (address == nullptr) return TDFF_ERR_PARAM;
  *address = (IsDFDOffset() || IsOffset()) ? m_store.pointer : static_cast<void*>(m_store.bytes);
  return 0;
}

uint32_t CDirectoryEntry::SetOffset(void* address) {
  if (address == nullptr) return TDFF_ERR_PARAM;
  if (IsDFDOffset()) {
    m_store.pointer = address;
    return 0;
  }
  if (!IsOffset()) return TDFF_ERR_NOTSUPPORT;
  Mem_Free(m_store.pointer);
  m_store.pointer = address;
  return 0;
}

void CDirectoryEntry::Free() {
  if (!IsDFDOffset() && IsOffset()) Mem_Free(m_store.pointer);
  if (!IsDFDOffset()) std::memset(&m_store, 0, sizeof(m_store));
}

const void* CDirectoryEntry::Elements() const { return IsOffset() ? m_store.pointer : m_store.bytes; }

void CDirectoryEntry::CopyElements(void* buffer) const {
  const uint64_t bytes = static_cast<uint64_t>(m_element_size) * m_count;
  if (bytes != 0) std::memcpy(buffer, Elements(), static_cast<size_t>(bytes));
}

uint32_t CDirectoryEntry::StoreElements(const void* data, uint32_t count) {
  // In 64 bits: a count from a file times the element size must not wrap
  // into a small allocation that the copy then overruns.
  const uint64_t bytes = static_cast<uint64_t>(m_element_size) * count;
  if (bytes > UINT32_MAX) return TDFF_ERR_PARAM;
  if (bytes > 4) {
    void* array = Mem_Alloc(bytes);
    if (array == nullptr) return TDFF_ERR_ALLOC_MEM;
    std::memcpy(array, data, static_cast<size_t>(bytes));
    Free();
    m_store.pointer = array;
    m_count = count;
    return 0;
  }
  Free();
  if (bytes != 0) std::memcpy(m_store.bytes, data, static_cast<size_t>(bytes));
  m_count = count;
  return 0;
}

// ---- bytes

uint32_t CDirectoryEntryUINT8::GetData(void* buffer, uint32_t capacity) {
  if (buffer == nullptr && capacity > 0) return TDFF_ERR_PARAM;
  if (capacity < m_count) return TDFF_ERR_INSUFFICENT_BUFFER;
  if (buffer != nullptr) CopyElements(buffer);
  return 0;
}

uint32_t CDirectoryEntryUINT8::SetData(const void* data, uint32_t count) {
  if (data == nullptr && count > 0) return TDFF_ERR_PARAM;
  return StoreElements(data, count);
}

uint32_t CDirectoryEntrySTR::SetData(const void* data, uint32_t count) {
  if (data == nullptr && count == 0) return 0;
  if (data != nullptr && count == 0) {
    uint32_t length = 0;
    if (Str_GetLength(static_cast<const char*>(data), &length, 0x7FFFFFFE) != 0) return TDFF_ERR_PARAM;
    count = length + 1;
  }
  return CDirectoryEntryUINT8::SetData(data, count);
}

// ---- wider elements

uint32_t CDirectoryEntryWide::GetData(void* buffer, uint32_t capacity) {
  if (buffer == nullptr) return capacity == 0 ? 0 : TDFF_ERR_PARAM;
  if (capacity < m_count) return TDFF_ERR_INSUFFICENT_BUFFER;
  CopyElements(buffer);
  return 0;
}

uint32_t CDirectoryEntryWide::SetData(const void* data, uint32_t count) {
  if (data == nullptr) return count == 0 ? 0 : TDFF_ERR_PARAM;
  return StoreElements(data, count);
}

// ---- sub-directory

CDirectoryEntryOFFSET::CDirectoryEntryOFFSET(int32_t tag) : CDirectoryEntry(tag, TDFF_TYPE_OFFSET, 1) {
  m_store.pointer = new (std::nothrow) CDataFileDirectoryEdit();
  m_count = 4;
}

CDirectoryEntryOFFSET::~CDirectoryEntryOFFSET() {
  delete GetDirectory();
  m_store.pointer = nullptr;
}

uint32_t CDirectoryEntryOFFSET::GetCount() {
  uint32_t size = 0;
  m_count = (GetDirectory() != nullptr && GetDirectory()->GetSize(&size) == 0) ? size : 4;
  return m_count;
}

uint32_t CDirectoryEntryOFFSET::GetData(void* buffer, uint32_t capacity) {
  CDataFileDirectoryEdit* directory = GetDirectory();
  if (buffer == nullptr || directory == nullptr) return TDFF_ERR_PARAM;
  uint32_t size = 0;
  const uint32_t code = directory->GetSize(&size);
  if (code != 0) return code;
  m_count = size;
  if (capacity < size) return TDFF_ERR_INSUFFICENT_BUFFER;
  CTdffAccess* stream = CTdffAccess::Open(buffer, capacity, OS_FILE_MODE_WB, 0);
  if (stream == nullptr) return TDFF_ERR_ALLOC_MEM;
  const uint32_t saved = directory->Save(stream);
  CTdffAccess::Close(stream);
  return saved;
}

uint32_t CDirectoryEntryOFFSET::SetData(const void* data, uint32_t count) {
  CDataFileDirectoryEdit* directory = GetDirectory();
  if (data == nullptr || directory == nullptr) return TDFF_ERR_PARAM;
  // Opened for reading only: the block stays the caller's.
  CTdffAccess* stream = CTdffAccess::Open(const_cast<void*>(data), count, OS_FILE_MODE_RB, 0);
  if (stream == nullptr) return TDFF_ERR_ALLOC_MEM;
  const uint32_t code = directory->Load(stream);
  CTdffAccess::Close(stream);
  if (code == 0) m_count = count;
  return code;
}

// ---- flat value record

CEntryData::CEntryData(const CEntryData& other) { *this = other; }

CEntryData::CEntryData(CEntryData&& other) noexcept { *this = std::move(other); }

CEntryData& CEntryData::operator=(const CEntryData& other) {
  if (this == &other) return *this;
  void* copy = nullptr;
  if (other.m_byte_size != 0) {
    copy = Mem_Alloc(other.m_byte_size);
    // A copy whose bytes cannot be had stays an empty record.
    if (copy == nullptr) {
      Release();
      return *this;
    }
    std::memcpy(copy, other.m_value, other.m_byte_size);
  }
  Release();
  m_tag = other.m_tag;
  m_type = other.m_type;
  m_count = other.m_count;
  m_byte_size = other.m_byte_size;
  m_value = copy;
  return *this;
}

CEntryData& CEntryData::operator=(CEntryData&& other) noexcept {
  if (this == &other) return *this;
  Release();
  m_tag = other.m_tag;
  m_type = other.m_type;
  m_count = other.m_count;
  m_byte_size = other.m_byte_size;
  m_value = other.m_value;
  other.m_value = nullptr;
  other.Release();
  return *this;
}

CEntryData::~CEntryData() { Release(); }

void CEntryData::Release() {
  Mem_Free(m_value);
  m_value = nullptr;
  m_tag = 0;
  m_type = TDFF_TYPE_UNDEFINE;
  m_count = 0;
  m_byte_size = 0;
}

uint32_t CEntryData::SetInfo(int32_t tag, uint32_t type, uint32_t count) {
  const uint64_t size = static_cast<uint64_t>(count) * CDirectoryEntry::GetTypeSize(type);
  if (size > UINT32_MAX) return TDFF_ERR_PARAM;
  void* bytes = nullptr;
  if (size > 0) {
    bytes = Mem_Alloc(size);
    if (bytes == nullptr) return TDFF_ERR_ALLOC_MEM;
  }
  Mem_Free(m_value);
  m_tag = tag;
  m_type = type;
  m_count = count;
  m_byte_size = static_cast<uint32_t>(size);
  m_value = bytes;
  return 0;
}

uint32_t CEntryData::GetValue(void* buffer, uint32_t capacity) const {
  if (capacity == 0) return 0;
  if (buffer == nullptr || capacity < m_count) return TDFF_ERR_INSUFFICENT_BUFFER;
  if (m_byte_size != 0) std::memcpy(buffer, m_value, m_byte_size);
  return 0;
}

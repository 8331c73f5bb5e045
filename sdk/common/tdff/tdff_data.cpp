#include "sdk/common/tdff/tdff_data.h"

#include <cstring>

#include "sdk/common/os_file.h"

CTdffData::~CTdffData() { Clear(); }

void CTdffData::Clear() {
  std::memset(m_signature, 0, sizeof(m_signature));
  m_mark = 0;
  m_version[0] = 1;
  m_version[1] = 0;
  if (m_directory != nullptr) {
    m_directory->Clear();
    delete m_directory;
    m_directory = nullptr;
  }
}

uint32_t CTdffData::Load(const char* path, int32_t mode) {
  return TdffGuard([&]() -> uint32_t {
    Clear();
    m_mode = mode;
    m_directory = CDataFileDirectory::NewDataFileDirectory(path, mode);
    if (m_directory == nullptr) return TDFF_ERR_ALLOC_MEM;
    CTdffAccess* stream = CTdffAccess::Open(path, OS_FILE_MODE_RB, 0);
    if (stream == nullptr) return TDFF_ERR_FILE_OPEN;
    const uint32_t code = Load(stream);
    CTdffAccess::Close(stream);
    return code;
  });
}

uint32_t CTdffData::Load(const void* buffer, uint32_t size, int32_t mode) {
  return TdffGuard([&]() -> uint32_t {
    Clear();
    m_mode = mode;
    m_directory = CDataFileDirectory::NewDataFileDirectory(buffer, size, mode);
    if (m_directory == nullptr) return TDFF_ERR_ALLOC_MEM;
    // Opened for reading only: the caller's block is never written.
    CTdffAccess* stream = CTdffAccess::Open(const_cast<void*>(buffer), size, OS_FILE_MODE_RB, 0);
    if (stream == nullptr) return TDFF_ERR_ALLOC_MEM;
    const uint32_t code = Load(stream);
    CTdffAccess::Close(stream);
    return code;
  });
}

uint32_t CTdffData::Load(CTdffAccess* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t code = stream->ReadInt8(m_signature, 4);
    if (code != 0) return code;
    if (std::memcmp(m_signature, "TDFF", 4) != 0) return TDFF_ERR_FILE_READ;
    uint8_t mark[2];
    code = stream->ReadInt8(mark, 2);
    if (code != 0) return code;
    m_mark = static_cast<uint16_t>(mark[0] | (mark[1] << 8));
    stream->SetEndian(m_mark);
    uint8_t version[2];
    code = stream->ReadInt8(version, 2);
    if (code != 0) return code;
    const bool big_endian = m_mark == TDFF_MARK_BIG_ENDIAN;
    m_version[0] = big_endian ? version[0] : version[1];
    m_version[1] = big_endian ? version[1] : version[0];
    uint32_t root = 0;
    code = stream->ReadInt32(&root, 1);
    if (code != 0) return code;
    if (stream->Seek(root) != 0) return TDFF_ERR_UNKNOWN;
    return m_directory != nullptr ? m_directory->Load(stream) : TDFF_ERR_NOTSUPPORT;
  });
}

uint32_t CTdffData::Save(const char* path, uint16_t mark) {
  if (m_mode != TDFF_MODE_EDIT) return TDFF_ERR_NOTSUPPORT;
  if (path == nullptr) return TDFF_ERR_PARAM;
  CTdffAccess* stream = CTdffAccess::Open(path, OS_FILE_MODE_WB, 0);
  if (stream == nullptr) return TDFF_ERR_FILE_OPEN;
  m_mark = mark;
  stream->SetEndian(mark);
  const uint32_t code = Save(stream);
  CTdffAccess::Close(stream);
  return code;
}

uint32_t CTdffData::Save(void* buffer, uint32_t capacity, uint32_t* needed, uint16_t mark) {
  if (m_mode != TDFF_MODE_EDIT || m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  if (needed == nullptr) return TDFF_ERR_PARAM;
  uint32_t size = 0;
  const uint32_t code = m_directory->GetSize(&size);
  if (code != 0) return code;
  if (size > UINT32_MAX - kHeaderSize) return TDFF_ERR_PARAM;
  *needed = size + kHeaderSize;
  if (buffer == nullptr || capacity < *needed) return TDFF_ERR_INSUFFICENT_BUFFER;
  CTdffAccess* stream = CTdffAccess::Open(buffer, capacity, OS_FILE_MODE_WB, 0);
  if (stream == nullptr) return TDFF_ERR_ALLOC_MEM;
  m_mark = mark;
  stream->SetEndian(mark);
  const uint32_t saved = Save(stream);
  CTdffAccess::Close(stream);
  return saved;
}

uint32_t CTdffData::Save(CTdffAccess* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t code = stream->WriteInt8("TDFF", 4);
    if (code != 0) return code;
    const uint8_t mark[2] = {static_cast<uint8_t>(m_mark & 0xFF), static_cast<uint8_t>(m_mark >> 8)};
    code = stream->WriteInt8(mark, 2);
    if (code != 0) return code;
    const bool big_endian = m_mark == TDFF_MARK_BIG_ENDIAN;
    const uint8_t version[2] = {big_endian ? m_version[0] : m_version[1], big_endian ? m_version[1] : m_version[0]};
    code = stream->WriteInt8(version, 2);
    if (code != 0) return code;
    const uint32_t root = kHeaderSize;
    code = stream->WriteInt32(&root, 1);
    if (code != 0) return code;
    // Bytes 12 to 27 are reserved and left as they are.
    if (stream->Seek(kHeaderSize) != 0) return TDFF_ERR_UNKNOWN;
    return m_directory != nullptr ? m_directory->Save(stream) : 0;
  });
}

uint32_t CTdffData::GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry) {
  if (m_mode != TDFF_MODE_EDIT || m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetDirectoryEntry(path, entry, nullptr);
}

uint32_t CTdffData::SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data) {
  if (m_mode != TDFF_MODE_EDIT || m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->SetValue(path, type, count, data);
}

uint32_t CTdffData::GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity,
                             ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetValue(path, type, count, buffer, capacity, entry_point);
}

uint32_t CTdffData::GetValueAll(const int32_t* path, uint32_t path_capacity, std::vector<CEntryData>* records,
                                ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetValueAll(path, path_capacity, records, entry_point);
}

uint32_t CTdffData::GetValueAll(uint32_t index, std::vector<CEntryData>* records, ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetValueAll(index, records, entry_point);
}

uint32_t CTdffData::EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type, uint32_t* count,
                            ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->EnumTag(path, index, tag, type, count, entry_point);
}

uint32_t CTdffData::GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetEntryCount(path, count, entry_point);
}

uint32_t CTdffData::GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) {
  if (m_directory == nullptr) return TDFF_ERR_NOTSUPPORT;
  return m_directory->GetEntryPoint(path, entry_point);
}

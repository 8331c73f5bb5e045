#include "sdk/common/tdff/tdff_access.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"

namespace {

void swap_elements(uint8_t* bytes, uint32_t count, uint32_t width) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = bytes + static_cast<size_t>(i) * width;
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b) std::swap(e[a], e[b]);
  }
}

bool is_write_mode(int8_t mode) {
  switch (mode) {
    case OS_FILE_MODE_R:
    case OS_FILE_MODE_RB:
    case OS_FILE_MODE_RT:
      return false;
    default:
      return true;
  }
}

}  // namespace

CTdffAccess::~CTdffAccess() = default;

CTdffAccess* CTdffAccess::Open(const char* path, int8_t mode, uint16_t mark) {
  if (path == nullptr) return nullptr;
  auto* stream = new (std::nothrow) CTdffFile(mode);
  if (stream == nullptr) return nullptr;
  if (stream->Open(path, mode) == 0) stream->SetEndian(mark);
  return stream;
}

CTdffAccess* CTdffAccess::Open(void* buffer, uint32_t size, int8_t mode, uint16_t mark) {
  if (buffer == nullptr) return nullptr;
  auto* stream = new (std::nothrow) CTdffMemory(mode);
  if (stream == nullptr) return nullptr;
  if (stream->Open(buffer, size) == 0) stream->SetEndian(mark);
  return stream;
}

void CTdffAccess::Close(CTdffAccess* stream) { delete stream; }

uint32_t CTdffAccess::SeekTo(uint64_t position) {
  if (position > UINT32_MAX) return OutOfSourceCode();
  return Seek(static_cast<uint32_t>(position));
}

uint32_t CTdffAccess::CheckAvailable(uint64_t position, uint64_t length) const {
  const uint64_t size = GetSourceSize();
  if (position > size || length > size - position) return OutOfSourceCode();
  return 0;
}

uint32_t CTdffAccess::Claim(uint64_t bytes) {
  if (bytes > GetSourceSize() - m_claimed) return TDFF_ERR_UNKNOWN;
  m_claimed += bytes;
  return 0;
}

uint32_t CTdffAccess::EnterDirectory() {
  if (m_depth >= kMaxDepth) return TDFF_ERR_UNKNOWN;
  ++m_depth;
  return 0;
}

// ---- typed reads

uint32_t CTdffAccess::ReadInt8(void* buffer, uint32_t count) {
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  return Read(buffer, count);
}

uint32_t CTdffAccess::ReadStr(char* buffer, uint32_t count) {
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  const uint32_t code = Read(buffer, count);
  if (code == 0 && count >= 2) {
    for (uint32_t i = 0; i + 1 < count; ++i) buffer[i] = static_cast<char>(~static_cast<uint8_t>(buffer[i]));
  }
  return code;
}

namespace {

// One source read of count elements, then the byte order turned in place.
template <uint32_t Width>
uint32_t read_elements(CTdffAccess& stream, void* buffer, uint32_t count, bool swaps) {
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  const uint64_t length = static_cast<uint64_t>(count) * Width;
  if (length > UINT32_MAX) return TDFF_ERR_PARAM;
  const uint32_t code = stream.Read(buffer, static_cast<uint32_t>(length));
  if (code == 0 && swaps) swap_elements(static_cast<uint8_t*>(buffer), count, Width);
  return code;
}

}  // namespace

uint32_t CTdffAccess::ReadInt16(void* buffer, uint32_t count) { return read_elements<2>(*this, buffer, count, Swaps()); }

uint32_t CTdffAccess::ReadInt32(void* buffer, uint32_t count) { return read_elements<4>(*this, buffer, count, Swaps()); }

uint32_t CTdffAccess::ReadInt64(void* buffer, uint32_t count) { return read_elements<8>(*this, buffer, count, Swaps()); }

uint32_t CTdffAccess::ReadDouble(double* buffer, uint32_t count) {
  // Converted as one 64-bit unit, so the bit pattern is kept.
  return read_elements<8>(*this, buffer, count, Swaps());
}

uint32_t CTdffAccess::ReadDate(VALUEDATE* date, uint32_t count) {
  if (date == nullptr || count != 1) return TDFF_ERR_PARAM;
  for (uint16_t& field : date->value) {
    const uint32_t code = ReadInt16(&field, 1);
    if (code != 0) return code;
  }
  return 0;
}

uint32_t CTdffAccess::ReadEntry(int32_t* tag, uint32_t* type, uint32_t* count, VALUEOFFSET* value) {
  void* places[4] = {tag, type, count, value};
  for (void* place : places) {
    if (place == nullptr) continue;
    const uint32_t code = ReadInt32(place, 1);
    if (code != 0) return code;
  }
  return 0;
}

namespace {

// How the values of a type move between a file and memory.
enum class Layout { bytes, int16, int32, int64, real, rational, text, date, none };

Layout layout_of(uint32_t type) {
  switch (type) {
    case TDFF_TYPE_UINT8:
    case TDFF_TYPE_SINT8:
    case TDFF_TYPE_OFFSET:
    case TDFF_TYPE_UNDEFINE:
      return Layout::bytes;
    case TDFF_TYPE_UINT16:
    case TDFF_TYPE_SINT16:
      return Layout::int16;
    case TDFF_TYPE_UINT32:
    case TDFF_TYPE_SINT32:
      return Layout::int32;
    case TDFF_TYPE_UINT64:
    case TDFF_TYPE_SINT64:
      return Layout::int64;
    case TDFF_TYPE_DOUBLE:
      return Layout::real;
    case TDFF_TYPE_URATIONAL32:
    case TDFF_TYPE_SRATIONAL32:
      return Layout::rational;
    case TDFF_TYPE_STR:
      return Layout::text;
    case TDFF_TYPE_DATE:
      return Layout::date;
    default:
      return Layout::none;
  }
}

}  // namespace

uint32_t CTdffAccess::ReadValue(void* buffer, uint32_t type, uint32_t count) {
  if (count == 0) return 0;
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  switch (layout_of(type)) {
    case Layout::bytes:
      return ReadInt8(buffer, count);
    case Layout::int16:
      return ReadInt16(buffer, count);
    case Layout::int32:
      return ReadInt32(buffer, count);
    case Layout::int64:
      return ReadInt64(buffer, count);
    case Layout::real:
      return ReadDouble(static_cast<double*>(buffer), count);
    case Layout::rational:
      // Two 32-bit numbers, each turned on its own.
      return count > UINT32_MAX / 2 ? TDFF_ERR_PARAM : ReadInt32(buffer, count * 2);
    case Layout::text:
      return ReadStr(static_cast<char*>(buffer), count);
    case Layout::date:
      return ReadDate(static_cast<VALUEDATE*>(buffer), count);
    default:
      return TDFF_ERR_PARAM;
  }
}

// ---- typed writes

uint32_t CTdffAccess::WriteNumber(uint64_t value, uint32_t bytes) {
  uint8_t out[8];
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t shift = 8 * (m_mark == TDFF_MARK_BIG_ENDIAN ? bytes - 1 - i : i);
    out[i] = static_cast<uint8_t>(value >> shift);
  }
  return Write(out, bytes);
}

uint32_t CTdffAccess::WriteInt8(const void* buffer, uint32_t count) {
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  return Write(buffer, count);
}

uint32_t CTdffAccess::WriteStr(const char* text, uint32_t count) {
  if (text == nullptr) return TDFF_ERR_PARAM;
  if (count == 0) return Write(text, 0);
  auto* copy = static_cast<uint8_t*>(Mem_Alloc(count));
  if (copy == nullptr) return TDFF_ERR_ALLOC_MEM;
  for (uint32_t i = 0; i + 1 < count; ++i) copy[i] = static_cast<uint8_t>(~static_cast<uint8_t>(text[i]));
  copy[count - 1] = 0;
  const uint32_t code = Write(copy, count);
  Mem_Free(copy);
  return code;
}

namespace {

template <typename T>
T load_element(const void* values, uint32_t index) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(values) + static_cast<size_t>(index) * sizeof(T), sizeof(T));
  return v;
}

}  // namespace

uint32_t CTdffAccess::WriteInt16(const void* values, uint32_t count) {
  if (values == nullptr) return TDFF_ERR_PARAM;
  uint32_t code = 0;
  for (uint32_t i = 0; i < count; ++i) code = WriteNumber(load_element<uint16_t>(values, i), 2);
  return code;
}

uint32_t CTdffAccess::WriteInt32(const void* values, uint32_t count) {
  if (values == nullptr) return TDFF_ERR_PARAM;
  uint32_t code = 0;
  for (uint32_t i = 0; i < count; ++i) code = WriteNumber(load_element<uint32_t>(values, i), 4);
  return code;
}

uint32_t CTdffAccess::WriteInt64(const void* values, uint32_t count) {
  if (values == nullptr) return TDFF_ERR_PARAM;
  uint32_t code = 0;
  for (uint32_t i = 0; i < count; ++i) code = WriteNumber(load_element<uint64_t>(values, i), 8);
  return code;
}

uint32_t CTdffAccess::WriteDate(const VALUEDATE* date, uint32_t count) {
  if (date == nullptr || count != 1) return TDFF_ERR_PARAM;
  for (uint16_t field : date->value) {
    const uint32_t code = WriteInt16(&field, 1);
    if (code != 0) return code;
  }
  return 0;
}

uint32_t CTdffAccess::WriteEntry(int32_t tag, uint32_t type, uint32_t count, const VALUEOFFSET* value) {
  const uint32_t fields[3] = {static_cast<uint32_t>(tag), type, count};
  for (uint32_t field : fields) {
    const uint32_t code = WriteInt32(&field, 1);
    if (code != 0) return code;
  }
  return value != nullptr ? WriteInt32(value, 1) : 0;
}

uint32_t CTdffAccess::WriteValue(const void* buffer, uint32_t type, uint32_t count) {
  if (count == 0) return 0;
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  switch (layout_of(type)) {
    case Layout::bytes:
      return WriteInt8(buffer, count);
    case Layout::int16:
      return WriteInt16(buffer, count);
    case Layout::int32:
      return WriteInt32(buffer, count);
    case Layout::int64:
    case Layout::real:
      return WriteInt64(buffer, count);  // a double's bits as one 64-bit unit
    case Layout::rational:
      return count > UINT32_MAX / 2 ? TDFF_ERR_PARAM : WriteInt32(buffer, count * 2);
    case Layout::text:
      return WriteStr(static_cast<const char*>(buffer), count);
    case Layout::date:
      return WriteDate(static_cast<const VALUEDATE*>(buffer), count);
    default:
      return TDFF_ERR_PARAM;
  }
}

// ---- file source

CTdffFile::~CTdffFile() { Close(); }

uint32_t CTdffFile::Open(const char* path, int8_t mode) {
  if (path == nullptr) return TDFF_ERR_PARAM;
  Close();
  m_path = path;
  m_file = new (std::nothrow) COSFile(m_path.c_str(), mode);
  if (m_file == nullptr) return TDFF_ERR_ALLOC_MEM;
  if (m_file->Open() == 0) {
    Close();
    return TDFF_ERR_FILE_OPEN;
  }
  if (m_file->Seek(0, SEEK_END) == 0) {
    const long end = m_file->Tell();
    m_size = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  m_file->Seek(0, SEEK_SET);
  return 0;
}

void CTdffFile::Close() {
  delete m_file;
  m_file = nullptr;
  m_size = 0;
}

int CTdffFile::IsOpen() const { return m_file != nullptr && m_file->IsOpen() ? 1 : 0; }

// A transfer that moves fewer bytes than asked is a failure: callers use
// every byte they ask for, and a short read would leave part of it unset.
uint32_t CTdffFile::Read(void* buffer, uint32_t length) {
  if (m_file == nullptr) return TDFF_ERR_FILE_OPEN;
  if (length == 0) return 0;
  return m_file->Read(buffer, length) == length ? 0 : TDFF_ERR_FILE_READ;
}

uint32_t CTdffFile::Write(const void* buffer, uint32_t length) {
  if (m_file == nullptr) return TDFF_ERR_FILE_OPEN;
  if (length == 0) return 0;
  if (m_file->Write(buffer, length) != length) return TDFF_ERR_FILE_WRITE;
  const long end = m_file->Tell();
  if (end > 0 && static_cast<uint64_t>(end) > m_size) m_size = static_cast<uint64_t>(end);
  return 0;
}

uint32_t CTdffFile::Seek(uint32_t position) {
  if (m_file == nullptr) return TDFF_ERR_FILE_OPEN;
  return m_file->Seek(static_cast<long>(position), SEEK_SET) == 0 ? 0 : TDFF_ERR_FILE;
}

int32_t CTdffFile::Tell() {
  if (m_file == nullptr) return -1;
  const long position = m_file->Tell();
  return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

// ---- memory source

uint32_t CTdffMemory::Open(void* buffer, uint32_t size) {
  Close();
  if (buffer == nullptr || size == 0) return TDFF_ERR_PARAM;
  m_buffer = static_cast<uint8_t*>(buffer);
  m_size = size;
  return 0;
}

void CTdffMemory::Close() {
  m_buffer = nullptr;
  m_size = 0;
  m_position = 0;
}

uint32_t CTdffMemory::Read(void* buffer, uint32_t length) {
  if (m_buffer == nullptr || length > m_size - m_position) return TDFF_ERR_MEMORY_ACCESS;
  if (length != 0) std::memcpy(buffer, m_buffer + m_position, length);
  m_position += length;
  return 0;
}

uint32_t CTdffMemory::Write(const void* buffer, uint32_t length) {
  // A block opened for reading may be the caller's constant data.
  if (m_buffer == nullptr || !is_write_mode(GetMode()) || length > m_size - m_position) {
    return TDFF_ERR_MEMORY_ACCESS;
  }
  if (length != 0) std::memcpy(m_buffer + m_position, buffer, length);
  m_position += length;
  return 0;
}

uint32_t CTdffMemory::Seek(uint32_t position) {
  if (m_buffer == nullptr || position > m_size) return TDFF_ERR_MEMORY_ACCESS;
  m_position = position;
  return 0;
}

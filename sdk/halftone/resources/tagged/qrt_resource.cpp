#include "sdk/halftone/resources/tagged/qrt_resource.h"

#include <cstring>
#include <memory>
#include <new>

#include "sdk/common/file_replace.h"
#include "sdk/common/os_file.h"

namespace {

constexpr uint32_t kHeaderSize = CTKRPRsrcHeader::kSize;

uint32_t round4(uint64_t n, bool* overflow) {
  const uint64_t rounded = (n + 3) & ~uint64_t{3};
  if (rounded > INT32_MAX) *overflow = true;
  return static_cast<uint32_t>(rounded);
}

}  // namespace

CTKRPQrtResource::~CTKRPQrtResource() { CTKRPQrtResource::clear(); }

const char* CTKRPQrtResource::Version() const { return m_header.Version(); }

bool CTKRPQrtResource::read(const char* path, int flags) {
  if ((flags & 1) != 0) return false;
  return _read_b(path);
}

bool CTKRPQrtResource::read(int length, const signed char* bytes, int flags) {
  if (flags != 0) return false;
  return _read_b_mem(length, bytes);
}

bool CTKRPQrtResource::write(const char* path, int flags) {
  if ((flags & 1) != 0) return false;
  return _write_b(path);
}

void CTKRPQrtResource::clear() {
  for (CTKRPRsrcTagBase*& slot : m_tags) {
    delete slot;
    slot = nullptr;
  }
  m_table = CTKRPRsrcTagTable();
  m_header = CTKRPRsrcHeader();
}

int CTKRPQrtResource::count() const { return static_cast<int>(m_table.Count()); }

uint32_t CTKRPQrtResource::list(int index) const { return m_table.Signature(index); }

CTKRPRsrcTagBase* CTKRPQrtResource::tag(uint32_t signature) const {
  const int index = m_table.search(signature);
  return index >= 0 && index < kMaxTags ? m_tags[index] : nullptr;
}

CTKRPRsrcTagBase* CTKRPQrtResource::create(uint32_t signature, uint32_t type) {
  CTKRPRsrcTagBase* object = _new_tagtype(type, Version());
  if (object == nullptr) return nullptr;
  const bool existed = m_table.search(signature) >= 0;
  const int index = m_table.add(signature);
  if (index < 0 || index >= kMaxTags) {
    if (index >= 0 && !existed) m_table.del(index);
    delete object;
    return nullptr;
  }
  delete m_tags[index];
  m_tags[index] = object;
  return object;
}

int CTKRPQrtResource::remove(uint32_t signature) {
  const int index = m_table.search(signature);
  if (index < 0) return index;
  m_table.del(index);
  if (index < kMaxTags) {
    delete m_tags[index];
    for (int i = index; i + 1 < kMaxTags; ++i) m_tags[i] = m_tags[i + 1];
    m_tags[kMaxTags - 1] = nullptr;
  }
  return count();
}

bool CTKRPQrtResource::_read_b_mem(int length, const signed char* bytes) {
  if (length < 1 || bytes == nullptr) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  const auto size = static_cast<uint32_t>(length);
  if (size < 16 || data[0] != 'T' || data[1] != 'V' || data[15] != '5') return false;
  clear();
  if (m_header.ReadTagData(data, 0, size) == 0 || m_header.GetSize() >= size) return false;
  if (m_table.ReadTagData(data + kHeaderSize, 0, size - kHeaderSize) == 0) return false;
  // The object has 64 slots; a table that names more tags is refused.
  if (m_table.Count() > static_cast<uint32_t>(kMaxTags)) return false;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    const uint32_t offset = m_table.Offset(i);
    if (offset >= size || size - offset < 4) return false;
    uint32_t signature = 0;
    std::memcpy(&signature, data + offset, 4);
    CTKRPRsrcTagBase* object = _new_tagtype(signature, Version());
    if (object == nullptr) return false;
    m_tags[i] = object;
    if (object->ReadTagData(data + offset, 0, size - offset) == 0) return false;
  }
  return true;
}

bool CTKRPQrtResource::_read_b(const char* path) {
  if (path == nullptr) return false;
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return false;
  if (file.Seek(0, SEEK_END) != 0) return false;
  const long end = file.Tell();
  if (end <= 0 || static_cast<uint64_t>(end) > kTagDataMaxSize || file.Seek(0, SEEK_SET) != 0) return false;
  std::unique_ptr<signed char[]> buffer(new (std::nothrow) signed char[static_cast<size_t>(end)]);
  if (buffer == nullptr) return false;
  const size_t got = file.Read(buffer.get(), static_cast<size_t>(end));
  file.Close();
  if (got != static_cast<size_t>(end)) return false;
  return _read_b_mem(static_cast<int>(end), buffer.get());
}

bool CTKRPQrtResource::_get_write_b_size(int& size) {
  bool overflow = false;
  const uint32_t n = m_table.Count();
  uint64_t position = static_cast<uint64_t>(m_header.GetSize()) + m_table.GetSize();
  for (uint32_t i = 0; i < n; ++i) {
    m_table.SetOffset(static_cast<int>(i), static_cast<uint32_t>(position));
    if (i < static_cast<uint32_t>(kMaxTags) && m_tags[i] != nullptr) position = round4(position + m_tags[i]->GetSize(), &overflow);
    if (overflow) return false;
  }
  size = static_cast<int>(position);
  return true;
}

bool CTKRPQrtResource::_write_b_mem(int length, signed char* buffer) {
  if (length <= 0 || buffer == nullptr) return false;
  const auto size = static_cast<uint32_t>(length);
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  std::memset(out, 0, size);
  if (m_header.GetSize() >= size || m_header.WriteTagData(out) == 0) return false;
  const uint64_t table_end = static_cast<uint64_t>(m_header.GetSize()) + m_table.GetSize();
  if (table_end > size || m_table.WriteTagData(out + m_header.GetSize()) == 0) return false;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    const uint32_t offset = m_table.Offset(i);
    if (offset >= size) return false;
    if (i >= kMaxTags || m_tags[i] == nullptr) continue;
    if (static_cast<uint64_t>(offset) + m_tags[i]->GetSize() > size) return false;
    if (m_tags[i]->WriteTagData(out + offset) == 0) return false;
  }
  return true;
}

bool CTKRPQrtResource::_write_b(const char* path) {
  if (path == nullptr) return false;
  int size = 0;
  if (!_get_write_b_size(size) || size <= 0) return false;
  std::unique_ptr<signed char[]> buffer(new (std::nothrow) signed char[static_cast<size_t>(size)]);
  if (buffer == nullptr || !_write_b_mem(size, buffer.get())) return false;
  // Serialised in full before the file is touched, then swapped in whole.
  return ReplaceFileContents(path, buffer.get(), static_cast<uint64_t>(size)) == FILE_REPLACE_OK;
}

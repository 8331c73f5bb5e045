// The read-only directory: it keeps only its source and answers each query by
// opening a fresh stream and walking from the root (or an entry point) along
// the tag path, reading only what the query needs. Every size and offset it
// meets comes from the file, so each one is checked against the source
// before it is followed or allocated.

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/tdff/tdff_directory.h"

namespace {

constexpr uint64_t kEntrySize = 16;

struct EntryHeader {
  int32_t tag = 0;
  uint32_t type = 0;
  uint32_t count = 0;
};

}  // namespace

// One query's stream, positioned at the directory the query starts from, and
// closed when the query ends.
class CTdffReadQuery {
 public:
  explicit CTdffReadQuery(const CDataFileDirectoryRead& directory) : m_directory(directory) {}
  ~CTdffReadQuery() { CTdffAccess::Close(m_stream); }
  CTdffReadQuery(const CTdffReadQuery&) = delete;
  CTdffReadQuery& operator=(const CTdffReadQuery&) = delete;

  CTdffAccess* Stream() const { return m_stream; }

  uint32_t OpenStream() {
    if (m_directory.m_source_kind == 1 && m_directory.m_buffer != nullptr) {
      m_stream = CTdffAccess::Open(m_directory.m_buffer, m_directory.m_buffer_size, OS_FILE_MODE_RB, 0);
    } else {
      if (m_directory.m_filename.empty()) return TDFF_ERR_PARAM;
      m_stream = CTdffAccess::Open(m_directory.m_filename.c_str(), OS_FILE_MODE_RB, 0);
    }
    return m_stream != nullptr ? 0 : TDFF_ERR_ALLOC_MEM;
  }

  uint32_t ReadMark() {
    uint8_t mark[2];
    if (m_stream->Seek(4) != 0 || m_stream->ReadInt8(mark, 2) != 0) return TDFF_ERR_UNKNOWN;
    m_stream->SetEndian(static_cast<uint16_t>(mark[0] | (mark[1] << 8)));
    return 0;
  }

  // Opens, reads the byte order and stands at the starting directory.
  uint32_t Start(const ENTRY_POINT* entry_point) {
    uint32_t code = OpenStream();
    if (code != 0) return code;
    if (ReadMark() != 0) return TDFF_ERR_UNKNOWN;
    if (entry_point != nullptr) return m_stream->Seek(entry_point->offset) == 0 ? 0 : TDFF_ERR_UNKNOWN;
    uint32_t root = 0;
    if (m_stream->Seek(8) != 0 || m_stream->ReadInt32(&root, 1) != 0 || m_stream->Seek(root) != 0) {
      return TDFF_ERR_UNKNOWN;
    }
    return 0;
  }

  // Arrives at the directory under the stream: its first byte and N.
  uint32_t Arrive(uint32_t* base, uint32_t* entries) {
    const int32_t position = m_stream->Tell();
    if (position < 0) return TDFF_ERR_UNKNOWN;
    *base = static_cast<uint32_t>(position);
    return m_stream->ReadInt32(entries, 1);
  }

  uint32_t SeekEntry(uint32_t base, uint32_t index) { return m_stream->SeekTo(base + 4 + kEntrySize * index); }

  // The first entry carrying the tag; the stream then stands at its value
  // field. A failing read or positioning gives 0x3200, or its own code when
  // `read_failure_is_own`.
  uint32_t Scan(uint32_t base, uint32_t entries, int32_t tag, EntryHeader* found, bool read_failure_is_own) {
    for (uint32_t i = 0; i < entries; ++i) {
      int32_t entry_tag = 0;
      uint32_t code = SeekEntry(base, i);
      if (code == 0) code = m_stream->ReadEntry(&entry_tag, nullptr, nullptr, nullptr);
      if (code != 0) return read_failure_is_own ? code : TDFF_ERR_NOTSUPPORT;
      if (entry_tag != tag) continue;
      found->tag = entry_tag;
      code = m_stream->ReadEntry(nullptr, &found->type, &found->count, nullptr);
      if (code != 0) return read_failure_is_own ? code : TDFF_ERR_NOTSUPPORT;
      return 0;
    }
    return TDFF_ERR_NOTSUPPORT;
  }

  // Arrives at the directory under the stream and scans it for the tag.
  uint32_t Find(int32_t tag, uint32_t* base, EntryHeader* found, bool read_failure_is_own) {
    uint32_t entries = 0;
    const uint32_t code = Arrive(base, &entries);
    if (code != 0) return code;
    return Scan(*base, entries, tag, found, read_failure_is_own);
  }

  // At a sub-directory entry's value field: into the sub-directory.
  uint32_t Descend(uint32_t base, const EntryHeader& entry) {
    if (entry.type != TDFF_TYPE_OFFSET) return TDFF_ERR_PARAM;
    uint32_t offset = 0;
    const uint32_t code = m_stream->ReadInt32(&offset, 1);
    if (code != 0) return code;
    return m_stream->SeekTo(static_cast<uint64_t>(base) + offset);
  }

  // At an entry's value field: stands at its value, in the field or in the
  // data area, after checking that all of it lies in the source.
  uint32_t ToValue(uint32_t base, const EntryHeader& entry, uint64_t* size) {
    *size = static_cast<uint64_t>(CDirectoryEntry::GetTypeSize(entry.type)) * entry.count;
    if (entry.type == TDFF_TYPE_OFFSET || *size > 4) {
      uint32_t offset = 0;
      uint32_t code = m_stream->ReadInt32(&offset, 1);
      if (code != 0) return code;
      const uint64_t at = static_cast<uint64_t>(base) + offset;
      code = m_stream->SeekTo(at);
      if (code != 0) return code;
      return m_stream->CheckAvailable(at, *size);
    }
    return 0;
  }

  // Reads all values of the directory under the stream into the records.
  uint32_t ReadAll(std::vector<CEntryData>* records) {
    uint32_t base = 0;
    uint32_t entries = 0;
    uint32_t code = Arrive(&base, &entries);
    if (code != 0) return code;
    // The entry table must be there before a record is made for it.
    code = m_stream->CheckAvailable(static_cast<uint64_t>(base) + 4, kEntrySize * entries);
    if (code != 0) return code;
    records->resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      EntryHeader entry;
      code = SeekEntry(base, i);
      if (code == 0) code = m_stream->ReadEntry(&entry.tag, &entry.type, &entry.count, nullptr);
      if (code != 0) return code;
      uint64_t size = 0;
      code = ToValue(base, entry, &size);
      // Values that overlap would let a small file claim far more memory
      // than it holds.
      if (code == 0) code = m_stream->Claim(size);
      if (code == 0) code = (*records)[i].SetInfo(entry.tag, entry.type, entry.count);
      if (code == 0) code = m_stream->ReadValue((*records)[i].GetValuePtr(), entry.type, entry.count);
      if (code != 0) return code;
    }
    return 0;
  }

 private:
  const CDataFileDirectoryRead& m_directory;
  CTdffAccess* m_stream = nullptr;
};

CDataFileDirectory::~CDataFileDirectory() = default;

CDataFileDirectory* CDataFileDirectory::NewDataFileDirectory(const char* path, int32_t mode) {
  if (mode == 1) return new (std::nothrow) CDataFileDirectoryEdit();
  auto* directory = new (std::nothrow) CDataFileDirectoryRead();
  if (directory == nullptr) return nullptr;
  if (directory->SetFilename(path) != 0) {
    delete directory;
    return nullptr;
  }
  return directory;
}

CDataFileDirectory* CDataFileDirectory::NewDataFileDirectory(const void* buffer, uint32_t size, int32_t mode) {
  if (mode == 1) return new (std::nothrow) CDataFileDirectoryEdit();
  auto* directory = new (std::nothrow) CDataFileDirectoryRead();
  if (directory == nullptr) return nullptr;
  if (directory->SetBuffer(buffer, size) != 0) {
    delete directory;
    return nullptr;
  }
  return directory;
}

CDataFileDirectoryRead::~CDataFileDirectoryRead() { Clear(); }

uint32_t CDataFileDirectoryRead::SetFilename(const char* path) {
  return TdffGuard([&]() -> uint32_t {
    m_source_kind = 0;
    if (path == nullptr) return TDFF_ERR_PARAM;
    m_filename = path;
    return 0;
  });
}

uint32_t CDataFileDirectoryRead::SetBuffer(const void* buffer, uint32_t size) {
  m_source_kind = 1;
  if (buffer == nullptr || size == 0) return TDFF_ERR_PARAM;
  Clear();
  m_buffer = static_cast<uint8_t*>(Mem_Alloc(size));
  if (m_buffer == nullptr) return TDFF_ERR_ALLOC_MEM;
  std::memcpy(m_buffer, buffer, size);
  m_buffer_size = size;
  return 0;
}

void CDataFileDirectoryRead::Clear() {
  Mem_Free(m_buffer);
  m_buffer = nullptr;
  m_buffer_size = 0;
}

uint32_t CDataFileDirectoryRead::Load(CTdffAccess* /*stream*/) { return 0; }
uint32_t CDataFileDirectoryRead::Save(CTdffAccess* /*stream*/) { return TDFF_ERR_NOTSUPPORT; }
uint32_t CDataFileDirectoryRead::GetSize(uint32_t* /*size*/) { return TDFF_ERR_NOTSUPPORT; }
uint32_t CDataFileDirectoryRead::GetDirectoryEntry(const int32_t*, CDirectoryEntry**, ENTRY_POINT*) {
  return TDFF_ERR_NOTSUPPORT;
}
uint32_t CDataFileDirectoryRead::SetDirectoryEntry(const int32_t*, CDirectoryEntry*) { return TDFF_ERR_NOTSUPPORT; }
uint32_t CDataFileDirectoryRead::DeleteDirectoryEntry(const int32_t*) { return TDFF_ERR_NOTSUPPORT; }
uint32_t CDataFileDirectoryRead::MoveDirectoryEntry(const int32_t*, uint32_t, uint32_t) {
  return TDFF_ERR_NOTSUPPORT;
}
uint32_t CDataFileDirectoryRead::SortDirectoryEntry(const int32_t*, int) { return TDFF_ERR_NOTSUPPORT; }
uint32_t CDataFileDirectoryRead::SetValue(const int32_t*, uint32_t, uint32_t, const void*) {
  return TDFF_ERR_NOTSUPPORT;
}

uint32_t CDataFileDirectoryRead::GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer,
                                          uint32_t capacity, ENTRY_POINT* entry_point) {
  if (path == nullptr || type == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.Start(entry_point);
    if (code != 0) return code;
    // -1 ends a path, so it names no entry (and path[1] would lie past a
    // path of -1 alone).
    if (*path == TDFF_PATH_END) return TDFF_ERR_NOTSUPPORT;
    for (const int32_t* element = path;; ++element) {
      uint32_t base = 0;
      EntryHeader entry;
      code = query.Find(*element, &base, &entry, false);
      if (code != 0) return code;
      if (element[1] != TDFF_PATH_END) {
        code = query.Descend(base, entry);
        if (code != 0) return code;
        continue;
      }
      *type = entry.type;
      *count = entry.count;
      if (entry.count == 0) return 0;
      // A count the file cannot hold is no size to allocate for: the value
      // must lie in the source before the caller is told to make room.
      uint64_t size = 0;
      code = query.ToValue(base, entry, &size);
      if (code != 0) return code;
      if (buffer == nullptr || capacity < entry.count) return TDFF_ERR_INSUFFICENT_BUFFER;
      return query.Stream()->ReadValue(buffer, entry.type, entry.count);
    }
  });
}

uint32_t CDataFileDirectoryRead::GetValueAll(const int32_t* path, uint32_t path_capacity,
                                             std::vector<CEntryData>* records, ENTRY_POINT* entry_point) {
  if (path == nullptr || records == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.Start(entry_point);
    if (code != 0) return code;
    // The capacity is the number of elements of the caller's path array, so
    // a path that lacks its terminator is never read past its end.
    for (uint32_t left = path_capacity; left >= 1; --left, ++path) {
      if (*path == TDFF_PATH_END) return query.ReadAll(records);
      uint32_t base = 0;
      EntryHeader entry;
      code = query.Find(*path, &base, &entry, false);
      if (code != 0) return code;
      if (left == 1) return TDFF_ERR_UNKNOWN;
      code = query.Descend(base, entry);
      if (code != 0) return code;
    }
    return TDFF_ERR_UNKNOWN;
  });
}

uint32_t CDataFileDirectoryRead::GetValueAll(uint32_t index, std::vector<CEntryData>* records,
                                             ENTRY_POINT* entry_point) {
  if (records == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.Start(entry_point);
    if (code != 0) return code;
    uint32_t base = 0;
    uint32_t entries = 0;
    code = query.Arrive(&base, &entries);
    if (code != 0) return code;
    if (index >= entries) return TDFF_ERR_PARAM;
    EntryHeader entry;
    code = query.SeekEntry(base, index);
    if (code == 0) code = query.Stream()->ReadEntry(&entry.tag, &entry.type, &entry.count, nullptr);
    if (code != 0) return code;
    code = query.Descend(base, entry);
    if (code != 0) return code;
    return query.ReadAll(records);
  });
}

uint32_t CDataFileDirectoryRead::EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type,
                                         uint32_t* count, ENTRY_POINT* entry_point) {
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.Start(entry_point);
    if (code != 0) return code;
    if (path == nullptr || tag == nullptr) return TDFF_ERR_PARAM;
    for (; *path != TDFF_PATH_END; ++path) {
      uint32_t base = 0;
      EntryHeader entry;
      code = query.Find(*path, &base, &entry, true);
      if (code != 0) return code;
      code = query.Descend(base, entry);
      if (code != 0) return code;
    }
    uint32_t base = 0;
    uint32_t entries = 0;
    code = query.Arrive(&base, &entries);
    if (code != 0) return code;
    if (index >= entries) return TDFF_ERR_NOTSUPPORT;
    EntryHeader entry;
    code = query.SeekEntry(base, index);
    if (code == 0) code = query.Stream()->ReadEntry(&entry.tag, &entry.type, &entry.count, nullptr);
    if (code != 0) return code;
    *tag = entry.tag;
    if (type != nullptr) *type = entry.type;
    if (count != nullptr) *count = entry.count;
    return 0;
  });
}

uint32_t CDataFileDirectoryRead::GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) {
  if (path == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.Start(entry_point);
    if (code != 0) return code;
    for (;; ++path) {
      uint32_t base = 0;
      uint32_t entries = 0;
      code = query.Arrive(&base, &entries);
      if (code != 0) return code;
      if (*path == TDFF_PATH_END) {
        // Callers size their lists by this number: a table that does not fit
        // in the source is reported as the read it would take.
        code = query.Stream()->CheckAvailable(static_cast<uint64_t>(base) + 4, kEntrySize * entries);
        if (code != 0) return code;
        *count = entries;
        return 0;
      }
      EntryHeader entry;
      code = query.Scan(base, entries, *path, &entry, false);
      if (code != 0) return code;
      code = query.Descend(base, entry);
      if (code != 0) return code;
    }
  });
}

uint32_t CDataFileDirectoryRead::GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) {
  if (path == nullptr || entry_point == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CTdffReadQuery query(*this);
    uint32_t code = query.OpenStream();
    if (code != 0) return code;
    if (query.ReadMark() != 0 || query.Stream()->Seek(8) != 0) return TDFF_ERR_UNKNOWN;
    uint32_t root = 0;
    code = query.Stream()->ReadInt32(&root, 1);
    if (code != 0) return code;
    if (query.Stream()->Seek(root) != 0) return TDFF_ERR_UNKNOWN;
    if (*path == TDFF_PATH_END) return TDFF_ERR_NOTSUPPORT;
    for (;; ++path) {
      uint32_t base = 0;
      EntryHeader entry;
      code = query.Find(*path, &base, &entry, false);
      if (code != 0) return code;
      if (entry.type != TDFF_TYPE_OFFSET) return TDFF_ERR_PARAM;
      if (path[1] == TDFF_PATH_END) {
        uint32_t offset = 0;
        code = query.Stream()->ReadInt32(&offset, 1);
        if (code != 0) return code;
        const uint64_t absolute = static_cast<uint64_t>(base) + offset;
        if (absolute > UINT32_MAX) return query.Stream()->OutOfSourceCode();
        std::memset(entry_point, 0, sizeof(*entry_point));
        entry_point->offset = static_cast<uint32_t>(absolute);
        return 0;
      }
      code = query.Descend(base, entry);
      if (code != 0) return code;
    }
  });
}

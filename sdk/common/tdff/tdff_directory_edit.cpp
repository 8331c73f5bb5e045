// The editable directory: the whole tree in memory, loaded completely,
// changed through tag paths and written back entries and data in list order,
// back to back.

#include <algorithm>
#include <cstring>

#include "sdk/common/os_memory.h"
#include "sdk/common/tdff/tdff_directory.h"

namespace {

constexpr uint64_t kEntrySize = 16;

CDirectoryEntryOFFSET* as_subdirectory(CDirectoryEntry* entry) {
  return entry != nullptr && entry->IsDFDOffset() ? static_cast<CDirectoryEntryOFFSET*>(entry) : nullptr;
}

// Deletes a new entry unless the operation that made it succeeded.
class PendingEntry {
 public:
  explicit PendingEntry(CDirectoryEntry* entry) : m_entry(entry) {}
  ~PendingEntry() { delete m_entry; }
  CDirectoryEntry* Release() {
    CDirectoryEntry* entry = m_entry;
    m_entry = nullptr;
    return entry;
  }

 private:
  CDirectoryEntry* m_entry;
};

}  // namespace

bool ascending(const CDirectoryEntry* a, const CDirectoryEntry* b) {
  return a != nullptr && b != nullptr && a->GetTag() < b->GetTag();
}

bool descending(const CDirectoryEntry* a, const CDirectoryEntry* b) {
  return a != nullptr && b != nullptr && b->GetTag() < a->GetTag();
}

CDataFileDirectoryEdit::~CDataFileDirectoryEdit() { Clear(); }

void CDataFileDirectoryEdit::Clear() {
  for (CDirectoryEntry* entry : m_entries) delete entry;
  m_entries.clear();
}

// ---- lookup

uint32_t CDataFileDirectoryEdit::FindDirectoryEntry(int32_t tag, CDirectoryEntry** entry, uint32_t* index) {
  if (tag == TDFF_PATH_END || entry == nullptr) return TDFF_ERR_PARAM;
  if (m_entries.empty()) return TDFF_ERR_NOTSUPPORT;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i] == nullptr) return TDFF_ERR_UNKNOWN;
    if (m_entries[i]->GetTag() != tag) continue;
    *entry = m_entries[i];
    if (index != nullptr) *index = static_cast<uint32_t>(i);
    return 0;
  }
  return TDFF_ERR_NOTSUPPORT;
}

uint32_t CDataFileDirectoryEdit::GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry,
                                                   ENTRY_POINT* entry_point) {
  if (path == nullptr || entry == nullptr || *path == TDFF_PATH_END) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* directory = entry_point != nullptr ? entry_point->directory : this;
  if (directory == nullptr) return TDFF_ERR_PARAM;
  for (;; ++path) {
    CDirectoryEntry* found = nullptr;
    const uint32_t code = directory->FindDirectoryEntry(*path, &found, nullptr);
    if (code != 0) return code;
    if (path[1] == TDFF_PATH_END) {
      *entry = found;
      return 0;
    }
    CDirectoryEntryOFFSET* sub = as_subdirectory(found);
    if (sub == nullptr) return TDFF_ERR_PARAM;
    directory = sub->GetDirectory();
  }
}

uint32_t CDataFileDirectoryEdit::GetDirectoryEntry(int32_t index, CDirectoryEntry** entry) {
  if (entry == nullptr) return TDFF_ERR_PARAM;
  if (index < 0) return TDFF_ERR_UNKNOWN;
  if (static_cast<size_t>(index) >= m_entries.size()) return TDFF_ERR_NOTSUPPORT;
  *entry = m_entries[static_cast<size_t>(index)];
  return 0;
}

uint32_t CDataFileDirectoryEdit::GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer,
                                          uint32_t capacity, ENTRY_POINT* entry_point) {
  if (path == nullptr || type == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  *type = 0;
  *count = 0;
  CDirectoryEntry* entry = nullptr;
  const uint32_t code = GetDirectoryEntry(path, &entry, entry_point);
  if (code != 0) return code;
  *type = entry->GetType();
  *count = entry->GetCount();
  if (*count == 0) return 0;
  if (buffer == nullptr || capacity == 0) return TDFF_ERR_INSUFFICENT_BUFFER;
  return entry->GetData(buffer, capacity);
}

uint32_t CDataFileDirectoryEdit::TargetDirectory(const int32_t* path, ENTRY_POINT* entry_point,
                                                 CDataFileDirectoryEdit** target) {
  if (*path == TDFF_PATH_END) {
    *target = entry_point != nullptr ? entry_point->directory : this;
    return *target != nullptr ? 0 : TDFF_ERR_PARAM;
  }
  CDirectoryEntry* entry = nullptr;
  const uint32_t code = GetDirectoryEntry(path, &entry, entry_point);
  if (code != 0) return code;
  CDirectoryEntryOFFSET* sub = as_subdirectory(entry);
  if (sub == nullptr) return TDFF_ERR_PARAM;
  *target = sub->GetDirectory();
  return 0;
}

uint32_t CDataFileDirectoryEdit::EnumTag(const int32_t* path, uint32_t index, int32_t* tag, uint32_t* type,
                                         uint32_t* count, ENTRY_POINT* entry_point) {
  if (path == nullptr || tag == nullptr) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* target = nullptr;
  uint32_t code = TargetDirectory(path, entry_point, &target);
  if (code != 0) return code;
  if (index > INT32_MAX) return TDFF_ERR_NOTSUPPORT;
  CDirectoryEntry* entry = nullptr;
  code = target->GetDirectoryEntry(static_cast<int32_t>(index), &entry);
  if (code != 0) return code;
  *tag = entry->GetTag();
  if (type != nullptr) *type = entry->GetType();
  if (count != nullptr) *count = entry->GetCount();
  return 0;
}

uint32_t CDataFileDirectoryEdit::GetEntryCount(const int32_t* path, uint32_t* count, ENTRY_POINT* entry_point) {
  if (path == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* target = nullptr;
  const uint32_t code = TargetDirectory(path, entry_point, &target);
  if (code != 0) return code;
  *count = target->GetEntryNum();
  return 0;
}

uint32_t CDataFileDirectoryEdit::GetEntryPoint(const int32_t* path, ENTRY_POINT* entry_point) {
  if (path == nullptr || entry_point == nullptr || *path == TDFF_PATH_END) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* directory = nullptr;
  const uint32_t code = FollowPath(path, &directory);
  if (code != 0) return code;
  std::memset(entry_point, 0, sizeof(*entry_point));
  entry_point->directory = directory;
  return 0;
}

uint32_t CDataFileDirectoryEdit::GetValueAll(const int32_t*, uint32_t, std::vector<CEntryData>*, ENTRY_POINT*) {
  return TDFF_ERR_NOTSUPPORT;
}

uint32_t CDataFileDirectoryEdit::GetValueAll(uint32_t, std::vector<CEntryData>*, ENTRY_POINT*) {
  return TDFF_ERR_NOTSUPPORT;
}

// ---- change

uint32_t CDataFileDirectoryEdit::SetValue(const int32_t* path, uint32_t type, uint32_t count, const void* data) {
  if (path == nullptr || (data == nullptr && count > 0) || *path == TDFF_PATH_END) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const bool last = path[1] == TDFF_PATH_END;
    CDirectoryEntry* entry = nullptr;
    CDirectoryEntry* made = nullptr;
    if (FindDirectoryEntry(*path, &entry, nullptr) != 0) {
      made = CDirectoryEntry::NewDirectoryEntry(*path, last ? type : TDFF_TYPE_OFFSET);
      if (made == nullptr) return TDFF_ERR_UNKNOWN;
      entry = made;
    }
    // A new entry joins its directory only when the whole call succeeds, so
    // a failed call leaves no new sub-directories behind.
    PendingEntry pending(made);
    uint32_t code = 0;
    if (last) {
      // A value never changes its type.
      code = entry->GetType() == type ? entry->SetData(data, count) : TDFF_ERR_PARAM;
    } else {
      CDirectoryEntryOFFSET* sub = as_subdirectory(entry);
      code = sub != nullptr ? sub->GetDirectory()->SetValue(path + 1, type, count, data) : TDFF_ERR_PARAM;
    }
    if (code == 0 && made != nullptr) m_entries.push_back(pending.Release());
    return code;
  });
}

uint32_t CDataFileDirectoryEdit::SetDirectoryEntry(const int32_t* path, CDirectoryEntry* entry) {
  if (path == nullptr || entry == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    CDataFileDirectoryEdit* directory = this;
    for (; *path != TDFF_PATH_END; ++path) {
      CDirectoryEntry* found = nullptr;
      if (directory->FindDirectoryEntry(*path, &found, nullptr) != 0) {
        found = CDirectoryEntry::NewDirectoryEntry(*path, TDFF_TYPE_OFFSET);
        if (found == nullptr) return TDFF_ERR_ALLOC_MEM;
        directory->m_entries.push_back(found);
      }
      CDirectoryEntryOFFSET* sub = as_subdirectory(found);
      if (sub == nullptr) return TDFF_ERR_PARAM;
      directory = sub->GetDirectory();
    }

    const int32_t tag = entry->GetTag();
    const uint32_t type = entry->GetType();
    const uint32_t count = entry->GetCount();
    const uint64_t bytes = static_cast<uint64_t>(count) * CDirectoryEntry::GetTypeSize(type);
    if (bytes > UINT32_MAX) return TDFF_ERR_PARAM;
    void* buffer = nullptr;
    if (bytes != 0) {
      buffer = Mem_Alloc(bytes);
      if (buffer == nullptr) return TDFF_ERR_ALLOC_MEM;
    }
    struct Buffer {
      void* p;
      ~Buffer() { Mem_Free(p); }
    } owned{buffer};
    if (buffer != nullptr) {
      const uint32_t code = entry->GetData(buffer, count);
      if (code != 0) return code;
    }

    CDirectoryEntry* existing = nullptr;
    if (directory->FindDirectoryEntry(tag, &existing, nullptr) == 0) {
      // Copying across types would read or write past one entry's storage.
      if (existing->GetType() != type) return TDFF_ERR_PARAM;
      return existing->SetData(buffer, count);
    }
    CDirectoryEntry* made = CDirectoryEntry::NewDirectoryEntry(tag, type);
    if (made == nullptr) return TDFF_ERR_ALLOC_MEM;
    PendingEntry pending(made);
    const uint32_t code = made->SetData(buffer, count);
    if (code == 0) directory->m_entries.push_back(pending.Release());
    return code;
  });
}

uint32_t CDataFileDirectoryEdit::DeleteDirectoryEntry(const int32_t* path) {
  if (path == nullptr || *path == TDFF_PATH_END) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* directory = this;
  for (;; ++path) {
    CDirectoryEntry* found = nullptr;
    uint32_t index = 0;
    const uint32_t code = directory->FindDirectoryEntry(*path, &found, &index);
    if (code != 0) return code;
    if (path[1] == TDFF_PATH_END) {
      directory->m_entries.erase(directory->m_entries.begin() + index);
      delete found;
      return 0;
    }
    CDirectoryEntryOFFSET* sub = as_subdirectory(found);
    if (sub == nullptr) return TDFF_ERR_PARAM;
    directory = sub->GetDirectory();
  }
}

uint32_t CDataFileDirectoryEdit::FollowPath(const int32_t* path, CDataFileDirectoryEdit** target) {
  CDataFileDirectoryEdit* directory = this;
  for (; *path != TDFF_PATH_END; ++path) {
    CDirectoryEntry* found = nullptr;
    const uint32_t code = directory->FindDirectoryEntry(*path, &found, nullptr);
    if (code != 0) return code;
    CDirectoryEntryOFFSET* sub = as_subdirectory(found);
    if (sub == nullptr) return TDFF_ERR_PARAM;
    directory = sub->GetDirectory();
  }
  *target = directory;
  return 0;
}

uint32_t CDataFileDirectoryEdit::MoveDirectoryEntry(const int32_t* path, uint32_t from, uint32_t to) {
  if (path == nullptr) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* directory = nullptr;
  const uint32_t code = FollowPath(path, &directory);
  if (code != 0) return code;
  std::vector<CDirectoryEntry*>& list = directory->m_entries;
  if (to >= list.size()) return TDFF_ERR_PARAM;
  if (from >= list.size() || list[from] == nullptr) return TDFF_ERR_UNKNOWN;
  CDirectoryEntry* moved = list[from];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, moved);
  return 0;
}

uint32_t CDataFileDirectoryEdit::SortDirectoryEntry(const int32_t* path, int descending_order) {
  if (path == nullptr) return TDFF_ERR_PARAM;
  CDataFileDirectoryEdit* directory = nullptr;
  const uint32_t code = FollowPath(path, &directory);
  if (code != 0) return code;
  std::sort(directory->m_entries.begin(), directory->m_entries.end(), descending_order != 0 ? descending : ascending);
  return 0;
}

// ---- size

uint64_t CDataFileDirectoryEdit::GetValueSize(CDirectoryEntry* entry, uint32_t count) const {
  uint32_t element_size = 0;
  uint32_t own_count = 0;
  if (entry->GetSize(&element_size, &own_count) != 0) return 0;
  return static_cast<uint64_t>(element_size) * (count > 0 ? count : own_count);
}

uint32_t CDataFileDirectoryEdit::GetSize(uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  uint64_t total = 4 + kEntrySize * m_entries.size();
  for (CDirectoryEntry* entry : m_entries) {
    if (entry == nullptr) return TDFF_ERR_PARAM;
    if (CDirectoryEntryOFFSET* sub = as_subdirectory(entry)) {
      uint32_t sub_size = 0;
      const uint32_t code = sub->GetDirectory()->GetSize(&sub_size);
      if (code != 0) return code;
      total += sub_size;
    } else if (entry->IsOffset()) {
      total += GetValueSize(entry, entry->GetCount());
    }
    // A directory block is addressed with 32-bit offsets and counts.
    if (total > UINT32_MAX) return TDFF_ERR_PARAM;
  }
  *size = static_cast<uint32_t>(total);
  return 0;
}

// ---- load

uint32_t CDataFileDirectoryEdit::Load(CTdffAccess* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t code = stream->EnterDirectory();
    if (code != 0) return code;
    code = LoadEntries(stream);
    stream->LeaveDirectory();
    return code;
  });
}

uint32_t CDataFileDirectoryEdit::LoadEntries(CTdffAccess* stream) {
  const int32_t position = stream->Tell();
  if (position < 0) return TDFF_ERR_UNKNOWN;
  const uint32_t base = static_cast<uint32_t>(position);
  uint32_t entries = 0;
  uint32_t code = stream->ReadInt32(&entries, 1);
  if (code != 0) return code;
  code = stream->Claim(4);
  if (code != 0) return code;
  for (uint32_t i = 0; i < entries; ++i) {
    int32_t tag = 0;
    uint32_t type = 0;
    uint32_t count = 0;
    code = stream->ReadEntry(&tag, &type, &count, nullptr);
    if (code != 0) return code;
    // Claimed after the read, so that a file cut short reports its read
    // failure and only overlapping tables run out of claim.
    code = stream->Claim(kEntrySize);
    if (code != 0) return code;

    CDirectoryEntry* entry = nullptr;
    CDirectoryEntry* made = nullptr;
    if (FindDirectoryEntry(tag, &entry, nullptr) == 0) {
      // A repeated tag loads into the entry of its first occurrence; one of
      // another type would not fit that entry's storage.
      if (entry->GetType() != type) return TDFF_ERR_PARAM;
    } else {
      made = CDirectoryEntry::NewDirectoryEntry(tag, type);
      if (made == nullptr) return TDFF_ERR_ALLOC_MEM;
      entry = made;
    }
    PendingEntry pending(made);
    code = LoadValue(stream, entry, base, type, count);
    if (code != 0) return code;
    if (made != nullptr) m_entries.push_back(pending.Release());
  }
  return 0;
}

uint32_t CDataFileDirectoryEdit::LoadValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type,
                                           uint32_t count) {
  if (entry->IsDFDOffset()) return LoadDFDValue(stream, entry, base);
  if (entry->IsOffset(count)) return LoadOffsetValue(stream, entry, base, type, count);
  return LoadNormalValue(stream, entry, type, count);
}

uint32_t CDataFileDirectoryEdit::LoadNormalValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t type,
                                                 uint32_t count) {
  const int32_t field = stream->Tell();
  if (field < 0) return TDFF_ERR_UNKNOWN;
  const uint64_t next = static_cast<uint64_t>(field) + 4;
  if (count == 0) return stream->SeekTo(next);
  uint8_t value[8] = {};
  uint32_t code = stream->ReadValue(value, type, count);
  if (code == 0) code = stream->SeekTo(next);
  if (code == 0) code = entry->SetData(value, count);
  return code;
}

uint32_t CDataFileDirectoryEdit::LoadOffsetValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base,
                                                 uint32_t type, uint32_t count) {
  uint32_t offset = 0;
  uint32_t code = stream->ReadInt32(&offset, 1);
  if (code != 0) return code;
  const uint64_t size = GetValueSize(entry, count);
  if (size == 0) return TDFF_ERR_UNKNOWN;
  const int32_t back = stream->Tell();
  if (back < 0) return TDFF_ERR_UNKNOWN;
  // The count comes from the file: the value it announces must lie in the
  // file, and must not overlap what was loaded already, before anything is
  // allocated for it.
  const uint64_t at = static_cast<uint64_t>(base) + offset;
  code = stream->CheckAvailable(at, size);
  if (code == 0) code = stream->Claim(size);
  if (code != 0) return code;
  void* value = Mem_Alloc(size);
  if (value == nullptr) return TDFF_ERR_ALLOC_MEM;
  code = stream->SeekTo(at);
  if (code == 0) code = stream->ReadValue(value, type, count);
  if (code == 0) code = entry->SetData(value, count);
  Mem_Free(value);
  if (code == 0) code = stream->Seek(static_cast<uint32_t>(back));
  return code;
}

uint32_t CDataFileDirectoryEdit::LoadDFDValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base) {
  uint32_t offset = 0;
  uint32_t code = stream->ReadInt32(&offset, 1);
  if (code != 0) return code;
  CDirectoryEntryOFFSET* sub = as_subdirectory(entry);
  if (sub == nullptr || sub->GetDirectory() == nullptr) return TDFF_ERR_UNKNOWN;
  const int32_t back = stream->Tell();
  if (back < 0) return TDFF_ERR_UNKNOWN;
  code = stream->SeekTo(static_cast<uint64_t>(base) + offset);
  if (code == 0) code = sub->GetDirectory()->Load(stream);
  if (code == 0) code = stream->Seek(static_cast<uint32_t>(back));
  return code;
}

// ---- save

uint32_t CDataFileDirectoryEdit::Save(CTdffAccess* stream) {
  if (stream == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const int32_t position = stream->Tell();
    if (position < 0) return TDFF_ERR_UNKNOWN;
    const uint32_t base = static_cast<uint32_t>(position);
    const uint32_t entries = static_cast<uint32_t>(m_entries.size());
    uint32_t code = stream->WriteInt32(&entries, 1);
    if (code != 0 || entries == 0) return code;
    const uint64_t data_start = 4 + kEntrySize * entries;
    if (data_start > UINT32_MAX) return TDFF_ERR_PARAM;
    uint32_t used = 0;
    for (CDirectoryEntry* entry : m_entries) {
      if (entry == nullptr) return TDFF_ERR_PARAM;
      const uint32_t count = entry->GetCount();
      code = stream->WriteEntry(entry->GetTag(), entry->GetType(), count, nullptr);
      if (code == 0) {
        code = SaveValue(stream, entry, base, entry->GetType(), count, static_cast<uint32_t>(data_start), &used);
      }
      if (code != 0) return code;
    }
    return stream->SeekTo(static_cast<uint64_t>(base) + data_start + used);
  });
}

uint32_t CDataFileDirectoryEdit::SaveValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base, uint32_t type,
                                           uint32_t count, uint32_t data_start, uint32_t* used) {
  if (entry->IsDFDOffset()) return SaveDFDValue(stream, entry, base, data_start, used);
  if (entry->IsOffset(count)) return SaveOffsetValue(stream, entry, base, type, count, data_start, used);
  return SaveNormalValue(stream, entry, type, count);
}

uint32_t CDataFileDirectoryEdit::SaveDFDValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base,
                                              uint32_t data_start, uint32_t* used) {
  const int32_t field = stream->Tell();
  if (field < 0) return TDFF_ERR_UNKNOWN;
  const uint64_t relative = static_cast<uint64_t>(data_start) + *used;
  uint32_t code = stream->SeekTo(static_cast<uint64_t>(base) + relative);
  if (code != 0) return code;
  CDirectoryEntryOFFSET* sub = as_subdirectory(entry);
  if (sub == nullptr || sub->GetDirectory() == nullptr) return TDFF_ERR_PARAM;
  uint32_t size = 0;
  code = sub->GetDirectory()->GetSize(&size);
  if (code != 0) return code;
  if (size == 0) return TDFF_ERR_UNKNOWN;
  code = sub->GetDirectory()->Save(stream);
  if (code == 0) code = stream->Seek(static_cast<uint32_t>(field));
  if (code != 0) return code;
  if (relative > UINT32_MAX) return TDFF_ERR_PARAM;
  const uint32_t value = static_cast<uint32_t>(relative);
  code = stream->WriteInt32(&value, 1);
  if (code == 0) *used += size;
  return code;
}

uint32_t CDataFileDirectoryEdit::SaveOffsetValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t base,
                                                 uint32_t type, uint32_t count, uint32_t data_start, uint32_t* used) {
  const int32_t field = stream->Tell();
  if (field < 0) return TDFF_ERR_UNKNOWN;
  const uint64_t relative = static_cast<uint64_t>(data_start) + *used;
  if (relative > UINT32_MAX) return TDFF_ERR_PARAM;
  uint32_t code = stream->SeekTo(static_cast<uint64_t>(base) + relative);
  if (code != 0) return code;
  void* array = nullptr;
  code = entry->GetOffset(&array);
  if (code == 0) code = stream->WriteValue(array, type, count);
  if (code == 0) code = stream->Seek(static_cast<uint32_t>(field));
  if (code != 0) return code;
  const uint32_t value = static_cast<uint32_t>(relative);
  code = stream->WriteInt32(&value, 1);
  if (code == 0) *used += static_cast<uint32_t>(GetValueSize(entry, count));
  return code;
}

uint32_t CDataFileDirectoryEdit::SaveNormalValue(CTdffAccess* stream, CDirectoryEntry* entry, uint32_t type,
                                                 uint32_t count) {
  const int32_t field = stream->Tell();
  if (field < 0) return TDFF_ERR_UNKNOWN;
  uint32_t code = 0;
  if (count == 0) {
    const uint32_t zero = 0;
    code = stream->WriteInt32(&zero, 1);
  } else {
    uint8_t value[8] = {};
    code = entry->GetData(value, count);
    if (code == 0) code = stream->WriteValue(value, type, count);
    // The rest of the field is zero.
    const uint64_t written = static_cast<uint64_t>(CDirectoryEntry::GetTypeSize(type)) * count;
    if (code == 0 && written < 4) code = stream->WriteInt8(value + 4, static_cast<uint32_t>(4 - written));
  }
  if (code == 0) code = stream->SeekTo(static_cast<uint64_t>(field) + 4);
  return code;
}

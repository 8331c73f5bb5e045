#include "sdk/halftone/resources/tagged/tag_data.h"

#include <algorithm>
#include <cstring>
#include <new>

uint32_t TagCountSaturate(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

uint64_t TagCountMultiply(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > UINT64_MAX / b) return UINT64_MAX;
  return a * b;
}

namespace {

uint64_t entry_end(const AllocTableEntry& entry) {
  return static_cast<uint64_t>(entry.offset) + static_cast<uint64_t>(entry.count) * entry.elementSize;
}

void reverse_element(uint8_t* element, uint32_t size) {
  if (size == 2 || size == 4 || size == 8) std::reverse(element, element + size);
}

}  // namespace

CTKRPTagData::~CTKRPTagData() { CTKRPTagData::_Destroy(); }

CTKRPTagData& CTKRPTagData::operator=(const CTKRPTagData& other) {
  if (this == &other) return *this;
  _Destroy();
  CopyCommon(other);
  return *this;
}

int CTKRPTagData::_Destroy() {
  delete[] dataBuffer;
  delete[] allocTable;
  dataBuffer = nullptr;
  allocTable = nullptr;
  bufferCapacity = 0;
  dataSize = 0;
  tableCapacity = 0;
  tableCount = 0;
  return 0;
}

int CTKRPTagData::CompareTagData(const CTKRPTagData& other) const {
  if (dataSize < other.dataSize) return -1;
  if (dataSize > other.dataSize) return 1;
  if (dataSize == 0) return 0;
  return std::memcmp(dataBuffer, other.dataBuffer, dataSize);
}

int CTKRPTagData::ResizeTagBuffer(uint32_t n) {
  if (bufferCapacity >= n) {
    dataSize = n;
    return 1;
  }
  if (n > kTagDataMaxSize) return 0;
  auto* block = new (std::nothrow) uint8_t[n];
  if (block == nullptr) return 0;
  std::memset(block, 0, n);
  if (dataSize > 0) std::memcpy(block, dataBuffer, dataSize);
  delete[] dataBuffer;
  dataBuffer = block;
  dataSize = n;
  bufferCapacity = n;
  return 1;
}

int CTKRPTagData::DietBuffer() {
  if (dataSize >= bufferCapacity) return 1;
  if (dataSize == 0) {
    delete[] dataBuffer;
    dataBuffer = nullptr;
    bufferCapacity = 0;
    return 1;
  }
  auto* block = new (std::nothrow) uint8_t[dataSize];
  if (block == nullptr) return 0;
  std::memcpy(block, dataBuffer, dataSize);
  delete[] dataBuffer;
  dataBuffer = block;
  bufferCapacity = dataSize;
  return 1;
}

void CTKRPTagData::FillBufferZero() {
  if (dataBuffer != nullptr) std::memset(dataBuffer, 0, bufferCapacity);
}

uint8_t* CTKRPTagData::GetDataBuffer(uint32_t offset) const {
  if (dataBuffer == nullptr || offset > bufferCapacity) return nullptr;
  return dataBuffer + offset;
}

uint8_t* CTKRPTagData::GetDataBuffer(uint32_t size, uint32_t index, uint32_t offset) const {
  const uint64_t position = static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) * index;
  if (dataBuffer == nullptr || position > bufferCapacity) return nullptr;
  return dataBuffer + position;
}

uint64_t CTKRPTagData::LayoutEnd() const {
  uint64_t end = 0;
  for (int32_t i = 0; i < tableCount; ++i) {
    end += static_cast<uint64_t>(allocTable[i].count) * allocTable[i].elementSize;
  }
  return end;
}

void CTKRPTagData::SwapEntry(uint8_t* bytes, const AllocTableEntry& entry) const {
  if (swapBytes == 0 || entry.count == 0) return;
  for (uint32_t j = 0; j < entry.count; ++j) reverse_element(bytes + entry.offset + j * entry.elementSize, entry.elementSize);
}

int CTKRPTagData::ReadTagData(const void* source, uint32_t length, uint32_t available) {
  if (source == nullptr) return 0;
  const auto* bytes = static_cast<const uint8_t*>(source);
  if (length > 0) {
    if (ResizeTagBuffer(length) == 0) return 0;
    std::memcpy(dataBuffer, bytes, length);
    if (SetAllocTable(0) == 0) return 0;
    return ResizeTagBuffer(length);
  }
  if (InitAllocTable(0) == 0) return 0;
  for (int32_t i = 0; i < tableCount; ++i) {
    if (allocTable[i].countFn != nullptr) {
      allocTable[i].count = allocTable[i].countFn(this, 0);
      // The whole tag must lie within the source: refuse a count that would
      // reach past it before the buffer is sized for it.
      if (LayoutEnd() > available) return 0;
      if (CalcAllocTable(i) == 0) return 0;
    }
    const AllocTableEntry& entry = allocTable[i];
    const uint64_t end = entry_end(entry);
    if (end > available || end > bufferCapacity) return 0;
    const uint64_t bytes_in_entry = end - entry.offset;
    if (bytes_in_entry > 0) std::memcpy(dataBuffer + entry.offset, bytes + entry.offset, bytes_in_entry);
    SwapEntry(dataBuffer, entry);
    if (entry.afterReadFn != nullptr) entry.afterReadFn(this);
  }
  return 1;
}

int CTKRPTagData::WriteTagData(void* destination) const {
  if (destination == nullptr) return 0;
  if (dataSize > 0) std::memcpy(destination, dataBuffer, dataSize);
  return ConvertByteOrder(destination, 0);
}

uint32_t CTKRPTagData::GetAllocTableSize(int index) const {
  return index >= 0 && index < tableCount ? allocTable[index].elementSize : 0;
}

uint32_t CTKRPTagData::GetAllocTableCount(int index) const {
  return index >= 0 && index < tableCount ? allocTable[index].count : 0;
}

uint32_t CTKRPTagData::GetAllocTableOffset(int index) const {
  return index >= 0 && index < tableCount ? allocTable[index].offset : 0;
}

uint32_t CTKRPTagData::GetAllocTableEod(int index) const {
  if (index < 0) index += tableCount;
  if (index < 0 || index >= tableCount) return 0;
  return TagCountSaturate(entry_end(allocTable[index]));
}

int CTKRPTagData::SetAllocTable(int index, uint32_t elementSize, uint32_t count, TagCountFunc countFn,
                                TagAfterReadFunc afterReadFn) {
  if (allocTable == nullptr || index < 0 || index >= tableCount) return 0;
  allocTable[index].elementSize = elementSize;
  allocTable[index].count = count;
  allocTable[index].countFn = countFn;
  allocTable[index].afterReadFn = afterReadFn;
  return 1;
}

int CTKRPTagData::SetAllocTableCount(int index, int value) {
  if (index < 0 || index >= tableCount) return 0;
  AllocTableEntry& entry = allocTable[index];
  if (entry.countFn == nullptr) return 1;
  const uint64_t old_end = entry_end(entry);
  entry.count = entry.countFn(this, value);
  const uint64_t new_end = entry_end(entry);
  if (old_end == new_end) return 1;
  if (CalcAllocTable(index) == 0) return 0;
  if (ResizeTagBuffer(TagCountSaturate(LayoutEnd())) == 0) return 0;
  // The bytes behind the entry move with it so that later entries keep
  // their contents; bytes newly exposed in the entry are the caller's to
  // fill.
  const uint64_t farthest = std::max(old_end, new_end);
  if (farthest < bufferCapacity) {
    std::memmove(dataBuffer + new_end, dataBuffer + old_end, bufferCapacity - farthest);
  }
  return 1;
}

int CTKRPTagData::ResizeAllocTable(int n) {
  if (n < 0) return 0;
  if (tableCapacity >= n) {
    tableCount = n;
    return 1;
  }
  auto* table = new (std::nothrow) AllocTableEntry[n]();
  if (table == nullptr) {
    tableCapacity = 0;
    tableCount = 0;
    return 0;
  }
  if (tableCount > 0) std::copy(allocTable, allocTable + tableCount, table);
  delete[] allocTable;
  allocTable = table;
  tableCount = n;
  tableCapacity = n;
  return 1;
}

int CTKRPTagData::CalcAllocTable(int first) {
  if (tableCount <= 0) return 1;
  if (first < 0) first = 0;
  uint64_t offset = first == 0 || first >= tableCount ? 0 : entry_end(allocTable[first - 1]);
  for (int32_t i = first; i < tableCount; ++i) {
    if (i == 0) offset = 0;
    if (offset > kTagDataMaxSize) return 0;
    allocTable[i].offset = static_cast<uint32_t>(offset);
    offset = entry_end(allocTable[i]);
  }
  const uint64_t total = entry_end(allocTable[tableCount - 1]);
  if (total > kTagDataMaxSize) return 0;
  return ResizeTagBuffer(static_cast<uint32_t>(total));
}

int CTKRPTagData::InitAllocTable(int first) {
  for (int32_t i = first < 0 ? 0 : first; i < tableCount; ++i) {
    if (allocTable[i].countFn != nullptr) allocTable[i].count = 0;
  }
  return CalcAllocTable(0);
}

int CTKRPTagData::SetAllocTable(int first) {
  for (int32_t i = first < 0 ? 0 : first; i < tableCount; ++i) {
    if (allocTable[i].countFn != nullptr) {
      allocTable[i].count = allocTable[i].countFn(this, i);
      if (CalcAllocTable(i) == 0) return 0;
    }
    SwapEntry(dataBuffer, allocTable[i]);
    if (allocTable[i].afterReadFn != nullptr) allocTable[i].afterReadFn(this);
  }
  return 1;
}

int CTKRPTagData::ConvertByteOrder(void* bytes, int first) const {
  if (bytes == nullptr) return 0;
  if (swapBytes == 0) return 1;
  for (int32_t i = first < 0 ? 0 : first; i < tableCount; ++i) SwapEntry(static_cast<uint8_t*>(bytes), allocTable[i]);
  return 1;
}

int CTKRPTagData::CopyCommon(const CTKRPTagData& other) {
  bool ok = ResizeTagBuffer(other.bufferCapacity) != 0;
  if (ok) {
    if (other.bufferCapacity > 0) std::memcpy(dataBuffer, other.dataBuffer, other.bufferCapacity);
    dataSize = other.dataSize;
  }
  if (ok) {
    if (ResizeAllocTable(other.tableCapacity) == 0) {
      dataSize = 0;
      ok = false;
    } else {
      if (other.tableCapacity > 0) std::copy(other.allocTable, other.allocTable + other.tableCapacity, allocTable);
      tableCount = other.tableCount;
      swapBytes = other.swapBytes;
    }
  }
  if (!ok) {
    _Destroy();
    return 0;
  }
  return 1;
}

uint32_t CTKRPTagData::EntryByte(int index, uint32_t element) const {
  if (index < 0 || index >= tableCount) return 0;
  const AllocTableEntry& entry = allocTable[index];
  if (element >= entry.count || entry.elementSize < 1) return 0;
  const uint64_t at = entry.offset + static_cast<uint64_t>(element) * entry.elementSize;
  if (dataBuffer == nullptr || at + 1 > bufferCapacity) return 0;
  return dataBuffer[at];
}

uint32_t CTKRPTagData::EntryU16(int index, uint32_t element) const {
  if (index < 0 || index >= tableCount) return 0;
  const AllocTableEntry& entry = allocTable[index];
  if (element >= entry.count || entry.elementSize < 2) return 0;
  const uint64_t at = entry.offset + static_cast<uint64_t>(element) * entry.elementSize;
  if (dataBuffer == nullptr || at + 2 > bufferCapacity) return 0;
  return static_cast<uint32_t>(dataBuffer[at]) | (static_cast<uint32_t>(dataBuffer[at + 1]) << 8);
}

uint32_t TagEntryByte(const CTKRPTagData* tag, int index, uint32_t element) {
  return tag == nullptr ? 0 : tag->EntryByte(index, element);
}

uint32_t TagEntryU16(const CTKRPTagData* tag, int index, uint32_t element) {
  return tag == nullptr ? 0 : tag->EntryU16(index, element);
}

#include "sdk/halftone/resources/tagged/tag_records.h"

#include <cstring>

namespace {

void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_u32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

uint32_t cf_table_entries(CTKRPTagData* tag, int /*value*/) {
  const uint8_t* count = tag == nullptr ? nullptr : tag->GetDataBuffer(tag->GetAllocTableOffset(0));
  if (count == nullptr || tag->GetAllocTableCount(0) < 1) return 0;
  return TagCountSaturate(2ull * get_u32(count));
}

}  // namespace

CTKRPRsrcHeader::CTKRPRsrcHeader() {
  if (ResizeAllocTable(5) == 0) return;
  SetAllocTable(kMagic, 1, 2, nullptr, nullptr);
  SetAllocTable(kReserved, 1, 12, nullptr, nullptr);
  SetAllocTable(kLayout, 1, 1, nullptr, nullptr);
  SetAllocTable(kSeries, 1, 1, nullptr, nullptr);
  SetAllocTable(kVersion, 1, 4, nullptr, nullptr);
  if (CalcAllocTable(0) == 0) return;
  uint8_t* bytes = GetDataBuffer(0u);
  std::memcpy(bytes, "TV", 2);
  bytes[14] = '3';
  bytes[15] = '5';
  std::memcpy(bytes + 16, "5100", 4);
}

CTKRPRsrcHeader& CTKRPRsrcHeader::operator=(const CTKRPRsrcHeader& other) {
  CTKRPTagData::operator=(other);
  return *this;
}

const char* CTKRPRsrcHeader::Version() const {
  if (GetSize() < kSize) return nullptr;
  return reinterpret_cast<const char*>(GetDataBuffer(GetAllocTableOffset(kVersion)));
}

CTKRPRsrcTagTable::CTKRPRsrcTagTable() {
  if (ResizeAllocTable(2) == 0) return;
  SetAllocTable(0, 4, 1, nullptr, nullptr);
  SetAllocTable(1, 4, 0, cf_table_entries, nullptr);
  CalcAllocTable(0);
}

CTKRPRsrcTagTable& CTKRPRsrcTagTable::operator=(const CTKRPRsrcTagTable& other) {
  CTKRPTagData::operator=(other);
  return *this;
}

uint32_t CTKRPRsrcTagTable::Count() const {
  const uint8_t* at = GetDataBuffer(GetAllocTableOffset(0));
  if (at == nullptr || GetSize() < 4) return 0;
  // Never more entries than the record holds, whatever N claims.
  const uint32_t n = get_u32(at);
  const uint32_t held = GetAllocTableCount(1) / 2;
  return n < held ? n : held;
}

uint32_t CTKRPRsrcTagTable::Signature(int index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= Count()) return 0;
  return get_u32(GetDataBuffer(4, 2u * static_cast<uint32_t>(index), GetAllocTableOffset(1)));
}

uint32_t CTKRPRsrcTagTable::Offset(int index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= Count()) return 0;
  return get_u32(GetDataBuffer(4, 2u * static_cast<uint32_t>(index) + 1, GetAllocTableOffset(1)));
}

void CTKRPRsrcTagTable::SetOffset(int index, uint32_t offset) {
  if (index < 0 || static_cast<uint32_t>(index) >= Count()) return;
  put_u32(GetDataBuffer(4, 2u * static_cast<uint32_t>(index) + 1, GetAllocTableOffset(1)), offset);
}

int CTKRPRsrcTagTable::search(uint32_t signature) const {
  for (int i = static_cast<int>(Count()) - 1; i >= 0; --i) {
    if (Signature(i) == signature) return i;
  }
  return -1;
}

int CTKRPRsrcTagTable::add(uint32_t signature) {
  int index = search(signature);
  if (index < 0) {
    const uint32_t n = Count();
    uint8_t* count = GetDataBuffer(GetAllocTableOffset(0));
    if (count == nullptr) return -1;
    put_u32(count, n + 1);
    if (SetAllocTableCount(1, 0) == 0) {
      put_u32(GetDataBuffer(GetAllocTableOffset(0)), n);
      return -1;
    }
    index = static_cast<int>(n);
  }
  uint8_t* entry = GetDataBuffer(4, 2u * static_cast<uint32_t>(index), GetAllocTableOffset(1));
  put_u32(entry, signature);
  put_u32(entry + 4, 0);
  return index;
}

void CTKRPRsrcTagTable::del(int index) {
  const uint32_t n = Count();
  if (index < 0 || static_cast<uint32_t>(index) >= n) return;
  uint8_t* entries = GetDataBuffer(GetAllocTableOffset(1));
  std::memmove(entries + 8u * static_cast<uint32_t>(index), entries + 8u * (static_cast<uint32_t>(index) + 1),
               8u * (n - static_cast<uint32_t>(index) - 1));
  put_u32(GetDataBuffer(GetAllocTableOffset(0)), n - 1);
  SetAllocTableCount(1, 0);
}

CTKRPRsrcTagBase::CTKRPRsrcTagBase() {
  SetSwapBytes(0);
  if (ResizeAllocTable(1) == 0) return;
  SetAllocTable(0, 4, 1, nullptr, nullptr);
  CalcAllocTable(0);
}

uint32_t CTKRPRsrcTagBase::GetSignature() const {
  const uint8_t* at = GetDataBuffer(0u);
  return at == nullptr || GetSize() < 4 ? 0 : get_u32(at);
}

void CTKRPRsrcTagBase::SetSignature(uint32_t signature) {
  uint8_t* at = GetDataBuffer(0u);
  if (at != nullptr && GetSize() >= 4) put_u32(at, signature);
}

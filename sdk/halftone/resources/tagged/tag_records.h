#pragma once

// The three basic records of a tagged resource: the 20-byte header, the tag
// table (N, then N pairs of signature and offset) and the tag base that
// every tag type extends (its 4-byte signature).

#include <cstdint>

#include "sdk/halftone/resources/tagged/tag_data.h"

// A tag signature is four ASCII characters in file order, read as a
// little-endian u32 ("clut" is 0x74756C63).
constexpr uint32_t TagSignature(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

class CTKRPRsrcHeader : public CTKRPTagData {
 public:
  static constexpr uint32_t kSize = 20;
  enum Field { kMagic, kReserved, kLayout, kSeries, kVersion };

  CTKRPRsrcHeader();
  ~CTKRPRsrcHeader() override = default;
  CTKRPRsrcHeader& operator=(const CTKRPRsrcHeader& other);

  // The four version characters, or none.
  const char* Version() const;
};

class CTKRPRsrcTagTable : public CTKRPTagData {
 public:
  CTKRPRsrcTagTable();
  ~CTKRPRsrcTagTable() override = default;
  CTKRPRsrcTagTable& operator=(const CTKRPRsrcTagTable& other);

  uint32_t Count() const;
  uint32_t Signature(int index) const;
  uint32_t Offset(int index) const;
  void SetOffset(int index, uint32_t offset);

  // The index of the last entry with the signature, -1 when none has it.
  int search(uint32_t signature) const;
  // The index of the signature's entry, appended when absent; its offset
  // becomes 0. -1 when the table cannot grow.
  int add(uint32_t signature);
  void del(int index);
};

class CTKRPRsrcTagBase : public CTKRPTagData {
 public:
  CTKRPRsrcTagBase();
  ~CTKRPRsrcTagBase() override = default;

  uint32_t GetSignature() const;
  void SetSignature(uint32_t signature);
};

#pragma once

// CTKRPTagData: the self-describing record of the halftone resource format.
// One byte buffer laid out as a packed sequence of typed arrays ("entries")
// that an allocation table describes: offset, element width, element count
// and, for entries whose length depends on bytes read before them, a count
// function. The resource header, the tag table and every tag type are
// records of this kind that differ only in the table their constructors
// install.

#include <cstdint>

class CTKRPTagData;

using TagCountFunc = uint32_t (*)(CTKRPTagData* tag, int value);
using TagAfterReadFunc = int (*)(CTKRPTagData* tag);

struct AllocTableEntry {
  uint32_t offset;
  uint32_t elementSize;
  uint32_t count;
  TagCountFunc countFn;
  TagAfterReadFunc afterReadFn;
};

// No record of the halftone resources comes near this; a layout that claims
// more is refused before anything is allocated for it.
constexpr uint64_t kTagDataMaxSize = 256ull << 20;

// Saturating arithmetic for count functions: a count that does not fit
// 32 bits becomes UINT32_MAX, which no layout accepts.
uint32_t TagCountSaturate(uint64_t value);
uint64_t TagCountMultiply(uint64_t a, uint64_t b);

class CTKRPTagData {
 public:
  CTKRPTagData() = default;
  virtual ~CTKRPTagData();
  CTKRPTagData(const CTKRPTagData&) = delete;
  CTKRPTagData& operator=(const CTKRPTagData& other);

  virtual int _Destroy();
  virtual int CompareTagData(const CTKRPTagData& other) const;
  virtual uint32_t GetSize() const { return dataSize; }
  virtual int ResizeTagBuffer(uint32_t n);
  virtual int DietBuffer();
  virtual void FillBufferZero();
  virtual uint8_t* GetDataBuffer(uint32_t offset) const;
  virtual uint8_t* GetDataBuffer(uint32_t size, uint32_t index, uint32_t offset) const;
  // length > 0: the whole tag is at hand. length 0: a stream whose tag
  // length is unknown; the entries are read in order, each sized by its
  // count function, and every entry must end within the `available` bytes
  // of the source: a count that would read past them fails the read.
  virtual int ReadTagData(const void* source, uint32_t length, uint32_t available = 0);
  virtual int WriteTagData(void* destination) const;
  virtual uint32_t GetAllocTableSize(int index) const;
  virtual uint32_t GetAllocTableCount(int index) const;
  virtual uint32_t GetAllocTableOffset(int index) const;
  virtual uint32_t GetAllocTableEod(int index) const;
  virtual int SetAllocTable(int index, uint32_t elementSize, uint32_t count, TagCountFunc countFn,
                            TagAfterReadFunc afterReadFn);
  virtual int SetAllocTableCount(int index, int value);
  virtual int ResizeAllocTable(int n);
  virtual int CalcAllocTable(int first);
  virtual int InitAllocTable(int first);
  virtual int SetAllocTable(int first);
  virtual int ConvertByteOrder(void* bytes, int first) const;
  int CopyCommon(const CTKRPTagData& other);

  uint32_t GetCapacity() const { return bufferCapacity; }
  int GetTableCount() const { return tableCount; }
  void SetSwapBytes(uint32_t swap) { swapBytes = swap; }
  uint32_t GetSwapBytes() const { return swapBytes; }

 protected:
  // The byte that entry `index` holds at element `element`, 0 when it has
  // none: the count functions read their inputs through it.
  uint32_t EntryByte(int index, uint32_t element) const;
  uint32_t EntryU16(int index, uint32_t element) const;

  friend uint32_t TagEntryByte(const CTKRPTagData* tag, int index, uint32_t element);
  friend uint32_t TagEntryU16(const CTKRPTagData* tag, int index, uint32_t element);

 private:
  // The end of the last entry if offsets were recomputed now, in 64 bits.
  uint64_t LayoutEnd() const;
  void SwapEntry(uint8_t* bytes, const AllocTableEntry& entry) const;

  uint32_t bufferCapacity = 0;
  uint32_t dataSize = 0;
  uint8_t* dataBuffer = nullptr;
  int32_t tableCapacity = 0;
  int32_t tableCount = 0;
  AllocTableEntry* allocTable = nullptr;
  uint32_t swapBytes = 0;
};

uint32_t TagEntryByte(const CTKRPTagData* tag, int index, uint32_t element);
uint32_t TagEntryU16(const CTKRPTagData* tag, int index, uint32_t element);

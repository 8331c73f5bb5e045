#pragma once

// The lowest TDFF layer: a byte stream with a position over a file or a
// caller's memory block, reading and writing the container's numbers,
// strings, dates and entry headers in the file's byte order.

#include <cstdint>
#include <string>

#include "sdk/common/tdff/tdff_error.h"

class COSFile;

// The byte-order mark of a big-endian file; any other mark is little-endian.
constexpr uint16_t TDFF_MARK_BIG_ENDIAN = 0x1111;

// One date: six unsigned 16-bit numbers, kept in their order.
struct VALUEDATE {
  uint16_t value[6];
};

// The 32-bit value field of an entry.
using VALUEOFFSET = uint32_t;

// Type codes of the container.
enum : uint32_t {
  TDFF_TYPE_UINT8 = 1,
  TDFF_TYPE_SINT8 = 2,
  TDFF_TYPE_UINT16 = 3,
  TDFF_TYPE_SINT16 = 4,
  TDFF_TYPE_UINT32 = 5,
  TDFF_TYPE_SINT32 = 6,
  TDFF_TYPE_UINT64 = 7,
  TDFF_TYPE_SINT64 = 8,
  TDFF_TYPE_DOUBLE = 9,
  TDFF_TYPE_URATIONAL32 = 25,
  TDFF_TYPE_SRATIONAL32 = 26,
  TDFF_TYPE_STR = 51,
  TDFF_TYPE_DATE = 61,
  TDFF_TYPE_OFFSET = 71,
  TDFF_TYPE_UNDEFINE = 99,
};

class CTdffAccess {
 public:
  virtual ~CTdffAccess();
  virtual void Close() = 0;
  virtual int IsOpen() const = 0;
  virtual uint32_t Read(void* buffer, uint32_t length) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t length) = 0;
  virtual uint32_t Seek(uint32_t position) = 0;
  // The position, -1 when there is none.
  virtual int32_t Tell() = 0;
  // The bytes the source holds; what a reader can ever read from it.
  virtual uint64_t GetSourceSize() const = 0;
  // What a read outside the source gives: 0x2001 for memory, 0x1200 for a file.
  virtual uint32_t OutOfSourceCode() const = 0;

  static CTdffAccess* Open(const char* path, int8_t mode, uint16_t mark);
  static CTdffAccess* Open(void* buffer, uint32_t size, int8_t mode, uint16_t mark);
  static void Close(CTdffAccess* stream);

  void SetEndian(uint16_t mark) { m_mark = mark; }
  uint16_t GetEndian() const { return m_mark; }
  int8_t GetMode() const { return m_mode; }

  uint32_t ReadInt8(void* buffer, uint32_t count);
  uint32_t ReadStr(char* buffer, uint32_t count);
  uint32_t ReadInt16(void* buffer, uint32_t count);
  uint32_t ReadInt32(void* buffer, uint32_t count);
  uint32_t ReadInt64(void* buffer, uint32_t count);
  uint32_t ReadDouble(double* buffer, uint32_t count);
  uint32_t ReadDate(VALUEDATE* date, uint32_t count);
  uint32_t ReadEntry(int32_t* tag, uint32_t* type, uint32_t* count, VALUEOFFSET* value);
  uint32_t ReadValue(void* buffer, uint32_t type, uint32_t count);

  uint32_t WriteInt8(const void* buffer, uint32_t count);
  uint32_t WriteStr(const char* text, uint32_t count);
  uint32_t WriteInt16(const void* values, uint32_t count);
  uint32_t WriteInt32(const void* values, uint32_t count);
  uint32_t WriteInt64(const void* values, uint32_t count);
  uint32_t WriteDate(const VALUEDATE* date, uint32_t count);
  uint32_t WriteEntry(int32_t tag, uint32_t type, uint32_t count, const VALUEOFFSET* value);
  uint32_t WriteValue(const void* buffer, uint32_t type, uint32_t count);

  // Positions at a place computed in 64 bits: one beyond what a 32-bit
  // position can hold fails like a positioning outside the source.
  uint32_t SeekTo(uint64_t position);
  // 0 when `length` bytes from `position` lie inside the source, else the
  // code a read there would give. Checked before anything is allocated for
  // a size that a file states.
  uint32_t CheckAvailable(uint64_t position, uint64_t length) const;

  // A load that follows the offsets of a file may read each byte of it once:
  // a file whose directories or values overlap (a sub-directory that points
  // back at its parent, many entries sharing one large value) would
  // otherwise make the load loop or multiply memory. Claim gives 0xFFFF once
  // more is claimed than the source holds.
  uint32_t Claim(uint64_t bytes);
  // Nesting of directories being loaded, bounded so that a deep or cyclic
  // chain of sub-directories cannot exhaust the stack.
  uint32_t EnterDirectory();
  void LeaveDirectory() { --m_depth; }
  static constexpr int kMaxDepth = 64;

 protected:
  explicit CTdffAccess(int8_t mode) : m_mode(mode) {}

 private:
  bool Swaps() const { return m_mark != m_host_mark && m_mark == TDFF_MARK_BIG_ENDIAN; }
  uint32_t WriteNumber(uint64_t value, uint32_t bytes);

  uint16_t m_mark = 0;
  uint16_t m_host_mark = 0;
  int8_t m_mode = 0;
  uint64_t m_claimed = 0;
  int m_depth = 0;
};

class CTdffFile : public CTdffAccess {
 public:
  explicit CTdffFile(int8_t mode) : CTdffAccess(mode) {}
  ~CTdffFile() override;
  uint32_t Open(const char* path, int8_t mode);
  void Close() override;
  int IsOpen() const override;
  uint32_t Read(void* buffer, uint32_t length) override;
  uint32_t Write(const void* buffer, uint32_t length) override;
  uint32_t Seek(uint32_t position) override;
  int32_t Tell() override;
  uint64_t GetSourceSize() const override { return m_size; }
  uint32_t OutOfSourceCode() const override { return TDFF_ERR_FILE_READ; }

 private:
  std::string m_path;  // the portable file object references it
  COSFile* m_file = nullptr;  // owned
  uint64_t m_size = 0;
};

class CTdffMemory : public CTdffAccess {
 public:
  explicit CTdffMemory(int8_t mode) : CTdffAccess(mode) {}
  uint32_t Open(void* buffer, uint32_t size);
  void Close() override;
  int IsOpen() const override { return m_buffer != nullptr ? 1 : 0; }
  uint32_t Read(void* buffer, uint32_t length) override;
  uint32_t Write(const void* buffer, uint32_t length) override;
  uint32_t Seek(uint32_t position) override;
  int32_t Tell() override { return static_cast<int32_t>(m_position); }
  uint64_t GetSourceSize() const override { return m_size; }
  uint32_t OutOfSourceCode() const override { return TDFF_ERR_MEMORY_ACCESS; }

 private:
  uint8_t* m_buffer = nullptr;  // borrowed: never copied, never freed
  uint32_t m_size = 0;
  uint32_t m_position = 0;
};

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/os_file.h"
#include "sdk/common/tdff/tdff_access.h"
#include "sdk/common/tests/sdk_test_support.h"

namespace {

struct StreamDeleter {
  void operator()(CTdffAccess* s) const { CTdffAccess::Close(s); }
};
using Stream = std::unique_ptr<CTdffAccess, StreamDeleter>;

Stream memory(std::vector<uint8_t>& bytes, int8_t mode, uint16_t mark) {
  return Stream(CTdffAccess::Open(bytes.data(), static_cast<uint32_t>(bytes.size()), mode, mark));
}

TEST(TdffAccess, ByteOrderFollowsTheMark) {
  std::vector<uint8_t> bytes = {0x12, 0x34};
  uint16_t value = 0;
  ASSERT_EQ(memory(bytes, OS_FILE_MODE_RB, TDFF_MARK_BIG_ENDIAN)->ReadInt16(&value, 1), 0u);
  EXPECT_EQ(value, 0x1234);
  ASSERT_EQ(memory(bytes, OS_FILE_MODE_RB, 0)->ReadInt16(&value, 1), 0u);
  EXPECT_EQ(value, 0x3412);
  // Marks other than 0x1111 are little-endian.
  ASSERT_EQ(memory(bytes, OS_FILE_MODE_RB, 0x2222)->ReadInt16(&value, 1), 0u);
  EXPECT_EQ(value, 0x3412);

  std::vector<uint8_t> out(2);
  const uint16_t v = 0x1234;
  ASSERT_EQ(memory(out, OS_FILE_MODE_WB, TDFF_MARK_BIG_ENDIAN)->WriteInt16(&v, 1), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(TdffAccess, DoubleKeepsItsBitPatternAcrossByteOrders) {
  std::vector<uint8_t> out(8);
  const double one = 1.0;
  ASSERT_EQ(memory(out, OS_FILE_MODE_WB, TDFF_MARK_BIG_ENDIAN)->WriteValue(&one, 9, 1), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  double back = 0;
  ASSERT_EQ(memory(out, OS_FILE_MODE_RB, TDFF_MARK_BIG_ENDIAN)->ReadValue(&back, 9, 1), 0u);
  EXPECT_EQ(back, 1.0);
}

TEST(TdffAccess, StringsAreStoredInverted) {
  std::vector<uint8_t> stored = {0x9E, 0x9D, 0x9C, 0x00};
  char text[4];
  ASSERT_EQ(memory(stored, OS_FILE_MODE_RB, 0)->ReadStr(text, 4), 0u);
  EXPECT_STREQ(text, "abc");
  std::vector<uint8_t> one = {0x41};
  ASSERT_EQ(memory(one, OS_FILE_MODE_RB, 0)->ReadStr(text, 1), 0u);
  EXPECT_EQ(text[0], 0x41);  // a count of 1 keeps its byte
  std::vector<uint8_t> out(4, 0xEE);
  ASSERT_EQ(memory(out, OS_FILE_MODE_WB, 0)->WriteStr("abc", 4), 0u);
  EXPECT_EQ(out, stored);
}

TEST(TdffAccess, CountZeroTouchesNothing) {
  std::vector<uint8_t> bytes = {1};
  Stream s = memory(bytes, OS_FILE_MODE_RB, 0);
  EXPECT_EQ(s->ReadValue(nullptr, 0, 0), 0u);
  EXPECT_EQ(s->WriteValue(nullptr, 1234, 0), 0u);
  EXPECT_EQ(s->Tell(), 0);
}

TEST(TdffAccess, DatesAreSingleElements) {
  std::vector<uint8_t> bytes(24, 0);
  bytes[0] = 0xE8;
  bytes[1] = 0x07;
  Stream s = memory(bytes, OS_FILE_MODE_RB, 0);
  VALUEDATE date[2];
  EXPECT_EQ(s->ReadValue(date, 61, 2), 0x3000u);
  ASSERT_EQ(s->ReadValue(date, 61, 1), 0u);
  EXPECT_EQ(date[0].value[0], 2024);
  EXPECT_EQ(s->Tell(), 12);
}

TEST(TdffAccess, MemoryBoundsKeepThePosition) {
  std::vector<uint8_t> bytes(16);
  Stream s = memory(bytes, OS_FILE_MODE_RB, 0);
  EXPECT_EQ(s->Seek(16), 0u);
  EXPECT_EQ(s->Seek(17), 0x2001u);
  ASSERT_EQ(s->Seek(12), 0u);
  uint8_t buffer[8];
  EXPECT_EQ(s->Read(buffer, 5), 0x2001u);
  EXPECT_EQ(s->Tell(), 12);
  EXPECT_EQ(s->Read(buffer, 4), 0u);
  EXPECT_EQ(s->Tell(), 16);
  // A block opened for reading is never written.
  ASSERT_EQ(s->Seek(0), 0u);
  EXPECT_EQ(s->Write(buffer, 1), 0x2001u);
}

TEST(TdffAccess, OpeningEdgeCases) {
  EXPECT_EQ(CTdffAccess::Open(static_cast<void*>(nullptr), 4, OS_FILE_MODE_RB, 0), nullptr);
  EXPECT_EQ(CTdffAccess::Open(static_cast<const char*>(nullptr), OS_FILE_MODE_RB, 0), nullptr);
  uint8_t byte = 0;
  Stream empty(CTdffAccess::Open(&byte, 0, OS_FILE_MODE_RB, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Read(&byte, 1), 0x2001u);
  Stream missing(CTdffAccess::Open("/no/such/file.tdf", OS_FILE_MODE_RB, 0));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Read(&byte, 1), 0x1100u);
  EXPECT_EQ(missing->Seek(0), 0x1100u);
  EXPECT_EQ(missing->Tell(), -1);
}

TEST(TdffAccess, FileReadsThatComeUpShortFail) {
  sdk_test::TempDir dir;
  const std::string path = (dir / "three.bin").string();
  sdk_test::write_text(path, "abc");
  Stream s(CTdffAccess::Open(path.c_str(), OS_FILE_MODE_RB, 0));
  uint32_t value = 0;
  EXPECT_EQ(s->ReadInt32(&value, 1), 0x1200u);
  EXPECT_EQ(s->GetSourceSize(), 3u);
}

TEST(TdffAccess, EntryHeadersReadOnlyThePlacesGiven) {
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 9};
  Stream s = memory(bytes, OS_FILE_MODE_RB, 0);
  ASSERT_EQ(s->Seek(4), 0u);
  uint32_t type = 0;
  uint32_t count = 0;
  ASSERT_EQ(s->ReadEntry(nullptr, &type, &count, nullptr), 0u);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(s->Tell(), 12);
}

}  // namespace

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "sdk/common/tdff/tdff_directory.h"

namespace {

std::unique_ptr<CDirectoryEntry> entry(int32_t tag, uint32_t type) {
  return std::unique_ptr<CDirectoryEntry>(CDirectoryEntry::NewDirectoryEntry(tag, type));
}

TEST(TdffEntry, TypeSizesAndUnknownTypes) {
  EXPECT_EQ(CDirectoryEntry::GetTypeSize(61), 12u);
  EXPECT_EQ(CDirectoryEntry::GetTypeSize(71), 1u);
  EXPECT_EQ(CDirectoryEntry::GetTypeSize(10), 0u);
  EXPECT_EQ(CDirectoryEntry::GetTypeSize(100), 0u);
  EXPECT_EQ(CDirectoryEntry::GetTypeSize(0xFFFFFFFF), 0u);
  EXPECT_EQ(entry(1, 10), nullptr);
  EXPECT_EQ(entry(1, 100), nullptr);
}

TEST(TdffEntry, WideTypesAlwaysUseAnArray) {
  auto e = entry(1, 8);
  const int64_t v = -5;
  ASSERT_EQ(e->SetData(&v, 1), 0u);
  EXPECT_TRUE(e->IsOffset());
  void* where = nullptr;
  ASSERT_EQ(e->GetOffset(&where), 0u);
  EXPECT_EQ(*static_cast<int64_t*>(where), -5);
}

TEST(TdffEntry, SixteenBitValuesMoveBetweenStoreAndArray) {
  auto e = entry(1, 3);
  const uint16_t two[] = {1, 2};
  const uint16_t three[] = {1, 2, 3};
  ASSERT_EQ(e->SetData(two, 2), 0u);
  EXPECT_FALSE(e->IsOffset());
  ASSERT_EQ(e->SetData(three, 3), 0u);
  EXPECT_TRUE(e->IsOffset());
  ASSERT_EQ(e->SetData(two, 2), 0u);
  EXPECT_FALSE(e->IsOffset());
  uint16_t out[2] = {};
  ASSERT_EQ(e->GetData(out, 2), 0u);
  EXPECT_EQ(out[1], 2);
}

TEST(TdffEntry, TextTakesItsLengthWhenNoCountIsGiven) {
  auto e = entry(1, 51);
  ASSERT_EQ(e->SetData("abc", 0), 0u);
  EXPECT_EQ(e->GetCount(), 4u);
  EXPECT_FALSE(e->IsOffset());
  char out[4];
  EXPECT_EQ(e->GetData(out, 3), 0x3100u);
  ASSERT_EQ(e->GetData(out, 4), 0u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(e->SetData(nullptr, 0), 0u);
  EXPECT_EQ(e->GetCount(), 4u);
}

TEST(TdffEntry, GetDataWithoutABuffer) {
  auto u32 = entry(1, 5);
  EXPECT_EQ(u32->GetData(nullptr, 0), 0u);
  EXPECT_EQ(u32->GetData(nullptr, 1), 0x3000u);
  auto bytes = entry(1, 1);
  const uint8_t two[] = {1, 2};
  ASSERT_EQ(bytes->SetData(two, 2), 0u);
  EXPECT_EQ(bytes->GetData(nullptr, 0), 0x3100u);
  EXPECT_EQ(bytes->SetData(nullptr, 3), 0x3000u);
}

// A count from a file times the element size could wrap in 32 bits; the
// product is taken in 64 bits and refused before anything is copied.
TEST(TdffEntry, HugeCountsAreRefusedNotWrapped) {
  auto e = entry(1, 6);
  const int32_t v = 1;
  EXPECT_EQ(e->SetData(&v, 0x40000001u), 0x3000u);
  CEntryData record;
  EXPECT_EQ(record.SetInfo(1, 61, 0x20000000u), 0x3000u);
  EXPECT_EQ(record.GetByteSize(), 0u);
}

TEST(TdffEntry, SubDirectoryEntryCountsItsBlock) {
  auto sub = entry(7, 71);
  EXPECT_EQ(sub->GetCount(), 4u);
  uint32_t size = 0;
  uint32_t count = 0;
  EXPECT_EQ(sub->GetSize(&size, &count), 0x3200u);
  void* directory = nullptr;
  ASSERT_EQ(sub->GetOffset(&directory), 0u);
  auto* edit = static_cast<CDataFileDirectoryEdit*>(directory);
  const int32_t path[] = {1, -1};
  const uint8_t one = 9;
  ASSERT_EQ(edit->SetValue(path, 1, 1, &one), 0u);
  EXPECT_EQ(sub->GetCount(), 20u);
  ASSERT_EQ(edit->DeleteDirectoryEntry(path), 0u);
  EXPECT_EQ(sub->GetCount(), 4u);
}

TEST(TdffEntry, SubDirectoryBlockRoundTrips) {
  auto sub = entry(7, 71);
  auto* edit = static_cast<CDirectoryEntryOFFSET*>(sub.get())->GetDirectory();
  const int32_t a[] = {0x40000001, -1};
  const uint32_t value = 0xDEADBEEF;
  ASSERT_EQ(edit->SetValue(a, 5, 1, &value), 0u);
  std::vector<uint8_t> block(sub->GetCount());
  ASSERT_EQ(sub->GetData(block.data(), static_cast<uint32_t>(block.size())), 0u);
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0x40, 5, 0, 0, 0, 1, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
  auto copy = entry(8, 71);
  ASSERT_EQ(copy->SetData(block.data(), static_cast<uint32_t>(block.size())), 0u);
  uint32_t type = 0;
  uint32_t count = 0;
  uint32_t back = 0;
  ASSERT_EQ(static_cast<CDirectoryEntryOFFSET*>(copy.get())->GetDirectory()->GetValue(a, &type, &count, &back, 1,
                                                                                        nullptr),
            0u);
  EXPECT_EQ(back, value);
}

TEST(TdffEntry, RecordCopiesItsBytes) {
  CEntryData record;
  ASSERT_EQ(record.SetInfo(3, 6, 2), 0u);
  EXPECT_EQ(record.GetByteSize(), 8u);
  const int32_t values[] = {4, 5};
  std::memcpy(record.GetValuePtr(), values, 8);
  CEntryData copy = record;
  int32_t out[2] = {};
  EXPECT_EQ(copy.GetValue(nullptr, 0), 0u);
  EXPECT_EQ(copy.GetValue(out, 1), 0x3100u);
  ASSERT_EQ(copy.GetValue(out, 2), 0u);
  EXPECT_EQ(out[1], 5);
}

}  // namespace

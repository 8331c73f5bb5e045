#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tdff/tdff_data.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/resgen/tdff_builder.h"

namespace {

using dtf::sdk_resgen::encode_tdff_document;
using dtf::sdk_resgen::TdffNode;
using sdk_test::TempDir;

constexpr int32_t E = -1;

const int32_t* root_path() {
  static const int32_t path[] = {E};
  return path;
}

std::vector<uint8_t> save(CTdffData& doc, uint16_t mark) {
  uint32_t needed = 0;
  EXPECT_EQ(doc.Save(nullptr, 0, &needed, mark), 0x3100u);
  std::vector<uint8_t> bytes(needed, 0);
  EXPECT_EQ(doc.Save(bytes.data(), needed, &needed, mark), 0u);
  return bytes;
}

std::vector<uint8_t> worked_example(uint16_t mark) {
  TdffNode root;
  root.raw(0x40000001, 3, 1, {0x34, 0x12});
  return encode_tdff_document(root, mark);
}

// The container's worked example, byte for byte, from the generator's
// encoder and from the library's writer.
TEST(TdffDocument, WorkedExampleInBothByteOrders) {
  const std::vector<uint8_t> little = {'T', 'D', 'F', 'F', 0x00, 0x00, 0x00, 0x01, 0x1C, 0x00, 0x00, 0x00,
                                       0,   0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                       0,   0,   0,   0,   0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40,
                                       0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00};
  const std::vector<uint8_t> big = {'T', 'D', 'F', 'F', 0x11, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x1C,
                                    0,   0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                    0,   0,   0,   0,   0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x00, 0x00};
  EXPECT_EQ(worked_example(0), little);
  EXPECT_EQ(worked_example(0x1111), big);

  CTdffData fresh;
  ASSERT_EQ(fresh.Load(little.data(), 48, TDFF_MODE_EDIT), 0u);
  EXPECT_EQ(save(fresh, 0), little);
  EXPECT_EQ(save(fresh, 0x1111), big);
}

TEST(TdffDocument, BigEndianFileReadsTheSameValues) {
  const std::vector<uint8_t> big = worked_example(0x1111);
  for (int32_t mode : {TDFF_MODE_READ, TDFF_MODE_EDIT}) {
    CTdffData doc;
    ASSERT_EQ(doc.Load(big.data(), static_cast<uint32_t>(big.size()), mode), 0u);
    EXPECT_EQ(doc.GetEndian(), 0x1111);
    EXPECT_EQ(doc.GetVersionHigh(), 1);
    EXPECT_EQ(doc.GetVersionLow(), 0);
    const int32_t path[] = {0x40000001, E};
    uint32_t type = 0;
    uint32_t count = 0;
    uint16_t value = 0;
    ASSERT_EQ(doc.GetValue(path, &type, &count, &value, 1, nullptr), 0u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(value, 0x1234);
  }
}

TEST(TdffDocument, LoadErrors) {
  for (int32_t mode : {TDFF_MODE_READ, TDFF_MODE_EDIT}) {
    CTdffData doc;
    EXPECT_EQ(doc.Load("/no/such/file.tdf", mode), 0x1100u);
    const uint8_t wrong[] = {'T', 'D', 'F', 'X', 0, 0, 0, 1, 28, 0, 0, 0};
    EXPECT_EQ(doc.Load(wrong, sizeof(wrong), mode), 0x1200u);
    const uint8_t three[] = {'T', 'D', 'F'};
    EXPECT_EQ(doc.Load(three, 3, mode), 0x2001u);
    const int32_t path[] = {1, E};
    uint32_t type = 0;
    uint32_t count = 0;
    CTdffData never;
    EXPECT_EQ(never.GetValue(path, &type, &count, nullptr, 0, nullptr), 0x3200u);
  }
}

TEST(TdffDocument, EmptyEditableTreeSavesThirtyTwoBytes) {
  TempDir dir;
  CTdffData doc;
  EXPECT_EQ(doc.Load((dir / "new.tdf").c_str(), TDFF_MODE_EDIT), 0x1100u);  // a new document
  uint32_t needed = 0;
  EXPECT_EQ(doc.Save(nullptr, 0, &needed, 0), 0x3100u);
  EXPECT_EQ(needed, 32u);
  std::vector<uint8_t> bytes(32, 0xAA);
  ASSERT_EQ(doc.Save(bytes.data(), 32, &needed, 0), 0u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
            (std::vector<uint8_t>{'T', 'D', 'F', 'F', 0, 0, 0, 1, 28, 0, 0, 0}));
  EXPECT_EQ(bytes[12], 0xAA);  // reserved bytes left as they were
  EXPECT_EQ(bytes[27], 0xAA);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  const std::string path = (dir / "be.tdf").string();
  ASSERT_EQ(doc.Save(path.c_str(), 0x1111), 0u);
  EXPECT_EQ(sdk_test::read_bytes(path),
            (std::vector<uint8_t>{0x54, 0x44, 0x46, 0x46, 0x11, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x1C, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  doc.Clear();
  ASSERT_EQ(doc.Save(path.c_str(), 0), 0u);
  EXPECT_EQ(sdk_test::read_bytes(path).size(), 12u);
  const int32_t any[] = {1, E};
  uint32_t type = 0;
  uint32_t count = 0;
  EXPECT_EQ(doc.GetValue(any, &type, &count, nullptr, 0, nullptr), 0x3200u);
}

TEST(TdffDocument, ReadOnlyRefusesChanges) {
  const std::vector<uint8_t> bytes = worked_example(0);
  CTdffData doc;
  ASSERT_EQ(doc.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
  const int32_t path[] = {1, E};
  const uint8_t v = 1;
  EXPECT_EQ(doc.SetValue(path, 1, 1, &v), 0x3200u);
  uint32_t needed = 0;
  EXPECT_EQ(doc.Save(nullptr, 0, &needed, 0), 0x3200u);
  TempDir dir;
  EXPECT_EQ(doc.Save((dir / "x.tdf").c_str(), 0), 0x3200u);
  CDirectoryEntry* entry = nullptr;
  EXPECT_EQ(doc.GetDirectoryEntry(path, &entry), 0x3200u);
}

// ---- the editable tree

class EditTree : public ::testing::Test {
 protected:
  uint32_t set_u8(std::initializer_list<int32_t> path, uint8_t value) {
    std::vector<int32_t> p(path);
    p.push_back(E);
    return tree_.SetValue(p.data(), 1, 1, &value);
  }
  std::vector<int32_t> tags(std::initializer_list<int32_t> path) {
    std::vector<int32_t> p(path);
    p.push_back(E);
    uint32_t n = 0;
    EXPECT_EQ(tree_.GetEntryCount(p.data(), &n, nullptr), 0u);
    std::vector<int32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) tree_.EnumTag(p.data(), i, &out[i], nullptr, nullptr, nullptr);
    return out;
  }
  uint32_t size() {
    uint32_t n = 0;
    EXPECT_EQ(tree_.GetSize(&n), 0u);
    return n;
  }
  CDataFileDirectoryEdit tree_;
};

TEST_F(EditTree, SetValueMakesTheSubDirectoriesOfItsPath) {
  const int32_t path[] = {0x10, 0x20, E};
  const uint32_t value = 7;
  ASSERT_EQ(tree_.SetValue(path, 5, 1, &value), 0u);
  // Root: 4 + 16, then A's block of 4 + 16.
  EXPECT_EQ(size(), 40u);
  const int32_t a[] = {0x10, E};
  CDirectoryEntry* entry = nullptr;
  ASSERT_EQ(tree_.GetDirectoryEntry(a, &entry, nullptr), 0u);
  EXPECT_EQ(entry->GetCount(), 20u);
}

TEST_F(EditTree, SetValueRefusals) {
  ASSERT_EQ(set_u8({0x10}, 1), 0u);
  const uint16_t v = 1;
  const int32_t end_only[] = {E};
  EXPECT_EQ(tree_.SetValue(end_only, 3, 1, &v), 0x3000u);
  const int32_t wrong_type[] = {0x10, E};
  EXPECT_EQ(tree_.SetValue(wrong_type, 3, 1, &v), 0x3000u);
  const int32_t through_value[] = {0x10, 0x11, E};
  EXPECT_EQ(tree_.SetValue(through_value, 3, 1, &v), 0x3000u);
  // A failed call leaves no new sub-directory behind.
  const int32_t bad_type_deep[] = {0x30, 0x31, E};
  EXPECT_EQ(tree_.SetValue(bad_type_deep, 1234, 1, &v), 0xFFFFu);
  EXPECT_EQ(tags({}), (std::vector<int32_t>{0x10}));
  EXPECT_EQ(tree_.SetValue(wrong_type, 1, 2, nullptr), 0x3000u);
}

TEST_F(EditTree, MoveSortAndDelete) {
  for (int32_t t : {0x40000002, 7, -5}) ASSERT_EQ(set_u8({t}, 1), 0u);
  const int32_t root[] = {E};
  ASSERT_EQ(tree_.MoveDirectoryEntry(root, 0, 2), 0u);
  EXPECT_EQ(tags({}), (std::vector<int32_t>{7, -5, 0x40000002}));
  ASSERT_EQ(tree_.MoveDirectoryEntry(root, 2, 0), 0u);
  EXPECT_EQ(tags({}), (std::vector<int32_t>{0x40000002, 7, -5}));
  EXPECT_EQ(tree_.MoveDirectoryEntry(root, 0, 3), 0x3000u);
  EXPECT_EQ(tree_.MoveDirectoryEntry(root, 3, 0), 0xFFFFu);
  ASSERT_EQ(tree_.SortDirectoryEntry(root, 0), 0u);
  EXPECT_EQ(tags({}), (std::vector<int32_t>{-5, 7, 0x40000002}));
  ASSERT_EQ(tree_.SortDirectoryEntry(root, 1), 0u);
  EXPECT_EQ(tags({}), (std::vector<int32_t>{0x40000002, 7, -5}));

  ASSERT_EQ(set_u8({0x50, 1}, 1), 0u);
  const uint32_t with_sub = size();
  const int32_t sub[] = {0x50, E};
  ASSERT_EQ(tree_.DeleteDirectoryEntry(sub), 0u);
  EXPECT_EQ(size(), with_sub - 20 - 16);
}

TEST_F(EditTree, QueriesAndTheirPlaces) {
  const uint8_t three[] = {1, 2, 3};
  const int32_t path[] = {0x10, E};
  ASSERT_EQ(tree_.SetValue(path, 1, 3, three), 0u);
  uint32_t type = 0;
  uint32_t count = 0;
  EXPECT_EQ(tree_.GetValue(path, &type, &count, nullptr, 0, nullptr), 0x3100u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(count, 3u);
  int32_t tag = 0;
  const int32_t root[] = {E};
  EXPECT_EQ(tree_.EnumTag(root, 1, &tag, nullptr, nullptr, nullptr), 0x3200u);
  CDataFileDirectoryEdit empty;
  EXPECT_EQ(empty.EnumTag(root, 0, &tag, nullptr, nullptr, nullptr), 0x3200u);
  EXPECT_EQ(tree_.GetEntryCount(path, &count, nullptr), 0x3000u);  // a value, not a directory
  std::vector<CEntryData> records;
  EXPECT_EQ(tree_.GetValueAll(root, 1, &records, nullptr), 0x3200u);
}

TEST_F(EditTree, SetDirectoryEntryCopiesIntoANewSubDirectory) {
  auto date = std::unique_ptr<CDirectoryEntry>(CDirectoryEntry::NewDirectoryEntry(0x61, 61));
  const VALUEDATE value{{2024, 1, 2, 3, 4, 5}};
  ASSERT_EQ(date->SetData(&value, 1), 0u);
  const int32_t into[] = {0x70, E};
  ASSERT_EQ(tree_.SetDirectoryEntry(into, date.get()), 0u);
  const int32_t path[] = {0x70, 0x61, E};
  uint32_t type = 0;
  uint32_t count = 0;
  VALUEDATE back{};
  ASSERT_EQ(tree_.GetValue(path, &type, &count, &back, 1, nullptr), 0u);
  EXPECT_EQ(back.value[5], 5);
  // A copy onto an entry of another type would cross storages: refused.
  ASSERT_EQ(set_u8({0x71}, 1), 0u);
  auto other = std::unique_ptr<CDirectoryEntry>(CDirectoryEntry::NewDirectoryEntry(0x71, 61));
  ASSERT_EQ(other->SetData(&value, 1), 0u);
  EXPECT_EQ(tree_.SetDirectoryEntry(root_path(), other.get()), 0x3000u);
}

// ---- the read-only directory

class ReadOnlyDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    TdffNode root;
    root.ints(1, {10, 20, 30, 40, 50});
    root.raw(2, 6, 0, {});
    TdffNode& a = root.dir(3);
    a.dir(4).u32(5, 0xCAFE);
    a.u32(6, 6);
    root.dir(7);  // empty
    bytes_ = encode_tdff_document(root, 0);
    ASSERT_EQ(doc_.Load(bytes_.data(), static_cast<uint32_t>(bytes_.size()), TDFF_MODE_READ), 0u);
  }
  std::vector<uint8_t> bytes_;
  CTdffData doc_;
};

TEST_F(ReadOnlyDocument, TwoCallProtocolAndEmptyValues) {
  const int32_t five[] = {1, E};
  uint32_t type = 0;
  uint32_t count = 0;
  EXPECT_EQ(doc_.GetValue(five, &type, &count, nullptr, 0, nullptr), 0x3100u);
  EXPECT_EQ(type, 6u);
  EXPECT_EQ(count, 5u);
  int32_t values[5] = {};
  EXPECT_EQ(doc_.GetValue(five, &type, &count, values, 4, nullptr), 0x3100u);
  ASSERT_EQ(doc_.GetValue(five, &type, &count, values, 5, nullptr), 0u);
  EXPECT_EQ(values[4], 50);
  const int32_t empty[] = {2, E};
  values[0] = -1;
  EXPECT_EQ(doc_.GetValue(empty, &type, &count, values, 5, nullptr), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(values[0], -1);
}

TEST_F(ReadOnlyDocument, PathErrors) {
  uint32_t type = 0;
  uint32_t count = 0;
  const int32_t through_value[] = {1, 2, E};
  EXPECT_EQ(doc_.GetValue(through_value, &type, &count, nullptr, 0, nullptr), 0x3000u);
  const int32_t absent[] = {99, E};
  EXPECT_EQ(doc_.GetEntryCount(absent, &count, nullptr), 0x3200u);
  EXPECT_EQ(doc_.GetValue(root_path(), &type, &count, nullptr, 0, nullptr), 0x3200u);
  EXPECT_EQ(doc_.GetValue(absent, nullptr, &count, nullptr, 0, nullptr), 0x3000u);
}

TEST_F(ReadOnlyDocument, EnumTagPlaces) {
  int32_t tag = 0;
  uint32_t count = 0;
  EXPECT_EQ(doc_.EnumTag(root_path(), 4, &tag, nullptr, &count, nullptr), 0x3200u);
  ASSERT_EQ(doc_.EnumTag(root_path(), 0, &tag, nullptr, &count, nullptr), 0u);
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(count, 5u);
  const int32_t a[] = {3, E};
  ASSERT_EQ(doc_.EnumTag(a, 1, &tag, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(tag, 6);
}

TEST_F(ReadOnlyDocument, GetValueAllOfADirectory) {
  std::vector<CEntryData> records;
  ASSERT_EQ(doc_.GetValueAll(root_path(), 1, &records, nullptr), 0u);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].GetByteSize(), 20u);
  // A sub-directory's record is its block; an empty one is four zero bytes.
  EXPECT_EQ(records[3].GetType(), 71u);
  ASSERT_EQ(records[3].GetByteSize(), 4u);
  EXPECT_EQ(std::memcmp(records[3].GetValuePtr(), "\0\0\0\0", 4), 0);
  const int32_t ab[] = {3, 4, E};
  EXPECT_EQ(doc_.GetValueAll(ab, 2, &records, nullptr), 0xFFFFu);
  ASSERT_EQ(doc_.GetValueAll(ab, 3, &records, nullptr), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].GetTag(), 5);
  ASSERT_EQ(doc_.GetValueAll(2, &records, nullptr), 0u);  // the third root entry, tag 3
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(doc_.GetValueAll(0, &records, nullptr), 0x3000u);
  EXPECT_EQ(doc_.GetValueAll(9, &records, nullptr), 0x3000u);
}

TEST_F(ReadOnlyDocument, EntryPointsShortenLookups) {
  ENTRY_POINT point{};
  const int32_t ab[] = {3, 4, E};
  ASSERT_EQ(doc_.GetEntryPoint(ab, &point), 0u);
  const int32_t leaf[] = {5, E};
  const int32_t full[] = {3, 4, 5, E};
  uint32_t type = 0;
  uint32_t count = 0;
  uint32_t via_point = 0;
  uint32_t via_root = 0;
  ASSERT_EQ(doc_.GetValue(leaf, &type, &count, &via_point, 1, &point), 0u);
  ASSERT_EQ(doc_.GetValue(full, &type, &count, &via_root, 1, nullptr), 0u);
  EXPECT_EQ(via_point, 0xCAFEu);
  EXPECT_EQ(via_root, via_point);
  EXPECT_EQ(doc_.GetEntryPoint(root_path(), &point), 0x3200u);
  const int32_t value[] = {1, E};
  EXPECT_EQ(doc_.GetEntryPoint(value, &point), 0x3000u);
}

TEST_F(ReadOnlyDocument, KeepsItsOwnCopyOfTheBlock) {
  std::fill(bytes_.begin(), bytes_.end(), 0);
  const int32_t full[] = {3, 4, 5, E};
  uint32_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;
  ASSERT_EQ(doc_.GetValue(full, &type, &count, &value, 1, nullptr), 0u);
  EXPECT_EQ(value, 0xCAFEu);
}

TEST(ReadOnlyFile, AnswersFromItsFileAndFailsWhenItGoes) {
  TempDir dir;
  const std::string path = (dir / "doc.tdf").string();
  sdk_test::write_bytes(path, worked_example(0x1111));
  CTdffData doc;
  ASSERT_EQ(doc.Load(path.c_str(), TDFF_MODE_READ), 0u);
  const int32_t item[] = {0x40000001, E};
  uint32_t type = 0;
  uint32_t count = 0;
  uint16_t value = 0;
  ASSERT_EQ(doc.GetValue(item, &type, &count, &value, 1, nullptr), 0u);
  EXPECT_EQ(value, 0x1234);
  std::filesystem::remove(path);
  EXPECT_EQ(doc.GetValue(item, &type, &count, &value, 1, nullptr), 0xFFFFu);
}

}  // namespace

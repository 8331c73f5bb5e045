// Hostile TDFF bytes: mutated and truncated copies of a generated print-mode
// index, and small files that claim huge sizes, cycles and shared values.
// Every query answers with one of the container's codes; nothing crashes,
// loops or allocates what the file cannot hold. Run under the sanitizer
// build as well.

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tdff/tdff_data.h"
#include "sdk/resgen/print_mode_index.h"
#include "sdk/resgen/tdff_builder.h"

namespace {

using namespace dtf::sdk_resgen;

constexpr int32_t E = -1;

const std::set<uint32_t> kCodes = {0,      0x1000, 0x1100, 0x1200, 0x1300, 0x2000,
                                   0x2001, 0x3000, 0x3100, 0x3200, 0xFFFF};

std::vector<uint8_t> index_bytes(uint16_t mark) {
  return encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(Series::ru54)), mark);
}

void expect_code(uint32_t code) { EXPECT_TRUE(kCodes.count(code) == 1) << std::hex << code; }

// Walks a read-only document the way readers do: counts, tags, single values
// and whole directories, a bounded number of entries per directory and of
// directories per document (a mutated offset can make a directory its own
// descendant, and a wide one would then be walked exponentially often).
void walk(CTdffData& doc, std::vector<int32_t>& path, int depth, int& budget) {
  if (--budget < 0) return;
  path.push_back(E);
  uint32_t n = 0;
  uint32_t code = doc.GetEntryCount(path.data(), &n, nullptr);
  expect_code(code);
  std::vector<CEntryData> records;
  expect_code(doc.GetValueAll(path.data(), static_cast<uint32_t>(path.size()), &records, nullptr));
  path.pop_back();
  if (code != 0) return;
  for (uint32_t i = 0; i < n && i < 64; ++i) {
    path.push_back(E);
    int32_t tag = 0;
    uint32_t type = 0;
    uint32_t count = 0;
    code = doc.EnumTag(path.data(), i, &tag, &type, &count, nullptr);
    path.pop_back();
    expect_code(code);
    if (code != 0) return;
    path.push_back(tag);
    path.push_back(E);
    code = doc.GetValue(path.data(), &type, &count, nullptr, 0, nullptr);
    expect_code(code);
    if (code == 0x3100 && count <= 4096) {
      std::vector<uint8_t> buffer(static_cast<size_t>(count) * 12 + 16);
      expect_code(doc.GetValue(path.data(), &type, &count, buffer.data(), count, nullptr));
    }
    ENTRY_POINT point{};
    expect_code(doc.GetEntryPoint(path.data(), &point));
    path.pop_back();
    if (type == 71 && depth < 8) walk(doc, path, depth + 1, budget);
    path.pop_back();
  }
}

void exercise(const std::vector<uint8_t>& bytes) {
  {
    CTdffData doc;
    const uint32_t code = doc.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ);
    expect_code(code);
    if (code == 0) {
      std::vector<int32_t> path;
      int budget = 400;
      walk(doc, path, 0, budget);
    }
  }
  CTdffData edit;
  const uint32_t code = edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT);
  expect_code(code);
  if (code != 0) return;
  // What loads editable saves again and loads back the same.
  uint32_t needed = 0;
  ASSERT_EQ(edit.Save(nullptr, 0, &needed, 0), 0x3100u);
  std::vector<uint8_t> saved(needed);
  ASSERT_EQ(edit.Save(saved.data(), needed, &needed, 0), 0u);
  CTdffData again;
  ASSERT_EQ(again.Load(saved.data(), needed, TDFF_MODE_EDIT), 0u);
  ASSERT_EQ(again.Save(nullptr, 0, &needed, 0), 0x3100u);
  EXPECT_EQ(needed, saved.size());
}

TEST(TdffRobustness, MutatedIndexesAnswerWithCodes) {
  std::mt19937 random(20240517);
  const uint32_t interesting[] = {0, 1, 4, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000001, 0x10000};
  for (uint16_t mark : {uint16_t{0}, uint16_t{0x1111}}) {
    const std::vector<uint8_t> original = index_bytes(mark);
    for (int round = 0; round < 700; ++round) {
      std::vector<uint8_t> bytes = original;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const size_t at = random() % bytes.size();
        if (random() % 2 == 0) {
          bytes[at] = static_cast<uint8_t>(random());
        } else {
          const uint32_t v = interesting[random() % std::size(interesting)];
          const size_t aligned = (at & ~size_t{3}) % (bytes.size() - 4);
          std::memcpy(&bytes[aligned], &v, 4);
        }
      }
      exercise(bytes);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(TdffRobustness, EveryTruncationAnswersWithACode) {
  const std::vector<uint8_t> original = index_bytes(0);
  for (size_t length = 0; length < original.size(); length += 7) {
    std::vector<uint8_t> bytes(original.begin(), original.begin() + static_cast<long>(length));
    if (bytes.empty()) bytes.push_back(0);  // a block of size 0 cannot be given
    exercise(bytes);
    if (::testing::Test::HasFailure()) return;
  }
}

// ---- small files with big claims

std::vector<uint8_t> header() {
  std::vector<uint8_t> b = {'T', 'D', 'F', 'F', 0, 0, 0, 1, 28, 0, 0, 0};
  b.resize(28, 0);
  return b;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> one_entry(int32_t tag, uint32_t type, uint32_t count, uint32_t field) {
  std::vector<uint8_t> b = header();
  put32(b, 1);
  put32(b, static_cast<uint32_t>(tag));
  put32(b, type);
  put32(b, count);
  put32(b, field);
  return b;
}

// A count times its element size that would wrap in 32 bits, or simply
// exceeds the file: refused as the read it would take, nothing allocated.
TEST(TdffRobustness, CountsBeyondTheFileAreRefusedBeforeAllocating) {
  for (uint32_t type : {6u, 8u, 61u, 25u}) {
    const std::vector<uint8_t> bytes = one_entry(1, type, 0x40000001u, 20);
    CTdffData edit;
    EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0x2001u) << type;
    CTdffData read;
    ASSERT_EQ(read.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
    const int32_t path[] = {1, E};
    uint32_t t = 0;
    uint32_t count = 0;
    EXPECT_EQ(read.GetValue(path, &t, &count, nullptr, 0, nullptr), 0x2001u);
    std::vector<CEntryData> records;
    EXPECT_EQ(read.GetValueAll(path + 1, 1, &records, nullptr), 0x2001u);
  }
}

TEST(TdffRobustness, DirectoryClaimingBillionsOfEntries) {
  std::vector<uint8_t> bytes = header();
  put32(bytes, 0xFFFFFFFF);
  CTdffData edit;
  EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0x2001u);
  CTdffData read;
  ASSERT_EQ(read.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
  const int32_t root[] = {E};
  uint32_t n = 0;
  EXPECT_EQ(read.GetEntryCount(root, &n, nullptr), 0x2001u);
  std::vector<CEntryData> records;
  EXPECT_EQ(read.GetValueAll(root, 1, &records, nullptr), 0x2001u);
  EXPECT_TRUE(records.empty());
}

// A sub-directory whose offset leads back to its own directory: the editable
// load stops instead of recursing until the stack runs out.
TEST(TdffRobustness, SubDirectoryPointingAtItsParent) {
  const std::vector<uint8_t> bytes = one_entry(1, 71, 20, 0);
  CTdffData edit;
  EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0xFFFFu);
  CTdffData read;
  ASSERT_EQ(read.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
  // A path through the cycle is as long as the caller makes it, no longer.
  const int32_t path[] = {1, 1, 1, 1, E};
  uint32_t n = 0;
  EXPECT_EQ(read.GetEntryCount(path, &n, nullptr), 0u);
  EXPECT_EQ(n, 1u);
}

// Many entries sharing one large value would multiply memory far beyond the
// file's size.
TEST(TdffRobustness, EntriesSharingOneLargeValue) {
  const uint32_t entries = 2000;
  const uint32_t value_size = 4000;
  std::vector<uint8_t> bytes = header();
  put32(bytes, entries);
  const uint32_t data = 4 + 16 * entries;
  for (uint32_t i = 0; i < entries; ++i) {
    put32(bytes, i + 1);
    put32(bytes, 1);
    put32(bytes, value_size);
    put32(bytes, data);
  }
  bytes.resize(bytes.size() + value_size, 0x5A);
  CTdffData edit;
  EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0xFFFFu);
  CTdffData read;
  ASSERT_EQ(read.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
  std::vector<CEntryData> records;
  const int32_t root[] = {E};
  EXPECT_EQ(read.GetValueAll(root, 1, &records, nullptr), 0xFFFFu);
}

TEST(TdffRobustness, RepeatedTagOfAnotherTypeIsRefused) {
  std::vector<uint8_t> bytes = header();
  put32(bytes, 2);
  for (uint32_t type : {1u, 3u}) {
    put32(bytes, 9);
    put32(bytes, type);
    put32(bytes, 1);
    put32(bytes, 0x0102);
  }
  CTdffData edit;
  EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0x3000u);
}

TEST(TdffRobustness, RootOffsetOutsideTheBlock) {
  std::vector<uint8_t> bytes = header();
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
  put32(bytes, 0);
  CTdffData edit;
  EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0xFFFFu);
}

TEST(TdffRobustness, UnknownTypesAreNotReadable) {
  for (uint32_t type : {0u, 100u}) {
    const std::vector<uint8_t> bytes = one_entry(1, type, 1, 0);
    CTdffData read;
    ASSERT_EQ(read.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_READ), 0u);
    const int32_t path[] = {1, E};
    uint32_t t = 0;
    uint32_t count = 0;
    uint8_t buffer[16];
    EXPECT_EQ(read.GetValue(path, &t, &count, buffer, 16, nullptr), 0x3000u);
    CTdffData edit;
    EXPECT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), TDFF_MODE_EDIT), 0x2000u);
  }
}

}  // namespace

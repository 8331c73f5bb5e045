// The record layer of the tagged resources: allocation tables, count
// functions, byte order, bounded streaming reads, and the tag types' layouts.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/halftone/resources/tagged/tag_records.h"
#include "sdk/halftone/resources/tagged/tag_types.h"
#include "sdk/halftone/resources/tagged/translate_gamma.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using dtf::sdk_resgen::Bytes;
namespace gen = dtf::sdk_resgen;

// A record of three fixed entries: u8 x 3, u64 x 1, u16 x 2.
class FixedRecord : public CTKRPTagData {
 public:
  FixedRecord() {
    ResizeAllocTable(3);
    SetAllocTable(0, 1, 3, nullptr, nullptr);
    SetAllocTable(1, 8, 1, nullptr, nullptr);
    SetAllocTable(2, 2, 2, nullptr, nullptr);
    CalcAllocTable(0);
  }
};

Bytes tag_bytes(const gen::TagBytes& tag) {
  Bytes b(tag.signature.begin(), tag.signature.end());
  b.insert(b.end(), tag.body.begin(), tag.body.end());
  return b;
}

Bytes written(const CTKRPTagData& tag) {
  Bytes b(tag.GetSize());
  tag.WriteTagData(b.data());
  return b;
}

}  // namespace

TEST(TagData, ReadOfAWholeTagKeepsTheGivenLengthWhateverTheLayoutNeeds) {
  FixedRecord record;
  EXPECT_EQ(record.GetSize(), 15u);
  EXPECT_EQ(record.ReadTagData(nullptr, 10), 0);
  EXPECT_EQ(record.GetSize(), 15u);
  const Bytes longer(20, 7);
  ASSERT_EQ(record.ReadTagData(longer.data(), 20), 1);
  EXPECT_EQ(record.GetSize(), 20u);
  const Bytes shorter(9, 3);
  ASSERT_EQ(record.ReadTagData(shorter.data(), 9), 1);
  EXPECT_EQ(record.GetSize(), 9u);
  EXPECT_GE(record.GetCapacity(), 20u);
}

TEST(TagData, SwappedByteOrderReversesOnlyElementsOfTwoFourAndEightBytes) {
  FixedRecord record;
  record.SetSwapBytes(1);
  const Bytes source = {0xA, 0xB, 0xC, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(record.ReadTagData(source.data(), 0, static_cast<uint32_t>(source.size())), 1);
  const uint8_t* b = record.GetDataBuffer(0u);
  EXPECT_EQ(Bytes(b, b + 15), (Bytes{0xA, 0xB, 0xC, 8, 7, 6, 5, 4, 3, 2, 1, 0x22, 0x11, 0x44, 0x33}));
  // Writing converts the copy back; the object's buffer stays in host order.
  EXPECT_EQ(written(record), source);
  EXPECT_EQ(b[3], 8);
}

TEST(TagData, BufferEdgesCompareAndDiet) {
  FixedRecord record;
  const uint32_t capacity = record.GetCapacity();
  EXPECT_NE(record.GetDataBuffer(capacity), nullptr);
  EXPECT_EQ(record.GetDataBuffer(capacity + 1), nullptr);
  EXPECT_EQ(record.GetDataBuffer(2, 8, 0), record.GetDataBuffer(16u));

  CTKRPTagData three;
  CTKRPTagData five;
  const Bytes ones(3, 0xFF);
  const Bytes zeros(5, 0);
  three.ReadTagData(ones.data(), 3);
  five.ReadTagData(zeros.data(), 5);
  EXPECT_EQ(three.CompareTagData(five), -1);
  EXPECT_EQ(five.CompareTagData(three), 1);

  ASSERT_EQ(record.ResizeTagBuffer(0), 1);
  ASSERT_EQ(record.DietBuffer(), 1);
  EXPECT_EQ(record.GetDataBuffer(0u), nullptr);
  EXPECT_EQ(record.SetAllocTableCount(1, 0), 1) << "an entry without a count function stays";
}

TEST(TagData, CopyIsDeepAndKeepsTheLayout) {
  CTKRPRsrcTagTypeColorLookupTable original;
  ASSERT_TRUE(original.inputChan(3));
  ASSERT_TRUE(original.outputChan(2));
  CTKRPRsrcTagTypeColorLookupTable copy;
  copy = original;
  EXPECT_EQ(copy.CompareTagData(original), 0);
  ASSERT_TRUE(copy.gridCount(0, 5));
  EXPECT_NE(copy.GetSize(), original.GetSize());
  EXPECT_EQ(original.grid(0), 0u);
}

// A streaming read used to size each entry from the tag's own counts and copy
// that many bytes from a source whose end it did not know.
TEST(TagData, StreamingReadStopsAtTheBytesAvailable) {
  gen::ColorTableTag spec;
  spec.grid_counts = {3, 3, 3};
  spec.ink_positions = {1, 2};
  spec.grid_points = {0, 128, 255, 0, 128, 255, 0, 128, 255};
  spec.values.assign(54, 9);
  const Bytes bytes = tag_bytes(gen::color_table_tag(spec));
  ASSERT_EQ(bytes.size(), 4u + 3 + 3 + 2 + 9 + 54);
  for (uint32_t available = 0; available < bytes.size(); ++available) {
    CTKRPRsrcTagTypeColorLookupTable tag;
    EXPECT_EQ(tag.ReadTagData(bytes.data(), 0, available), 0) << available;
  }
  CTKRPRsrcTagTypeColorLookupTable tag;
  ASSERT_EQ(tag.ReadTagData(bytes.data(), 0, static_cast<uint32_t>(bytes.size())), 1);
  EXPECT_EQ(written(tag), bytes);
}

TEST(TagData, CountsThatWouldWrapThirtyTwoBitsAreRefusedBeforeAllocation) {
  // 255 outputs x 255^4 nodes wraps 32 bits; so does an "mlut" of g^d.
  Bytes clut = {'c', 'l', 'u', 't', 4, 255, 0, 255, 255, 255, 255};
  clut.resize(4096, 0);
  CTKRPRsrcTagTypeColorLookupTable colour;
  EXPECT_EQ(colour.ReadTagData(clut.data(), 0, static_cast<uint32_t>(clut.size())), 0);
  Bytes mlut = {'m', 'l', 'u', 't', 255, 255, 0, 255};
  mlut.resize(4096, 0);
  CTKRPRsrcTagTypeMonochromeTable mono;
  EXPECT_EQ(mono.ReadTagData(mlut.data(), 0, static_cast<uint32_t>(mlut.size())), 0);
  EXPECT_EQ(TagCountSaturate(TagCountMultiply(1ull << 40, 1ull << 40)), UINT32_MAX);
}

TEST(TagTypes, ColorTableLayoutsOfEightAndSixteenBits) {
  CTKRPRsrcTagTypeColorLookupTable clut;
  ASSERT_TRUE(clut.inputChan(3));
  ASSERT_TRUE(clut.outputChan(4));
  for (int axis = 0; axis < 3; ++axis) ASSERT_TRUE(clut.gridCount(axis, 17));
  EXPECT_EQ(clut.GetAllocTableCount(CTKRPRsrcTagColorTable::kGridPoints), 51u);
  EXPECT_EQ(clut.GetAllocTableCount(CTKRPRsrcTagColorTable::kTable), 19652u);
  EXPECT_EQ(clut.GetAllocTableOffset(CTKRPRsrcTagColorTable::kTable), 65u);

  CTKRPRsrcTagTypeColorLookupTable16 wlut;
  ASSERT_TRUE(wlut.inputChan(3));
  ASSERT_TRUE(wlut.outputChan(4));
  for (int axis = 0; axis < 3; ++axis) ASSERT_TRUE(wlut.gridCount(axis, 17));
  EXPECT_EQ(wlut.GetAllocTableEod(CTKRPRsrcTagColorTable::kGridPoints) -
                wlut.GetAllocTableOffset(CTKRPRsrcTagColorTable::kGridPoints),
            102u);
  EXPECT_EQ(wlut.GetAllocTableEod(-1) - wlut.GetAllocTableOffset(CTKRPRsrcTagColorTable::kTable), 39304u);

  CTKRPRsrcTagTypeColorLookupTable empty;
  ASSERT_TRUE(empty.outputChan(6));
  EXPECT_EQ(empty.GetAllocTableCount(CTKRPRsrcTagColorTable::kTable), 0u);
}

TEST(TagTypes, GrowingTheInputsKeepsTheInkPositionsBehind) {
  CTKRPRsrcTagTypeColorLookupTable clut;
  ASSERT_TRUE(clut.inputChan(3));
  ASSERT_TRUE(clut.outputChan(3));
  std::memcpy(clut.inkColorPosition(), "\x05\x06\x07", 3);
  ASSERT_TRUE(clut.inputChan(4));
  EXPECT_EQ(clut.GetAllocTableCount(CTKRPRsrcTagColorTable::kGridCounts), 4u);
  EXPECT_EQ(Bytes(clut.inkColorPosition(), clut.inkColorPosition() + 3), (Bytes{5, 6, 7}));
}

TEST(TagTypes, VariableLayoutsReadFromTheirBytes) {
  {
    gen::GrayTableTag egry;
    egry.ink_codes = {1, 2, 3};
    egry.grid = 17;
    egry.grid_points.assign(17, 0);
    egry.values.assign(51, 1);
    CTKRPRsrcTagTypeEnhancedGrayTable tag;
    const Bytes b = tag_bytes(gen::gray_table_tag(egry));
    ASSERT_EQ(tag.ReadTagData(b.data(), 0, static_cast<uint32_t>(b.size())), 1);
    EXPECT_EQ(tag.GetAllocTableCount(10), 17u);
    EXPECT_EQ(tag.GetAllocTableCount(11), 51u);
    EXPECT_EQ(tag.GetSize(), b.size());
  }
  {
    gen::GrayTableTag egry;
    egry.inputs = 0;
    egry.ink_codes = {1, 2, 3};
    CTKRPRsrcTagTypeEnhancedGrayTable tag;
    const Bytes b = tag_bytes(gen::gray_table_tag(egry));
    ASSERT_EQ(tag.ReadTagData(b.data(), 0, static_cast<uint32_t>(b.size())), 1);
    EXPECT_EQ(tag.GetAllocTableCount(10), 0u);
    EXPECT_EQ(tag.GetAllocTableCount(11), 0u);
  }
  {
    gen::MonochromeTag mlut;
    mlut.inputs = 2;
    mlut.grid = 5;
    mlut.grid_points.assign(10, 0);
    mlut.values.assign(25, 0);
    CTKRPRsrcTagTypeMonochromeTable tag;
    const Bytes b = tag_bytes(gen::monochrome_tag(mlut));
    ASSERT_EQ(tag.ReadTagData(b.data(), 0, static_cast<uint32_t>(b.size())), 1);
    EXPECT_EQ(tag.GetAllocTableCount(CTKRPRsrcTagMonochrome::kGridPoints), 10u);
    EXPECT_EQ(tag.GetAllocTableCount(CTKRPRsrcTagMonochrome::kTable), 25u);
  }
  {
    CTKRPRsrcTagTypeMonoveil tag;
    Bytes b = {'m', 'n', 'v', 'l', 2, 1, 0, 0, 1, 0, 1};  // two u16 grid counts of 256
    b.resize(18 + 512 + 2 * 65536, 0);
    ASSERT_EQ(tag.ReadTagData(b.data(), 0, static_cast<uint32_t>(b.size())), 1);
    EXPECT_EQ(tag.GetAllocTableCount(10), 512u);
    EXPECT_EQ(tag.GetAllocTableCount(11), 65536u);
  }
}

TEST(TagTypes, InkDutyLayoutFollowsTheResourceVersion) {
  const Bytes current = tag_bytes(gen::ink_duty_tag({20, 1}, {900, 1024}));
  CTKRPRsrcTagTypeInkDuty new_layout("5100");
  ASSERT_EQ(new_layout.ReadTagData(current.data(), 0, static_cast<uint32_t>(current.size())), 1);
  EXPECT_EQ(new_layout.GetSize(), current.size());
  EXPECT_EQ(new_layout.GetAllocTableCount(4), 2u);

  Bytes old = {'i', 'n', 'k', 'd'};
  old.resize(4 + 38 + 10, 1);
  CTKRPRsrcTagTypeInkDuty old_layout("5099");
  ASSERT_EQ(old_layout.ReadTagData(old.data(), 0, static_cast<uint32_t>(old.size())), 1);
  EXPECT_EQ(old_layout.GetSize(), 42u);
  EXPECT_EQ(old_layout.GetAllocTableCount(4), 19u);
}

TEST(TagTypes, FactoryKeepsAliasesAndFallsBackToTheBareBase) {
  std::unique_ptr<CTKRPRsrcTagBase> cgry(TKRPNewTagType(TagSignature("cgry"), "5100"));
  ASSERT_NE(dynamic_cast<CTKRPRsrcTagTypeColorLookupTable*>(cgry.get()), nullptr);
  EXPECT_EQ(cgry->GetSignature(), TagSignature("cgry"));
  std::unique_ptr<CTKRPRsrcTagBase> unknown(TKRPNewTagType(TagSignature("zzzz"), "5100"));
  const Bytes b = {'z', 'z', 'z', 'z', 1, 2, 3, 4};
  ASSERT_EQ(unknown->ReadTagData(b.data(), 0, 8), 1);
  EXPECT_EQ(unknown->GetSize(), 4u);
  CTKRPRsrcTagBase base;
  EXPECT_EQ(base.GetAllocTableEod(-1), 4u);
}

TEST(TagRecords, HeaderAndTableSerialiseAsCreated) {
  CTKRPRsrcHeader header;
  const Bytes expected = {'T', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '3', '5', '5', '1', '0', '0'};
  EXPECT_EQ(written(header), expected);

  CTKRPRsrcTagTable table;
  EXPECT_EQ(table.search(TagSignature("clut")), -1);
  EXPECT_EQ(table.add(TagSignature("clut")), 0);
  EXPECT_EQ(table.add(TagSignature("rstp")), 1);
  EXPECT_EQ(table.GetSize(), 4u + 16);
  table.SetOffset(0, 99);
  EXPECT_EQ(table.add(TagSignature("clut")), 0);
  EXPECT_EQ(table.Offset(0), 0u);
  EXPECT_EQ(table.Count(), 2u);
  table.del(5);
  table.del(0);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Signature(0), TagSignature("rstp"));
}

TEST(TagRecords, SearchFindsTheLastOfTwoEqualSignatures) {
  const Bytes bytes = {2, 0, 0, 0, 'c', 'l', 'u', 't', 10, 0, 0, 0, 'c', 'l', 'u', 't', 20, 0, 0, 0};
  CTKRPRsrcTagTable table;
  ASSERT_EQ(table.ReadTagData(bytes.data(), 0, static_cast<uint32_t>(bytes.size())), 1);
  EXPECT_EQ(table.search(TagSignature("clut")), 1);
  EXPECT_EQ(table.Offset(1), 20u);
}

TEST(TranslateGamma, IntegerLogarithmAndCurves) {
  EXPECT_EQ(LogInteger(1), 0);
  EXPECT_EQ(LogInteger(2), 3466);
  EXPECT_EQ(LogInteger(12), 12425);
  EXPECT_EQ(LogInteger(511), 31182);
  EXPECT_EQ(TranslateGamma(128, 2200), 56);
  EXPECT_EQ(TranslateGamma(16, 450), 74);
  for (int32_t g : {0, 450, 1000, 2200, 9000}) {
    EXPECT_EQ(TranslateGamma(0, g), 0);
    EXPECT_EQ(TranslateGamma(255, g), 255);
  }
  for (int32_t v = 0; v < 256; ++v) EXPECT_EQ(TranslateGamma(v, 1000), v) << v;
}

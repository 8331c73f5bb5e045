// The engine's records and neighbours of every band: defaults of the
// parameter blocks, the colour and ink-order manager against its tables,
// the randomiser and the built-in data shift.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_shift.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/ec_memory.h"
#include "sdk/halftone/engine/engine_records.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

using engine_unit::Memory;

std::vector<int32_t> OutputCodes(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetOutputColorNum(m); ++i) v.push_back(Cgr_GetOutputColorCode(m, i));
  return v;
}
std::vector<int32_t> RealCodes(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetRealOutputColorNum(m); ++i) v.push_back(Cgr_GetRealOutputColorCode(m, i));
  return v;
}
std::vector<int32_t> HalftoneCodes(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetHalftoneColorNum(m); ++i) v.push_back(Cgr_GetHalftoneColorCode(m, i));
  return v;
}
std::vector<int32_t> LutCodes(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetLutColorNum(m); ++i) v.push_back(Cgr_GetLutColorCode(m, i));
  return v;
}
std::vector<int32_t> Dots(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetOutputColorNum(m); ++i) v.push_back(Cgr_GetOutputDotNum(m, i));
  return v;
}
std::vector<int32_t> DitherOff(const ClrMgr* m) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < Cgr_GetOutputColorNum(m); ++i) v.push_back(Cgr_GetOutputDthOffOrder(m, i));
  return v;
}
using V = std::vector<int32_t>;

}  // namespace

TEST(EngineRecords, DefaultsOfOptionAndJobBlocks) {
  _QRT_CPR_OPTION_INFO option{};
  ASSERT_EQ(QRT_CPR_GetDefaultValue(&option), 0);
  EXPECT_EQ(option.color_adj.gamma, -1);
  EXPECT_EQ(option.color_adj.saturation, 0);
  EXPECT_EQ(option.mnvl_adj.mono_gamma, 220);
  EXPECT_EQ(option.printer_id, nullptr);
  for (uint32_t duty : option.multi_duty) EXPECT_EQ(duty, 1024u);
  EXPECT_EQ(QRT_CPR_GetDefaultValue(nullptr), 10001);

  _QRT_CPR_JOB_SETTING job{};
  ASSERT_EQ(QRT_CPR_GetDefaultJobSetting(&job), 0);
  const V got = {job.InkElement,    job.SlutTableType,  job.SlutVersion, job.SmlVersion,
                 job.GridTableType, job.DitherOrderType, job.DitherOutbit, job.SmlDirectCalib,
                 job.SmlOrderType,  job.SmlOutdot,       job.MnvlLevelTable};
  EXPECT_EQ(got, (V{1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0}));
  EXPECT_EQ(QRT_CPR_GetDefaultJobSetting(nullptr), 40001);
}

TEST(EngineRecords, ErrorSlotKeepsTheFirstCodeAfterAClear) {
  QRT_CPR_SetErrorInfo(0);
  QRT_CPR_SetErrorInfo(5);
  QRT_CPR_SetErrorInfo(7);
  EXPECT_EQ(QRTGetErrorInfo(nullptr), 5);
  QRT_CPR_SetErrorInfo(0);
  QRT_CPR_SetErrorInfo(7);
  const char* text = nullptr;
  EXPECT_EQ(QRT_GetErrorInfo(&text), 7);
  EXPECT_STREQ(text, "");
  QRT_CPR_SetErrorInfo(0);
}

TEST(EngineMemory, MemSetFillsThroughTheManagerEvenForLengthZero) {
  Memory memory;
  auto* p = static_cast<uint8_t*>(Mgr_AllocMem(memory.manager, 4));
  EXPECT_EQ(Mgr_MemSet(memory.manager, p, 0xAB, 3), p);
  EXPECT_EQ(p[0], 0xAB);
  EXPECT_EQ(p[2], 0xAB);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(Mgr_MemSet(memory.manager, p, 1, 0), p);
  EXPECT_EQ(Mgr_MemSet(nullptr, p, 1, 1), nullptr);
  EXPECT_EQ(Mgr_MemSet(memory.manager, nullptr, 1, 1), nullptr);
}

TEST(ColourManager, FourColourSetWithBlackReplacedInTheRealOutputs) {
  Memory memory;
  ClrMgr* m = Cgr_CreateClrMgr(1, 2, 12, memory.manager);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(OutputCodes(m), (V{1, 2, 3, 0}));
  EXPECT_EQ(RealCodes(m), (V{1, 2, 3, 12}));
  EXPECT_EQ(HalftoneCodes(m), (V{1, 2, 3, 0}));
  EXPECT_EQ(Dots(m), (V{3, 3, 3, 3}));
  EXPECT_EQ(DitherOff(m), (V{1, 2, 3, 0}));
  EXPECT_EQ(Cgr_GetOutputColorOrderByDthOff(m, 0), 3);
  EXPECT_EQ(Cgr_GetColorIOFormat(m), 1);
  EXPECT_EQ(Dots(Cgr_CreateClrMgr(1, 1, 0, memory.manager)), (V{1, 1, 1, 1}));
  EXPECT_EQ(Cgr_DeleteClrMgr(m, memory.manager), 0);
  EXPECT_EQ(Cgr_DeleteClrMgr(m, memory.manager), 300002);
  EXPECT_EQ(Cgr_DeleteClrMgr(nullptr, memory.manager), 320001);
}

TEST(ColourManager, LutOrdersDifferFromTheOutputOrderWhereTheTableSaysSo) {
  Memory memory;
  struct Case {
    int32_t type;
    V output;
    V lut;
  };
  const Case cases[] = {
      {3, {1, 2, 3, 0, 4, 5}, {1, 4, 2, 5, 3, 0}},
      {7, {1, 2, 3, 0, 8, 9, 10}, {1, 8, 2, 9, 3, 0, 10}},
      {25, {1, 2, 3, 0, 4, 5, 17}, {1, 2, 3, 0, 17}},
      {26, {1, 2, 3, 0, 18}, {1, 2, 3, 0}},
      {63, {1, 2, 3, 0, 4, 5, 7, 14, 8, 15, 16}, {1, 4, 2, 5, 3, 0, 7, 14, 8, 15, 16}},
      {61, {1, 2, 3, 0, 14, 15, 16, 10, 22, 27}, {1, 2, 3, 0, 14, 15, 16, 10, 22, 27}},
  };
  for (const Case& c : cases) {
    ClrMgr* m = Cgr_CreateClrMgr(c.type, 2, 0, memory.manager);
    ASSERT_NE(m, nullptr) << c.type;
    EXPECT_EQ(OutputCodes(m), c.output) << c.type;
    EXPECT_EQ(LutCodes(m), c.lut) << c.type;
  }
  for (int32_t missing : {21, 22, 23, 32, 64, -1}) EXPECT_EQ(Cgr_CreateClrMgr(missing, 2, 0, memory.manager), nullptr);
}

TEST(ColourManager, SpecialOutputTypesNeedTheirDotSizeRow) {
  Memory memory;
  EXPECT_EQ(Cgr_CreateClrMgr(11, 2, 0, memory.manager), nullptr);
  ClrMgr* m = Cgr_CreateClrMgr(11, 34, 0, memory.manager);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(OutputCodes(m), (V{1, 2, 3, 0}));
  EXPECT_EQ(Dots(m), (V{5, 5, 3, 3}));
  EXPECT_EQ(RealCodes(m), (V{1, 2, 3, 0, 4, 5}));
  EXPECT_EQ(HalftoneCodes(m), (V{1, 2, 3, 0, 257, 258}));
  EXPECT_EQ(Cgr_GetHalftoneColorOrder(m, 257), 4);
  EXPECT_EQ(Cgr_GetHalftoneColorOrder(m, 259), -1);
  EXPECT_EQ(Cgr_GetOutputColorOrder(m, 259), 2) << "output look-ups compare the low byte";
  EXPECT_EQ(Cgr_IsV6UpperColor(m, 257), 1);
  EXPECT_EQ(Cgr_IsV6UpperColor(m, 3), 0);
  EXPECT_EQ(Cgr_IsV6UpperColor(m, 9), -1);
  EXPECT_EQ(Cgr_GetOutputColorOrderByHalftoneIndex(m, 4), 0);
  EXPECT_EQ(Cgr_CreateClrMgr(44, 66, 0, memory.manager), nullptr);
}

TEST(ColourManager, DirectInkOutputTypes) {
  Memory memory;
  ClrMgr* m = Cgr_CreateClrMgr(1010, 2, 0, memory.manager);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(OutputCodes(m), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(LutCodes(m), OutputCodes(m));
  EXPECT_EQ(RealCodes(m), OutputCodes(m));
  EXPECT_EQ(HalftoneCodes(m), OutputCodes(m));
  EXPECT_EQ(DitherOff(m), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Cgr_GetColorIOFormat(m), 2);
  EXPECT_EQ(Cgr_CreateClrMgr(1010, 2, 12, memory.manager), nullptr);
  EXPECT_EQ(Cgr_CreateClrMgr(1010, 34, 0, memory.manager), nullptr);
  EXPECT_EQ(Cgr_CreateClrMgr(1007, 2, 0, memory.manager), nullptr);
}

TEST(ColourManager, SmallSetsAndMissingManager) {
  Memory memory;
  EXPECT_EQ(DitherOff(Cgr_CreateClrMgr(2, 2, 0, memory.manager)), (V{0, 1, 2}));
  EXPECT_EQ(DitherOff(Cgr_CreateClrMgr(0, 2, 0, memory.manager)), (V{0}));
  EXPECT_EQ(Cgr_CreateClrMgr(1, 2, 0, nullptr), nullptr);
  EXPECT_EQ(Cgr_GetOutputColorNum(nullptr), 0);
  EXPECT_EQ(Cgr_GetLutColorCode(nullptr, 0), -1);
  EXPECT_EQ(Cgr_GetHalftoneColorNum(nullptr), 0);
  EXPECT_EQ(Cgr_GetColorIOFormat(nullptr), 0);
  EXPECT_EQ(Cgr_CheckExtraOutputTypeTable(), 0);
  EXPECT_EQ(Cgr_GetBaseOutputTableEx(1), nullptr);
}

TEST(Randomiser, SeedAloneDecidesTheValue) {
  Memory memory;
  RandNum* r = Rdm_CreateRandNum(memory.manager);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->w[3], 0u);
  EXPECT_EQ(Rdm_GetRandNum(r, 0), 0xE82F2E4Fu);
  EXPECT_EQ(r->w[0], 0xC02BB292u);
  EXPECT_EQ(r->w[1], 0x18372D95u);
  EXPECT_EQ(r->w[2], 0x3A439ADFu);
  EXPECT_EQ(Rdm_GetRandNum(r, 1000), 0xB6C60209u);
  EXPECT_EQ(Rdm_GetRandNum(r, 0), 0xE82F2E4Fu) << "no memory of earlier seedings";
  EXPECT_EQ(Rdm_GetRandNum(nullptr, 0), 0u);
}

TEST(IntermediateData, DispatchingGettersFollowTheElementSize) {
  Memory memory;
  IntermediateData* d16 = Int_CreateIntermediateData(2, 4, 2, 1, nullptr, -1, 0, memory.manager);
  ASSERT_NE(d16, nullptr);
  EXPECT_EQ(Int_GetInkQuantityBuf(d16, 1, 0), static_cast<void*>(Int_GetInkQuantityBuf16(d16, 1, 0)));
  EXPECT_EQ(Int_GetIntentBuf(d16, 1), static_cast<void*>(Int_GetIntentBuf16(d16, 1)));
  EXPECT_EQ(Int_GetInkNum(d16), 2);
  EXPECT_EQ(Int_GetInkElementSize(d16), 2);
  EXPECT_EQ(Int_GetInkElementSize(nullptr), -1);
  EXPECT_EQ(Int_GetInkNum(nullptr), 0);
  EXPECT_EQ(Int_GetInkQuantityBuf(nullptr, 0, 0), nullptr);
}

TEST(DataShift, BuiltInEntryServesEveryLineWithOneHead) {
  Memory memory;
  DataShift* shift = Dst_CreateDataShift(nullptr, nullptr, memory.manager);
  ASSERT_NE(shift, nullptr);
  EXPECT_EQ(Dst_DataShiftGetCorrection(shift, 0), 0);
  EXPECT_EQ(Dst_DataShiftGetCorrection(shift, 2147483647), 0);
  EXPECT_EQ(Dst_DataShiftGetCorrection(shift, -1), 1);
  EXPECT_EQ(Dst_GetUseHeadNum(shift, 7, 3), 1);
  EXPECT_EQ(Dst_GetUseNozzleNumber(shift, 1234, 0, 0), 1234);
  EXPECT_EQ(Dst_GetUseNozzleNumber(shift, 1234, 0, 1), -1);
  EXPECT_EQ(Dst_GetUseSmlRate(shift, 5, 0, 0), 255);
  EXPECT_EQ(Dst_GetUseSmlRate(shift, 5, 0, 1), 0);
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Dst_GetUseHeadNum(shift, -1, 0), 0);
  EXPECT_EQ(Dst_GetUseNozzleNumber(shift, -1, 0, 0), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), 3010005);
  QRT_CPR_SetErrorInfo(0);

  int marker = 0;
  _QRT_CPR_DATASHIFT_FUNC first_only{{&marker, nullptr, nullptr}};
  _QRT_CPR_DATASHIFT_FUNC both{{&marker, &marker, nullptr}};
  EXPECT_EQ(Dst_SetDataShiftDataShift(shift, &first_only), 0);
  EXPECT_EQ(Dst_SetDataShiftDataShift(shift, &both), 1);
  EXPECT_EQ(Dst_CreateDataShift(&both, nullptr, memory.manager), nullptr);
}

TEST(EngineMemory, ColourManagementLayerOnTheSystemAllocator) {
  EXPECT_EQ(ecMem_Alloc(0, 1), nullptr);
  EXPECT_EQ(ecMem_Alloc(0, 0), nullptr);
  auto* zeroed = static_cast<uint8_t*>(ecMem_Alloc(16, 1));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(zeroed[15], 0);
  EXPECT_EQ(ecMem_Lock(zeroed), zeroed);
  std::memcpy(zeroed, "abcdef", 6);
  EXPECT_EQ(ecMem_Copy(zeroed + 1, zeroed, 5), 0) << "overlapping ranges";
  EXPECT_EQ(std::memcmp(zeroed, "aabcde", 6), 0);
  EXPECT_EQ(mem_set(zeroed, 7, 0), zeroed);
  EXPECT_EQ(zeroed[0], 'a');
  ecMem_Free(zeroed);

  auto* reference = static_cast<uint8_t*>(heap_alloc(3, 4));
  ASSERT_NE(reference, nullptr);
  void* block = nullptr;
  std::memcpy(&block, reference - 8, sizeof(block));
  EXPECT_EQ(block, reference - 8) << "the block's own address sits in its first 8 bytes";
  std::memset(reference, 1, 12);
  heap_free(reference);
  heap_free(nullptr);
  EXPECT_EQ(heap_alloc(0x10000, 0x10000), nullptr) << "a product past 32 bits gives no block";
  EXPECT_EQ(mem_alloc(0x10000, 0x10000), nullptr);
}

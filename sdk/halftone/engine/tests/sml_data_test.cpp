// Dot-size data: the fixed-point helpers, the ink-amount and correction
// tables, the per-line drop-rate table, the per-ink operations, and the
// parsers of the option block's printer identification and calibration
// table, which are outside bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/sml_table.h"
#include "sdk/halftone/engine/data/tvr2_objects.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"

namespace {

using engine_unit::Memory;
using engine_unit::Table;

// An SmlData of four inks (output type 1) with three drops each, whose
// every drop fires at g x 1360 / 255 at grade g, weights 10, 20, 40.
struct FourInkSml {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  SmlSetting setting{1, 1, 3, 1};
  SmlData sml{};
  explicit FourInkSml(uint32_t scale = 1360) {
    for (int32_t i = 0; i < 4; ++i) {
      SmlColorData& c = sml.color[i];
      c.gradNum = 256;
      c.dotNum = 3;
      c.dotWeight[0] = 10;
      c.dotWeight[1] = 20;
      c.dotWeight[2] = 40;
      c.generateRate = static_cast<uint32_t*>(Mgr_AllocMem(memory.manager, 256 * 3 * 4));
      for (int32_t g = 0; g < 256; ++g) {
        for (int32_t d = 0; d < 3; ++d) c.generateRate[g * 3 + d] = uint32_t(g) * scale / 255;
      }
      c.smlSetting = &setting;
      c.doubleGamma0 = c.doubleGamma255 = c.orgDoubleGamma0 = c.orgDoubleGamma255 = 100;
    }
  }
};

std::vector<uint8_t> CalibTable(int32_t count, uint32_t total, const std::vector<std::pair<uint32_t, int32_t>>& dir) {
  std::vector<uint8_t> t(std::max<size_t>(total, 32 + 8 * dir.size()), 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(t.data() + at, &v, 4); };
  put32(0, total);
  t[8] = 400 & 0xFF;
  t[9] = 400 >> 8;
  put32(16, 256);
  put32(20, 12);
  put32(24, uint32_t(count));
  for (size_t i = 0; i < dir.size(); ++i) {
    put32(32 + 8 * i, dir[i].first);
    put32(36 + 8 * i, uint32_t(dir[i].second));
  }
  return t;
}

}  // namespace

TEST(SmlData, ShiftInterpolationAndInverseLookup) {
  EXPECT_EQ(Dcs_GetSmlUnderDecimalBit(1), 16);
  EXPECT_EQ(Dcs_GetSmlUnderDecimalBit(256), 8);
  EXPECT_EQ(Dcs_GetSmlUnderDecimalBit(257), 7);
  EXPECT_EQ(Dcs_GetSmlUnderDecimalBit(65536), 0);
  std::vector<uint32_t> table(256);
  for (uint32_t g = 0; g < 256; ++g) table[g] = g * g;
  EXPECT_EQ(Dcss_Interpolation(table.data(), 256, -5), 0u);
  EXPECT_EQ(Dcss_Interpolation(table.data(), 256, 0x1280), table[18] + (((table[19] - table[18]) * 0x80 + 0x80) >> 8));
  // A straight line extrapolates with its own slope.
  std::vector<uint32_t> line(256);
  for (uint32_t g = 0; g < 256; ++g) line[g] = 100 * g;
  EXPECT_EQ(Dcss_Interpolation(line.data(), 256, 260 << 8), 26000u);
  EXPECT_EQ(Dcss_GetSmlIndex(line.data(), 256, 0, 0), 0);
  EXPECT_EQ(Dcss_GetSmlIndex(line.data(), 256, 1050, 0), (10 << 8) + 128);
  EXPECT_EQ(Dcss_GetSmlIndex(line.data(), 256, 1050, 200), (10 << 8) + 128) << "walks down from the hint";
  EXPECT_EQ(Dcss_GetSmlIndex(line.data(), 256, 30000, 10), 255 << 8) << "no extrapolation from below the end";
  EXPECT_EQ(Dcss_GetSmlIndex(line.data(), 256, 26000, 255), 260 << 8) << "extrapolates from the end";
  std::vector<uint32_t> flat(256, 7);
  EXPECT_EQ(Dcss_GetSmlIndex(flat.data(), 256, 9, 255), 255 << 8) << "a flat table has no slope to follow";
  EXPECT_EQ(Dcss_Interpolation(flat.data(), 256, 300 << 8), 7u);
}

TEST(SmlData, CorrectionRecordAndMultiDuty) {
  FourInkSml f;
  CrctSmlData* crct = Dcs_CreateCrctSmlData(&f.sml, f.colours, f.memory.manager);
  ASSERT_NE(crct, nullptr);
  EXPECT_EQ(crct->gradNum, 256);
  EXPECT_EQ(crct->weightTable[0][0][255], 70u * 1360);
  EXPECT_EQ(crct->srcSelect[3], 2);
  EXPECT_EQ(crct->srcSelect[4], 0);
  EXPECT_EQ(crct->duty[31], 1024);
  // A nominal table that falls by one between two grades is refused.
  for (int32_t d = 0; d < 3; ++d) f.sml.color[2].generateRate[100 * 3 + d] = 0;
  EXPECT_EQ(Dcs_CreateCrctSmlData(&f.sml, f.colours, f.memory.manager), nullptr);

  FourInkSml g;
  CrctSmlData* c2 = Dcs_CreateCrctSmlData(&g.sml, g.colours, g.memory.manager);
  ASSERT_NE(c2, nullptr);
  c2->weightTable[1][1][7] = 3;
  std::vector<uint32_t> mdf(64, 1024);
  mdf[1] = 512;
  ValueSettings settings{};
  settings.mdfTable = mdf.data();
  _QRT_CPR_HALFTONE_INFO halftone{};
  _QRT_CPR_OPTION_INFO option{};
  ASSERT_EQ(Dcs_MakeCrctWeightTable(c2, &g.sml, nullptr, 0, 1, &halftone, &option, &settings, nullptr, g.colours), 0);
  EXPECT_EQ(c2->weightTable[1][1][7], 2u) << "512 halves with rounding: 3 becomes 2";
  EXPECT_EQ(c2->weightTable[0][1][255], 70u * 1360) << "1024 leaves the table";
  EXPECT_EQ(c2->duty[1], 512);
}

TEST(SmlData, LineTableRealisesTheTargetAmounts) {
  FourInkSml f;
  CrctSmlData* crct = Dcs_CreateCrctSmlData(&f.sml, f.colours, f.memory.manager);
  ASSERT_NE(crct, nullptr);
  ASSERT_EQ(Dcs_PrepareFinalWeightTable(crct, f.colours), 0);
  std::vector<uint32_t> out(256 * 3);
  ASSERT_EQ(Dcs_GetSmlTable(out.data(), crct, &f.sml, 1, f.colours), 0);
  EXPECT_EQ(std::vector<uint32_t>(f.sml.color[0].generateRate, f.sml.color[0].generateRate + 768), out)
      << "a target equal to the nominal curve gives the nominal rates";
  // A target of half the amount gives about half the rates.
  for (int32_t g = 0; g < 256; ++g) crct->weightTable[0][1][g] /= 2;
  ASSERT_EQ(Dcs_GetSmlTable(out.data(), crct, &f.sml, 1, f.colours), 0);
  EXPECT_NEAR(double(out[200 * 3]), f.sml.color[0].generateRate[100 * 3], 2.0);
  // A target above the curve's end takes the last grade's rates.
  for (int32_t g = 0; g < 256; ++g) crct->weightTable[0][1][g] = 70u * 1360 + 5;
  ASSERT_EQ(Dcs_GetSmlTable(out.data(), crct, &f.sml, 1, f.colours), 0);
  EXPECT_EQ(out[0], 1360u);
  std::vector<uint32_t> positions(256);
  ASSERT_EQ(Dcs_GetSmlIndexTable(positions.data(), &f.sml, crct, 1, f.colours), 0);
  EXPECT_EQ(positions[0], 255u << 8) << "grades at or past 255 are clamped";
  EXPECT_EQ(Dcs_GetSmlTable(out.data(), crct, &f.sml, 99, f.colours), 1) << "an ink the set lacks";
  uint32_t brs[256] = {};
  crct->srcSelect[0] = 3;
  EXPECT_EQ(Dcs_ExecBrs(crct, brs, 1, f.colours), 1) << "selectors not prepared";
}

TEST(SmlData, PerInkOperations) {
  Memory memory;
  Table three(256, {10, 20, 30});
  ASSERT_EQ(Dcs_AddRateSmlDataEveryColor(&three.colour), 0);
  EXPECT_EQ(three.rates[0], 60u);
  EXPECT_EQ(three.rates[1], 50u);
  EXPECT_EQ(three.rates[2], 30u);

  Table six(256, {1, 2, 3, 4, 5, 6});
  for (int32_t d = 0; d < 6; ++d) six.colour.dotWeight[d] = 10 * (d + 1);
  Table upper = six;
  upper.colour.generateRate = upper.rates.data();
  ASSERT_EQ(Dcs_SplitSmlDataEveryColor(&six.colour, 0), 0);
  EXPECT_EQ(six.colour.dotNum, 3);
  EXPECT_EQ(std::vector<uint32_t>(six.rates.begin(), six.rates.begin() + 6), (std::vector<uint32_t>{4, 5, 6, 4, 5, 6}));
  EXPECT_EQ(six.colour.dotWeight[0], 10) << "the lower half keeps weights 0-2 and takes rates 3-5";
  ASSERT_EQ(Dcs_SplitSmlDataEveryColor(&upper.colour, 1), 0);
  EXPECT_EQ(upper.rates[0], 1u);
  EXPECT_EQ(upper.colour.dotWeight[0], 40) << "the upper half carries weights 3-5";
  EXPECT_EQ(upper.colour.dotWeight[3], 0);
  EXPECT_EQ(Dcs_SplitSmlDataEveryColor(&three.colour, 0), 0);
  EXPECT_EQ(three.rates[0], 60u) << "three drops stay";
  Table seven(256, {1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Dcs_SplitSmlDataEveryColor(&seven.colour, 0), 1);

  // Expansion to 65536 grades.
  Table src(256, {0});
  for (int32_t g = 0; g < 256; ++g) src.set(g, {uint32_t(g) * 16});
  std::vector<uint32_t> wide(65536, 99);
  SmlColorData dst{};
  dst.gradNum = 65536;
  dst.dotNum = 1;
  dst.generateRate = wide.data();
  ASSERT_EQ(Dcs_ExpandSml(&dst, &src.colour), 0);
  EXPECT_EQ(wide[256 * 10 + 128], 10u * 16 + 8) << "halfway between grades 10 and 11";
  EXPECT_EQ(wide[65280], 255u * 16);
  EXPECT_EQ(wide[65281], 0u);
  EXPECT_EQ(wide[65535], 0u);
  std::fill(wide.begin(), wide.end(), 99u);
  ASSERT_EQ(Dcs_ExpandSmlMNVL(&dst, &src.colour), 0);
  EXPECT_EQ(wide[65280], wide[65279]);
  EXPECT_EQ(wide[65279], 254u * 16 + 16 * 255 / 256 + 1) << "255/256 of the way to grade 255, rounded";
  EXPECT_EQ(wide[65281], 0u);
  SmlColorData same = src.colour;
  EXPECT_EQ(Dcs_ExpandSml(&same, &src.colour), 0) << "equal grade counts change nothing";
}

TEST(Tvr2Objects, DitherCellAndPatternDitherUpperGrade) {
  DthCell cell{};
  ASSERT_EQ(P2d_CalcDitherOffset(&cell, 8, 8, 3, 2, 9, 1, 0, 0), 0);
  EXPECT_EQ(cell.h, 1);
  EXPECT_EQ(cell.v, 3);
  ASSERT_EQ(P2d_CalcDitherOffset(&cell, 8, 8, 3, 2, 1, 9, 0, 0), 0);
  EXPECT_EQ(cell.h, 4);
  EXPECT_EQ(cell.v, 1);
  EXPECT_EQ(P2d_CalcDitherOffset(&cell, 0, 8, 3, 2, 1, 9, 0, 0), 1);

  FourInkSml f;
  CrctSmlData* crct = Dcs_CreateCrctSmlData(&f.sml, f.colours, f.memory.manager);
  ASSERT_NE(crct, nullptr);
  SmlDataSet set{&f.sml, crct, nullptr};
  // Unchanged correction: the nearest grade of the corrected rates is the
  // grade itself.
  EXPECT_EQ(P2s_CalibPatternDitherUpperValue(&set, 100, 0, 1, f.colours, f.memory.manager), 100);
  EXPECT_EQ(P2s_CalibPatternDitherUpperValue(nullptr, 100, 0, 1, f.colours, f.memory.manager), 0);
}

TEST(Tvr2Objects, LineTablesAreCachedUntilKindOrRateChange) {
  FourInkSml f;
  CrctSmlData* crct = Dcs_CreateCrctSmlData(&f.sml, f.colours, f.memory.manager);
  ASSERT_NE(crct, nullptr);
  SmlDataSet set{&f.sml, crct, nullptr};
  Tvr2SmlData* object = P2s_CreateTVR2SmlData(nullptr, f.memory.manager);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(P2s_SetSmlData(object, &set, 0, 0, 1, f.colours, f.memory.manager), 0);
  ASSERT_EQ(P2s_PrepareEveryLineSml(object, 0, 0, f.colours), 0);
  const SmlColorData* first = P2s_GetSmlTable(object, 2, 0, 0, 255, 1, 1, nullptr, f.colours);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->generateRate[200 * 3], 3u * (200 * 1360 / 255)) << "cumulative: all three drops";
  object->work[0][1].generateRate[0] = 12345;  // a rebuild would overwrite it
  EXPECT_EQ(P2s_GetSmlTable(object, 2, 0, 0, 255, 1, 1, nullptr, f.colours)->generateRate[0], 12345u);
  const SmlColorData* scaled = P2s_GetSmlTable(object, 2, 0, 0, 128, 1, 1, nullptr, f.colours);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->generateRate[0], 0u);
  EXPECT_EQ(scaled->generateRate[200 * 3 + 2], (200u * 1360 / 255) * 128 / 255);
  EXPECT_EQ(P2s_GetSmlTable(object, 2, 0, 1, 255, 1, 1, nullptr, f.colours), nullptr) << "no kind-1 set installed";
  int marker = 0;
  _QRT_CPR_BRS_FUNC brs{{&marker, nullptr}};
  EXPECT_EQ(P2s_SetBrsRuntimeSml(object, &brs), 1);
  _QRT_CPR_BRS_FUNC second_only{{nullptr, &marker}};
  EXPECT_EQ(P2s_SetBrsRuntimeSml(object, &second_only), 0);
  EXPECT_EQ(P2s_BrsGetCorrection(object), 0);
}

TEST(SmlData, PrinterIdentificationAndCalibrationTable) {
  const uint8_t short_form[] = {0x20, 4, 0xAA, 7, 0, 9};
  CrctId id = Dcs_CreateCrctIdParser(short_form);
  EXPECT_EQ(id.length, 3);
  EXPECT_EQ(Dcs_GetCrctId(&id, 0), 7);
  EXPECT_EQ(Dcs_GetCrctId(&id, 2), 9);
  EXPECT_EQ(Dcs_GetCrctId(&id, 3), -1);
  EXPECT_EQ(Dcs_IsCrctIdAllZero(&id), 0);
  EXPECT_EQ(Dcs_GetCrctIdRecordSize(short_form), 6);
  const uint8_t one[] = {0x20, 1, 0};
  EXPECT_EQ(Dcs_CreateCrctIdParser(one).length, 0);
  const uint8_t long_form[] = {0x30, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Dcs_CreateCrctIdParser(long_form).length, 4);
  const CrctId zero = Dcs_CreateCrctIdParser(long_form);
  EXPECT_EQ(Dcs_IsCrctIdAllZero(&zero), 1);
  EXPECT_EQ(Dcs_GetCrctIdRecordSize(long_form), 8);
  const uint8_t bad[] = {0x31, 5, 0};
  EXPECT_EQ(Dcs_GetCrctIdRecordSize(bad), 0);
  EXPECT_EQ(Dcs_IsCrctIdAllZero(nullptr), -1);

  auto table = CalibTable(1, 6272, {{640, 3}});
  std::vector<int16_t> curve(256);
  for (int32_t g = 0; g < 256; ++g) curve[size_t(g)] = int16_t(g * 16);
  std::memcpy(table.data() + 640, curve.data(), 512);
  ClbTbl view = Dcs_CreateClbTblParser(table.data());
  ASSERT_EQ(view.count, 1);
  const uint8_t* found = Dcs_SearchCalibTable(&view, 3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Dcs_GetCalibData(found, 10), 10 * 16 * 16);
  EXPECT_EQ(Dcs_GetCalibData(found, 256), -1);
  EXPECT_EQ(Dcs_SearchCalibTable(&view, 4), nullptr);
  EXPECT_EQ(Dcs_CreateClbTblParser(CalibTable(13, 8000, {}).data()).table, nullptr) << "count 13";
  EXPECT_EQ(Dcs_CreateClbTblParser(CalibTable(12, 6271, {}).data()).table, nullptr) << "12 curves need 6272 bytes";
  auto format = CalibTable(1, 1000, {{200, 3}});
  format[8] = 401 & 0xFF;
  EXPECT_EQ(Dcs_CreateClbTblParser(format.data()).table, nullptr);
  EXPECT_EQ(Dcs_CreateClbTblParser(CalibTable(1, 1000, {{600, 3}}).data()).table, nullptr)
      << "a curve past the declared size";
}

TEST(SmlData, CalibrationTableRobustnessAgainstMutatedBytes) {
  // Every accepted table keeps its curves inside its declared size, so the
  // reads that follow stay inside a buffer of that size.
  std::mt19937 random(43);
  for (int32_t round = 0; round < 4000; ++round) {
    auto table = CalibTable(2, 1200, {{128, 1}, {640, 2}});
    const int32_t flips = 1 + int32_t(random() % 6);
    for (int32_t f = 0; f < flips; ++f) table[random() % 64] = static_cast<uint8_t>(random());
    const uint32_t declared = CPR_LeToUint32(table.data());
    // A caller's buffer holds what it declares; tables declaring more than
    // this test wants to allocate are only parsed.
    if (declared > (1u << 16)) {
      (void)Dcs_CreateClbTblParser(table.data());
      continue;
    }
    if (declared > table.size()) table.resize(declared, 0);
    const ClbTbl view = Dcs_CreateClbTblParser(table.data());
    if (view.table == nullptr) continue;
    for (int32_t code = 0; code < 4; ++code) {
      const uint8_t* curve = Dcs_SearchCalibTable(&view, code);
      if (curve == nullptr) continue;
      ASSERT_LE(curve + 512, table.data() + declared);
      for (int32_t g = 0; g < 256; ++g) (void)Dcs_GetCalibData(curve, g);
    }
  }
  // Small tables that claim huge sizes or counts.
  for (const uint32_t total : {0u, 31u, 0xFFFFFFFFu}) {
    auto table = CalibTable(12, 32 + 96, {});
    std::memcpy(table.data(), &total, 4);
    const ClbTbl view = Dcs_CreateClbTblParser(table.data());
    if (view.table != nullptr) {
      for (int32_t i = 0; i < view.count; ++i) EXPECT_LE(CPR_LeToUint32(table.data() + 32 + 8 * i) + 512ull, total);
    }
  }
}

TEST(SmlData, PrinterIdentificationRobustness) {
  std::mt19937 random(7);
  for (int32_t round = 0; round < 2000; ++round) {
    std::vector<uint8_t> record(4 + random() % 40);
    for (uint8_t& b : record) b = static_cast<uint8_t>(random());
    record[0] = (round % 3 == 0) ? 0x20 : (round % 3 == 1) ? 0x30 : record[0];
    const int32_t size = Dcs_GetCrctIdRecordSize(record.data());
    if (size <= 0) continue;
    record.resize(size_t(size), 0);  // the engine copies what the header declares
    const CrctId id = Dcs_CreateCrctIdParser(record.data());
    ASSERT_LE(id.bytes == nullptr ? 0 : (id.bytes - record.data()) + id.length, size);
    for (int32_t i = -1; i <= id.length; ++i) (void)Dcs_GetCrctId(&id, i);
  }
}

// The function tables the 3-D and 4-D conversions pick their kernel pairs
// from, the kernel list they are built from, and the choice of a pair.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sdk/halftone/kernels/kernel_registry.h"

namespace {

std::string NameOf(COLOR_CVT_FUNC fn) {
  if (fn == nullptr) return "-";
  if (fn == &Cnv_ColorConvertDummy) return "Dummy";
  if (fn == &Cnv_ColorConvertDummyWp) return "DummyWp";
  for (const htk::KernelInfo& k : htk::kKernels) {
    if (k.fn == fn) return std::string(k.name).substr(16);
  }
  return "?";
}

std::vector<int> Counts(int first, int last, bool with_one) {
  std::vector<int> counts;
  if (with_one) counts.push_back(1);
  for (int n = first; n <= last; ++n) counts.push_back(n);
  return counts;
}

struct TableCase {
  const char* name;
  const COLOR_FUNC_TABLE_ST* table;
  std::vector<int> counts;
  // The expected cells for n, with "%" standing for the ink count.
  const char* expand;
  const char* normal;
  const char* reduce;
  bool null_row_one;
};

std::string Cell(const char* pattern, int n) {
  std::string s = pattern;
  const auto at = s.find('%');
  if (at != std::string::npos) s.replace(at, 1, std::to_string(n));
  return s;
}

TEST(KernelTables, RowsHoldTheKernelsOfTheirInkCount) {
  const TableCase cases[] = {
      {"Color3DFuncTable", Color3DFuncTable, Counts(4, 16, true), "8B3D%CExpandH2NxV2", "8B3D%CNormal",
       "8B3D%CReduceH", false},
      {"Color16B3DFuncTable", Color16B3DFuncTable, Counts(4, 16, true), "16B3D%CExpandH2NxV2", "16B3D%CNormal",
       "16B3D%CReduceH", false},
      {"Color3DUserSpecFuncTable", Color3DUserSpecFuncTable, Counts(4, 16, true), "8B3D%CUserNormal",
       "8B3D%CUserNormal", "Dummy", false},
      {"Color16B3DUserSpecFuncTable", Color16B3DUserSpecFuncTable, Counts(4, 16, true), "16B3D%CUserNormal",
       "16B3D%CUserNormal", "Dummy", false},
      {"Color3DWprintFuncTable", Color3DWprintFuncTable, Counts(4, 12, true), "8B3D%CWpExpandH2NxV2",
       "8B3D%CWpNormal", "DummyWp", false},
      {"Color3DPatternDFuncTable", Color3DPatternDFuncTable, Counts(4, 12, false), "8B3D%CPdExpandH2NxV2",
       "8B3D%CPdNormal", "8B3D%CPdReduceH", true},
      {"Color3DUserSpecPatternDFuncTable", Color3DUserSpecPatternDFuncTable, Counts(4, 12, false),
       "8B3D%CUserPdNormal", "8B3D%CUserPdNormal", "Dummy", true},
      {"Color4DFuncTable", Color4DFuncTable, Counts(4, 16, false), "8B4D%CExpandH2NxV2", "8B4D%CNormal",
       "8B4D%CReduceH", false},
      {"Color4DUserSpecFuncTable", Color4DUserSpecFuncTable, Counts(4, 16, false), "8B4D%CUserNormal",
       "8B4D%CUserNormal", "Dummy", false},
      {"Color4DUnderWhiteFuncTable", Color4DUnderWhiteFuncTable, Counts(4, 12, false), "8B4D%CUnderWhiteExpandH2NxV2",
       "8B4D%CUnderWhiteNormal", "Dummy", false},
      {"Color4DUserSpecUnderWhiteFuncTable", Color4DUserSpecUnderWhiteFuncTable, Counts(4, 12, false),
       "8B4D%CUserUnderWhiteNormal", "8B4D%CUserUnderWhiteNormal", "Dummy", false},
      {"Color4DPatternDFuncTable", Color4DPatternDFuncTable, Counts(4, 12, false), "8B4D%CPdExpandH2NxV2",
       "8B4D%CPdNormal", "8B4D%CPdReduceH", false},
      {"Color4DUserSpecPatternDFuncTable", Color4DUserSpecPatternDFuncTable, Counts(4, 12, false),
       "8B4D%CUserPdNormal", "8B4D%CUserPdNormal", "Dummy", false},
      {"Color4DUnderWhitePatternDFuncTable", Color4DUnderWhitePatternDFuncTable, Counts(4, 12, false),
       "8B4D%CUnderWhitePdExpandH2NxV2", "8B4D%CUnderWhitePdNormal", "Dummy", false},
      {"Color4DUserSpecUnderWhitePatternDFuncTable", Color4DUserSpecUnderWhitePatternDFuncTable,
       Counts(4, 12, false), "8B4D%CUserUnderWhitePdNormal", "8B4D%CUserUnderWhitePdNormal", "Dummy", false},
      {"Color16B4DFuncTable", Color16B4DFuncTable, Counts(4, 16, false), "16B4D%CExpandH2NxV2", "16B4D%CNormal",
       "16B4D%CReduceH", false},
      {"Color16B4DUserSpecFuncTable", Color16B4DUserSpecFuncTable, Counts(4, 16, false), "16B4D%CUserNormal",
       "16B4D%CUserNormal", "Dummy", false},
  };
  for (const TableCase& c : cases) {
    const COLOR_FUNC_TABLE_ST* row = c.table;
    if (c.null_row_one) {
      // A one-ink conversion cannot take pattern dither: its row is empty.
      EXPECT_EQ(row->colour_count, 1) << c.name;
      EXPECT_EQ(row->expand, nullptr);
      EXPECT_EQ(row->normal, nullptr);
      EXPECT_EQ(row->reduce, nullptr);
      ++row;
    }
    for (int n : c.counts) {
      ASSERT_EQ(row->colour_count, n) << c.name;
      EXPECT_EQ(NameOf(row->expand), Cell(c.expand, n)) << c.name;
      EXPECT_EQ(NameOf(row->normal), Cell(c.normal, n)) << c.name;
      EXPECT_EQ(NameOf(row->reduce), Cell(c.reduce, n)) << c.name;
      ++row;
    }
    EXPECT_EQ(row->colour_count, -1) << c.name;
    EXPECT_EQ(row->normal, nullptr) << c.name;
  }
}

TEST(KernelTables, ListNamesEveryKernelOnce) {
  std::set<std::string> names;
  std::set<COLOR_CVT_FUNC> functions;
  for (const htk::KernelInfo& k : htk::kKernels) {
    names.insert(k.name);
    functions.insert(k.fn);
  }
  // 14 families of 3-D kernels (168 members) and 18 of 4-D ones (194).
  EXPECT_EQ(htk::kKernelCount, 362u);
  EXPECT_EQ(names.size(), htk::kKernelCount);
  EXPECT_EQ(functions.size(), htk::kKernelCount);
  for (const char* name : {"Cnv_ColorConvert8B3D7CPdNormal", "Cnv_ColorConvert16B3D15CUserNormal",
                           "Cnv_ColorConvert8B4D16CReduceH", "Cnv_ColorConvert8B4D4CUserUnderWhitePdNormal",
                           "Cnv_ColorConvert8B4D12CUnderWhitePdExpandH2NxV2", "Cnv_ColorConvert16B4D9CUserNormal"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  for (const char* name : {"Cnv_ColorConvert8B3D13CWpNormal", "Cnv_ColorConvert8B4D13CUnderWhiteNormal",
                           "Cnv_ColorConvert8B4D1CNormal", "Cnv_ColorConvert16B4D4CPdNormal"}) {
    EXPECT_FALSE(names.count(name)) << name;
  }
}

// The pair a conversion keeps: entry 0 for two lines, entry 1 for one line
// given twice.
TEST(KernelTables, PairFollowsTheScalingMode) {
  struct Case {
    int32_t scale;
    const char* pair0;
    const char* pair1;
  };
  const Case cases[] = {{1, "8B4D6CNormal", "8B4D6CNormal"},
                        {2, "8B4D6CNormal", "8B4D6CExpandH2NxV2"},
                        {3, "8B4D6CNormal", "8B4D6CNormal"},
                        {65536, "8B4D6CNormal", "8B4D6CExpandH2NxV2"},
                        {0x20001, "8B4D6CReduceH", "8B4D6CReduceH"}};
  for (const Case& c : cases) {
    COLOR_CVT_FUNC pair[2] = {nullptr, nullptr};
    ASSERT_EQ(Cnvs_GetColorCvtColorFunc(pair, 6, c.scale, Color4DFuncTable), 0) << c.scale;
    EXPECT_EQ(NameOf(pair[0]), c.pair0) << c.scale;
    EXPECT_EQ(NameOf(pair[1]), c.pair1) << c.scale;
  }
  COLOR_CVT_FUNC pair[2] = {nullptr, nullptr};
  ASSERT_EQ(Cnvs_GetColorCvtColorFunc(pair, 6, 0x20001, Color4DUnderWhiteFuncTable), 0);
  EXPECT_EQ(NameOf(pair[0]), "Dummy");
}

// Refused pairs leave both entries empty, so a conversion is never made with
// a kernel that cannot serve it: a colour count without a row, an empty
// cell, and reduction ratios other than one half, whose kernels would read
// two input pixels per column past the band.
TEST(KernelTables, PairIsRefusedForMissingRowsCellsAndOtherReductionRatios) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t scale;
    const COLOR_FUNC_TABLE_ST* table;
  };
  const Case cases[] = {
      {"13 inks under white", 13, 1, Color4DUnderWhiteFuncTable},
      {"3 inks in 4-D", 3, 1, Color4DFuncTable},
      {"one ink under pattern dither", 1, 1, Color3DPatternDFuncTable},
      {"two to one third", 6, 0x30001, Color4DFuncTable},
      {"one to one as a ratio", 6, 0x10001, Color4DFuncTable},
      {"two thirds", 6, 0x30002, Color16B4DFuncTable},
      {"no table", 6, 1, nullptr},
  };
  for (const Case& c : cases) {
    COLOR_CVT_FUNC pair[2] = {&Cnv_ColorConvertDummy, &Cnv_ColorConvertDummy};
    EXPECT_EQ(Cnvs_GetColorCvtColorFunc(pair, c.count, c.scale, c.table), 1) << c.what;
    EXPECT_EQ(pair[0], nullptr) << c.what;
    EXPECT_EQ(pair[1], nullptr) << c.what;
  }
  EXPECT_EQ(Cnvs_GetColorCvtColorFunc(nullptr, 6, 1, Color4DFuncTable), 1);
}

TEST(KernelTables, FourDimensionalLutsHaveThirtyTwoGridPoints) { EXPECT_EQ(Cvn_GetColorCvt4DLutGridNumCore(), 32); }

}  // namespace

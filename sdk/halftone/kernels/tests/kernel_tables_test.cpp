// The function tables the 3-D conversion picks its kernel pairs from, and the
// kernel list they are built from.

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
  EXPECT_EQ(htk::kKernelCount, 168u);
  EXPECT_EQ(names.size(), htk::kKernelCount);
  EXPECT_EQ(functions.size(), htk::kKernelCount);
  EXPECT_TRUE(names.count("Cnv_ColorConvert8B3D7CPdNormal"));
  EXPECT_TRUE(names.count("Cnv_ColorConvert16B3D15CUserNormal"));
  EXPECT_FALSE(names.count("Cnv_ColorConvert8B3D13CWpNormal"));
}

}  // namespace

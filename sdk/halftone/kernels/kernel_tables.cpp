// The function tables of the 3-D and 4-D conversions, built from the kernel
// list: a row for every ink count the family of the table has, in increasing
// order; and the choice of a conversion's kernel pair from a table.

#include <array>

#include "sdk/halftone/kernels/kernel_core.h"
#include "sdk/halftone/kernels/kernel_registry.h"

namespace htk {
namespace {

// What the three columns of a table hold.
enum class Columns {
  kWalks,       // the variant's ExpandH2NxV2, Normal and ReduceH kernels
  kUser,        // the user kernel in both whole-factor columns, no reduction
  kWhitePrint,  // the expansion and normal kernels, the empty white-print kernel
  kNoReduce,    // the expansion and normal kernels, the empty kernel (under white)
};

// A table's rows are the members of its family's normal walk, in the order
// of the list (increasing ink counts). Kernels are found by what they are,
// not by comparing addresses, which a constant expression cannot always do.
constexpr bool IsNormal(const KernelInfo& k, int bits, int dims, VariantId variant) {
  return k.ink_bits == bits && k.dims == dims && k.variant == variant && k.walk == WalkId::Normal;
}

constexpr int CountRows(int bits, int dims, VariantId variant) {
  int rows = 0;
  for (const KernelInfo& k : kKernels) rows += IsNormal(k, bits, dims, variant) ? 1 : 0;
  return rows;
}

// NullRowOne: a one-ink row whose kernels are all absent, so that a one-ink
// conversion asking for this table fails when it is created.
template <int Bits, int Dims, VariantId Variant, Columns Cols, bool NullRowOne = false>
constexpr auto MakeTable() {
  std::array<COLOR_FUNC_TABLE_ST, CountRows(Bits, Dims, Variant) + (NullRowOne ? 1 : 0) + 1> table{};
  std::size_t row = 0;
  if (NullRowOne) table[row++] = {1, nullptr, nullptr, nullptr};
  for (const KernelInfo& k : kKernels) {
    if (!IsNormal(k, Bits, Dims, Variant)) continue;
    const int n = k.inks;
    const COLOR_CVT_FUNC normal = k.fn;
    switch (Cols) {
      case Columns::kWalks:
        table[row++] = {n, FindKernel(Bits, Dims, Variant, WalkId::ExpandH2NxV2, n), normal,
                        FindKernel(Bits, Dims, Variant, WalkId::ReduceH, n)};
        break;
      case Columns::kUser:
        table[row++] = {n, normal, normal, &Cnv_ColorConvertDummy};
        break;
      case Columns::kWhitePrint:
        table[row++] = {n, FindKernel(Bits, Dims, Variant, WalkId::ExpandH2NxV2, n), normal, &Cnv_ColorConvertDummyWp};
        break;
      case Columns::kNoReduce:
        table[row++] = {n, FindKernel(Bits, Dims, Variant, WalkId::ExpandH2NxV2, n), normal, &Cnv_ColorConvertDummy};
        break;
    }
  }
  table[row] = {-1, nullptr, nullptr, nullptr};
  return table;
}

constexpr auto kColor3D = MakeTable<8, 3, VariantId::V, Columns::kWalks>();
constexpr auto kColor16B3D = MakeTable<16, 3, VariantId::V, Columns::kWalks>();
constexpr auto kColor3DUserSpec = MakeTable<8, 3, VariantId::VUser, Columns::kUser>();
constexpr auto kColor16B3DUserSpec = MakeTable<16, 3, VariantId::VUser, Columns::kUser>();
constexpr auto kColor3DWprint = MakeTable<8, 3, VariantId::VWp, Columns::kWhitePrint>();
constexpr auto kColor3DPatternD = MakeTable<8, 3, VariantId::VPd, Columns::kWalks, true>();
constexpr auto kColor3DUserSpecPatternD = MakeTable<8, 3, VariantId::VUserPd, Columns::kUser, true>();

constexpr auto kColor4D = MakeTable<8, 4, VariantId::V, Columns::kWalks>();
constexpr auto kColor4DUserSpec = MakeTable<8, 4, VariantId::VUser, Columns::kUser>();
constexpr auto kColor4DUnderWhite = MakeTable<8, 4, VariantId::VUnderWhite, Columns::kNoReduce>();
constexpr auto kColor4DUserSpecUnderWhite = MakeTable<8, 4, VariantId::VUserUnderWhite, Columns::kUser>();
constexpr auto kColor4DPatternD = MakeTable<8, 4, VariantId::VPd, Columns::kWalks>();
constexpr auto kColor4DUserSpecPatternD = MakeTable<8, 4, VariantId::VUserPd, Columns::kUser>();
constexpr auto kColor4DUnderWhitePatternD = MakeTable<8, 4, VariantId::VUnderWhitePd, Columns::kNoReduce>();
constexpr auto kColor4DUserSpecUnderWhitePatternD = MakeTable<8, 4, VariantId::VUserUnderWhitePd, Columns::kUser>();
constexpr auto kColor16B4D = MakeTable<16, 4, VariantId::V, Columns::kWalks>();
constexpr auto kColor16B4DUserSpec = MakeTable<16, 4, VariantId::VUser, Columns::kUser>();

}  // namespace
}  // namespace htk

extern "C" {
const COLOR_FUNC_TABLE_ST* const Color3DFuncTable = htk::kColor3D.data();
const COLOR_FUNC_TABLE_ST* const Color16B3DFuncTable = htk::kColor16B3D.data();
const COLOR_FUNC_TABLE_ST* const Color3DUserSpecFuncTable = htk::kColor3DUserSpec.data();
const COLOR_FUNC_TABLE_ST* const Color16B3DUserSpecFuncTable = htk::kColor16B3DUserSpec.data();
const COLOR_FUNC_TABLE_ST* const Color3DWprintFuncTable = htk::kColor3DWprint.data();
const COLOR_FUNC_TABLE_ST* const Color3DPatternDFuncTable = htk::kColor3DPatternD.data();
const COLOR_FUNC_TABLE_ST* const Color3DUserSpecPatternDFuncTable = htk::kColor3DUserSpecPatternD.data();

const COLOR_FUNC_TABLE_ST* const Color4DFuncTable = htk::kColor4D.data();
const COLOR_FUNC_TABLE_ST* const Color4DUserSpecFuncTable = htk::kColor4DUserSpec.data();
const COLOR_FUNC_TABLE_ST* const Color4DUnderWhiteFuncTable = htk::kColor4DUnderWhite.data();
const COLOR_FUNC_TABLE_ST* const Color4DUserSpecUnderWhiteFuncTable = htk::kColor4DUserSpecUnderWhite.data();
const COLOR_FUNC_TABLE_ST* const Color4DPatternDFuncTable = htk::kColor4DPatternD.data();
const COLOR_FUNC_TABLE_ST* const Color4DUserSpecPatternDFuncTable = htk::kColor4DUserSpecPatternD.data();
const COLOR_FUNC_TABLE_ST* const Color4DUnderWhitePatternDFuncTable = htk::kColor4DUnderWhitePatternD.data();
const COLOR_FUNC_TABLE_ST* const Color4DUserSpecUnderWhitePatternDFuncTable =
    htk::kColor4DUserSpecUnderWhitePatternD.data();
const COLOR_FUNC_TABLE_ST* const Color16B4DFuncTable = htk::kColor16B4D.data();
const COLOR_FUNC_TABLE_ST* const Color16B4DUserSpecFuncTable = htk::kColor16B4DUserSpec.data();

int32_t Cvn_GetColorCvt4DLutGridNumCore() { return 1 << htk::Dim4D::kGridBits; }

int32_t Cnvs_GetColorCvtColorFunc(COLOR_CVT_FUNC* pair, int32_t colour_count, int32_t scale_mode,
                                  const COLOR_FUNC_TABLE_ST* table) {
  if (pair == nullptr) return 1;
  pair[0] = pair[1] = nullptr;
  if (table == nullptr) return 1;
  const COLOR_FUNC_TABLE_ST* row = table;
  while (row->colour_count != -1 && row->colour_count != colour_count) ++row;
  if (row->colour_count == -1) return 1;
  // Every reduction kernel takes two input pixels per output column, so only
  // the halving keeps its reads inside the band; other ratios are refused
  // here, when the conversion is made, rather than left to read past a line.
  if (scale_mode >= 65537 && scale_mode != kScaleHalve) return 1;
  if (scale_mode < 65537) {
    pair[0] = row->normal;
    pair[1] = scale_mode % 2 != 0 ? row->normal : row->expand;
  } else {
    pair[0] = pair[1] = row->reduce;
  }
  return pair[0] == nullptr || pair[1] == nullptr ? 1 : 0;
}
}

// The function tables of the 3-D conversion, built from the kernel list: a
// row for every ink count the family of the table has, in increasing order.

#include <array>

#include "sdk/halftone/kernels/kernel_registry.h"

namespace htk {
namespace {

// What the three columns of a table hold.
enum class Columns {
  kWalks,       // the variant's ExpandH2NxV2, Normal and ReduceH kernels
  kUser,        // the user kernel in both whole-factor columns, no reduction
  kWhitePrint,  // the expansion and normal kernels, the empty white-print kernel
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
}

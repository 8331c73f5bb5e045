#pragma once

// Every kernel of the list with what it is: ink precision, LUT dimension, ink
// count, variant and walk. The function tables are built from it, and the
// tests and the benchmark walk it to reach every member.

#include <cstddef>

#include "sdk/halftone/kernels/kernel_api.h"

namespace htk {

enum class WalkId { ExpandH2NxV2, Normal, ReduceH };
// The variants, spelt as in the kernel names (V alone: no variant).
enum class VariantId {
  V,
  VUser,
  VPd,
  VUserPd,
  VWp,
  VUnderWhite,
  VUserUnderWhite,
  VUnderWhitePd,
  VUserUnderWhitePd,
};

struct VariantFlags {
  bool user;
  bool pattern_dither;
  bool white_print;
  bool under_white;
};

constexpr VariantFlags FlagsOf(VariantId v) {
  using enum VariantId;
  return {v == VUser || v == VUserPd || v == VUserUnderWhite || v == VUserUnderWhitePd,
          v == VPd || v == VUserPd || v == VUnderWhitePd || v == VUserUnderWhitePd, v == VWp,
          v == VUnderWhite || v == VUserUnderWhite || v == VUnderWhitePd || v == VUserUnderWhitePd};
}

struct KernelInfo {
  const char* name;
  COLOR_CVT_FUNC fn;
  int ink_bits;
  int dims;
  int inks;
  VariantId variant;
  WalkId walk;
};

#define HTK_STRINGIFY_NAME(n, ink, dim, variant, walk) HTK_STRINGIFY(HTK_KERNEL_NAME(n, ink, dim, variant, walk))
#define HTK_STRINGIFY(x) HTK_STRINGIFY2(x)
#define HTK_STRINGIFY2(x) #x
#define HTK_REGISTRY_ROW(n, ink, dim, variant, walk)                                                          \
  KernelInfo{HTK_STRINGIFY_NAME(n, ink, dim, variant, walk), &HTK_KERNEL_NAME(n, ink, dim, variant, walk), ink, \
             dim, n, VariantId::V##variant, WalkId::walk},

inline constexpr KernelInfo kKernels[] = {HTK_FOR_EACH_KERNEL(HTK_REGISTRY_ROW)};
inline constexpr std::size_t kKernelCount = sizeof(kKernels) / sizeof(kKernels[0]);

#undef HTK_REGISTRY_ROW

constexpr COLOR_CVT_FUNC FindKernel(int ink_bits, int dims, VariantId variant, WalkId walk, int inks) {
  for (const KernelInfo& k : kKernels) {
    if (k.ink_bits == ink_bits && k.dims == dims && k.variant == variant && k.walk == walk && k.inks == inks) {
      return k.fn;
    }
  }
  return nullptr;
}

}  // namespace htk

#pragma once

// The list of the colour-conversion kernels: one row per family, in sections
// by LUT dimension and ink precision. A row names the ink precision (8 or 16
// bits), the LUT dimension, the variant (empty, User, Pd, UserPd, Wp, ...),
// the walk (ExpandH2NxV2, Normal, ReduceH) and the ink counts of its members.
// Variant names put the user route first, then under white, then pattern
// dither (UserUnderWhitePd), as the exported names spell them.
// Every kernel's name, declaration, definition, registry row and place in the
// function tables comes from these rows:
//
//   row (8, 3, Pd, Normal, 4_12) -> Cnv_ColorConvert8B3D4CPdNormal ...
//                                   Cnv_ColorConvert8B3D12CPdNormal
//
// A new family is a new row. A new variant also needs its hook list
// (Hooks<variant> in kernel_hooks.h) and its VariantId (kernel_registry.h);
// a new dimension its Dim<dim>D (kernel_core.h). Each section is compiled by
// its own kernels_<section>.cpp, and a new section joins HTK_FAMILIES.

#define HTK_COUNTS_1_4_16(X, ...)                                                                         \
  X(1, __VA_ARGS__) X(4, __VA_ARGS__) X(5, __VA_ARGS__) X(6, __VA_ARGS__) X(7, __VA_ARGS__)              \
  X(8, __VA_ARGS__) X(9, __VA_ARGS__) X(10, __VA_ARGS__) X(11, __VA_ARGS__) X(12, __VA_ARGS__)           \
  X(13, __VA_ARGS__) X(14, __VA_ARGS__) X(15, __VA_ARGS__) X(16, __VA_ARGS__)
#define HTK_COUNTS_1_4_12(X, ...)                                                                         \
  X(1, __VA_ARGS__) X(4, __VA_ARGS__) X(5, __VA_ARGS__) X(6, __VA_ARGS__) X(7, __VA_ARGS__)              \
  X(8, __VA_ARGS__) X(9, __VA_ARGS__) X(10, __VA_ARGS__) X(11, __VA_ARGS__) X(12, __VA_ARGS__)
#define HTK_COUNTS_4_12(X, ...)                                                                           \
  X(4, __VA_ARGS__) X(5, __VA_ARGS__) X(6, __VA_ARGS__) X(7, __VA_ARGS__) X(8, __VA_ARGS__)              \
  X(9, __VA_ARGS__) X(10, __VA_ARGS__) X(11, __VA_ARGS__) X(12, __VA_ARGS__)

#define HTK_COUNTS_4_16(X, ...)                                                                           \
  X(4, __VA_ARGS__) X(5, __VA_ARGS__) X(6, __VA_ARGS__) X(7, __VA_ARGS__) X(8, __VA_ARGS__)              \
  X(9, __VA_ARGS__) X(10, __VA_ARGS__) X(11, __VA_ARGS__) X(12, __VA_ARGS__) X(13, __VA_ARGS__)          \
  X(14, __VA_ARGS__) X(15, __VA_ARGS__) X(16, __VA_ARGS__)

// clang-format off
#define HTK_FAMILIES_3D_8B(F, X)                  \
  /* ink  dim  variant  walk          counts */   \
  F(X, 8,   3,   ,       ExpandH2NxV2, 1_4_16)    \
  F(X, 8,   3,   ,       Normal,       1_4_16)    \
  F(X, 8,   3,   ,       ReduceH,      1_4_16)    \
  F(X, 8,   3,   User,   Normal,       1_4_16)

#define HTK_FAMILIES_3D_8B_WP(F, X)               \
  F(X, 8,   3,   Wp,     ExpandH2NxV2, 1_4_12)    \
  F(X, 8,   3,   Wp,     Normal,       1_4_12)

#define HTK_FAMILIES_3D_8B_PD(F, X)               \
  F(X, 8,   3,   Pd,     ExpandH2NxV2, 4_12)      \
  F(X, 8,   3,   Pd,     Normal,       4_12)      \
  F(X, 8,   3,   Pd,     ReduceH,      4_12)      \
  F(X, 8,   3,   UserPd, Normal,       4_12)

#define HTK_FAMILIES_3D_16B(F, X)                 \
  F(X, 16,  3,   ,       ExpandH2NxV2, 1_4_16)    \
  F(X, 16,  3,   ,       Normal,       1_4_16)    \
  F(X, 16,  3,   ,       ReduceH,      1_4_16)    \
  F(X, 16,  3,   User,   Normal,       1_4_16)

#define HTK_FAMILIES_4D_8B(F, X)                  \
  F(X, 8,   4,   ,       ExpandH2NxV2, 4_16)      \
  F(X, 8,   4,   ,       Normal,       4_16)      \
  F(X, 8,   4,   ,       ReduceH,      4_16)      \
  F(X, 8,   4,   User,   Normal,       4_16)

#define HTK_FAMILIES_4D_8B_UW(F, X)                         \
  F(X, 8,   4,   UnderWhite,       ExpandH2NxV2, 4_12)      \
  F(X, 8,   4,   UnderWhite,       Normal,       4_12)      \
  F(X, 8,   4,   UserUnderWhite,   Normal,       4_12)

#define HTK_FAMILIES_4D_8B_PD(F, X)               \
  F(X, 8,   4,   Pd,     ExpandH2NxV2, 4_12)      \
  F(X, 8,   4,   Pd,     Normal,       4_12)      \
  F(X, 8,   4,   Pd,     ReduceH,      4_12)      \
  F(X, 8,   4,   UserPd, Normal,       4_12)

#define HTK_FAMILIES_4D_8B_UWPD(F, X)                       \
  F(X, 8,   4,   UnderWhitePd,     ExpandH2NxV2, 4_12)      \
  F(X, 8,   4,   UnderWhitePd,     Normal,       4_12)      \
  F(X, 8,   4,   UserUnderWhitePd, Normal,       4_12)

#define HTK_FAMILIES_4D_16B(F, X)                 \
  F(X, 16,  4,   ,       ExpandH2NxV2, 4_16)      \
  F(X, 16,  4,   ,       Normal,       4_16)      \
  F(X, 16,  4,   ,       ReduceH,      4_16)      \
  F(X, 16,  4,   User,   Normal,       4_16)
// clang-format on

#define HTK_FAMILIES(F, X)                                                                                  \
  HTK_FAMILIES_3D_8B(F, X) HTK_FAMILIES_3D_8B_WP(F, X) HTK_FAMILIES_3D_8B_PD(F, X) HTK_FAMILIES_3D_16B(F, X)    \
  HTK_FAMILIES_4D_8B(F, X) HTK_FAMILIES_4D_8B_UW(F, X) HTK_FAMILIES_4D_8B_PD(F, X) HTK_FAMILIES_4D_8B_UWPD(F, X) \
  HTK_FAMILIES_4D_16B(F, X)

#define HTK_FAMILY_MEMBERS(X, ink, dim, variant, walk, counts) HTK_COUNTS_##counts(X, ink, dim, variant, walk)
// X(n, ink, dim, variant, walk) for every kernel, or for the kernels of one
// section.
#define HTK_FOR_EACH_KERNEL(X) HTK_FAMILIES(HTK_FAMILY_MEMBERS, X)
#define HTK_FOR_EACH_KERNEL_IN(section, X) HTK_FAMILIES_##section(HTK_FAMILY_MEMBERS, X)

#define HTK_KERNEL_NAME(n, ink, dim, variant, walk) Cnv_ColorConvert##ink##B##dim##D##n##C##variant##walk

#pragma once
// Numeric building blocks of stage evaluation: matrix product, parametric
// curves, D50 XYZ/Lab and gray conversions, black-point compensation and
// white scaling, multilinear and tetrahedral table interpolation, and exact
// 3 x 3 rational matrix inversion, composition and white regulation.

#include <cstdint>

#include "sdk/halftone/cmm/model/mg_profile.h"

// Table inputs the interpolations take: the largest colour space has 15 channels.
constexpr int32_t kCMLutMaxDimensionsForAlgorithms = 15;

// Input and output may be the same buffer: every operation reads all its
// inputs before it writes.
struct CMConvCtx {
  int32_t inBits;
  int32_t outBits;
  const int32_t* in;
  int32_t* out;
};

struct CMParamCurve {
  int32_t functionType;  // 0..4 as the ICC parametricCurveType, 5 gamma with its own exponent for negatives
  double g, a, b, c, d, e, f, g2;
  int32_t inverse;
};

enum : int32_t { CM_ELEMENT_U8 = 0, CM_ELEMENT_U16 = 1, CM_ELEMENT_S32 = 2 };

// A sampled table: last input fastest, output channels of a point together.
struct CMTableParam {
  int32_t elementType;
  int32_t inputs;
  const int32_t* grid;
  int32_t entryBits;  // 8-bit entries are shifted left by 16 - entryBits
  int32_t outputs;
  const uint8_t* const* nodes;  // per-axis 8-bit node positions (8-bit tables only), or null
  const void* entries;
};

// Caller-owned work arrays of one table: 2^d corners and offsets, d
// fractions and cells, and with node positions a 256-entry cell table per axis.
struct CMTableWork {
  int32_t* corner;
  int32_t* fraction;
  int32_t* cell;
  int32_t* offsets;
  const uint8_t* const* cellIndex;
};

// Corner j's offset from the base cell: bit k of j steps axis k.
void lc_corner_offsets(const CMTableParam& table, int32_t* offsets);

struct CMCurveSet {
  int32_t elementType;
  const int32_t* counts;  // entries per channel
  int32_t entryBits;
  const void* const* tables;  // one per channel
};

struct CMBlackParam {
  int32_t source[8];  // four (v, w) pairs; the third (Y) is used
  int32_t dest[8];
};

int32_t al_matrix(int32_t rows, int32_t columns, const double* matrix, const CMConvCtx* ctx);
int32_t al_parametric(CMParamCurve* curve, int32_t channel, int32_t negative, const CMConvCtx* ctx, double* value);
int32_t al_curve(const CMCurveSet* curves, int32_t channel, const CMConvCtx* ctx);
int32_t al_3dlut(const CMTableParam* table, CMTableWork* work, int32_t inputCode, const CMConvCtx* ctx);
int32_t lc_hexa_multiple(const CMTableParam* table, CMTableWork* work, const CMConvCtx* ctx);
int32_t lc_tetra_multiple(const CMTableParam* table, CMTableWork* work, const CMConvCtx* ctx);

int32_t al_xyz2lab_d50(const CMConvCtx* ctx, int32_t pcsVersion);
int32_t al_lab2xyz_d50(const CMConvCtx* ctx, int32_t pcsVersion, int32_t clamp);
int32_t al_gray2xyz_d50(const CMConvCtx* ctx);
int32_t al_gray2lab_d50(const CMConvCtx* ctx, int32_t pcsVersion);
int32_t al_xyz2gray_d50(const CMConvCtx* ctx);
int32_t al_lab2gray_d50(const CMConvCtx* ctx, int32_t pcsVersion);
int32_t al_black_point(const CMBlackParam* black, int32_t inputCode, const CMConvCtx* ctx, int32_t pcsVersion);
int32_t al_white_point(const CMRational* scale, const CMConvCtx* ctx);

// Rational 3 x 3 matrices as three row pointers (or nine rationals by rows).
int32_t al_inverse_matrix(CMRational* const* m, CMRational* const* out);
int32_t al_compose_matrix(int32_t bits, CMRational* const* a, CMRational* const* b, CMRational* const* out);
int32_t al_regulate_xyz2rgb(CMRational* const* m, CMRational* const* out);
int32_t al_regulate_rgb2xyz(CMRational* const* m, CMRational* const* out);
int32_t al_regulate_xyz2rgb_array(const CMRational* m, CMRational* out);
int32_t al_regulate_rgb2xyz_array(const CMRational* m, CMRational* out);

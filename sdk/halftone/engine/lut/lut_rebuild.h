#pragma once

// Rebuilding a resource LUT on the engine's grid: the rebuild grids, the
// fixed-point tables from input levels to grid coordinates, tetrahedral
// interpolation of the source LUT (8-bit in the linear double-gamma domain,
// 16-bit directly), the packed rebuilt LUT with its gray diagonal, and the
// single-colour interpolations of the engine's one-colour query.
//
// The rebuilt grid is at most 64 points per axis for 3-D LUTs and 32 for
// 4-D LUTs, whatever a resource names: every table is sized in 64-bit
// arithmetic and a grid beyond these is refused, so that no size can wrap
// the memory manager's 32-bit request.

#include <cstdint>

#include "sdk/halftone/resources/engine_services/engine_services.h"

struct ClrMgr;

struct LutBuildInfo {
  const void* data;  // source values, 8-bit or 16-bit per ink by the job's ink element
  int32_t gridNum;
  int32_t gridPos[32];
  int32_t inkNum;
  int32_t dimension;
  int32_t gamma;
  int32_t whitePointClear;
  int32_t clearInkPos;
  int32_t dutyFactor;
  int32_t inkCodes[32];
  int32_t rscInkElement;
};

struct GrayLutInfo {
  const uint32_t* data;
  int32_t gridNum;
  int32_t gridPos[64];
  int32_t inkNum;
  int32_t gamma;
  int32_t whitePointClear;
  int32_t clearInkPos;
};

constexpr int32_t kRebuildGrid3DMax = 64;
constexpr int32_t kRebuildGrid4DMax = 32;

extern const int32_t _CPR_Rebuild3DGridPos32[32];
extern const int32_t _CPR_Rebuild3DGridPos64[64];
extern const int32_t _CPR_Rebuild4DGridPos32[32];

int32_t Dcl_GetLutUnitSizeU32(int32_t inks);
int32_t Dcl_GetLutUnitSize16BU32(int32_t inks);
int32_t Dcl_GetRebuildGridPos(int32_t* out, int32_t count, const int32_t* given, int32_t dimension,
                              int32_t ink_element);
int32_t Dcl_GetSrcLutGridPosIndex(int32_t* out, int32_t ink_element, int32_t grid_num, const int32_t* positions);
int32_t Dcl_GetPreTable(int32_t* out, const int32_t* positions, int32_t ink_element, int32_t count);

// The tetrahedron of fractions (fx, fy, fz) in 0..one: the four weights and
// the offsets of corners 1 to 3 from the base corner.
void Dcls_GetInterpolateVolAndGridOff(int32_t* w0, int32_t* w1, int32_t* w2, int32_t* w3, int64_t* offset1,
                                      int64_t* offset2, int64_t* offset3, int32_t fx, int32_t fy, int32_t fz,
                                      int64_t stride_x, int64_t stride_y, int64_t stride_z, int32_t one);

void Dcls_Interpolate3D(int32_t* out, int32_t r, int32_t g, int32_t b, const uint32_t* decode, const uint32_t* encode,
                        const LutBuildInfo* context, const int32_t* index_table);
void Dcls_Interpolate4D(int32_t* out, int32_t c, int32_t m, int32_t y, int32_t k, const uint32_t* decode,
                        const uint32_t* encode, const LutBuildInfo* context, const int32_t* index_table);
void Dcl_Interpolate3D16bit(int32_t* out, int32_t r, int32_t g, int32_t b, const LutBuildInfo* context,
                            const int32_t* index_table);
void Dcl_Interpolate4D16bit(int32_t* out, int32_t c, int32_t m, int32_t y, int32_t k, const LutBuildInfo* context,
                            const int32_t* index_table);

// The packed rebuilt LUT, or none. positions_out receives the rebuilt grid
// positions; gray_out, when given with a gray table, the gray rows.
uint32_t* Dcl_RebuildLut(const LutBuildInfo* build, const GrayLutInfo* gray, int32_t ink_element,
                         const uint32_t* decode, const uint32_t* encode, const int32_t* index_table, int32_t grid_num,
                         int32_t* positions_out, const int32_t* given, MemMgr* memory, void* gray_out);

void Dcl_LutInterpolate3D(uint8_t* out, int32_t r, int32_t g, int32_t b, const uint32_t* decode,
                          const uint32_t* encode, const uint32_t* lut, int32_t grid_num, int32_t ink_count,
                          const int32_t* index_table);
void Dcl_LutInterpolate4D(uint8_t* out, int32_t c, int32_t m, int32_t y, int32_t k, const uint32_t* decode,
                          const uint32_t* encode, const uint32_t* lut, int32_t grid_num, int32_t ink_count,
                          const int32_t* index_table, const ClrMgr* colours);

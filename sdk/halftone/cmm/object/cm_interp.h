#pragma once
// Evaluation of the module's own regular-grid tables outside the pixel
// kernels: a floating-point family over normalised doubles and a fixed-point
// family (HSI) with 15-bit weights over prepared strides and corners. Both
// interpolate multilinearly over the whole cell.

#include <cstdint>

// Grid points in row-major order, axis 0 outermost, the output channels of a
// point together. The same count of points on every axis.
struct CMGridTable {
  int32_t elemType;  // 0 u8, 1 u16, 2 s32
  int32_t gridCount;
  uint32_t bits;
  const void* data;
};

struct CMHSITable {
  int32_t elemType;
  int32_t gridCount;
  uint32_t bits;
  const void* data;
  int32_t cornerOffset[16];
  int32_t gridStride[4];
};

struct CMHSICurve {
  int32_t count;
  const int32_t* entries;
};

// Interpolation kinds: 0 3->3, 1 4->4, 2 4->3, 3 3->4.
enum : uint32_t { CM_INTERP_3TO3 = 0, CM_INTERP_4TO4 = 1, CM_INTERP_4TO3 = 2, CM_INTERP_3TO4 = 3 };

void cm_3ChTo3Ch(const CMGridTable* table, const double* in, double* out);
void cm_4ChTo4Ch(const CMGridTable* table, const double* in, double* out);
void cm_4ChTo3Ch(const CMGridTable* table, const double* in, double* out);
void cm_3ChTo4Ch(const CMGridTable* table, const double* in, double* out);

void cm_hsi_prepare(uint32_t kind, const CMGridTable* table, CMHSITable* prepared);
void cm_hsi_4chU16To3chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out);
void cm_hsi_4chU16To4chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out);
void cm_hsi_1chU15To1chU15(const CMHSICurve* curve, int32_t count, const int32_t* in, int32_t* out);

void ISMCM_Interpolate(uint32_t kind, const CMGridTable* table, const double* in, double* out);
void ISMCM_HSIPrepare(uint32_t kind, const CMGridTable* table, CMHSITable* prepared);
void ISMCM_HSI_4chU16To3chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out);
void ISMCM_HSI_4chU16To4chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out);
void ISMCM_HSI_1chU15To1chU15(const CMHSICurve* curve, int32_t count, const int32_t* in, int32_t* out);

#pragma once

// Ordered-dither binarization of one ink line into packed 1-bit or 2-bit
// drop codes. Each pixel compares its stored threshold T (resource threshold
// plus 8192) with the thresholds e of its level's SML entry: a drop level
// fires when bit 12 of T - e is set, that is when e exceeds the resource
// threshold, and the 2-bit code is the number of levels that fire. Bit 6 of
// a pixel's intent value selects area 1's SML table.

#include <cstdint>

#include "sdk/halftone/engine/data/dither_data.h"
#include "sdk/halftone/engine/data/sml_data.h"

struct BinarizeDither;

// out, ink, intent (or none), the generate rates of area 0 and area 1,
// dither data, offset, start column, width, dither line position.
using DitherKernel = void (*)(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                              const uint32_t* rates1, const DthData* dither, const DthOffPair* offset, int32_t start,
                              int32_t width, int32_t line);

struct BinarizeDither {
  int32_t mode;
  int32_t elementSize;
  DitherKernel kernel8;
  DitherKernel kernel16;
};

// The SML tables of the two areas that a colour's pixels choose between.
struct SmlTablePair {
  const SmlColorData* area[2];
};

BinarizeDither* Bzd_CreateBinarizeDither(int32_t mode, int32_t element_size, int32_t format_code, MemMgr* memory);
int32_t Bzd_BinarizeDither(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                           int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                           const SmlTablePair* sml, int32_t line);
int32_t Bzd_BinarizeDither8(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                            int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                            const SmlTablePair* sml, int32_t line);
int32_t Bzd_BinarizeDither16(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                             int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                             const SmlTablePair* sml, int32_t line);
// Whether the kernels can walk the matrix: row order, at least four columns
// and one row, a stride of at least W + 3 and a vertical shift inside it.
bool Bzd_MatrixReadable(const DthData* data);
int32_t Bzd_GetDthThreshAddition(const BinarizeDither* dither);
int32_t Bzd_GetDitherMode(const BinarizeDither* dither);

// The eight line kernels.
void Bzd_BinarizeDitherIn8BitOut2Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                     const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                     int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeDitherIn8BitOut1Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                     const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                     int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeDitherIn16BitOut2Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                      const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                      int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeDitherIn16BitOut1Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                      const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                      int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeMNVLDitherIn8BitOut2Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                         const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                         int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeMNVLDitherIn8BitOut1Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                         const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                         int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeMNVLDitherIn16BitOut2Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                          const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                          int32_t start, int32_t width, int32_t line);
void Bzd_BinarizeMNVLDitherIn16BitOut1Bit(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0,
                                          const uint32_t* rates1, const DthData* dither, const DthOffPair* offset,
                                          int32_t start, int32_t width, int32_t line);

// Restore the pixels left of the start and clear those right of the end in
// the first and last byte of a line the kernels wrote.
void Brz_BinarizeFraction2Bit(uint8_t* out, uint8_t saved, int32_t start, int32_t width);
void Brz_BinarizeFraction1Bit(uint8_t* out, uint8_t saved, int32_t start, int32_t width);

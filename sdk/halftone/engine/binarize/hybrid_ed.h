#pragma once

// Hybrid error diffusion of one halftone colour: the ordered dither places
// the drops larger than the colour's diffused drop size, and error diffusion
// decides pixel by pixel whether the diffused drop is placed, with a
// threshold that depends on whether the dither would have placed it. Every
// placed drop takes one full drop (16320) off the diffused error. The error
// lines carry the error from line to line and band to band; one line per
// print head.

#include <cstddef>
#include <cstdint>

#include "sdk/halftone/engine/binarize/binarize_dither.h"

struct IntermediateData;
struct RandNum;

constexpr int32_t kHybridFullDrop = 16320;
constexpr int32_t kHybridMargin = 30;

using HybridKernel = void (*)(uint8_t* out, const uint8_t* ink, const uint8_t* intent, int32_t* error,
                              const uint32_t* entries0, const uint32_t* entries1, const DthData* dither,
                              const DthOffPair* offset, const int32_t* thresholds, int32_t start, int32_t width,
                              int32_t line);

struct HybridEDErrorBuffer {
  int32_t* lines[2];
  int32_t length;  // line slot width + 60
  int32_t current;
  int32_t headCount;
  int32_t inkCode;
};

struct BinarizeHybridED {
  int32_t mode;
  int32_t elementSize;
  HybridEDErrorBuffer* errorBuffer;
  int32_t thresholdDitherOff[256];
  int32_t thresholdDitherOn[256];
  HybridKernel kernel;
  int32_t vPosition;
};
static_assert(offsetof(BinarizeHybridED, thresholdDitherOn) ==
                  offsetof(BinarizeHybridED, thresholdDitherOff) + 256 * sizeof(int32_t),
              "the kernels read both threshold tables as one array");

struct HybridEDCreateParam {
  int32_t outputType;
  int32_t hResolution;
  int32_t vResolution;
  int32_t mode;
  int32_t elementSize;
  int32_t bitPerColor;
  int32_t htType;
  int32_t inkCode;
  const SmlColorData* sml[4];  // area 0 kind 0, area 0 kind 1, area 1 kind 0, area 1 kind 1
  IntermediateData* interm;
  RandNum* random;
};

BinarizeHybridED* Bzh_CreateBinarizeHybridED(const HybridEDCreateParam* param, MemMgr* memory);
int32_t Bzh_BinarizeHybridED(BinarizeHybridED* hybrid, uint8_t* out, const void* ink, const void* intent,
                             int32_t start, int32_t width, const DthData* dither, const DthOffPair* offset,
                             const SmlTablePair* sml, int32_t nozzle, int32_t heads, int32_t head, int32_t line,
                             RandNum* random);
int32_t Bzh_BinarizeHybridED8(BinarizeHybridED* hybrid, uint8_t* out, const uint8_t* ink, const uint8_t* intent,
                              int32_t* error, int32_t start, int32_t width, const DthData* dither,
                              const DthOffPair* offset, const SmlTablePair* sml, int32_t nozzle);
int32_t Bzh_SwitchHybridEDErrorBuff(BinarizeHybridED* hybrid, int32_t heads);
int32_t* Bzh_GetHybridEDErrorBuffer(BinarizeHybridED* hybrid, RandNum* random, int32_t line, int32_t head);
int32_t Bzh_SetHybridEDVPostion(BinarizeHybridED* hybrid, int32_t line);
int32_t Bzh_InitHybridEDErrorBuff(BinarizeHybridED* hybrid, RandNum* random, int32_t line);
int32_t Bzhs_InitHybridEDErrorBuff(HybridEDErrorBuffer* buffer, RandNum* random, int32_t line);
// The aspect code of a print resolution: 1 equal, 2 and 3 horizontal twice
// and four times the vertical, 4 vertical twice the horizontal, 0 other.
int32_t Bzhs_GetAspectCode(int32_t h_resolution, int32_t v_resolution);
// The smallest drop size (0 small, 1 medium, 2 large) with a rate in any of
// the records; -1 when a record has none.
int32_t Bzhs_GetDotSizeSet(const SmlColorData* const records[4]);

// The 32 kernels, named by variant, output width, aspect and dot-size set.
#define HT_HYBRID_KERNELS(X)                                          \
  X(Bzh_BinarizeHybridEDIn8BitOut1Bit_1x1, 1, 0, kFilter1x1)              \
  X(Bzh_BinarizeHybridEDIn8BitOut1Bit_2x1, 1, 0, kFilter2x1)              \
  X(Bzh_BinarizeHybridEDIn8BitOut1Bit_4x1, 1, 0, kFilter4x1)              \
  X(Bzh_BinarizeHybridEDIn8BitOut1Bit_1x2, 1, 0, kFilter1x2)              \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_SML, 2, 0, kFilter1x1)          \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_SML, 2, 0, kFilter2x1)          \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_SML, 2, 0, kFilter4x1)          \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_SML, 2, 0, kFilter1x2)          \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_ML, 2, 1, kFilter1x1)           \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_ML, 2, 1, kFilter2x1)           \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_ML, 2, 1, kFilter4x1)           \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_ML, 2, 1, kFilter1x2)           \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_L, 2, 2, kFilter1x1)            \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_L, 2, 2, kFilter2x1)            \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_L, 2, 2, kFilter4x1)            \
  X(Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_L, 2, 2, kFilter1x2)            \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1, 1, 0, kFilter1x1AllED)     \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_2x1, 1, 0, kFilter2x1)          \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_4x1, 1, 0, kFilter4x1)          \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2, 1, 0, kFilter1x2)          \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_SML, 2, 0, kFilter1x1AllED) \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_SML, 2, 0, kFilter2x1)      \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_SML, 2, 0, kFilter4x1)      \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_SML, 2, 0, kFilter1x2)      \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_ML, 2, 1, kFilter1x1AllED)  \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_ML, 2, 1, kFilter2x1)       \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_ML, 2, 1, kFilter4x1)       \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_ML, 2, 1, kFilter1x2)       \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_L, 2, 2, kFilter1x1AllED)   \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_L, 2, 2, kFilter2x1)        \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_L, 2, 2, kFilter4x1)        \
  X(Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_L, 2, 2, kFilter1x2)

#define HT_DECLARE_HYBRID_KERNEL(name, bits, set, filter)                                                        \
  void name(uint8_t* out, const uint8_t* ink, const uint8_t* intent, int32_t* error, const uint32_t* entries0, \
            const uint32_t* entries1, const DthData* dither, const DthOffPair* offset, const int32_t* thresholds, \
            int32_t start, int32_t width, int32_t line);
HT_HYBRID_KERNELS(HT_DECLARE_HYBRID_KERNEL)
#undef HT_DECLARE_HYBRID_KERNEL

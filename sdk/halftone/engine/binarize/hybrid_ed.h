#pragma once

// Hybrid error diffusion of one halftone colour: the seam the every-colour
// binarizer calls. Error diffusion itself is not built yet: creation gives
// none, so hybrid halftone types refuse their set-up and a hybrid colour
// fails its band, as for a colour whose binarizer could not be made.

#include <cstdint>

#include "sdk/halftone/engine/binarize/binarize_dither.h"

struct BinarizeHybridED;
struct IntermediateData;
struct RandNum;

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
int32_t Bzh_InitErrorBuffer(BinarizeHybridED* hybrid, RandNum* random, int32_t line);
int32_t Bzh_BinarizeHybridED(BinarizeHybridED* hybrid, uint8_t* out, const void* ink, const void* intent,
                             int32_t start, int32_t width, const DthData* dither, const DthOffPair* offset,
                             const SmlTablePair* sml, int32_t nozzle, int32_t heads, int32_t head, int32_t line,
                             RandNum* random);
int32_t Bzh_SetHybridEDVPostion(BinarizeHybridED* hybrid, int32_t line);

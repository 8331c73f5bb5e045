#pragma once

// The black-and-white photo conversion of RGB input: every pixel becomes one
// grey level, written widened as the first ink's quantity. The areas' photo
// LUTs are kept for the binarization, which merges them into the dot sizes.

#include <cstdint>

#include "sdk/halftone/engine/data/tvr2_objects.h"
#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct DataController;
struct IntermediateData;
struct RandNum;

typedef void (*MNVL_CVT_FUNC)(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                              const uint8_t*** inputLines, const uint8_t* const* intentLines, int32_t startPixel,
                              int32_t endPixel);

struct COLOR_CVT_MNVL_ST {
  MNVL_CVT_FUNC normal;
  MNVL_CVT_FUNC expand;
  const MnvlConvertLut* lutAreas[64];
  int32_t pixel_offset;
  int32_t element_size;
  int32_t intent_offset;
  int32_t h_size_max;
  int32_t h_expansion;
  // Private: the LUT's colour count and where the areas' views are made.
  int32_t lutColourCount;
  MemMgr* memory;
};

COLOR_CVT_MNVL_ST* Cnv_CreateColorCvtMNVL(const _QRT_CPR_IMAGE_INFO* image, int32_t h_expansion, int32_t ink_element,
                                          const ClrMgr* colours, MemMgr* memory);
int32_t Cnv_SetColorCvtMNVLData(COLOR_CVT_MNVL_ST* object, const DataController* lut_data);
// Null for a null object or an area outside 0..63.
const MnvlConvertLut* Cnv_GetColorCvtMNVLLutInfo(const COLOR_CVT_MNVL_ST* object, int32_t area);
int32_t Cnv_ColorConvertMNVL(COLOR_CVT_MNVL_ST* object, IntermediateData* interm, RandNum* random,
                             const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                             int32_t h_offset, int32_t v_size);

void Cnv_MNVLConvertNormal(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                           const uint8_t*** inputLines, const uint8_t* const* intentLines, int32_t startPixel,
                           int32_t endPixel);
void Cnv_MNVLConvertExpandH2NxV2(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                 const uint8_t*** inputLines, const uint8_t* const* intentLines, int32_t startPixel,
                                 int32_t endPixel);
void Cnv_MNVLConvertNormal16bit(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                const uint8_t*** inputLines, const uint8_t* const* intentLines, int32_t startPixel,
                                int32_t endPixel);
void Cnv_MNVLConvertExpandH2NxV216bit(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize,
                                      int32_t scaleMode, const uint8_t*** inputLines,
                                      const uint8_t* const* intentLines, int32_t startPixel, int32_t endPixel);

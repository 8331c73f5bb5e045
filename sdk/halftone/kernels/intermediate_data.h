#pragma once

// The intermediate ink buffers between colour conversion and binarization:
// per ink two line slots of ink quantities (8 or 16 bits), optionally two
// intent line slots of the same element size, the writing area of the last
// conversion and a few per-job flags. Every conversion kernel reaches them
// through these accessors only; no other code computes where a slot lies.
//
// Layout of the one block (S = line_pixels x element_size bytes): ink i, slot
// s at (2i + s) x S; intent slot s at (2 x ink_num + s) x S. A slot is always
// longer than the width asked for at creation, so a line has at least one
// spare element after its last column.

#include <cstdint>

#include "sdk/halftone/resources/engine_services/engine_services.h"

constexpr int32_t kIntermediateMaxInks = 32;

struct IntermediateData {
  int32_t ink_num;
  int32_t line_pixels;
  int32_t element_size;
  uint8_t* ink_buffer;
  uint8_t* intent_buffer;  // null without intent lines
  int32_t reduction_method;
  int32_t write_start;
  int32_t write_end;
  int32_t v_expansion;
  int32_t valid_input[kIntermediateMaxInks][2];
  int32_t direct_ink_off[kIntermediateMaxInks];
  int32_t clear_pos;
  int32_t image_normalize;
};

// Null when the ink count is not 1..32, the width not positive, the intent
// flag not 0 or 1, the element size not 1 or 2, the block would not fit one
// allocation of the memory manager, or the manager gives nothing.
// direct_ink_off may be null (no ink off).
IntermediateData* Int_CreateIntermediateData(int32_t ink_num, int32_t width, int32_t element_size, int32_t intent_flag,
                                             const int32_t* direct_ink_off, int32_t clear_pos, int32_t image_normalize,
                                             MemMgr* memory);

int Int_SetWritingArea(IntermediateData* data, int32_t start, int32_t end);
int Int_GetWrittenArea(const IntermediateData* data, int32_t* start, int32_t* length);
int Int_SetVExpansion(IntermediateData* data, int32_t flag);
int Int_SetValidInput(IntermediateData* data, const void* const* planes, int32_t line_count);
uint8_t* Int_GetInkQuantityBuf8(IntermediateData* data, int32_t ink, int32_t slot);
uint16_t* Int_GetInkQuantityBuf16(IntermediateData* data, int32_t ink, int32_t slot);
uint8_t* Int_GetIntentBuf8(IntermediateData* data, int32_t slot);
uint16_t* Int_GetIntentBuf16(IntermediateData* data, int32_t slot);
// The slot of the record's own element size (8-bit or 16-bit form), as bytes.
void* Int_GetInkQuantityBuf(IntermediateData* data, int32_t ink, int32_t slot);
void* Int_GetIntentBuf(IntermediateData* data, int32_t slot);
int32_t Int_Get1Color1LinePixelSize(const IntermediateData* data);
int32_t Int_GetInkNum(const IntermediateData* data);
// -1 without a record.
int32_t Int_GetInkElementSize(const IntermediateData* data);
int32_t Int_GetInkDirectInkOffFlag(const IntermediateData* data, int32_t ink);
int32_t Int_GetIntermClearPos(const IntermediateData* data);
int32_t Int_GetReductionMethod(const IntermediateData* data);
int Int_SetReductionMethod(IntermediateData* data, int32_t method);
int32_t Int_GetImageNormalizeFlag(const IntermediateData* data);

#include "sdk/halftone/kernels/intermediate_data.h"

#include <cstring>

namespace {

// A slot holds at least one element more than the width it was made for,
// rounded so that every slot is a whole number of 8-byte words.
int64_t LinePixels(int64_t width, int32_t element_size) {
  const int64_t unit = element_size == 1 ? 8 : 4;
  return (width + unit) / unit * unit;
}

int32_t SlotOf(const IntermediateData* data, int32_t slot) { return data->v_expansion == 1 ? 0 : slot; }

uint8_t* InkSlot(IntermediateData* data, int32_t ink, int32_t slot, int32_t element_size) {
  if (data == nullptr || ink < 0 || ink >= data->ink_num || slot < 0 || slot > 1) return nullptr;
  if (data->element_size != element_size) return nullptr;
  const int32_t s = SlotOf(data, slot);
  if (data->valid_input[ink][s] != 1) return nullptr;
  const int64_t slot_bytes = int64_t{data->line_pixels} * data->element_size;
  return data->ink_buffer + (2 * int64_t{ink} + s) * slot_bytes;
}

uint8_t* IntentSlot(IntermediateData* data, int32_t slot, int32_t element_bytes) {
  if (data == nullptr || slot < 0 || slot > 1 || data->intent_buffer == nullptr) return nullptr;
  return data->intent_buffer + int64_t{SlotOf(data, slot)} * data->line_pixels * element_bytes;
}

}  // namespace

IntermediateData* Int_CreateIntermediateData(int32_t ink_num, int32_t width, int32_t element_size, int32_t intent_flag,
                                             const int32_t* direct_ink_off, int32_t clear_pos, int32_t image_normalize,
                                             MemMgr* memory) {
  if (ink_num < 1 || ink_num > kIntermediateMaxInks || width < 1) return nullptr;
  if (intent_flag != 0 && intent_flag != 1) return nullptr;
  if (element_size != 1 && element_size != 2) return nullptr;
  const int64_t line_pixels = LinePixels(width, element_size);
  if (line_pixels > INT32_MAX) return nullptr;
  // At most 33 x 2 slots of under 2^32 bytes each: the 64-bit product cannot
  // wrap; the manager takes sizes of 32 bits.
  const uint64_t slots = 2 * (uint64_t(ink_num) + (intent_flag != 0 ? 1 : 0));
  const uint64_t block_bytes = slots * uint64_t(line_pixels) * uint64_t(element_size);
  if (block_bytes > UINT32_MAX) return nullptr;

  auto* data = static_cast<IntermediateData*>(Mgr_AllocMem(memory, sizeof(IntermediateData)));
  if (data == nullptr) return nullptr;
  auto* block = static_cast<uint8_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(block_bytes)));
  if (block == nullptr) return nullptr;
  std::memset(data, 0, sizeof(*data));
  data->ink_num = ink_num;
  data->line_pixels = static_cast<int32_t>(line_pixels);
  data->element_size = element_size;
  data->ink_buffer = block;
  data->intent_buffer =
      intent_flag != 0 ? block + 2 * uint64_t(ink_num) * uint64_t(line_pixels) * uint64_t(element_size) : nullptr;
  for (int32_t i = 0; i < ink_num; ++i) {
    data->valid_input[i][0] = 1;
    data->valid_input[i][1] = 1;
    data->direct_ink_off[i] = direct_ink_off != nullptr ? direct_ink_off[i] : 0;
  }
  data->clear_pos = clear_pos;
  data->image_normalize = image_normalize;
  return data;
}

int Int_SetWritingArea(IntermediateData* data, int32_t start, int32_t end) {
  if (data == nullptr || start < 0 || end < start || end > data->line_pixels) return 1;
  data->write_start = start;
  data->write_end = end;
  return 0;
}

int Int_GetWrittenArea(const IntermediateData* data, int32_t* start, int32_t* length) {
  if (data == nullptr || start == nullptr || length == nullptr) return 1;
  *start = data->write_start;
  *length = data->write_end - data->write_start;
  return 0;
}

int Int_SetVExpansion(IntermediateData* data, int32_t flag) {
  if (data == nullptr || (flag != 0 && flag != 1)) return 1;
  data->v_expansion = flag;
  return 0;
}

int Int_SetValidInput(IntermediateData* data, const void* const* planes, int32_t line_count) {
  if (data == nullptr || planes == nullptr || (line_count != 1 && line_count != 2)) return 1;
  for (int32_t line = 0; line < line_count; ++line) {
    for (int32_t ink = 0; ink < data->ink_num; ++ink) {
      data->valid_input[ink][line] = planes[line * data->ink_num + ink] != nullptr ? 1 : 0;
    }
  }
  if (line_count == 1) {
    for (int32_t ink = 0; ink < data->ink_num; ++ink) data->valid_input[ink][1] = 0;
  }
  return 0;
}

uint8_t* Int_GetInkQuantityBuf8(IntermediateData* data, int32_t ink, int32_t slot) {
  return InkSlot(data, ink, slot, 1);
}

uint16_t* Int_GetInkQuantityBuf16(IntermediateData* data, int32_t ink, int32_t slot) {
  return reinterpret_cast<uint16_t*>(InkSlot(data, ink, slot, 2));
}

uint8_t* Int_GetIntentBuf8(IntermediateData* data, int32_t slot) { return IntentSlot(data, slot, 1); }

uint16_t* Int_GetIntentBuf16(IntermediateData* data, int32_t slot) {
  return reinterpret_cast<uint16_t*>(IntentSlot(data, slot, 2));
}

void* Int_GetInkQuantityBuf(IntermediateData* data, int32_t ink, int32_t slot) {
  if (data == nullptr) return nullptr;
  if (data->element_size == 2) return Int_GetInkQuantityBuf16(data, ink, slot);
  if (data->element_size == 1) return Int_GetInkQuantityBuf8(data, ink, slot);
  return nullptr;
}

void* Int_GetIntentBuf(IntermediateData* data, int32_t slot) {
  if (data == nullptr) return nullptr;
  if (data->element_size == 2) return Int_GetIntentBuf16(data, slot);
  if (data->element_size == 1) return Int_GetIntentBuf8(data, slot);
  return nullptr;
}

int32_t Int_Get1Color1LinePixelSize(const IntermediateData* data) { return data != nullptr ? data->line_pixels : 0; }

int32_t Int_GetInkNum(const IntermediateData* data) { return data != nullptr ? data->ink_num : 0; }

int32_t Int_GetInkElementSize(const IntermediateData* data) { return data != nullptr ? data->element_size : -1; }

int32_t Int_GetInkDirectInkOffFlag(const IntermediateData* data, int32_t ink) {
  if (data == nullptr || ink < 0 || ink >= data->ink_num) return 0;
  return data->direct_ink_off[ink];
}

int32_t Int_GetIntermClearPos(const IntermediateData* data) { return data != nullptr ? data->clear_pos : 0; }

int32_t Int_GetReductionMethod(const IntermediateData* data) { return data != nullptr ? data->reduction_method : 0; }

int Int_SetReductionMethod(IntermediateData* data, int32_t method) {
  if (data == nullptr || (method != 0 && method != 1)) return 1;
  data->reduction_method = (method == 1 || data->element_size == 2) ? 1 : 0;
  return 0;
}

int32_t Int_GetImageNormalizeFlag(const IntermediateData* data) {
  return data != nullptr ? data->image_normalize : 0;
}

#include "sdk/halftone/engine/ht_controller.h"

#include <cstring>

#include "sdk/halftone/engine/binarize/binarize_controller.h"
#include "sdk/halftone/engine/binarize/text_enhance.h"
#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

constexpr int32_t kClearInkCode = 10;

// Direct-ink-off flags of the LUT colours from area 0's clear flag; false
// when the flag needs a LUT conversion and the input has none.
bool DirectInkOff(int32_t clear, int32_t position, int32_t lut_count, int32_t input_type, int32_t* flags) {
  std::memset(flags, 0, sizeof(int32_t) * 32);
  if (clear == 1 || clear == 3 || clear == 5) return input_type == 3 || input_type == 4;
  for (int32_t i = 0; i < lut_count && i < 32; ++i) {
    if (clear == 2) flags[i] = i == position ? 1 : 0;
    if (clear == 4) flags[i] = i != position ? 1 : 0;
  }
  return true;
}

}  // namespace

int32_t Htc_ProcessingWidth(int32_t h_size_max, int32_t h_expansion) {
  const int32_t d = h_expansion >> 16;
  const int64_t m = d == 0 ? h_expansion : h_expansion & 0xFFFF;
  const int64_t width = d == 0 ? int64_t{h_size_max} * m : (d + int64_t{h_size_max} * m - 1) / d;
  // A width past int32 would wrap to a small line that every band overruns.
  return width < 0 || width > INT32_MAX ? -1 : static_cast<int32_t>(width);
}

HtController* Htc_CreateHtController(const _QRT_CPR_IMAGE_INFO* image, const _QRT_CPR_HALFTONE_INFO* halftone,
                                     const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                                     const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours, MemMgr* memory) {
  if (image == nullptr || halftone == nullptr || settings == nullptr || colours == nullptr ||
      settings->clearFlag == nullptr) {
    return nullptr;
  }
  const int32_t position = Cgr_GetLutColorOrder(colours, kClearInkCode);
  int32_t ink_off[32];
  if (!DirectInkOff(settings->clearFlag[0], position, Cgr_GetLutColorNum(colours), image->input_type, ink_off)) {
    return nullptr;
  }
  ColorCvtController* conversion = Cnv_CreateColorCvtController(image, halftone, settings, job, colours, memory);
  if (conversion == nullptr) return nullptr;
  const int32_t mode = Cnv_GetColorCvtMode(conversion);
  const int32_t element = Cnv_GetInkQuantityElementSize(conversion);
  if (element == 0) return nullptr;
  const int64_t width = Htc_ProcessingWidth(image->h_size_max, halftone->h_expansion);
  if (width < 1 || width > INT32_MAX) return nullptr;
  BinarizeController* binarize = Brz_CreateBinarizeController(halftone, option, mode, static_cast<int32_t>(width),
                                                              element, colours, memory);
  if (binarize == nullptr) return nullptr;
  const int32_t colour_count = Cgr_GetOutputColorNum(colours);
  if (colour_count == 0) return nullptr;
  IntermediateData* interm =
      Int_CreateIntermediateData(colour_count, static_cast<int32_t>(width), element, image->intent_offset > 0 ? 1 : 0,
                                 ink_off, position, image->image_normalize, memory);
  if (interm == nullptr) return nullptr;
  Int_SetReductionMethod(interm, settings->reductionMethod);
  RandNum* random = Rdm_CreateRandNum(memory);
  if (random == nullptr) return nullptr;
  auto* controller = static_cast<HtController*>(Mgr_AllocMem(memory, sizeof(HtController)));
  if (controller == nullptr) return nullptr;
  *controller = HtController{random, interm, conversion, binarize};
  return controller;
}

int32_t Htc_SetResourceData(HtController* c, const Tvr2Data* lut, const DataController* data,
                            const ClrMgr* colours, MemMgr* memory) {
  if (c == nullptr) return 1520021;
  if (Cnv_SetColorCvtData(c->conversion, lut, data) != 0) return 1520022;
  if (Brz_SetBinarizeData(c->binarize, data, colours, memory) != 0) return 1520023;
  return 0;
}

int32_t Htc_SetColorCvtData(HtController* c, const DataController* data) {
  if (c == nullptr) return 1520021;
  if (Cnv_SetColorCvtData(c->conversion, nullptr, data) != 0) return 1520022;
  return 0;
}

int32_t Htc_SetHybridED(HtController* c, const _QRT_CPR_IMAGE_INFO* image, const _QRT_CPR_HALFTONE_INFO* halftone,
                        const ClrMgr* colours, MemMgr* memory) {
  if (c == nullptr || image == nullptr || halftone == nullptr || colours == nullptr) return 1520000;
  if (CPR_IsHtTypeHybridED(halftone->ht_type) == 0) return 0;
  const int32_t mode = Cnv_GetColorCvtMode(c->conversion);
  const int32_t element = Cnv_GetInkQuantityElementSize(c->conversion);
  if (element == 0) return 1520001;
  if (Brz_SetHybridEDBinarize(c->binarize, halftone, mode, element, colours, c->intermediate, c->randomiser,
                              memory) != 0) {
    return 1520002;
  }
  return 0;
}

int32_t Htc_SetBrs(HtController* c, const _QRT_CPR_BRS_FUNC* brs) {
  if (c == nullptr) return 1520031;
  return Brz_SetBrsBinarize(c->binarize, brs) != 0 ? 1520032 : 0;
}

int32_t Htc_SetDataShift(HtController* c, const _QRT_CPR_DATASHIFT_FUNC* shift) {
  if (c == nullptr) return 1520011;
  return Brz_SetDataShiftBinarize(c->binarize, shift) != 0 ? 1520012 : 0;
}

int32_t Htc_StartPage(HtController* c) {
  if (c == nullptr) return 1520041;
  return Brz_ResetErrorBuffer(c->binarize, c->randomiser) != 0 ? 1520043 : 0;
}

int32_t Htc_Halftone(HtController* c, uint8_t** output_buffer, int32_t* generate_flag,
                     const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                     int32_t h_offset, int32_t v_size, int32_t v_position) {
  if (c == nullptr) return 1520051;
  if (h_size < 0 || h_offset < 0 || v_position < 0) return 1520052;
  if (Cnv_ColorConvert(c->conversion, c->intermediate, c->randomiser, input_buffer, intent_data, h_size, h_offset,
                       v_size, v_position) != 0) {
    return 1520053;
  }
  const MnvlConvertLut* mnvl = Cnv_GetColorCvtMode(c->conversion) == 4 ? Cnv_GetMNVLLutInfo(c->conversion, 0) : nullptr;
  if (Brz_Binarize(c->binarize, c->intermediate, c->randomiser, output_buffer, generate_flag, v_size, v_position,
                   mnvl) != 0) {
    return 1520054;
  }
  if (Txe_TextEnhance(c, input_buffer, output_buffer, h_size, h_offset, v_size) != 0) return 1520055;
  return 0;
}

int32_t Htc_ConvertColor(HtController* c, void** ink_buffer, int32_t* start_offset, int32_t* data_size,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position) {
  if (c == nullptr) return 1520061;
  if (h_size < 0 || h_offset < 0 || v_position < 0) return 1520062;
  if (Cnv_IfUseLut(c->conversion) == 0) return 1520063;
  if (Cnv_ColorConvert(c->conversion, c->intermediate, c->randomiser, input_buffer, intent_data, h_size, h_offset,
                       v_size, v_position) != 0) {
    return 1520064;
  }
  const int32_t mode = Cnv_GetColorCvtMode(c->conversion);
  const int32_t element = Int_GetInkElementSize(c->intermediate);
  const int32_t inks = Int_GetInkNum(c->intermediate);
  int32_t start = 0;
  int32_t size = 0;
  if (ink_buffer == nullptr || start_offset == nullptr || data_size == nullptr || (element != 1 && element != 2) ||
      inks == 0 || Int_GetWrittenArea(c->intermediate, &start, &size) != 0) {
    return 1520065;
  }
  *start_offset = start;
  *data_size = size;
  for (int32_t l = 0; l < v_size; ++l) {
    const int32_t planes = mode == 4 ? 1 : inks;
    for (int32_t j = 0; j < planes; ++j) {
      const auto* source = static_cast<const uint8_t*>(Int_GetInkQuantityBuf(c->intermediate, j, l));
      auto* destination = static_cast<uint8_t*>(ink_buffer[int64_t{inks} * l + j]);
      if (source == nullptr || destination == nullptr || size <= 0) continue;
      std::memcpy(destination + int64_t{start} * element, source + int64_t{start} * element,
                  static_cast<size_t>(size) * static_cast<size_t>(element));
    }
  }
  return 0;
}

int32_t Htc_EndPage(HtController* /*c*/) { return 0; }

int32_t Htc_GetHalftoneColorConvertData(HtController* c, const ClrMgr* colours, void* ink_values, const void* colour,
                                        int32_t input_type, int32_t element_size, int32_t area,
                                        int32_t colour_count) {
  if (c == nullptr || colours == nullptr) return 1520066;
  if (Cnv_GetColorConvertColorConvertData(c->conversion, colours, ink_values, colour, input_type, element_size, area,
                                          colour_count) != 0) {
    return 1520067;
  }
  return 0;
}

int32_t Htc_NeedLut(const HtController* c) { return c == nullptr ? 0 : Cnv_IfUseLut(c->conversion); }

int32_t Htc_GetLutType(const HtController* c) { return c == nullptr ? 0 : Cnv_GetColorCvtLutType(c->conversion); }

int32_t Htc_IfLutType3D4D(const HtController* c) {
  const int32_t type = Htc_GetLutType(c);
  return type == 3 || type == 4 ? 1 : 0;
}

int32_t Htc_GetLutGridNum(const HtController* c) {
  return c == nullptr ? 0 : Cnv_GetColorCvtLutGridNum(c->conversion);
}

int32_t Htc_GetSmlGradNum(const HtController* c) { return c == nullptr ? 0 : Brz_GetSmlGradNum(c->binarize); }

int32_t Htc_GetDthThreshAddition(const HtController* c) {
  return c == nullptr ? 0 : Brz_GetDthThreshAddition(c->binarize);
}

int32_t Htc_GetDthDataBytes(const HtController* c) { return c == nullptr ? 0 : Brz_GetDthDataBytes(c->binarize); }

int32_t Htc_GetDthDataType(const HtController* c) { return c == nullptr ? 0 : Brz_GetDthDataType(c->binarize); }

int32_t Htc_GetDthThreshUpdatePixel(const HtController* c) {
  return c == nullptr ? 0 : Brz_GetDthThreshUpdatePixel(c->binarize);
}

int32_t Htc_GetWriteOutBufSize(const HtController* c, int32_t /*colour*/) {
  if (c == nullptr) return 0;
  const int32_t pixels = Brz_GetPixelSize(c->binarize);
  const int32_t bits = Brz_GetBitPerColor(c->binarize);
  if (pixels == 0 || bits == 0) return 0;
  const int32_t per_byte = 8 / bits;
  return (pixels + per_byte - 1) / per_byte;
}

int32_t Htc_GetWriteInkBufSize(const HtController* c) {
  if (c == nullptr) return 0;
  const int32_t pixels = Int_Get1Color1LinePixelSize(c->intermediate);
  if (pixels == 0) return 0;
  return pixels * Cnv_GetInkQuantityElementSize(c->conversion);
}

int32_t Htc_GetColorConvertMode(const HtController* c) {
  return c == nullptr ? -1 : Cnv_GetColorCvtMode(c->conversion);
}

int32_t Htc_GetTextEnhance(const HtController* c) {
  return c == nullptr ? 0 : Cnv_GetColorCvtTextEnhance(c->conversion);
}

int32_t Htc_GetInkQtElementSize(const HtController* c) {
  return c == nullptr ? 0 : Cnv_GetInkQuantityElementSize(c->conversion);
}

int32_t Htc_GetOutputColorOrder(const HtController* c, int32_t index) {
  return c == nullptr ? -1 : Brz_GetOutputColorOrder(c->binarize, index);
}

int32_t Htc_GetHalftoneColorNum(const HtController* c) {
  return c == nullptr ? 0 : Brz_GetHalftoneColorNum(c->binarize);
}

int32_t Htc_GetPixelOffset(const HtController* c) {
  return c == nullptr ? 0 : Cnv_GetColorCvtPixelOffset(c->conversion);
}

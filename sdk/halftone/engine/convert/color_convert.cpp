#include "sdk/halftone/engine/convert/color_convert.h"

#include <algorithm>
#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_cvt_lut.h"
#include "sdk/halftone/engine/convert/color_cvt_mnvl.h"
#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/kernel_api.h"

namespace {

constexpr int32_t kBadImage = 2010001;
constexpr int32_t kBadInput = 2010002;

bool IsDirectInput(int32_t input_type) { return input_type == 101 || (input_type >= 104 && input_type <= 116); }

bool UsesLut(int32_t mode) { return mode == 1 || mode == 2 || mode == 4; }

}  // namespace

ColorCvtController* Cnv_CreateColorCvtController(const _QRT_CPR_IMAGE_INFO* image,
                                                 const _QRT_CPR_HALFTONE_INFO* halftone,
                                                 const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job,
                                                 const ClrMgr* colours, MemMgr* memory) {
  if (image == nullptr || halftone == nullptr || settings == nullptr || job == nullptr || colours == nullptr) {
    return nullptr;
  }
  if (image->pixel_offset < 0 || image->intent_offset < 0 || image->h_size_max < 0 ||
      (image->element_size != 1 && image->element_size != 2)) {
    QRT_CPR_SetErrorInfo(kBadImage);
    return nullptr;
  }
  const bool mnvl = CPR_IsIntentMNVL(halftone->intent_type) != 0;
  int32_t mode = 0;
  if (image->input_type == 3) {
    mode = mnvl ? 4 : 1;
  } else if (image->input_type == 4 && !mnvl) {
    mode = 2;
  } else if (IsDirectInput(image->input_type)) {
    mode = mnvl ? 6 : 5;
  } else {
    QRT_CPR_SetErrorInfo(kBadInput);
    return nullptr;
  }
  // Direct ink input is widened by whole-number factors only; halving needs
  // the LUT kernels' reduction walk, whose kernel choice refuses other ratios.
  const int32_t scale = halftone->h_expansion;
  if (scale < 1 || ((scale >> 16) != 0 && (mode == 4 || mode == 5 || mode == 6))) {
    QRT_CPR_SetErrorInfo(kBadInput);
    return nullptr;
  }
  auto* c = static_cast<ColorCvtController*>(Mgr_AllocMem(memory, sizeof(ColorCvtController)));
  if (c == nullptr) return nullptr;
  c->lut = nullptr;
  if (mode == 1 || mode == 2) {
    // Creation records the white channel in its settings; the conversion
    // keeps its own copy, so the instance's record stays as the caller set it.
    ValueSettings param = *settings;
    c->lut = mode == 1 ? Cnv_CreateColorCvt3D(image, &param, scale, job->InkElement, colours, memory)
                       : Cnv_CreateColorCvt4D(image, &param, scale, job->InkElement, colours, memory);
    if (c->lut == nullptr) return nullptr;
  }
  c->mnvl = nullptr;
  if (mode == 4) {
    c->mnvl = Cnv_CreateColorCvtMNVL(image, scale, job->InkElement, colours, memory);
    if (c->mnvl == nullptr) return nullptr;
  }
  c->mode = mode;
  c->inkElementSize = UsesLut(mode) ? job->InkElement : image->element_size;
  c->inputType = image->input_type;
  c->sampleSize = image->element_size;
  c->pixelOffset = image->pixel_offset > 0 ? image->pixel_offset : 1;
  c->scale = scale;
  c->channelCount = Cgr_GetLutColorNum(colours);
  c->maxPixels = (scale >> 16) != 0 ? image->h_size_max
                                    : static_cast<int32_t>(std::min<int64_t>(int64_t{image->h_size_max} * scale, INT32_MAX));
  return c;
}

int32_t Cnv_ColorConvert(ColorCvtController* c, IntermediateData* interm, RandNum* random,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position) {
  if (c == nullptr) return 1;
  if (c->mode == 1) return Cnv_ColorConvert3D(c->lut, interm, random, input_buffer, intent_data, h_size, h_offset, v_size, v_position) != 0 ? 1 : 0;
  if (c->mode == 2) return Cnv_ColorConvert4D(c->lut, interm, random, input_buffer, intent_data, h_size, h_offset, v_size, v_position) != 0 ? 1 : 0;
  if (c->mode == 4) return Cnv_ColorConvertMNVL(c->mnvl, interm, random, input_buffer, intent_data, h_size, h_offset, v_size) != 0 ? 1 : 0;
  if (interm == nullptr || input_buffer == nullptr) return 1;
  if (c->mode != 5 && c->mode != 6) return 1;
  if (v_size != 1 && v_size != 2) return 1;
  if (h_size < 0 || h_offset < 0 || int64_t{h_offset} + h_size > INT32_MAX) return 1;
  // The caller's output lines are sized for the widest line the instance
  // was made for: a band reaching past it would be written past them.
  if ((int64_t{h_offset} + h_size) * c->scale > c->maxPixels) return 1;
  const int32_t channels = Int_GetInkNum(interm);
  if (channels != c->channelCount) return 1;
  if (Int_SetVExpansion(interm, v_size == 1 ? 1 : 0) != 0) return 1;
  if (Int_SetValidInput(interm, reinterpret_cast<const void* const*>(input_buffer), v_size) != 0) return 1;
  if (h_size == 0) return Int_SetWritingArea(interm, h_offset * c->scale, h_offset * c->scale);
  const uint8_t* const* planes = input_buffer;
  Cnv_ColorConvertDirectExpand(channels, v_size == 1 ? 1 : 0, interm, c->pixelOffset, c->sampleSize, c->scale,
                               &planes, intent_data, intent_data != nullptr ? 1 : 0, c->mode == 5 ? 0 : 1, h_offset,
                               h_offset + h_size);
  return 0;
}

int32_t Cnv_SetColorCvtData(ColorCvtController* c, const Tvr2Data* lut, const DataController* data) {
  if (c == nullptr) return 1;
  if (c->mode == 5 || c->mode == 6) return 0;
  if (c->mode == 1) return Cnv_SetColorCvt3DData(c->lut, lut, data) != 0 ? 1 : 0;
  if (c->mode == 2) return Cnv_SetColorCvt4DData(c->lut, lut, data) != 0 ? 1 : 0;
  if (c->mode == 4) return Cnv_SetColorCvtMNVLData(c->mnvl, data) != 0 ? 1 : 0;
  return 1;
}

int32_t Cnv_GetColorCvtMode(const ColorCvtController* c) { return c == nullptr ? 0 : c->mode; }

int32_t Cnv_GetInkQuantityElementSize(const ColorCvtController* c) { return c == nullptr ? 0 : c->inkElementSize; }

int32_t Cnv_IfUseLut(const ColorCvtController* c) { return c != nullptr && UsesLut(c->mode) ? 1 : 0; }

int32_t Cnv_GetColorCvtLutType(const ColorCvtController* c) {
  switch (Cnv_GetColorCvtMode(c)) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 4:
      return 17;
    default:
      return 0;
  }
}

int32_t Cnv_GetColorCvtLutGridNum(const ColorCvtController* c) {
  switch (Cnv_GetColorCvtMode(c)) {
    case 1:
      return 64;
    case 2:
      return 32;
    case 4:
      return 256;
    default:
      return 0;
  }
}

int32_t Cnv_GetColorCvtTextEnhance(const ColorCvtController* c) {
  const int32_t mode = Cnv_GetColorCvtMode(c);
  return mode == 1 || mode == 2 ? Cnv_GetColorCvtClrTextEnhance(c->lut) : 0;
}

int32_t Cnv_GetColorCvtPixelOffset(const ColorCvtController* c) {
  const int32_t mode = Cnv_GetColorCvtMode(c);
  return mode == 1 || mode == 2 ? Cnv_GetColorCvtClrPixelOffset(c->lut) : 0;
}

const MnvlConvertLut* Cnv_GetMNVLLutInfo(const ColorCvtController* c, int32_t index) {
  return Cnv_GetColorCvtMode(c) == 4 ? Cnv_GetColorCvtMNVLLutInfo(c->mnvl, index) : nullptr;
}

int32_t Cnv_GetColorConvertColorConvertData(const ColorCvtController* c, const ClrMgr* colours,
                                            void* ink_values, const void* colour, int32_t input_type,
                                            int32_t element_size, int32_t area, int32_t colour_count) {
  if (c == nullptr || ink_values == nullptr || colour == nullptr) return 1;
  auto* out = static_cast<uint8_t*>(ink_values);
  const auto* in = static_cast<const uint8_t*>(colour);
  if (input_type == 3 && c->mode == 1) {
    return Cnv_GetColorConvert3DData(c->lut, out, in, element_size, area, colour_count) != 0 ? 1 : 0;
  }
  if (input_type == 4 && c->mode == 2) {
    return Cnv_GetColorConvert4DData(c->lut, out, in, element_size, area, colour_count, colours) != 0 ? 1 : 0;
  }
  return 1;
}

int32_t Cnv_CheckColorCvtWPrintParam(ColorCvtWPrintParam* p) {
  if (p == nullptr) return 0;
  const int32_t type = p->w_output_type;
  switch (p->set_flags) {
    case 0:
      return type == -1 || type == 1 ? 1 : 0;
    case 1:
      if (type == 1) p->set_flags = 0;
      return type == 0 || type == 1 || type == 2 ? 1 : 0;
    case 2:
      return type == 1 ? 1 : 0;
    case 3:
      if (type == 1) p->set_flags = 2;
      return type == 0 || type == 1 || type == 2 ? 1 : 0;
    default:
      return 0;
  }
}

void Cnv_SetQRTColorCvtWPrintParamDefaultValue(ColorCvtWPrintParam* p) {
  if (p == nullptr) return;
  std::memset(p, 0xFF, sizeof(*p));
  p->w_output_type = -1;
  p->set_flags = 0;
  p->reserved = 0;
  p->reduction_color_curve = nullptr;
  p->reduction_white_curve = nullptr;
}

int32_t Cnv_SetColorCvtWPrintOutputInfo(ColorCvtWPrintParam* p, const int32_t* record) {
  if (p == nullptr || record == nullptr || record[0] < 0 || record[0] > 2) return 0;
  p->w_output_type = record[0];
  return 1;
}

int32_t Cnv_SetColorCvtWPrintWInfo(ColorCvtWPrintParam* p, const uint32_t* record) {
  if (p == nullptr || record == nullptr) return 0;
  for (int32_t i = 0; i < 32; ++i) {
    if (record[i] > 0x8000 || record[32 + i] > 0xFF000) return 0;
  }
  const uint32_t w_max = record[64], w_min = record[65], rate = record[66];
  if (w_max < w_min || w_max > 0xFF000 || rate > 16) return 0;
  std::memcpy(p->reduction_rate, record, sizeof(p->reduction_rate));
  std::memcpy(p->reduction_w_min, record + 32, sizeof(p->reduction_w_min));
  p->w_max = w_max;
  p->w_min = w_min;
  p->rate = rate;
  p->set_flags |= 1u;
  return 1;
}

int32_t Cnv_SetPixelUnderWhiteMode(int32_t* setting, const int32_t* value, int32_t input_type) {
  // A refused mode is not stored: it would later refuse jobs for a setting
  // the caller was told had been rejected.
  if (setting == nullptr || value == nullptr || (*value != 0 && *value != 1)) return 0;
  if (*value == 1 && input_type != 4) return 0;
  *setting = *value;
  return 1;
}

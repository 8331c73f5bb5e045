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
  if (c == nullptr || colours == nullptr || ink_values == nullptr || colour == nullptr) return 1;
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
  p->w_max_rated = 0;
  p->w_min_rated = 0;
  p->reserved = 0;
  p->reduction_color_curve = nullptr;
  p->reduction_white_curve = nullptr;
}

int32_t Cnv_SetColorCvtWPrintOutputInfo(ColorCvtWPrintParam* p, const int32_t* record) {
  if (p == nullptr || record == nullptr || static_cast<uint32_t>(record[0]) > 2) return 0;
  p->w_output_type = record[0];
  return 1;
}

namespace {

constexpr uint32_t kWAmountMax = 0xFF000;      // 255.0 in 8.12
constexpr uint32_t kWRatedMax = 0xFF00000;     // 255.0 in 8.20
constexpr uint32_t kReductionRateMax = 0x8000;  // 8.0 in 1/4096

}  // namespace

int32_t Cnv_SetColorCvtWPrintWInfo(ColorCvtWPrintParam* p, const uint32_t* record) {
  if (p == nullptr || record == nullptr) return 0;
  for (int32_t k = 0; k < 32; ++k) {
    if (record[k] > kReductionRateMax) return 0;
    p->reduction_rate[k] = record[k];
  }
  for (int32_t k = 0; k < 32; ++k) {
    if (record[32 + k] > kWAmountMax) return 0;
    p->reduction_w_min[k] = record[32 + k] * 256;
  }
  const uint32_t w_max = record[64], w_min = record[65], rate = record[66];
  if (static_cast<int32_t>(w_min) > static_cast<int32_t>(w_max) || rate > 16) return 0;
  if (w_max > kWAmountMax || w_min > kWAmountMax) return 0;
  p->w_max = w_max * 256;
  p->w_min = w_min * 256;
  p->rate = rate;
  p->w_max_rated = std::min(p->w_max * rate, kWRatedMax);
  p->w_min_rated = std::min(p->w_min * rate, kWRatedMax);
  p->set_flags |= 1u;
  return 1;
}

const uint32_t* Cnvs_GetReductionCurve(const uint8_t* table, int32_t curve_count, int32_t index, MemMgr* memory) {
  if (table == nullptr || index < 0 || index >= curve_count) return nullptr;
  auto* curve = static_cast<uint32_t*>(Mgr_AllocMem(memory, 2048));
  if (curve == nullptr) return nullptr;
  for (int32_t j = 0; j < 256; ++j) curve[j] = CPR_LeToUint16(table + 5 + int64_t{index} * 512 + 2 * j);
  return curve;
}

int32_t Cnv_SetColorCvtWPrintReductionInfo(ColorCvtWPrintParam* p, const WPrintReductionInfo* record,
                                           MemMgr* memory) {
  if (p == nullptr || record == nullptr || memory == nullptr || record->dimension != 3) return 0;
  for (int32_t i = 0; i < 3; ++i) {
    if ((record->target_color[i] | record->range_color[i]) > 255) return 0;
  }
  const uint8_t* table = record->reduction_table;
  if (table == nullptr) return 0;
  const int32_t curves = table[0];
  if (curves == 0 || CPR_LeToUint16(table + 1) != 256 || table[3] != 2 || table[4] != 12) return 0;
  // Both curves are made before anything is stored: a refusal leaves the
  // record as it was, so an earlier reduction setting keeps both its curves
  // (the kernels read them whenever the reduction flag is set).
  const uint32_t* colour = Cnvs_GetReductionCurve(table, curves, record->reduction_color_idx, memory);
  if (colour == nullptr) return 0;
  const uint32_t* white = Cnvs_GetReductionCurve(table, curves, record->reduction_white_idx, memory);
  if (white == nullptr) return 0;
  uint32_t range_max = 0;
  for (int32_t i = 0; i < 3; ++i) {
    p->target_color[i] = record->target_color[i];
    p->range_color[i] = record->range_color[i];
    range_max = std::max(range_max, record->range_color[i]);
  }
  p->target_color[3] = 0;
  p->range_color[3] = 0;
  p->range_color_max = range_max;
  p->reduction_color_curve = colour;
  p->reduction_white_curve = white;
  p->set_flags |= 2u;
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

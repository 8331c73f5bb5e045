#include "sdk/halftone/engine/convert/color_cvt_lut.h"

#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/engine/lut/lut_rebuild.h"
#include "sdk/halftone/engine/lut/tvr2_lut.h"
#include "sdk/halftone/kernels/conversion_settings.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

constexpr int32_t kWhiteInkCode = 16;
constexpr int32_t kFirstReductionRatio = 0x10001;

bool IsDummy(COLOR_CVT_FUNC f) { return f == &Cnv_ColorConvertDummy || f == &Cnv_ColorConvertDummyWp; }

struct TablePair {
  const COLOR_FUNC_TABLE_ST* main;
  const COLOR_FUNC_TABLE_ST* user;
};

// The kernel tables of the job. Pattern dither, under-white and white print
// exist only with 8-bit ink quantities: with any other ink element those
// kernels would write through the absent 8-bit lines, so none is chosen.
bool ChooseTables(int32_t type, bool white_print, bool under_white, bool pattern, int32_t ink_element,
                  TablePair* out) {
  const bool eight = ink_element == 1;
  if ((white_print && type == 3) || pattern || (under_white && type == 4)) {
    if (!eight) return false;
  }
  if (type == 3) {
    if (pattern) {
      *out = {Color3DPatternDFuncTable, Color3DUserSpecPatternDFuncTable};
    } else if (eight) {
      *out = {Color3DFuncTable, Color3DUserSpecFuncTable};
    } else {
      *out = {Color16B3DFuncTable, Color16B3DUserSpecFuncTable};
    }
    return true;
  }
  if (under_white) {
    *out = pattern ? TablePair{Color4DUnderWhitePatternDFuncTable, Color4DUserSpecUnderWhitePatternDFuncTable}
                   : TablePair{Color4DUnderWhiteFuncTable, Color4DUserSpecUnderWhiteFuncTable};
  } else if (pattern) {
    *out = {Color4DPatternDFuncTable, Color4DUserSpecPatternDFuncTable};
  } else if (eight) {
    *out = {Color4DFuncTable, Color4DUserSpecFuncTable};
  } else {
    *out = {Color16B4DFuncTable, Color16B4DUserSpecFuncTable};
  }
  return true;
}

// The white-print kernels' pair, looked up as the other pairs are.
bool WhitePrintPair(COLOR_CVT_FUNC* pair, int32_t inks, int32_t h_expansion) {
  pair[0] = pair[1] = nullptr;
  for (const COLOR_FUNC_TABLE_ST* row = Color3DWprintFuncTable; row->colour_count != -1; ++row) {
    if (row->colour_count != inks) continue;
    if (h_expansion >= kFirstReductionRatio) {
      pair[0] = pair[1] = row->reduce;
    } else if ((h_expansion & 1) != 0) {
      pair[0] = pair[1] = row->normal;
    } else {
      pair[0] = row->normal;
      pair[1] = row->expand;
    }
    return pair[0] != nullptr && pair[1] != nullptr;
  }
  return false;
}

COLOR_CVT_ST* Cnvs_CreateColorCvt(int32_t type, const _QRT_CPR_IMAGE_INFO* image, ValueSettings* param,
                                  int32_t h_expansion, int32_t ink_element, const ClrMgr* colours, MemMgr* memory) {
  if (image == nullptr || param == nullptr) return nullptr;
  const bool pattern = Cnv_IsPatternDitherColorConvert(param->patternDither) != 0;
  auto* object = static_cast<COLOR_CVT_ST*>(Mgr_AllocMem(memory, sizeof(COLOR_CVT_ST)));
  if (object == nullptr) return nullptr;
  const int32_t inks = Cgr_GetOutputColorNum(colours);
  if (inks == 0) return nullptr;
  if (type != 3 && type != 4) return nullptr;
  const bool white_print = type == 3 && param->wPrintParam.w_output_type != -1;
  const bool under_white = type == 4 && param->pixelUnderWhite != 0;
  TablePair tables{};
  if (!ChooseTables(type, white_print, under_white, pattern, ink_element, &tables)) return nullptr;
  COLOR_CVT_FUNC kernels[2] = {};
  COLOR_CVT_FUNC wprint[2] = {};
  if (white_print) {
    if (!WhitePrintPair(wprint, inks, h_expansion)) return nullptr;
    const int32_t white = Cgr_GetLutColorOrder(colours, kWhiteInkCode);
    if (white < 0 || white >= 32) return nullptr;
    param->wPrintParam.white_idx = white;
    param->wPrintParam.reduction_rate[white] = 0;
    param->wPrintParam.reduction_w_min[white] = 0;
    // A pair that writes nothing would leave the previous band's ink
    // quantities to be binarized again.
    if (IsDummy(wprint[0]) || IsDummy(wprint[1])) return nullptr;
  } else {
    if (Cnvs_GetColorCvtColorFunc(kernels, inks, h_expansion, tables.main) != 0) return nullptr;
    if (IsDummy(kernels[0]) || IsDummy(kernels[1])) return nullptr;
  }
  COLOR_CVT_FUNC user[2] = {};
  if (Cnvs_GetColorCvtColorFunc(user, inks, h_expansion, tables.user) != 0) return nullptr;
  std::memcpy(object->kernels, kernels, sizeof(kernels));
  std::memcpy(object->userKernels, user, sizeof(user));
  std::memcpy(object->wprintKernels, wprint, sizeof(wprint));
  object->userLut = nullptr;
  object->pixel_offset = image->pixel_offset;
  object->element_size = image->element_size;
  object->intent_offset = image->intent_offset;
  object->h_size_max = image->h_size_max;
  object->h_expansion = h_expansion;
  object->textEnhance = param->textEnhance;
  object->wprint = param->wPrintParam;
  object->type = type;
  object->inkCount = inks;
  object->inkElement = ink_element;
  object->memory = memory;
  return object;
}

// The kernels' view of one LUT: its grid, tables and pattern-dither values.
const RebuiltLut* KernelViewOf(const ColorLutData* lut, MemMgr* memory) {
  auto* view = static_cast<RebuiltLut*>(Mgr_AllocMem(memory, sizeof(RebuiltLut)));
  if (view == nullptr) return nullptr;
  view->entries = lut->rebuiltLut;
  view->grid_count = lut->rebuiltGridNum;
  std::memcpy(view->pre_table, lut->preTable, sizeof(view->pre_table));
  std::memcpy(view->decode, lut->decodeTable, sizeof(view->decode));
  std::memcpy(view->encode, lut->encodeTable, sizeof(view->encode));
  for (int32_t i = 0; i < 32; ++i) view->pattern_dither_upper_value[i] = static_cast<uint32_t>(lut->patternDitherUpper[i]);
  return view;
}

using LutGetter = const ColorLutData* (*)(const DataController*, int32_t);

int32_t Attach(COLOR_CVT_ST* object, const Tvr2Data* user_lut_source, const DataController* lut_data,
               LutGetter get, int32_t grid) {
  if (object == nullptr || lut_data == nullptr) return 1;
  // Every kernel indexes its grid with fixed shifts, so a LUT rebuilt on any
  // other grid would be read past its end.
  const ColorLutData* sources[kLutAreaCount] = {};
  sources[0] = get(lut_data, 0);
  if (sources[0] == nullptr || sources[0]->rebuiltLut == nullptr || sources[0]->rebuiltGridNum != grid) return 1;
  for (int32_t k = 1; k < kLutAreaCount; ++k) {
    sources[k] = get(lut_data, k);
    if (sources[k] == nullptr) sources[k] = sources[0];
    if (sources[k]->rebuiltLut == nullptr || sources[k]->rebuiltGridNum != grid) return 1;
  }
  const RebuiltLut* views[kLutAreaCount] = {};
  for (int32_t k = 0; k < kLutAreaCount; ++k) {
    for (int32_t j = 0; j < k && views[k] == nullptr; ++j) {
      if (sources[j] == sources[k]) views[k] = views[j];
    }
    if (views[k] == nullptr) views[k] = KernelViewOf(sources[k], object->memory);
    if (views[k] == nullptr) return 1;
  }
  std::memcpy(object->lutAreas, views, sizeof(views));
  object->userLut = P2m_GetLutUserData(user_lut_source);
  return 0;
}

int32_t CheckInputData(int32_t channels, const uint8_t* const* lines, const uint8_t* const* intent_lines,
                       int32_t v_size, int32_t intent_offset) {
  if (lines == nullptr || (v_size != 1 && v_size != 2)) return 1;
  for (int32_t i = 0; i < channels * v_size; ++i) {
    if (lines[i] == nullptr) return 1;
  }
  if (intent_offset == 0) return 0;
  if (intent_lines == nullptr) return 1;
  for (int32_t i = 0; i < v_size; ++i) {
    if (intent_lines[i] == nullptr) return 1;
  }
  return 0;
}

int32_t ConvertBand(COLOR_CVT_ST* object, int32_t channels, IntermediateData* interm, RandNum* random,
                    const uint8_t* const* lines, const uint8_t* const* intent_lines, int32_t h_size, int32_t h_offset,
                    int32_t v_size, int32_t v_position) {
  if (object == nullptr || interm == nullptr || random == nullptr || object->type != channels) return 1;
  // Formed without a sum, which could wrap past int32 and let a band far
  // beyond the line through.
  if (h_size < 0 || h_offset < 0 || h_offset > object->h_size_max || h_size > object->h_size_max - h_offset) {
    return 1;
  }
  if (object->h_expansion == kScaleHalve && ((h_size | h_offset) & 1) != 0) return 1;
  if (CheckInputData(channels, lines, intent_lines, v_size, object->intent_offset) != 0) return 1;
  static const uint16_t zero_intent = 0;
  const uint8_t* line_copy[8] = {};
  const uint8_t* intent_copy[2] = {};
  for (int32_t i = 0; i < channels * v_size; ++i) line_copy[i] = lines[i];
  for (int32_t i = channels * v_size; i < 2 * channels; ++i) line_copy[i] = line_copy[i - channels];
  if (object->intent_offset == 0) {
    intent_copy[0] = intent_copy[1] = reinterpret_cast<const uint8_t*>(&zero_intent);
  } else {
    intent_copy[0] = intent_lines[0];
    intent_copy[1] = v_size == 2 ? intent_lines[1] : intent_lines[0];
  }
  int32_t v = 1;
  for (int32_t c = 0; c < channels; ++c) {
    if (line_copy[c] != line_copy[channels + c]) v = 0;
  }
  if (object->intent_offset != 0 && intent_copy[0] != intent_copy[1]) v = 0;
  if (Int_SetVExpansion(interm, v) != 0) return 1;
  const uint32_t seed = static_cast<uint32_t>(v_position / 2);
  const uint32_t rand = Rdm_GetRandNum(random, seed);
  const bool user = object->intent_offset != 0 && object->userLut != nullptr;
  COLOR_CVT_FUNC kernel = user ? object->userKernels[v] : object->kernels[v];
  const void* variant = object->userLut;
  if (kernel == nullptr) {
    kernel = object->wprintKernels[v];
    variant = &object->wprint;
  }
  if (kernel == nullptr) return 1;
  const uint8_t** holder = line_copy;
  kernel(object->lutAreas, variant, interm, rand, object->pixel_offset, object->element_size, object->h_expansion,
         &holder, intent_copy, object->intent_offset, h_offset, h_offset + h_size);
  return 0;
}

}  // namespace

COLOR_CVT_ST* Cnv_CreateColorCvt3D(const _QRT_CPR_IMAGE_INFO* image, ValueSettings* param, int32_t h_expansion,
                                   int32_t ink_element, const ClrMgr* colours, MemMgr* memory) {
  return Cnvs_CreateColorCvt(3, image, param, h_expansion, ink_element, colours, memory);
}

COLOR_CVT_ST* Cnv_CreateColorCvt4D(const _QRT_CPR_IMAGE_INFO* image, ValueSettings* param, int32_t h_expansion,
                                   int32_t ink_element, const ClrMgr* colours, MemMgr* memory) {
  return Cnvs_CreateColorCvt(4, image, param, h_expansion, ink_element, colours, memory);
}

int32_t Cnv_SetColorCvt3DData(COLOR_CVT_ST* object, const Tvr2Data* user_lut_source, const DataController* lut_data) {
  return Attach(object, user_lut_source, lut_data, &Dcm_GetLut3DData, Cvn_GetColorCvt3DLutGridNumCore());
}

int32_t Cnv_SetColorCvt4DData(COLOR_CVT_ST* object, const Tvr2Data* user_lut_source, const DataController* lut_data) {
  return Attach(object, user_lut_source, lut_data, &Dcm_GetLut4DData, Cvn_GetColorCvt4DLutGridNumCore());
}

int32_t Cnv_ColorConvert3D(COLOR_CVT_ST* object, IntermediateData* interm, RandNum* random,
                           const uint8_t* const* lines, const uint8_t* const* intent_lines, int32_t h_size,
                           int32_t h_offset, int32_t v_size, int32_t v_position) {
  return ConvertBand(object, 3, interm, random, lines, intent_lines, h_size, h_offset, v_size, v_position);
}

int32_t Cnv_ColorConvert4D(COLOR_CVT_ST* object, IntermediateData* interm, RandNum* random,
                           const uint8_t* const* lines, const uint8_t* const* intent_lines, int32_t h_size,
                           int32_t h_offset, int32_t v_size, int32_t v_position) {
  return ConvertBand(object, 4, interm, random, lines, intent_lines, h_size, h_offset, v_size, v_position);
}

int32_t Cnv_GetColorCvtClrTextEnhance(const COLOR_CVT_ST* object) { return object == nullptr ? 0 : object->textEnhance; }

int32_t Cnv_GetColorCvtClrPixelOffset(const COLOR_CVT_ST* object) {
  return object == nullptr ? 0 : object->pixel_offset;
}

int32_t Cvn_GetColorCvt3DLutGridNumCore() { return kRebuildGrid3DMax; }

int32_t Cnv_GetColorCvt3DLutGridNum(const COLOR_CVT_ST* object) {
  return object == nullptr ? 0 : Cvn_GetColorCvt3DLutGridNumCore();
}

int32_t Cnv_GetColorCvt4DLutGridNum(const COLOR_CVT_ST* object) {
  return object == nullptr ? 0 : Cvn_GetColorCvt4DLutGridNumCore();
}

namespace {

// Single colours are read as 8-bit lanes from an attached LUT on the
// conversion's grid.
bool AreaReadable(const COLOR_CVT_ST* object, int32_t area, int32_t grid) {
  if (object == nullptr || static_cast<uint32_t>(area) >= kLutAreaCount || object->inkElement != 1) return false;
  const RebuiltLut* view = object->lutAreas[area];
  return view != nullptr && view->entries != nullptr && view->grid_count == grid;
}

}  // namespace

int32_t Cnv_GetColorConvert3DData(const COLOR_CVT_ST* object, uint8_t* out, const uint8_t* in, int32_t depth,
                                  int32_t area, int32_t ink_count) {
  const int32_t grid = Cvn_GetColorCvt3DLutGridNumCore();
  if (!AreaReadable(object, area, grid) || out == nullptr || in == nullptr) return 1;
  if (ink_count < 1 || ink_count > 32) return 1;
  int32_t positions[256];
  if (Dcl_GetRebuildGridPos(positions, grid, nullptr, 3, depth) != 0) return 1;
  int32_t index[256];
  const int32_t indexed = Dcl_GetSrcLutGridPosIndex(index, depth, grid, positions);
  if (depth != 1 || indexed != 0) return 1;
  const RebuiltLut* lut = object->lutAreas[area];
  Dcl_LutInterpolate3D(out, in[0], in[1], in[2], lut->decode, lut->encode, lut->entries, grid, ink_count, index);
  return 0;
}

int32_t Cnv_GetColorConvert4DData(const COLOR_CVT_ST* object, uint8_t* out, const uint8_t* in, int32_t depth,
                                  int32_t area, int32_t ink_count, const ClrMgr* colours) {
  const int32_t grid = Cvn_GetColorCvt4DLutGridNumCore();
  if (!AreaReadable(object, area, grid) || colours == nullptr || out == nullptr || in == nullptr) return 1;
  if (ink_count < 1 || ink_count > 32) return 1;
  int32_t positions[256];
  if (Dcl_GetRebuildGridPos(positions, grid, nullptr, 4, 1) != 0) return 1;
  int32_t index[256];
  if (Dcl_GetSrcLutGridPosIndex(index, 1, grid, positions) != 0 || depth != 1) return 1;
  const RebuiltLut* lut = object->lutAreas[area];
  Dcl_LutInterpolate4D(out, in[0], in[1], in[2], in[3], lut->decode, lut->encode, lut->entries, grid, ink_count, index,
                       colours);
  return 0;
}

#include "sdk/halftone/engine/lut/tvr2_lut.h"

#include <algorithm>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/data/tvr2_objects.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/kernels/user_lut.h"

int32_t P2m_SetPatternDither(const HtController* controller, const DataController* data,
                             const ValueSettings* settings, const ClrMgr* colours, MemMgr* memory) {
  if (Htc_NeedLut(controller) == 0 || Htc_IfLutType3D4D(controller) == 0) return 0;
  if (data == nullptr || settings == nullptr) return 1;
  for (uint32_t area = 0; area < data->areaCount; ++area) {
    for (int32_t j = 0; j < Cgr_GetHalftoneColorNum(colours); ++j) {
      const int32_t code = Cgr_GetHalftoneColorCode(colours, j);
      const int32_t halftone_order = Cgr_GetHalftoneColorOrder(colours, code);
      const int32_t output_order = Cgr_GetOutputColorOrder(colours, code);
      const int32_t lut_order = Cgr_GetLutColorOrder(colours, code);
      if (code == -1 || halftone_order < 0 || output_order < 0 || lut_order < 0) return 1;
      if (data->smlSets == nullptr || data->smlSets[area] == nullptr || data->lutSlots == nullptr ||
          data->lutSlots[area] == nullptr) {
        return 1;
      }
      const int32_t upper = P2s_CalibPatternDitherUpperValue(
          data->smlSets[area], settings->patternDither[std::min<uint32_t>(area, 1)][halftone_order], output_order,
          code, colours, memory);
      if (P2l_SetPatternDitherUpperValue(data->lutSlots[area], upper, lut_order) == 0) return 1;
    }
  }
  return 0;
}

Tvr2Data* P2m_CreateTVR2Data(HtController* controller, const DataController* data, const _QRT_CPR_IMAGE_INFO* image,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours,
                             MemMgr* memory, uint32_t user_spec_color_size) {
  if (option == nullptr || controller == nullptr || image == nullptr || settings == nullptr || job == nullptr ||
      halftone == nullptr) {
    return nullptr;
  }
  if (image->element_size > job->InkElement) return nullptr;
  auto* tvr2 = static_cast<Tvr2Data*>(Mgr_AllocMem(memory, sizeof(Tvr2Data)));
  if (tvr2 == nullptr) return nullptr;
  if (option->user_spec_color != nullptr) {
    if (settings->clearFlag == nullptr) return nullptr;
    UserLutInks inks;
    inks.lut_colour_count = Cgr_GetLutColorNum(colours);
    inks.ink10_position = Cgr_GetLutColorOrder(colours, 10);
    tvr2->userLut = P2l_CreateTVR2LutUserData(option->user_spec_color, user_spec_color_size, settings->clearFlag[0],
                                              inks, job->InkElement, memory);
    if (tvr2->userLut == nullptr) return nullptr;
  }
  if (halftone->h_expansion == 0x20001) {
    const int32_t mode = Htc_GetColorConvertMode(controller);
    if (tvr2->userLut != nullptr || settings->wPrintParam.w_output_type != -1 || mode == 4 || mode == 5 ||
        mode == 6 || settings->pixelUnderWhite != 0) {
      return nullptr;
    }
  }
  if (Htc_SetResourceData(controller, tvr2, data, colours, memory) != 0) return nullptr;
  if (Htc_SetHybridED(controller, image, halftone, colours, memory) != 0) return nullptr;
  if (P2m_SetPatternDither(controller, data, settings, colours, memory) != 0) return nullptr;
  return tvr2;
}

const uint32_t* P2m_GetLutUserData(const Tvr2Data* tvr2) { return tvr2 == nullptr ? nullptr : tvr2->userLut; }

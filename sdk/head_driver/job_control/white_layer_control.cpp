#include "sdk/head_driver/job_control/white_layer_control.h"

#include <new>

#include "sdk/common/result_code.h"

int32_t CWhiteLayerControl::CreateControl(int32_t type, CDebugLog*, std::unique_ptr<CWhiteLayerControl>* control) {
  if (control == nullptr) return TVHD_ERR_PARAM;
  control->reset(new (std::nothrow) CWhiteLayerControl);
  if (*control == nullptr) return TVHD_ERR_MEMORY;
  (*control)->m_type = type;
  return 0;
}

int32_t CWhiteLayerControl::StartPage(tagTVHD_BASE_INFO**, int32_t*, tagTVHD_IMAGE_INFO**, int32_t*,
                                      tagTVHD_CONVERT_INFO**, CCorvoStructCTRL* ctrl, CPRTInfoSet*) {
  m_given = ctrl;
  return 0;
}

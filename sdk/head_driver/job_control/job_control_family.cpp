// The normal and stacked job controls and the factory of the family.

#include "sdk/head_driver/job_control/job_control_family.h"

#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

IJobControl* IJobControl::CreateJobControl(int32_t kind, const int32_t* stacked, TvhdSeries series) {
  if (kind == 2) return new (std::nothrow) CNormalJobControl(series);
  if (kind == 5) return new (std::nothrow) CTvr3JobControl(series);
  if (stacked != nullptr && *stacked > 0) return new (std::nothrow) CStackedJobControl(series);
  return new (std::nothrow) CNormalJobControl(series);
}

// ---- normal

int32_t CNormalJobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  if (!m_halftone) {
    m_halftone.reset(CHalftoneData::CreateNormal());
    if (!m_halftone) return TVHD_ERR_MEMORY;
  }
  AttachEngine();
  return CJobControl::CreateInstance(kind, callback, context);
}

// ---- stacked

int32_t CStackedJobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  m_halftone.reset(CHalftoneData::CreateStacked(1, 0));
  if (!m_halftone) return TVHD_ERR_MEMORY;
  AttachEngine();
  return CJobControl::CreateInstance(kind, callback, context);
}

int32_t CStackedJobControl::RemainData() {
  int32_t code = FlushEdgeDetection();
  if (code != 0) return code;
  if (!m_halftone || m_halftone->GetHalftoneHandle(0, 0) == nullptr) return 0;
  return HandEngineRemainder();
}

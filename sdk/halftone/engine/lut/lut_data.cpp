#include "sdk/halftone/engine/lut/lut_data.h"

namespace {
constexpr int32_t kLutCreationUnavailable = 710001;
}  // namespace

int32_t Dcl_CreateLutDataMgr(LutSlot** /*out*/, const ResReadController* /*reader*/,
                             const HtController* /*controller*/, const _QRT_CPR_HALFTONE_INFO* /*halftone*/,
                             const _QRT_CPR_OPTION_INFO* /*option*/, const ValueSettings* /*settings*/,
                             const _QRT_CPR_JOB_SETTING* /*job*/, uint32_t /*print_data_type*/,
                             int32_t /*area_count*/, const ClrMgr* /*colours*/, MemMgr* /*memory*/,
                             const int32_t* /*sml_gamma*/) {
  return kLutCreationUnavailable;
}

int32_t Dcl_GetLutDoubleGamma(const LutSlot* /*slot*/, int32_t* /*lut0*/, int32_t* /*lut255*/) { return 1; }

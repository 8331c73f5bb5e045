// The plug-in's exported C interface. The same file is built into both
// deliverables; TVHD_PLUGIN_ZA51 selects the 51-series build.

#include "sdk/common/sdk_export.h"
#include "sdk/head_driver/interface/tvhd_api.h"
#include "sdk/head_driver/tvhd_interface.h"

namespace {

#ifdef TVHD_PLUGIN_ZA51
constexpr TvhdSeries kSeries = TvhdSeries::ZA51;
#else
constexpr TvhdSeries kSeries = TvhdSeries::RU54;
#endif

}  // namespace

SDK_EXPORT int TVHD_CreateInstance(void** handle, char* ini_path, TVHD_SPOOL_FUNC spool_func, void* context) {
  return tvhd_api::CreateInstance(kSeries, handle, ini_path, spool_func, context);
}
SDK_EXPORT int TVHD_CreateInstance2(void** handle, char* ini_path, int spool_func_type, void* spool_func,
                                    void* context) {
  return tvhd_api::CreateInstance2(kSeries, handle, ini_path, spool_func_type, spool_func, context);
}
SDK_EXPORT int TVHD_DeleteInstance(void* handle) { return tvhd_api::DeleteInstance(handle); }
SDK_EXPORT int TVHD_StartJob(void* handle) { return tvhd_api::StartJob(handle); }
SDK_EXPORT int TVHD_EndJob(void* handle) { return tvhd_api::EndJob(handle); }
SDK_EXPORT int TVHD_StartPage(void* handle, tagTVHD_BASE_INFO* base_info, int image_info_num,
                              tagTVHD_IMAGE_INFO* image_info, int conv_info_num, tagTVHD_CONVERT_INFO* conv_info) {
  return tvhd_api::StartPage(handle, base_info, image_info_num, image_info, conv_info_num, conv_info);
}
SDK_EXPORT int TVHD_EndPage(void* handle, int terminate) { return tvhd_api::EndPage(handle, terminate); }
SDK_EXPORT int TVHD_SetOutputBufferIA(void*) { return tvhd_api::NotSupported(); }
SDK_EXPORT int TVHD_GetNozzleNoIA(void*) { return tvhd_api::NotSupported(); }
SDK_EXPORT int TVHD_BandOut(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                            tagTVHD_BANDBMP_INFO* bandbmp_info) {
  return tvhd_api::BandOut(handle, area_info_num, area_info, bandbmp_info_num, bandbmp_info);
}
SDK_EXPORT int TVHD_BandOut2(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                             tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags) {
  return tvhd_api::BandOut2(handle, area_info_num, area_info, bandbmp_info_num, bandbmp_info, flags);
}
SDK_EXPORT int TVHD_HtBandOutIA(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                                tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags) {
  return tvhd_api::HtBandOutIA(handle, area_info_num, area_info, bandbmp_info_num, bandbmp_info, flags);
}
SDK_EXPORT int TVHD_NozzleDataOutIA(void*) { return tvhd_api::NotSupported(); }
SDK_EXPORT int TVHD_GetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int* value_num) {
  return tvhd_api::GetValue(handle, param_id, value, value_num);
}
SDK_EXPORT int TVHD_SetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int value_num) {
  return tvhd_api::SetValue(handle, param_id, value, value_num);
}
SDK_EXPORT int TVHD_EnumPmIndex(void* handle, int* pm_index, int* data_num) {
  return tvhd_api::EnumPmIndex(handle, pm_index, data_num);
}
SDK_EXPORT int TVHD_EnumPmInfoID(void* handle, TVHD_PARAM_ID* param_id, int* data_num) {
  return tvhd_api::EnumPmInfoID(handle, param_id, data_num);
}
SDK_EXPORT int TVHD_GetPmInfoValue(void* handle, int pm_index, TVHD_PARAM_ID param_id, void* value, int* data_num) {
  return tvhd_api::GetPmInfoValue(handle, pm_index, param_id, value, data_num);
}
SDK_EXPORT int TVHD_GetErrDetails(void* handle, int* stage, int* detail, char** message) {
  return tvhd_api::GetErrDetails(handle, stage, detail, message);
}
SDK_EXPORT int TVHD_PrvPrepareReqResource(void* handle) { return tvhd_api::PrvPrepareReqResource(handle); }
SDK_EXPORT int TVHD_PrvReqResourece(void* handle, int index, unsigned char* buffer, int* size) {
  return tvhd_api::PrvReqResourece(handle, index, buffer, size);
}
SDK_EXPORT int TVHD_PrvGetValue(void* handle, PARAM_ID param_id, void* value, int* value_num) {
  return tvhd_api::PrvGetValue(handle, param_id, value, value_num);
}
SDK_EXPORT int TVHD_PrvSetValue(void* handle, PARAM_ID param_id, void* value, int value_num) {
  return tvhd_api::PrvSetValue(handle, param_id, value, value_num);
}
SDK_EXPORT int TVHD_StartRepeatMode(void* handle) { return tvhd_api::StartRepeatMode(handle); }
SDK_EXPORT int TVHD_DoRepeat(void* handle) { return tvhd_api::DoRepeat(handle); }
SDK_EXPORT int TVHD_EndRepeatMode(void* handle) { return tvhd_api::EndRepeatMode(handle); }

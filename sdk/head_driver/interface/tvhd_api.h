#pragma once

// The behaviour shared by the 26 exported TVHD_ functions: the null-handle
// refusal, the interface log before or after the call, the result record
// for TVHD_GetErrDetails and the class byte returned. Each deliverable's
// exports forward here with the series it is built for; nothing throws
// past these functions.

#include "sdk/head_driver/plugin_series.h"
#include "sdk/head_driver/tvhd_interface.h"

namespace tvhd_api {

int CreateInstance(TvhdSeries series, void** handle, char* ini_path, TVHD_SPOOL_FUNC spool_func, void* context);
int CreateInstance2(TvhdSeries series, void** handle, char* ini_path, int spool_func_type, void* spool_func,
                    void* context);
int DeleteInstance(void* handle);
int StartJob(void* handle);
int EndJob(void* handle);
int StartPage(void* handle, tagTVHD_BASE_INFO* base_info, int image_info_num, tagTVHD_IMAGE_INFO* image_info,
              int conv_info_num, tagTVHD_CONVERT_INFO* conv_info);
int EndPage(void* handle, int terminate);
// The entry points offered but not supported.
int NotSupported();
int BandOut(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
            tagTVHD_BANDBMP_INFO* bandbmp_info);
int BandOut2(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
             tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags);
int HtBandOutIA(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags);
int GetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int* value_num);
int SetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int value_num);
int EnumPmIndex(void* handle, int* pm_index, int* data_num);
int EnumPmInfoID(void* handle, TVHD_PARAM_ID* param_id, int* data_num);
int GetPmInfoValue(void* handle, int pm_index, TVHD_PARAM_ID param_id, void* value, int* data_num);
int GetErrDetails(void* handle, int* stage, int* detail, char** message);
int PrvPrepareReqResource(void* handle);
int PrvReqResourece(void* handle, int index, unsigned char* buffer, int* size);
int PrvGetValue(void* handle, PARAM_ID param_id, void* value, int* value_num);
int PrvSetValue(void* handle, PARAM_ID param_id, void* value, int value_num);
int StartRepeatMode(void* handle);
int DoRepeat(void* handle);
int EndRepeatMode(void* handle);

}  // namespace tvhd_api

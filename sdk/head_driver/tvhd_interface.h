#ifndef ZUVRA_SDK_HEAD_DRIVER_TVHD_INTERFACE_H
#define ZUVRA_SDK_HEAD_DRIVER_TVHD_INTERFACE_H

/* The head-driver plug-in's C interface (TVHD_RU54, and TVHD_ZA51 built from
 * the same code for the 51-series heads): 26 functions, an opaque instance
 * handle, 32-bit result codes and the page and band structures of
 * tvhd_page.h. Every function returns only the class byte of its result
 * (code AND 0xFF000000); TVHD_GetErrDetails gives the rest of the last code
 * and its message. One thread at a time drives an instance. */

#include "sdk/common/tvhd_page.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Public parameter ids (TVHD_GetValue, TVHD_SetValue, print-mode queries)
 * and the internal ids of the private calls. */
typedef int TVHD_PARAM_ID;
typedef int PARAM_ID;

/* Result classes. */
#define TVHD_RESULT_OK 0x00000000
#define TVHD_RESULT_NOT_ALLOWED 0x01000000
#define TVHD_RESULT_BUFFER 0x02000000
#define TVHD_RESULT_OUT_OF_RANGE 0x03000000
#define TVHD_RESULT_NOT_SUPPORTED 0x04000000
#define TVHD_RESULT_FILE_OPEN 0x06000000
#define TVHD_RESULT_FILE 0x07000000
#define TVHD_RESULT_MEMORY 0x09000000
#define TVHD_RESULT_PARAM 0x0A000000
#define TVHD_RESULT_DATA 0x0C000000
#define TVHD_RESULT_DUMP 0x0D000000
#define TVHD_RESULT_INTERNAL 0x7F000000

/* Image data types and the bit depths of already halftoned input. */
#define TVHD_HALFTONE_DIRECT 8
#define TVHD_HALFTONE_1BIT_PER_PIXEL (-1)
#define TVHD_HALFTONE_2BIT_PER_PIXEL (-2)

/* Spool types given at creation; -1 takes the modules.ini default. */
#define TVHD_SPOOL_DATA 0
#define TVHD_SPOOL_DATA_WITH_PHASE 1
#define TVHD_SPOOL_INK_AMOUNT 2
#define TVHD_SPOOL_HALFTONE 3
#define TVHD_SPOOL_TVR3 5
#define TVHD_SPOOL_DTF_FILE 6
#define TVHD_SPOOL_UV_FILE 7

/* Output phases handed to the phase-aware data callback. */
#define TVHD_PHASE_JOB 100
#define TVHD_PHASE_REPEAT 200
#define TVHD_PHASE_PAGE_SETUP 210
#define TVHD_PHASE_PAGE 220
#define TVHD_PHASE_RASTER 221

/* The spool callbacks: each returns non-zero when it took the block, 0 when
 * delivery failed. */
typedef int (*TVHD_SPOOL_FUNC)(void* context, signed char* data, int length);
typedef int (*TVHD_SPOOL_PHASE_FUNC)(void* context, signed char* data, int length, int phase);
typedef int (*TVHD_SPOOL_PLANES_FUNC)(void* context, unsigned char** planes, int ink_num, int* ink_codes,
                                      struct tagTVHD_RECT* rect, int bits_per_pixel, int bytes_for_next_line,
                                      int layer_number);

int TVHD_CreateInstance(void** handle, char* ini_path, TVHD_SPOOL_FUNC spool_func, void* context);
int TVHD_CreateInstance2(void** handle, char* ini_path, int spool_func_type, void* spool_func, void* context);
int TVHD_DeleteInstance(void* handle);
int TVHD_StartJob(void* handle);
int TVHD_EndJob(void* handle);
int TVHD_StartPage(void* handle, struct tagTVHD_BASE_INFO* base_info, int image_info_num, struct tagTVHD_IMAGE_INFO* image_info,
                   int conv_info_num, struct tagTVHD_CONVERT_INFO* conv_info);
int TVHD_EndPage(void* handle, int terminate);
int TVHD_SetOutputBufferIA(void* handle);
int TVHD_GetNozzleNoIA(void* handle);
int TVHD_BandOut(void* handle, int area_info_num, struct tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                 struct tagTVHD_BANDBMP_INFO* bandbmp_info);
int TVHD_BandOut2(void* handle, int area_info_num, struct tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                  struct tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags);
int TVHD_HtBandOutIA(void* handle, int area_info_num, struct tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                     struct tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags);
int TVHD_NozzleDataOutIA(void* handle);
int TVHD_GetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int* value_num);
int TVHD_SetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int value_num);
int TVHD_EnumPmIndex(void* handle, int* pm_index, int* data_num);
int TVHD_EnumPmInfoID(void* handle, TVHD_PARAM_ID* param_id, int* data_num);
int TVHD_GetPmInfoValue(void* handle, int pm_index, TVHD_PARAM_ID param_id, void* value, int* data_num);
int TVHD_GetErrDetails(void* handle, int* stage, int* detail, char** message);
int TVHD_PrvPrepareReqResource(void* handle);
int TVHD_PrvReqResourece(void* handle, int index, unsigned char* buffer, int* size);
int TVHD_PrvGetValue(void* handle, PARAM_ID param_id, void* value, int* value_num);
int TVHD_PrvSetValue(void* handle, PARAM_ID param_id, void* value, int value_num);
int TVHD_StartRepeatMode(void* handle);
int TVHD_DoRepeat(void* handle);
int TVHD_EndRepeatMode(void* handle);

#ifdef __cplusplus
}
#endif

#endif

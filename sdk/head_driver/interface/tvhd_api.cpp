#include "sdk/head_driver/interface/tvhd_api.h"

#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/instance/corvo_handle.h"

namespace tvhd_api {

namespace {

CCorvoHandle* of(void* handle) { return static_cast<CCorvoHandle*>(handle); }

int32_t class_of(int32_t code) { return TvhdClass(code); }

// Records the full code, logs it and returns its class byte.
int finish(CCorvoHandle* h, int32_t code, bool private_level = false) {
  h->RecordResult(code);
  if (private_level) {
    h->Log().DumpAPI_PrvReturnCode(code);
  } else {
    h->Log().DumpAPI_ReturnCode(code);
  }
  return class_of(code);
}

// A call whose interface log entry comes before it runs.
template <typename Before, typename Body>
int logged_before(void* handle, Before before, Body body) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  TvhdGuarded([&] {
    before(*h);
    return 0;
  });
  return finish(h, TvhdGuarded([&] { return body(*h); }));
}

int create(TvhdSeries series, void** handle, char* ini_path, int spool_type, void* spool_func, void* context,
           bool first_form) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = new (std::nothrow) CCorvoHandle(series);
  if (h == nullptr) return TVHD_ERR_MEMORY;
  const int32_t code = TvhdGuarded([&] {
    return first_form ? h->CreateInstance(ini_path, spool_func, context)
                      : h->CreateInstance2(ini_path, spool_type, spool_func, context);
  });
  TvhdGuarded([&] {
    if (first_form) {
      h->Log().DumpAPI_CreateInstance(ini_path);
    } else {
      h->Log().DumpAPI_CreateInstance2(ini_path, spool_type);
    }
    return 0;
  });
  const int result = finish(h, code);
  if (code != 0) {
    delete h;
    return result;
  }
  *handle = h;
  return 0;
}

}  // namespace

int CreateInstance(TvhdSeries series, void** handle, char* ini_path, TVHD_SPOOL_FUNC spool_func, void* context) {
  return create(series, handle, ini_path, -1, reinterpret_cast<void*>(spool_func), context, true);
}

int CreateInstance2(TvhdSeries series, void** handle, char* ini_path, int spool_func_type, void* spool_func,
                    void* context) {
  return create(series, handle, ini_path, spool_func_type, spool_func, context, false);
}

// The instance is freed whatever its deletion returned: a failed deletion
// has already ended the job control, and the handle could never be freed
// otherwise.
int DeleteInstance(void* handle) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  TvhdGuarded([&] {
    h->Log().DumpAPI_DeleteInstance();
    return 0;
  });
  const int result = finish(h, TvhdGuarded([&] { return h->DeleteInstance(); }));
  delete h;
  return result;
}

int StartJob(void* handle) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_StartJob(); },
                       [](CCorvoHandle& h) { return h.StartJob(); });
}

int EndJob(void* handle) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_EndJob(); },
                       [](CCorvoHandle& h) { return h.EndJob(); });
}

int StartPage(void* handle, tagTVHD_BASE_INFO* base_info, int image_info_num, tagTVHD_IMAGE_INFO* image_info,
              int conv_info_num, tagTVHD_CONVERT_INFO* conv_info) {
  return logged_before(
      handle,
      [&](CCorvoHandle& h) {
        if (base_info != nullptr && image_info != nullptr && conv_info != nullptr) {
          h.Log().DumpAPI_StartPage(base_info, image_info_num, image_info, conv_info_num, conv_info);
        }
      },
      [&](CCorvoHandle& h) { return h.StartPage(base_info, image_info_num, image_info, conv_info_num, conv_info); });
}

int EndPage(void* handle, int terminate) {
  return logged_before(handle, [&](CCorvoHandle& h) { h.Log().DumpAPI_EndPage(terminate); },
                       [&](CCorvoHandle& h) { return h.EndPage(terminate); });
}

int NotSupported() { return TVHD_ERR_PARAM_NOT_SUPPORT; }

int BandOut(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
            tagTVHD_BANDBMP_INFO* bandbmp_info) {
  if (handle == nullptr || area_info == nullptr || bandbmp_info == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  return logged_before(
      handle, [&](CCorvoHandle& h) { h.Log().DumpAPI_BandOut(area_info_num, area_info, bandbmp_info_num, bandbmp_info); },
      [&](CCorvoHandle& h) { return h.BandOut1(area_info_num, area_info, bandbmp_info_num, bandbmp_info); });
}

int BandOut2(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
             tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags) {
  if (handle == nullptr || area_info == nullptr || bandbmp_info == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  return logged_before(
      handle,
      [&](CCorvoHandle& h) {
        tagTVHD_IMAGE_INFO* images = nullptr;
        const int32_t image_num = h.GetImageInfo(&images);
        h.Log().DumpAPI_BandOut2(area_info_num, area_info, bandbmp_info_num, bandbmp_info, image_num, images);
      },
      [&](CCorvoHandle& h) { return h.BandOut2(area_info_num, area_info, bandbmp_info_num, bandbmp_info, flags); });
}

int HtBandOutIA(void* handle, int area_info_num, tagTVHD_AREA_INFO* area_info, int bandbmp_info_num,
                tagTVHD_BANDBMP_INFO_2* bandbmp_info, unsigned int flags) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_HtBandOutIA(); },
                       [&](CCorvoHandle& h) {
                         return h.HtBandOutIA(area_info_num, area_info, bandbmp_info_num, bandbmp_info, flags);
                       });
}

int GetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int* value_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->GetValueWriteBack(param_id, value, value_num); });
  TvhdGuarded([&] {
    // Values are shown only when they were written; a short buffer holds none.
    h->Parameters().DumpAPI_GetValue(&h->Log(), param_id, code == 0 ? value : nullptr, value_num);
    return 0;
  });
  return finish(h, code);
}

int SetValue(void* handle, TVHD_PARAM_ID param_id, void* value, int value_num) {
  return logged_before(
      handle, [&](CCorvoHandle& h) { h.Parameters().DumpAPI_SetValue(&h.Log(), param_id, value, value_num); },
      [&](CCorvoHandle& h) { return h.SetValue(param_id, value, value_num); });
}

int EnumPmIndex(void* handle, int* pm_index, int* data_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->EnumPmIndex(pm_index, data_num); });
  TvhdGuarded([&] {
    h->Log().DumpAPI_EnumPmIndex(code == 0 ? pm_index : nullptr, data_num);
    return 0;
  });
  return finish(h, code);
}

int EnumPmInfoID(void* handle, TVHD_PARAM_ID* param_id, int* data_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->EnumPmInfoID(param_id, data_num); });
  TvhdGuarded([&] {
    h->Log().DumpAPI_EnumPmInfoID(code == 0 ? param_id : nullptr, data_num);
    return 0;
  });
  return finish(h, code);
}

int GetPmInfoValue(void* handle, int pm_index, TVHD_PARAM_ID param_id, void* value, int* data_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->GetPmInfoValue(pm_index, param_id, value, data_num); });
  TvhdGuarded([&] {
    h->Log().DumpAPI_GetPmInfoValue(pm_index, param_id, code == 0 ? static_cast<const int*>(value) : nullptr,
                                    data_num);
    return 0;
  });
  return finish(h, code);
}

int GetErrDetails(void* handle, int* stage, int* detail, char** message) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  return class_of(TvhdGuarded([&] { return of(handle)->GetErrDetails(stage, detail, message); }));
}

int PrvPrepareReqResource(void* handle) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->PrepareReqResource(); });
  h->RecordResult(code);
  return class_of(code);
}

int PrvReqResourece(void* handle, int index, unsigned char* buffer, int* size) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->ReqResourece(index, buffer, size); });
  h->RecordResult(code);
  return class_of(code);
}

int PrvGetValue(void* handle, PARAM_ID param_id, void* value, int* value_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  const int32_t code = TvhdGuarded([&] { return h->PrvGetValueWriteBack(param_id, value, value_num); });
  TvhdGuarded([&] {
    h->Parameters().DumpAPI_PrvGetValue(&h->Log(), param_id, code == 0 ? value : nullptr, value_num);
    return 0;
  });
  return finish(h, code, true);
}

int PrvSetValue(void* handle, PARAM_ID param_id, void* value, int value_num) {
  if (handle == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  CCorvoHandle* h = of(handle);
  TvhdGuarded([&] {
    h->Parameters().DumpAPI_PrvSetValue(&h->Log(), param_id, value, value_num);
    return 0;
  });
  return finish(h, TvhdGuarded([&] { return h->PrvSetValue(param_id, value, value_num); }), true);
}

int StartRepeatMode(void* handle) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_StartRepeatMode(); },
                       [](CCorvoHandle& h) { return h.StartRepeatMode(); });
}

int DoRepeat(void* handle) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_DoRepeat(); },
                       [](CCorvoHandle& h) { return h.DoRepeat(); });
}

int EndRepeatMode(void* handle) {
  return logged_before(handle, [](CCorvoHandle& h) { h.Log().DumpAPI_EndRepeatMode(); },
                       [](CCorvoHandle& h) { return h.EndRepeatMode(); });
}

}  // namespace tvhd_api

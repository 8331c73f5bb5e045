// The interface trace of the debug log: one entry per call of the plug-in's
// C interface, written to the API log. Page number and repeat counter follow
// the calls whether the trace is on or not, so dump file names stay right.

#include <cstring>

#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/debug_log/log_text.h"

namespace {

constexpr int kValuesPerRow = 16;
constexpr int kMaxRows = 10;

// Value kinds of the parameter table.
constexpr int kKindBytes = -3;
constexpr int kKindText = -4;

int row_count(const tagTVHD_AREA_INFO* areas, int area_count) {
  if (areas == nullptr || area_count <= 0) return 0;
  return areas[0].band_rect.bottom - areas[0].band_rect.top;
}

void add_values(LogText& text, const void* value, int count, int kind) {
  text.Add("\t p_value = ");
  if (count <= 0) return;
  const int shown = count < kValuesPerRow * kMaxRows ? count : kValuesPerRow * kMaxRows;
  for (int i = 0; i < shown; ++i) {
    if (i > 0 && i % kValuesPerRow == 0) text.Add("\n\t\t\t ");
    switch (kind) {
      case kKindBytes:
        text.Add("%02X ", static_cast<const unsigned char*>(value)[i]);
        break;
      case 6:
      case -6:
        text.Add("%lld ", static_cast<long long>(static_cast<const int64_t*>(value)[i]));
        break;
      case 7:
      case -7:
        text.Add("%f ", static_cast<const double*>(value)[i]);
        break;
      default:
        text.Add("%d ", static_cast<const int32_t*>(value)[i]);
        break;
    }
  }
  text.Add("\n");
  if (count > kValuesPerRow * kMaxRows) text.Add("\t\t\t ...(more data exist)\n");
}

}  // namespace

void CDebugLog::DumpValueEntry(const char* header, uint32_t level, int id, const void* value, int count,
                               bool get_form, const int* get_count, int kind, const char* name) {
  if (!IsLogLevel(level)) return;
  LogText text;
  text.Add("%s", header);
  if (name != nullptr) {
    text.Add("\t param_id = TV%s (%d)\n", name, id);
  } else {
    text.Add("\t param_id = %d\n", id);
  }
  if (get_form) {
    count = get_count != nullptr ? *get_count : 0;
    if (get_count != nullptr) {
      text.Add("\t p_value_num = %d\n", *get_count);
    } else {
      text.Add("\t p_value_num = NULL\n");
    }
  } else {
    text.Add("\t value_num = %d\n", count);
  }
  if (kind == kKindText && value != nullptr) {
    // Bounded by the value count as well as by the terminator.
    const size_t limit = count > 0 ? static_cast<size_t>(count) : 0;
    text.Add("\t p_value = %.*s\n", static_cast<int>(strnlen(static_cast<const char*>(value), limit)),
             static_cast<const char*>(value));
  } else if (kind == 0 && !get_form) {
    // Nothing more for a parameter the table does not know.
  } else if (value == nullptr) {
    text.Add("\t p_value = NULL\n");
  } else {
    add_values(text, value, count, kind);
  }
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_CreateInstance(const char* ini_path) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[TVHD_CreateInstance]\n\t p_ini_filepath = %s\n", ini_path != nullptr ? ini_path : "NULL");
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_CreateInstance2(const char* ini_path, int spool_type) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[CreateInstance2]\n\t p_ini_filepath = %s\n\t spool_func_type = %d\n",
           ini_path != nullptr ? ini_path : "NULL", spool_type);
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_DeleteInstance() {
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_DeleteInstance]\n");
}

void CDebugLog::DumpAPI_StartJob() {
  m_page_no = 0;
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_StartJob]\n");
}

void CDebugLog::DumpAPI_EndJob() {
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_EndJob]\n");
}

void CDebugLog::DumpAPI_StartPage(const tagTVHD_BASE_INFO* base, int image_count, const tagTVHD_IMAGE_INFO* images,
                                  int convert_count, const tagTVHD_CONVERT_INFO* converts) {
  if (m_repeat_mode == 0) ++m_page_no;
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  DumpSTR(m_api_log, "[TVHD_StartPage]\n");
  m_log.DumpBaseInfoSt(m_api_log, base, 0);
  m_log.DumpImageInfoSt(m_api_log, image_count, images, 0);
  m_log.DumpConvInfoSt(m_api_log, convert_count, converts, 0);
}

void CDebugLog::DumpAPI_EndPage(int terminate) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[TVHD_EndPage]\n\t terminate = %d\n", terminate);
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_StartRepeatMode() {
  m_repeat_mode = 1;
  ++m_page_no;
  m_repeat_count = 1;
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_StartRepeatMode]\n");
}

void CDebugLog::DumpAPI_DoRepeat() {
  ++m_repeat_count;
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_DoRepeat]\n");
}

void CDebugLog::DumpAPI_EndRepeatMode() {
  m_repeat_mode = 0;
  m_repeat_count = 0;
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_EndRepeatMode]\n");
}

void CDebugLog::DumpAPI_BandOut(int area_count, const tagTVHD_AREA_INFO* areas, int bitmap_count,
                                const tagTVHD_BANDBMP_INFO* bitmaps) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  DumpSTR(m_api_log, "[TVHD_BandOut]\n");
  DumpAreaInfoSt(area_count, areas);
  DumpBandBmpInfoSt(bitmap_count, bitmaps);
  if (IsLogLevel(LOG_LEVEL_INPUT_IMAGE)) WriteImage1(bitmap_count, bitmaps, row_count(areas, area_count));
}

void CDebugLog::DumpAPI_BandOut2(int area_count, const tagTVHD_AREA_INFO* areas, int bitmap_count,
                                 const tagTVHD_BANDBMP_INFO_2* bitmaps, int image_count,
                                 const tagTVHD_IMAGE_INFO* images) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  DumpSTR(m_api_log, "[TVHD_BandOut2]\n");
  DumpAreaInfoSt(area_count, areas);
  DumpBandBmpInfo2St(bitmap_count, bitmaps, image_count, images);
  if (IsLogLevel(LOG_LEVEL_INPUT_IMAGE)) {
    WriteImage2(bitmap_count, bitmaps, row_count(areas, area_count), image_count, images);
  }
}

void CDebugLog::DumpAPI_HtBandOutIA() {
  if (IsLogLevel(LOG_LEVEL_API)) DumpSTR(m_api_log, "[TVHD_HtBandOutIA]\n");
}

void CDebugLog::DumpAPI_SetValue(int id, const void* value, int count, int kind, const char* name) {
  DumpValueEntry("[TVHD_SetValue]\n", LOG_LEVEL_API, id, value, count, false, nullptr, kind, name);
}

void CDebugLog::DumpAPI_GetValue(int id, const void* value, const int* count, int kind, const char* name) {
  DumpValueEntry("[TVHD_GetValue]\n", LOG_LEVEL_API, id, value, 0, true, count, kind, name);
}

void CDebugLog::DumpAPI_PrvSetValue(int id, const void* value, int count, int kind, const char* name) {
  DumpValueEntry("[TVHD_PrvSetValue]\n", LOG_LEVEL_PRIVATE_API, id, value, count, false, nullptr, kind, name);
}

void CDebugLog::DumpAPI_PrvGetValue(int id, const void* value, const int* count, int kind, const char* name) {
  DumpValueEntry("[TVHD_PrvGetValue]\n", LOG_LEVEL_PRIVATE_API, id, value, 0, true, count, kind, name);
}

namespace {

void add_list(LogText& text, const char* list_name, const int* values, const int* count) {
  if (count == nullptr) {
    text.Add("\t p_data_num = NULL\n");
  } else {
    text.Add("\t p_data_num = %d\n", *count);
  }
  if (values == nullptr) {
    text.Add("\t %s = NULL\n", list_name);
    return;
  }
  const int n = count != nullptr ? *count : 0;
  for (int i = 0; i < n; ++i) text.Add("\t %s[%d] = %d\n", list_name, i, values[i]);
}

}  // namespace

void CDebugLog::DumpAPI_EnumPmIndex(const int* indexes, const int* count) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[TVHD_EnumPmIndex]\n");
  add_list(text, "p_pm_index", indexes, count);
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_EnumPmInfoID(const int* ids, const int* count) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[TVHD_EnumPmInfoID]\n");
  add_list(text, "p_param_id", ids, count);
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_GetPmInfoValue(int print_mode, int id, const int* values, const int* count) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("[TVHD_GetPmInfoValue]\n");
  text.Add("\t pmindex = %d\n", print_mode);
  text.Add("\t param_id = %d\n", id);
  add_list(text, "p_value", values, count);
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_ReturnCode(int32_t code) {
  if (!IsLogLevel(LOG_LEVEL_API)) return;
  LogText text;
  text.Add("\t return_code = %Xh(%d)\n\n", static_cast<unsigned>(code), static_cast<int>(code));
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpAPI_PrvReturnCode(int32_t code) {
  if (!IsLogLevel(LOG_LEVEL_PRIVATE_API)) return;
  LogText text;
  text.Add("\t return_code = %Xh(%d)\n\n", static_cast<unsigned>(code), static_cast<int>(code));
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpCallback(const char* header, const char* path, uint32_t level, unsigned char* const* data,
                             int ink_count, const int* ink_order, const tagTVHD_RECT* rect, int bits_per_pixel,
                             int bytes_per_line, int layer) {
  if (IsLogLevel(level)) {
    LogText text;
    text.Add("%s", header);
    for (int i = 0; data != nullptr && i < ink_count && i < TVHD_INK_NUM_MAX; ++i) {
      text.Add("\t pp_data[%d] = %X\n", i, LogText::Pointer(data[i]));
    }
    text.Add("\t ink_num = %d\n", ink_count);
    text.Add("\t p_ink_order = ");
    for (int i = 0; ink_order != nullptr && i < ink_count && i < TVHD_INK_NUM_MAX; ++i) text.Add("%d ", ink_order[i]);
    text.Add("\n");
    if (rect != nullptr) {
      text.Add("\t p_data_rect = {left = %d, top = %d, right = %d, bottom = %d}\n", rect->left, rect->top,
               rect->right, rect->bottom);
    }
    text.Add("\t bit_per_pixel = %d\n", bits_per_pixel);
    text.Add("\t bytes_for_next_line = %d\n", bytes_per_line);
    text.Add("\t layer_number = %d\n", layer);
    text.Add("\n");
    DumpSTR(path, text.c_str());
  }
  const uint32_t image_level = level == LOG_LEVEL_API ? LOG_LEVEL_INPUT_IMAGE : level;
  if (IsLogLevel(image_level) && rect != nullptr) {
    WriteHalftone(layer, ink_count, data, bytes_per_line, rect->bottom - rect->top);
  }
}

void CDebugLog::DumpAPI_CallbackHalftone(unsigned char* const* data, int ink_count, const int* ink_order,
                                         const tagTVHD_RECT* rect, int bits_per_pixel, int bytes_per_line,
                                         int layer) {
  DumpCallback("CallBack_Halftone\n", m_halftone_log, LOG_LEVEL_API, data, ink_count, ink_order, rect,
               bits_per_pixel, bytes_per_line, layer);
}

void CDebugLog::DumpAPI_CallbackInkAmount(unsigned char* const* data, int ink_count, const int* ink_order,
                                          const tagTVHD_RECT* rect, int bits_per_pixel, int bytes_per_line,
                                          int layer) {
  DumpCallback("CallBack_InkAmount\n", m_ink_amount_log, LOG_LEVEL_PRIVATE_API, data, ink_count, ink_order, rect,
               bits_per_pixel, bytes_per_line, layer);
}

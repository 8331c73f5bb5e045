#pragma once

// CDebugLog: the debug log of one plug-in instance. Over its CLog (folder,
// prefix, level bits, error log) it writes the trace of every interface call,
// the page and band structures, the callback traces and raw dumps of bands
// and halftone data. Everything is off unless a private log folder is set.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "sdk/common/log.h"
#include "sdk/common/tvhd_page.h"

class CDebugLog {
 public:
  static constexpr size_t kPathSize = CLog::kPathSize;

  CDebugLog();

  int SetDataPath(const char* folder);
  int SetImagePath(const char* folder) { return m_log.SetImagePath(folder); }
  const char* GetImagePath() const { return m_log.GetImagePath(); }
  void SetLogLevel(uint32_t bits) { m_log.SetLogLevel(bits); }
  int IsLogLevel(uint32_t bits) const { return m_log.IsLogLevel(bits); }
  const char* GetErrMessagePointer() const { return m_log.GetErrMessagePointer(); }
  void ClearErrMessage() { m_log.ClearErrMessage(); }
  // Appends to the error log and keeps the first text since the last clear.
  void DumpErrSTR(const char* text) { m_log.DumpErrSTR(text, nullptr); }
  // Formats an error message into the caller's `buffer` and, with a log,
  // records it as above; returns `code`, so failures read
  // `return Report(...)`.
  static int32_t Report(CDebugLog* log, char* buffer, size_t size, int32_t code, const char* format, va_list args)
      __attribute__((format(printf, 5, 0)));
  CLog* GetLogPtr() { return &m_log; }
  int32_t GetPageNo() const { return m_page_no; }
  int32_t GetRepeatCount() const { return m_repeat_count; }

  const char* GetApiLogPath() const { return m_api_log; }
  const char* GetHalftoneLogPath() const { return m_halftone_log; }
  const char* GetInkAmountLogPath() const { return m_ink_amount_log; }
  const char* GetTableLogPath() const { return m_table_log; }

  void DumpSTR(const char* path, const char* text);
  void DumpSTR(const char* text, COSFile* file) { m_log.DumpSTR(text, file, 0); }
  void DumpCR(const char* path) { DumpSTR(path, "\n"); }
  void DumpCR(COSFile* file) { m_log.DumpCR(file); }
  COSFile* DumpOpenTableFile();
  void DumpCloseFile(COSFile* file) { m_log.DumpCloseFile(file); }
  void DumpSINT32(const int32_t* v, int32_t n, COSFile* f) { m_log.DumpSINT32(v, n, f); }
  void DumpSINT32x(const int32_t* v, int32_t n, COSFile* f) { m_log.DumpSINT32x(v, n, f); }
  void DumpSINT16(const int16_t* v, int32_t n, COSFile* f) { m_log.DumpSINT16(v, n, f); }
  void DumpSINT64(const int64_t* v, int32_t n, COSFile* f) { m_log.DumpSINT64(v, n, f); }
  void DumpDOUBLE(const double* v, int32_t n, COSFile* f) { m_log.DumpDouble(v, n, f); }
  void DumpUINT8(const uint8_t* v, int32_t n, COSFile* f) { m_log.DumpUINT8(v, n, f); }

  // Dump file names: prefix, page, repeat (when above 0), index, channel
  // (when 0 or more), ".dat".
  void GetImgFilename(char* buffer, size_t size, int index, int channel) const;
  void GetHtoFilename(char* buffer, size_t size, int index, int channel) const;

  void WriteImage1(int count, const tagTVHD_BANDBMP_INFO* bitmaps, int rows);
  void WriteImage2(int count, const tagTVHD_BANDBMP_INFO_2* bitmaps, int rows, int image_count,
                   const tagTVHD_IMAGE_INFO* images);
  void WriteHalftone(int layer, int ink_count, unsigned char* const* data, int bytes_per_line, int rows);

  void DumpAreaInfoSt(int count, const tagTVHD_AREA_INFO* areas);
  void DumpBandBmpInfoSt(int count, const tagTVHD_BANDBMP_INFO* bitmaps);
  void DumpBandBmpInfo2St(int count, const tagTVHD_BANDBMP_INFO_2* bitmaps, int image_count,
                          const tagTVHD_IMAGE_INFO* images);

  // Interface trace, one entry per call.
  void DumpAPI_CreateInstance(const char* ini_path);
  void DumpAPI_CreateInstance2(const char* ini_path, int spool_type);
  void DumpAPI_DeleteInstance();
  void DumpAPI_StartJob();
  void DumpAPI_EndJob();
  void DumpAPI_StartPage(const tagTVHD_BASE_INFO* base, int image_count, const tagTVHD_IMAGE_INFO* images,
                         int convert_count, const tagTVHD_CONVERT_INFO* converts);
  void DumpAPI_EndPage(int terminate);
  void DumpAPI_StartRepeatMode();
  void DumpAPI_DoRepeat();
  void DumpAPI_EndRepeatMode();
  void DumpAPI_BandOut(int area_count, const tagTVHD_AREA_INFO* areas, int bitmap_count,
                       const tagTVHD_BANDBMP_INFO* bitmaps);
  void DumpAPI_BandOut2(int area_count, const tagTVHD_AREA_INFO* areas, int bitmap_count,
                        const tagTVHD_BANDBMP_INFO_2* bitmaps, int image_count, const tagTVHD_IMAGE_INFO* images);
  void DumpAPI_HtBandOutIA();
  // `kind` is the parameter's value kind, `name` its name or none.
  void DumpAPI_SetValue(int id, const void* value, int count, int kind, const char* name);
  void DumpAPI_GetValue(int id, const void* value, const int* count, int kind, const char* name);
  void DumpAPI_PrvSetValue(int id, const void* value, int count, int kind, const char* name);
  void DumpAPI_PrvGetValue(int id, const void* value, const int* count, int kind, const char* name);
  void DumpAPI_EnumPmIndex(const int* indexes, const int* count);
  void DumpAPI_EnumPmInfoID(const int* ids, const int* count);
  void DumpAPI_GetPmInfoValue(int print_mode, int id, const int* values, const int* count);
  void DumpAPI_ReturnCode(int32_t code);
  void DumpAPI_PrvReturnCode(int32_t code);
  void DumpAPI_CallbackHalftone(unsigned char* const* data, int ink_count, const int* ink_order,
                                const tagTVHD_RECT* rect, int bits_per_pixel, int bytes_per_line, int layer);
  void DumpAPI_CallbackInkAmount(unsigned char* const* data, int ink_count, const int* ink_order,
                                 const tagTVHD_RECT* rect, int bits_per_pixel, int bytes_per_line, int layer);

 private:
  void DumpValueEntry(const char* header, uint32_t level, int id, const void* value, int count, bool get_form,
                      const int* get_count, int kind, const char* name);
  void DumpCallback(const char* header, const char* path, uint32_t level, unsigned char* const* data, int ink_count,
                    const int* ink_order, const tagTVHD_RECT* rect, int bits_per_pixel, int bytes_per_line,
                    int layer);
  void DumpFileName(char* buffer, size_t size, const char* prefix, char letter, int index, int channel) const;
  void AppendRows(const char* path, const unsigned char* first, int bytes_per_line, int rows);

  CLog m_log;
  int32_t m_repeat_count = 0;
  int32_t m_page_no = 0;
  int32_t m_repeat_mode = 0;
  char m_api_log[kPathSize] = {};
  char m_halftone_log[kPathSize] = {};
  char m_ink_amount_log[kPathSize] = {};
  char m_table_log[kPathSize] = {};
  char m_image_dump_prefix[kPathSize] = {};
  char m_halftone_dump_prefix[kPathSize] = {};
};

#pragma once

// CCorvoHandle: the object behind one TVHD_ handle. It reads modules.ini,
// loads the print-mode index, fills the parameter table, settles the spool
// type, creates the job control that matches it, and then carries every
// interface call: it checks the call against the state machine, validates
// the page and pushes its settings into the parameters, hands pages and
// bands to the job control, and keeps the record that TVHD_GetErrDetails
// returns. The C functions are thin wrappers around its methods.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/debug_log/time_measurement.h"
#include "sdk/head_driver/instance/corvo_state.h"
#include "sdk/head_driver/job_control/job_control.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/prt_info.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/plugin_series.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

class CCorvoHandle {
 public:
  static constexpr size_t kMessageSize = 2048;

  explicit CCorvoHandle(TvhdSeries series = TvhdSeries::RU54);
  virtual ~CCorvoHandle();
  CCorvoHandle(const CCorvoHandle&) = delete;
  CCorvoHandle& operator=(const CCorvoHandle&) = delete;

  int32_t CreateInstance(const char* ini_path, void* spool_func, void* context);
  int32_t CreateInstance2(const char* ini_path, int32_t spool_type, void* spool_func, void* context);
  int32_t DeleteInstance();
  int32_t StartJob();
  int32_t EndJob();
  int32_t StartPage(tagTVHD_BASE_INFO* base, int32_t image_num, tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                    tagTVHD_CONVERT_INFO* converts);
  int32_t EndPage(int32_t terminate);
  int32_t BandOut1(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num, tagTVHD_BANDBMP_INFO* bitmaps);
  int32_t BandOut2(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num, tagTVHD_BANDBMP_INFO_2* bitmaps,
                   uint32_t flags);
  int32_t HtBandOutIA(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                      tagTVHD_BANDBMP_INFO_2* bitmaps, uint32_t flags);
  int32_t GetValueWriteBack(int32_t public_id, void* value, int32_t* value_num);
  int32_t PrvGetValueWriteBack(int32_t id, void* value, int32_t* value_num);
  int32_t SetValue(int32_t public_id, void* value, int32_t value_num);
  int32_t PrvSetValue(int32_t id, void* value, int32_t value_num);
  // The instance's own read: the count and a pointer to the stored values.
  int32_t GetValue(int32_t id, void** value, int32_t* count);
  int32_t EnumPmIndex(int32_t* pm_index, int32_t* data_num);
  int32_t EnumPmInfoID(int32_t* param_id, int32_t* data_num);
  int32_t GetPmInfoValue(int32_t pm_index, int32_t public_id, void* value, int32_t* data_num);
  int32_t GetErrDetails(int32_t* stage, int32_t* detail, char** message);
  int32_t PrepareReqResource();
  int32_t ReqResourece(int32_t index, unsigned char* buffer, int32_t* size);
  int32_t StartRepeatMode();
  int32_t DoRepeat();
  int32_t EndRepeatMode();
  virtual int32_t GetColorConvertData(uint8_t* buffer, const void* key);
  virtual int32_t GetDoubleGamma(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t n);
  int32_t GetImageInfo(tagTVHD_IMAGE_INFO** images);

  // Keeps the stage and detail fields of a call's result.
  void RecordResult(int32_t code);
  CDebugLog& Log() { return m_log; }
  CPRTInfoSet& Parameters() { return m_set; }
  CCorvoStructCTRL& PageStructure() { return m_ctrl; }
  IJobControl* JobControl() { return m_job.get(); }
  int32_t GetState() const { return m_state.GetState(); }
  int32_t GetSpoolType() const { return m_spool_type; }

 private:
  int32_t Fail(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void LogText(const char* text);
  int32_t ResolveSpoolType(void* spool_func);
  int32_t CreateJobControl();
  int32_t SetupInternalParameters(tagTVHD_BASE_INFO* base, int32_t image_num, const tagTVHD_IMAGE_INFO* images,
                                  int32_t conv_num, const tagTVHD_CONVERT_INFO* converts);
  int32_t SetWhiteUsageFlag(int32_t image_num, const tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                            const tagTVHD_CONVERT_INFO* converts);
  void SetRenderingIntent(const tagTVHD_IMAGE_INFO* images, int32_t conv_num, const tagTVHD_CONVERT_INFO* converts);
  int32_t ReplaceJobControlIfNeeded();
  int32_t SplitThumbnails();
  int32_t JoinThumbnails();
  int32_t BandOutShared(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                        tagTVHD_BANDBMP_INFO_2* bitmaps, uint32_t flags);
  int32_t GetInkSetOfPrintMode(int32_t pm_index, int32_t id, void* value, int32_t* data_num);
  void TimeStamp(const char* text) { m_time.GetTime(text); }

  TvhdSeries m_series;
  CCorvoStructCTRL m_ctrl;
  CPRTInfoSet m_set;
  CDebugLog m_log;
  CPRTInfo m_table;
  CPrintModeControl m_control;
  char m_message[kMessageSize] = {};
  CCorvoState m_state;
  std::unique_ptr<IJobControl> m_job;
  int32_t m_stage = 0;
  int32_t m_detail = 0;
  int32_t m_bitmap_limit = 0;
  CTimeMeasurement m_time;
  int32_t m_spool_type = -1;
};

#pragma once

// CPrintData: the base of the print-data writers. It owns what every writer
// needs: the output spooler that carries bytes back to the caller, the
// printer-command sender that emits the command phases of the printer-command
// resource, and the ink-consumption estimator. It decides at which points of
// a job which command phase is sent, tracks the page mode (cut paper,
// banner, colorbase), repeat mode and abandoned pages, and forwards
// parameter access to the instance's parameter set.

#include <cstdint>
#include <memory>

#include "sdk/head_driver/print_data/ht_output_set.h"
#include "sdk/head_driver/print_data/ink_estimate.h"

class CCmd;
class CCorvoStructCTRL;
class CDebugLog;
class COutputSpooler;
class CPRTInfoSet;

// Output phases of the spooler.
enum : uint32_t {
  OUTPUT_PHASE_JOB = 100,
  OUTPUT_PHASE_REPEAT = 200,
  OUTPUT_PHASE_PAGE_SETUP = 210,
  OUTPUT_PHASE_PAGE = 220,
  OUTPUT_PHASE_RASTER = 221,
};

// Page modes of parameter 777.
enum : int32_t {
  PAGE_MODE_CUT_PAPER = 0,
  PAGE_MODE_BANNER = 1,
  PAGE_MODE_COLORBASE = 2,
};

class CPrintData {
 public:
  static constexpr size_t kMessageSize = 2048;

  CPrintData();
  virtual ~CPrintData();
  CPrintData(const CPrintData&) = delete;
  CPrintData& operator=(const CPrintData&) = delete;

  // The writer of a spool type: 5 TVR3, 6 the DTF file, 7 the UV file, any
  // other TVR2. None when memory runs out.
  static CPrintData* Create(int32_t spool_type, int32_t count, const int32_t* values);

  virtual int32_t CreateInstance(int32_t spool_type, void* callback, void* context);
  virtual int32_t StartJob();
  virtual int32_t StartPage(CCorvoStructCTRL* ctrl, int32_t ink_count, const int32_t* resource_inks,
                            const int8_t* halftone_inks, void* unused, int32_t page_mode);
  virtual int32_t SetPreInitCommand();
  virtual int32_t EndPage(int32_t page_end, int32_t page_mode);
  virtual int32_t EndJob();
  virtual int32_t DeleteInstance();
  virtual int32_t SetValue(int32_t id, const void* values, int32_t count, int32_t flag);
  virtual int32_t GetValueWriteBack(int32_t id, void* buffer, int32_t* count, int32_t flag);
  virtual int32_t GetValue(int32_t id, void** value, int32_t flag);
  virtual int32_t GetValueNum(int32_t id, int32_t* count, int32_t flag);
  virtual int32_t StartRepeatMode();
  virtual int32_t DoRepeat();
  virtual int32_t EndRepeatMode();
  virtual void SetCorvoStruct(CCorvoStructCTRL* ctrl) { m_ctrl = ctrl; }
  virtual void SetDebugLog(CDebugLog* log) { m_log = log; }
  virtual void SetPRTInfoSet(CPRTInfoSet* set) { m_set = set; }
  virtual bool IsEnableDotCount();
  virtual bool IsEnableCommandCreate();
  virtual bool IsEnableCommandOut();
  virtual int32_t PreStartPage(CCorvoStructCTRL*) { return 0; }
  // A band from the halftone stage; `last` is 1 for what the stage still
  // held at the end of the page.
  virtual int32_t CreatePrintData(CHTOutputSet& set, int32_t ink_count, const int32_t* ink_codes, int32_t last);
  // A band supplied as images (TVR3).
  virtual int32_t CreatePrintData(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
                                  tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t image_count,
                                  tagTVHD_IMAGE_INFO* images, int32_t last);
  virtual int32_t ReleaseObjects();
  virtual int32_t FlushMicroWeave() { return 0; }
  virtual int32_t SkipVPos(int32_t, int32_t) { return 0; }
  virtual void SetBandOutArea(const tagTVHD_AREA_INFO* areas);
  virtual int32_t GetRemaindMlhtData() { return 0; }
  virtual int32_t InitializeInkAmount(int32_t keep, int32_t job_start);
  virtual int32_t InitializeDotCount(int32_t ink_count, const int32_t* resource_inks, const int8_t* halftone_inks);
  virtual bool IsEnableCalcInkAmount();
  virtual int32_t CalcInkAmount();
  virtual int32_t DoDotCount(HT_DO_OUTPUT_ST* outputs, int32_t group_count);

  // Parameters changed since the last page (1 after the job starts and after
  // each change, 0 after each page start).
  void UpdateParam(int32_t flag) { m_params_changed = flag; }
  int32_t CustomizeOutGroupInfo(CCorvoStructCTRL* ctrl);
  int32_t InitializeInkEstimate();
  int32_t TerminateInkEstimate();
  int32_t GetInkAmount(void* values, int32_t* count);
  static int32_t GetInkPosition(int32_t count, const int32_t* list, int32_t code);

  COutputSpooler* GetSpooler() const { return m_spooler.get(); }
  CCmd* GetCmd() const { return m_cmd.get(); }
  CInkEstimate* GetInkEstimate() const { return m_estimate.get(); }
  int32_t IsRepeat() const { return m_repeat; }
  int32_t IsPageOpen() const { return m_page_open; }

 protected:
  // Sends command phase `phase` in output phase `output`, when commands are
  // output and a sender exists.
  int32_t SendPhase(int32_t phase, uint32_t output);
  int32_t Log(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Flushes the spooler: 0, or 0xd000000 when the sender failed.
  int32_t FlushSpooler();
  int32_t MarkApiEntry();

  CPRTInfoSet* m_set = nullptr;
  int32_t m_resource_inks[TVHD_INK_NUM_MAX] = {};
  int8_t m_halftone_inks[TVHD_INK_NUM_MAX] = {};
  std::unique_ptr<COutputSpooler> m_spooler;
  std::unique_ptr<CCmd> m_cmd;
  CCorvoStructCTRL* m_ctrl = nullptr;
  int32_t m_params_changed = 0;
  int32_t m_first_page = 0;
  int32_t m_repeat = 0;
  int32_t m_page_in_repeat = 0;
  int32_t m_page_open = 0;
  int32_t m_first_layer_pending = 0;
  CDebugLog* m_log = nullptr;
  char m_message[kMessageSize] = {};
  std::unique_ptr<CInkEstimate> m_estimate;
  int32_t m_out_inks[TVHD_INK_NUM_MAX] = {};
  int32_t m_out_ink_num = 0;
  int32_t m_conv_index[10] = {};
  int32_t m_conv_inks[10][TVHD_INK_NUM_MAX] = {};
  int32_t m_conv_ink_num[10] = {};
};

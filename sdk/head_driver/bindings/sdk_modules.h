#pragma once

// The plug-in links none of the other SDK libraries: it loads each one at
// run time from the path modules.ini gives and reaches its exported
// functions through one binding object per library. Each binding is a thin
// forwarder: it opens the library, looks the entry points up by name, checks
// that the ones it needs are there, and then passes every call through with
// the library's result unchanged.

#include <cstdint>

#include "sdk/common/htif_types.h"
#include "sdk/common/os_module.h"

// The microweave library's blocks; their layout belongs to that library and
// to the writer that fills them, the binding only passes them on.
struct tagMW_INIT_PARAM_ST;
struct tagMW_DO_PARAM_ST;
typedef struct tagMW_INIT_PARAM_ST MW_INIT_PARAM_ST;
typedef struct tagMW_DO_PARAM_ST MW_DO_PARAM_ST;

// Results of Open.
enum : int32_t {
  SDK_MODULE_OPEN_OK = 0,
  SDK_MODULE_LOAD_FAILED = -1,
  SDK_MODULE_ENTRY_MISSING = -2,
};

// The halftone library: 26 HTIF_* functions, every one required.
class CHTModule : public COSModuleBase {
 public:
  explicit CHTModule(const char* path) : COSModuleBase(path) {}
  int Open() override;

  int32_t Initialize(void** handle, HT_INIT_PARAM_ST* param) const;
  int32_t StartPage(void* handle, int* switches) const;
  int32_t GetInkBufferSize(void* handle, unsigned* size, int lines, int inks) const;
  int32_t GetOutputBufferSize(void* handle, unsigned* size, int lines, int inks) const;
  int32_t GetInputBufferSize(void* handle, unsigned* size, int lines) const;
  int32_t GetInputBufferExpansion(void* handle, int* factor) const;
  int32_t GetIntentBufferSize(void* handle, unsigned* size, int lines) const;
  int32_t GetCCCBufferSize(void* handle, unsigned* size, int lines) const;
  int32_t GetSlut(void* handle, int* size, unsigned char** table) const;
  int32_t GetOutBufSizeInHtBuf(void* handle, int* size, int* lines) const;
  int32_t SetVPosition(void* handle, int position) const;
  int32_t GetUnprocessedLineNum(void* handle, int* lines) const;
  int32_t DoConvertColor(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const;
  int32_t DoHalftone(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const;
  int32_t Remaind(void* handle, HT_DO_OUTPUT_ST* output) const;
  int32_t Remaind(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const;
  int32_t EndPage(void* handle) const;
  int32_t Terminate(void* handle, HT_TERM_PARAM_ST* param) const;
  int32_t GetColorConvertData(void* handle, unsigned char* out, const void* colour) const;
  int32_t GetDoubleGamma(void* handle, int count, int* at0, int* at255) const;
  int32_t GetDoubleGamma(void* handle, int* lut0, int* lut255, int* at0, int* at255, int count) const;
  int32_t GetProcessLine(void* handle, int* lines) const;
  int32_t GetInkOrder(void* handle, int* count, signed char** order) const;
  int32_t GetMsshtInfo(void* handle, int* levels, int* heads) const;

  using InitializeFn = int (*)(void**, HT_INIT_PARAM_ST*);
  using HandleFn = int (*)(void*);
  using IntOutFn = int (*)(void*, int*);
  using IntInFn = int (*)(void*, int);
  using SizeLinesInksFn = int (*)(void*, unsigned*, int, int);
  using SizeLinesFn = int (*)(void*, unsigned*, int);
  using BandFn = int (*)(void*, HT_DO_PARAM_ST*, HT_DO_OUTPUT_ST*);
  using RemaindNormalFn = int (*)(void*, HT_DO_OUTPUT_ST*);
  using TerminateFn = int (*)(void*, HT_TERM_PARAM_ST*);
  using ReInitCheckFn = int (*)(void*, HT_INIT_PARAM_ST*, int*);
  using ColorConvertFn = int (*)(void*, unsigned char*, const void*);
  using DoubleGammaFn = int (*)(void*, int, int*, int*);
  using DoubleGammaOrgFn = int (*)(void*, int*, int*, int*, int*, int);
  using TwoIntsOutFn = int (*)(void*, int*, int*);
  using InkOrderFn = int (*)(void*, int*, signed char**);
  using SlutFn = int (*)(void*, int*, unsigned char**);
  using StartPageFn = int (*)(void*, int*);

 private:
  InitializeFn m_initialize = nullptr;
  StartPageFn m_start_page = nullptr;
  SizeLinesInksFn m_get_ink_buffer_size = nullptr;
  SizeLinesInksFn m_get_output_buffer_size = nullptr;
  IntOutFn m_get_v_position = nullptr;
  IntInFn m_set_v_position = nullptr;
  IntOutFn m_get_unprocessed_line_num = nullptr;
  BandFn m_do_convert_color = nullptr;
  BandFn m_do_halftone = nullptr;
  RemaindNormalFn m_remaind_normal = nullptr;
  HandleFn m_end_page = nullptr;
  TerminateFn m_terminate = nullptr;
  ReInitCheckFn m_re_init_check = nullptr;
  ColorConvertFn m_get_color_convert_data = nullptr;
  DoubleGammaFn m_get_double_gamma = nullptr;
  DoubleGammaOrgFn m_get_double_gamma_org = nullptr;
  TwoIntsOutFn m_get_out_buf_size_in_ht_buf = nullptr;
  IntOutFn m_get_process_line = nullptr;
  InkOrderFn m_get_ink_order = nullptr;
  TwoIntsOutFn m_get_mssht_info = nullptr;
  BandFn m_remaind_stacked = nullptr;
  SizeLinesFn m_get_input_buffer_size = nullptr;
  SizeLinesFn m_get_intent_buffer_size = nullptr;
  SizeLinesFn m_get_ccc_buffer_size = nullptr;
  IntOutFn m_get_input_buffer_expansion = nullptr;
  SlutFn m_get_slut = nullptr;
};

// The microweave library: five MWIF_* functions, every one required.
class CWVRCModule : public COSModuleBase {
 public:
  explicit CWVRCModule(const char* path) : COSModuleBase(path) {}
  int Open() override;

  int32_t Initialize(void** handle, MW_INIT_PARAM_ST* param) const;
  int32_t DoMicroWeave(void* handle, MW_DO_PARAM_ST* param) const;
  // The flag (1 at the end of a job, 0 when the writer is released) is
  // passed along unchanged.
  int32_t Terminate(void* handle, int flag) const;
  int32_t Flush(void* handle) const;

 private:
  int (*m_initialize)(void**, MW_INIT_PARAM_ST*) = nullptr;
  int (*m_do_micro_weave)(void*, MW_DO_PARAM_ST*) = nullptr;
  int (*m_move_down)(void*, int, int) = nullptr;
  int (*m_terminate)(void*, int) = nullptr;
  int (*m_flush)(void*) = nullptr;
};

// The dot-count library: eleven An* functions, the last two (repeat mode)
// optional. The binding owns the library's instance handle. Every failure
// is 0x7f000000, whatever the library returned.
class CANModule : public COSModuleBase {
 public:
  explicit CANModule(const char* path) : COSModuleBase(path) {}
  ~CANModule() override;
  int Open() override;

  int32_t CreatInstance(const char* resource_path);
  int32_t DeleteInstance();
  int32_t StartJob();
  int32_t EndJob();
  int32_t StartPage();
  int32_t EndPage();
  int32_t SetValue(int32_t id, void* values, int32_t count);
  int32_t GetValue(int32_t id, void* buffer, int32_t* count);
  int32_t AddDotCount(int32_t count, unsigned long long* counts);
  int32_t StartRepeatMode();
  int32_t EndRepeatMode();
  int32_t DoRepeat() { return 0; }

  void* GetInstance() const { return m_instance; }
  int32_t IsRepeatMode() const { return m_repeat_mode; }

 private:
  static int32_t Check(int result) { return result == 0 ? 0 : 0x7F000000; }

  void* m_instance = nullptr;
  int (*m_create_instance)(void**, const char*) = nullptr;
  int (*m_delete_instance)(void*) = nullptr;
  int (*m_start_job)(void*) = nullptr;
  int (*m_end_job)(void*) = nullptr;
  int (*m_start_page)(void*) = nullptr;
  int (*m_end_page)(void*) = nullptr;
  int (*m_set_value)(void*, int, void*, int) = nullptr;
  int (*m_get_value)(void*, int, void*, int*) = nullptr;
  int (*m_add_dot_count)(void*, int, unsigned long long*) = nullptr;
  int (*m_start_repeat_mode)(void*) = nullptr;
  int (*m_end_repeat_mode)(void*) = nullptr;
  int32_t m_repeat_mode = 0;
};

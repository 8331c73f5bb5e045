#include "sdk/head_driver/bindings/sdk_modules.h"

#include "sdk/common/result_code.h"

namespace {

template <typename Fn>
void bind(const COSModuleBase& module, const char* name, Fn* entry) {
  *entry = reinterpret_cast<Fn>(module.GetAPIPointer(name));
}

// A forwarder called without its entry point (the binding was never opened)
// answers as an internal failure instead of jumping through null.
template <typename Fn, typename... Args>
int32_t forward(Fn fn, Args... args) {
  return fn != nullptr ? fn(args...) : TVHD_ERR_UNKNOWN;
}

}  // namespace

// ---- halftone library

int CHTModule::Open() {
  if (Load() == nullptr) return SDK_MODULE_LOAD_FAILED;
  // Every entry point is looked up before any is checked.
  bind(*this, "HTIF_Initialize", &m_initialize);
  bind(*this, "HTIF_StartPage", &m_start_page);
  bind(*this, "HTIF_GetInkBufferSize", &m_get_ink_buffer_size);
  bind(*this, "HTIF_GetOutputBufferSize", &m_get_output_buffer_size);
  bind(*this, "HTIF_GetVPosition", &m_get_v_position);
  bind(*this, "HTIF_SetVPosition", &m_set_v_position);
  bind(*this, "HTIF_GetUnprocessedLineNum", &m_get_unprocessed_line_num);
  bind(*this, "HTIF_DoConvertColor", &m_do_convert_color);
  bind(*this, "HTIF_DoHalftone", &m_do_halftone);
  bind(*this, "HTIF_RemaindNormal", &m_remaind_normal);
  bind(*this, "HTIF_EndPage", &m_end_page);
  bind(*this, "HTIF_Terminate", &m_terminate);
  bind(*this, "HTIF_ReInitCheck", &m_re_init_check);
  bind(*this, "HTIF_GetColorConvertData", &m_get_color_convert_data);
  bind(*this, "HTIF_GetDoubleGamma", &m_get_double_gamma);
  bind(*this, "HTIF_GetDoubleGammaOrg", &m_get_double_gamma_org);
  bind(*this, "HTIF_GetOutBufSizeInHtBuf", &m_get_out_buf_size_in_ht_buf);
  bind(*this, "HTIF_GetProcessLine", &m_get_process_line);
  bind(*this, "HTIF_GetInkOrder", &m_get_ink_order);
  bind(*this, "HTIF_GetMsshtInfo", &m_get_mssht_info);
  bind(*this, "HTIF_RemaindStacked", &m_remaind_stacked);
  bind(*this, "HTIF_GetInputBufferSize", &m_get_input_buffer_size);
  bind(*this, "HTIF_GetIntentBufferSize", &m_get_intent_buffer_size);
  bind(*this, "HTIF_GetCCCBufferSize", &m_get_ccc_buffer_size);
  bind(*this, "HTIF_GetInputBufferExpansion", &m_get_input_buffer_expansion);
  bind(*this, "HTIF_GetSlut", &m_get_slut);
  const void* entries[] = {
      reinterpret_cast<const void*>(m_initialize),
      reinterpret_cast<const void*>(m_start_page),
      reinterpret_cast<const void*>(m_get_ink_buffer_size),
      reinterpret_cast<const void*>(m_get_output_buffer_size),
      reinterpret_cast<const void*>(m_get_v_position),
      reinterpret_cast<const void*>(m_set_v_position),
      reinterpret_cast<const void*>(m_get_unprocessed_line_num),
      reinterpret_cast<const void*>(m_do_convert_color),
      reinterpret_cast<const void*>(m_do_halftone),
      reinterpret_cast<const void*>(m_remaind_normal),
      reinterpret_cast<const void*>(m_end_page),
      reinterpret_cast<const void*>(m_terminate),
      reinterpret_cast<const void*>(m_re_init_check),
      reinterpret_cast<const void*>(m_get_color_convert_data),
      reinterpret_cast<const void*>(m_get_double_gamma),
      reinterpret_cast<const void*>(m_get_double_gamma_org),
      reinterpret_cast<const void*>(m_get_out_buf_size_in_ht_buf),
      reinterpret_cast<const void*>(m_get_process_line),
      reinterpret_cast<const void*>(m_get_ink_order),
      reinterpret_cast<const void*>(m_get_mssht_info),
      reinterpret_cast<const void*>(m_remaind_stacked),
      reinterpret_cast<const void*>(m_get_input_buffer_size),
      reinterpret_cast<const void*>(m_get_intent_buffer_size),
      reinterpret_cast<const void*>(m_get_ccc_buffer_size),
      reinterpret_cast<const void*>(m_get_input_buffer_expansion),
      reinterpret_cast<const void*>(m_get_slut),
  };
  for (const void* entry : entries) {
    if (entry == nullptr) return SDK_MODULE_ENTRY_MISSING;
  }
  return SDK_MODULE_OPEN_OK;
}

int32_t CHTModule::Initialize(void** handle, HT_INIT_PARAM_ST* param) const {
  return forward(m_initialize, handle, param);
}
int32_t CHTModule::StartPage(void* handle, int* switches) const { return forward(m_start_page, handle, switches); }
int32_t CHTModule::GetInkBufferSize(void* handle, unsigned* size, int lines, int inks) const {
  return forward(m_get_ink_buffer_size, handle, size, lines, inks);
}
int32_t CHTModule::GetOutputBufferSize(void* handle, unsigned* size, int lines, int inks) const {
  return forward(m_get_output_buffer_size, handle, size, lines, inks);
}
int32_t CHTModule::GetInputBufferSize(void* handle, unsigned* size, int lines) const {
  return forward(m_get_input_buffer_size, handle, size, lines);
}
int32_t CHTModule::GetInputBufferExpansion(void* handle, int* factor) const {
  return forward(m_get_input_buffer_expansion, handle, factor);
}
int32_t CHTModule::GetIntentBufferSize(void* handle, unsigned* size, int lines) const {
  return forward(m_get_intent_buffer_size, handle, size, lines);
}
int32_t CHTModule::GetCCCBufferSize(void* handle, unsigned* size, int lines) const {
  return forward(m_get_ccc_buffer_size, handle, size, lines);
}
int32_t CHTModule::GetSlut(void* handle, int* size, unsigned char** table) const {
  return forward(m_get_slut, handle, size, table);
}
int32_t CHTModule::GetOutBufSizeInHtBuf(void* handle, int* size, int* lines) const {
  return forward(m_get_out_buf_size_in_ht_buf, handle, size, lines);
}
int32_t CHTModule::SetVPosition(void* handle, int position) const {
  return forward(m_set_v_position, handle, position);
}
int32_t CHTModule::GetUnprocessedLineNum(void* handle, int* lines) const {
  return forward(m_get_unprocessed_line_num, handle, lines);
}
int32_t CHTModule::DoConvertColor(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const {
  return forward(m_do_convert_color, handle, param, output);
}
int32_t CHTModule::DoHalftone(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const {
  return forward(m_do_halftone, handle, param, output);
}
int32_t CHTModule::Remaind(void* handle, HT_DO_OUTPUT_ST* output) const {
  return forward(m_remaind_normal, handle, output);
}
int32_t CHTModule::Remaind(void* handle, HT_DO_PARAM_ST* param, HT_DO_OUTPUT_ST* output) const {
  return forward(m_remaind_stacked, handle, param, output);
}
int32_t CHTModule::EndPage(void* handle) const { return forward(m_end_page, handle); }
int32_t CHTModule::Terminate(void* handle, HT_TERM_PARAM_ST* param) const {
  return forward(m_terminate, handle, param);
}
int32_t CHTModule::GetColorConvertData(void* handle, unsigned char* out, const void* colour) const {
  return forward(m_get_color_convert_data, handle, out, colour);
}
int32_t CHTModule::GetDoubleGamma(void* handle, int count, int* at0, int* at255) const {
  return forward(m_get_double_gamma, handle, count, at0, at255);
}
int32_t CHTModule::GetDoubleGamma(void* handle, int* lut0, int* lut255, int* at0, int* at255, int count) const {
  return forward(m_get_double_gamma_org, handle, lut0, lut255, at0, at255, count);
}
int32_t CHTModule::GetProcessLine(void* handle, int* lines) const {
  return forward(m_get_process_line, handle, lines);
}
int32_t CHTModule::GetInkOrder(void* handle, int* count, signed char** order) const {
  return forward(m_get_ink_order, handle, count, order);
}
int32_t CHTModule::GetMsshtInfo(void* handle, int* levels, int* heads) const {
  return forward(m_get_mssht_info, handle, levels, heads);
}

// ---- microweave library

int CWVRCModule::Open() {
  if (Load() == nullptr) return SDK_MODULE_LOAD_FAILED;
  bind(*this, "MWIF_Initialize", &m_initialize);
  bind(*this, "MWIF_DoMicroWeave", &m_do_micro_weave);
  bind(*this, "MWIF_MoveDown", &m_move_down);
  bind(*this, "MWIF_Terminate", &m_terminate);
  bind(*this, "MWIF_Flush", &m_flush);
  if (m_initialize == nullptr || m_do_micro_weave == nullptr || m_move_down == nullptr || m_terminate == nullptr ||
      m_flush == nullptr) {
    return SDK_MODULE_ENTRY_MISSING;
  }
  return SDK_MODULE_OPEN_OK;
}

int32_t CWVRCModule::Initialize(void** handle, MW_INIT_PARAM_ST* param) const {
  return forward(m_initialize, handle, param);
}
int32_t CWVRCModule::DoMicroWeave(void* handle, MW_DO_PARAM_ST* param) const {
  return forward(m_do_micro_weave, handle, param);
}
int32_t CWVRCModule::Terminate(void* handle, int flag) const { return forward(m_terminate, handle, flag); }
int32_t CWVRCModule::Flush(void* handle) const { return forward(m_flush, handle); }

// ---- dot-count library

CANModule::~CANModule() {
  // An instance still held goes before the library is unloaded.
  if (m_instance != nullptr && m_delete_instance != nullptr) m_delete_instance(m_instance);
  m_instance = nullptr;
}

int CANModule::Open() {
  if (Load() == nullptr) return SDK_MODULE_LOAD_FAILED;
  bind(*this, "AnCreateInstance", &m_create_instance);
  bind(*this, "AnDeleteInstance", &m_delete_instance);
  bind(*this, "AnStartJob", &m_start_job);
  bind(*this, "AnEndJob", &m_end_job);
  bind(*this, "AnStartPage", &m_start_page);
  bind(*this, "AnEndPage", &m_end_page);
  bind(*this, "AnSetValue", &m_set_value);
  bind(*this, "AnGetValue", &m_get_value);
  bind(*this, "AnAddDotCount", &m_add_dot_count);
  bind(*this, "AnStartRepeatMode", &m_start_repeat_mode);
  bind(*this, "AnEndRepeatMode", &m_end_repeat_mode);
  if (m_create_instance == nullptr || m_delete_instance == nullptr || m_start_job == nullptr ||
      m_end_job == nullptr || m_start_page == nullptr || m_end_page == nullptr || m_set_value == nullptr ||
      m_get_value == nullptr || m_add_dot_count == nullptr) {
    return SDK_MODULE_ENTRY_MISSING;
  }
  return SDK_MODULE_OPEN_OK;
}

int32_t CANModule::CreatInstance(const char* resource_path) {
  if (m_create_instance == nullptr) return TVHD_ERR_UNKNOWN;
  if (m_instance != nullptr) {
    if (m_delete_instance != nullptr) m_delete_instance(m_instance);
    m_instance = nullptr;
  }
  return Check(m_create_instance(&m_instance, resource_path));
}

int32_t CANModule::DeleteInstance() {
  if (m_delete_instance == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t code = Check(m_delete_instance(m_instance));
  if (code == 0) m_instance = nullptr;
  return code;
}

int32_t CANModule::StartJob() { return m_start_job != nullptr ? Check(m_start_job(m_instance)) : TVHD_ERR_UNKNOWN; }

int32_t CANModule::EndJob() {
  if (m_end_job == nullptr) return TVHD_ERR_UNKNOWN;
  // Repeat mode is left first; the job is ended whether that worked or not.
  if (m_repeat_mode != 0 && m_end_repeat_mode != nullptr && m_end_repeat_mode(m_instance) == 0) m_repeat_mode = 0;
  return Check(m_end_job(m_instance));
}

int32_t CANModule::StartPage() {
  return m_start_page != nullptr ? Check(m_start_page(m_instance)) : TVHD_ERR_UNKNOWN;
}

int32_t CANModule::EndPage() { return m_end_page != nullptr ? Check(m_end_page(m_instance)) : TVHD_ERR_UNKNOWN; }

int32_t CANModule::SetValue(int32_t id, void* values, int32_t count) {
  return m_set_value != nullptr ? Check(m_set_value(m_instance, id, values, count)) : TVHD_ERR_UNKNOWN;
}

int32_t CANModule::GetValue(int32_t id, void* buffer, int32_t* count) {
  return m_get_value != nullptr ? Check(m_get_value(m_instance, id, buffer, count)) : TVHD_ERR_UNKNOWN;
}

int32_t CANModule::AddDotCount(int32_t count, unsigned long long* counts) {
  return m_add_dot_count != nullptr ? Check(m_add_dot_count(m_instance, count, counts)) : TVHD_ERR_UNKNOWN;
}

int32_t CANModule::StartRepeatMode() {
  if (m_start_repeat_mode == nullptr) return 0;
  const int32_t code = Check(m_start_repeat_mode(m_instance));
  if (code == 0) m_repeat_mode = 1;
  return code;
}

int32_t CANModule::EndRepeatMode() {
  if (m_end_repeat_mode == nullptr) return 0;
  const int32_t code = Check(m_end_repeat_mode(m_instance));
  if (code == 0) m_repeat_mode = 0;
  return code;
}

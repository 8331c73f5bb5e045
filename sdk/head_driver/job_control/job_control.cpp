// The job-control base: creation, job, page and repeat calls in their fixed
// order through the halftone data and the print-data writer.

#include "sdk/head_driver/job_control/job_control.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

namespace {

constexpr int32_t kEngineMissingAtEnd = 0x7F100000;
constexpr int32_t kWriterMissingAtEnd = 0x7F200000;

}  // namespace

CJobControl::~CJobControl() = default;

int32_t CJobControl::Log(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CDebugLog::Report(m_log, m_message, sizeof(m_message), code, format, args);
  va_end(args);
  return code;
}

void CJobControl::SetDebugLog(CDebugLog* log) {
  m_log = log;
  if (m_halftone) m_halftone->SetDebugLog(log);
  if (m_writer) m_writer->SetDebugLog(log);
}

void CJobControl::SetCorvoStruct(CCorvoStructCTRL* ctrl) {
  m_ctrl = ctrl;
  if (m_halftone) m_halftone->SetCorvoStruct(ctrl);
  if (m_writer) m_writer->SetCorvoStruct(ctrl);
}

void CJobControl::SetPRTInfoSet(CPRTInfoSet* set) {
  m_set = set;
  if (m_halftone) m_halftone->SetPRTInfoSet(set);
  if (m_writer) m_writer->SetPRTInfoSet(set);
}

int32_t CJobControl::SetHalftoneData() {
  if (m_halftone) return 0;
  m_halftone.reset(CHalftoneData::CreateNormal());
  return m_halftone ? 0 : TVHD_ERR_MEMORY;
}

int32_t CJobControl::GetValue(int32_t id, void** value) {
  return m_set != nullptr ? m_set->GetValue(id, value, 0) : TVHD_ERR_UNKNOWN;
}

void CJobControl::UpdateParam(int32_t flag) {
  if (m_halftone) m_halftone->UpdateParam(flag);
  if (m_writer) m_writer->UpdateParam(flag);
}

int32_t CJobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_halftone->CreateInstance();
  if (code != 0) return code;
  int32_t count = 0;
  void* values = nullptr;
  if (m_set != nullptr && m_set->GetValue(PARAM_SPOOL_TYPES, &values, 0) == 0) m_set->GetValueNum(PARAM_SPOOL_TYPES, &count, 0);
  return CreateWriter(kind, count, static_cast<const int32_t*>(values), callback, context);
}

void CJobControl::AttachEngine() {
  m_halftone->SetPRTInfoSet(m_set);
  m_halftone->SetDebugLog(m_log);
  m_halftone->SetCorvoStruct(m_ctrl);
}

int32_t CJobControl::CreateWriter(int32_t kind, int32_t type_count, const int32_t* types, void* callback,
                                  void* context) {
  if (m_keep_writer != 0) return 0;
  m_writer.reset();
  m_writer.reset(CPrintData::Create(kind, type_count, types));
  if (!m_writer) return TVHD_ERR_MEMORY;
  m_writer->SetPRTInfoSet(m_set);
  m_writer->SetDebugLog(m_log);
  m_writer->SetCorvoStruct(m_ctrl);
  return m_writer->CreateInstance(kind, callback, context);
}

int32_t CJobControl::DeleteInstance() {
  if (m_keep_writer == 0) {
    if (!m_writer) return TVHD_ERR_UNKNOWN;
    const int32_t code = m_writer->DeleteInstance();
    if (code != 0) return code;
  }
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_halftone->DeleteInstance();
  if (code != 0) return code;
  return ReleaseObjects();
}

int32_t CJobControl::ReleaseObjects() {
  for (int32_t i = 0; i < kImageMax; ++i) {
    m_reduction[i].reset();
    m_reduction_size[i] = 0;
  }
  m_halftone.reset();
  if (m_keep_writer == 0) m_writer.reset();
  return 0;
}

void CJobControl::StartDumps() {
  void* folder = nullptr;
  const bool enabled = m_set != nullptr && m_set->GetValue(PARAM_IMAGE_FOLDER, &folder, 0) == 0 && folder != nullptr;
  for (CBufferWriter& dump : m_dumps) dump.Initialize(enabled);
}

int32_t CJobControl::StartJob() {
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  int32_t code = m_halftone->StartJob();
  if (code != 0) return code;
  if (m_keep_writer == 0) {
    if (!m_writer) return TVHD_ERR_UNKNOWN;
    code = m_writer->StartJob();
    if (code != 0) return code;
  }
  UpdateParam(1);
  StartDumps();
  return 0;
}

int32_t CJobControl::SetPreInitCommand() { return m_writer ? m_writer->SetPreInitCommand() : TVHD_ERR_UNKNOWN; }

int32_t CJobControl::StartPageErrCheck(const tagTVHD_BASE_INFO* base, int32_t image_count,
                                       const tagTVHD_IMAGE_INFO* images, int32_t conv_count,
                                       const tagTVHD_CONVERT_INFO* converts) {
  if (base == nullptr) return Log(TVHD_ERR_PARAM_NOT_SUPPORT, "BaseInfo = TV_NULL\n");
  if (converts == nullptr) return Log(TVHD_ERR_PARAM_NOT_SUPPORT, "ConvInfo = TV_NULL\n");
  if (images == nullptr) return Log(TVHD_ERR_PARAM_NOT_SUPPORT, "ImageInfo = TV_NULL\n");
  if (image_count == 0) return Log(TVHD_ERR_PARAM_NOT_SUPPORT, "ImageInfo num = 0\n");
  if (conv_count == 0) return Log(TVHD_ERR_PARAM_NOT_SUPPORT, "ConvInfo num = 0\n");
  int32_t x = 0;
  int32_t y = 0;
  if (m_set == nullptr || !m_set->GetInt(PARAM_HT_RES_X, &x) || x <= 0) {
    return Log(TVHD_ERR_PARAM, "ht_prt_resolution_x [0 >= %d]\n", x);
  }
  if (!m_set->GetInt(PARAM_HT_RES_Y, &y) || y <= 0) return Log(TVHD_ERR_PARAM, "ht_prt_resolution_y [0 >= %d]\n", y);
  return 0;
}

int32_t CJobControl::StartWhiteLayer(CCorvoStructCTRL* ctrl, CCorvoStructCTRL** page) {
  *page = ctrl;
  int32_t white_type = 0;
  if (m_set == nullptr || !m_set->GetInt(PARAM_WHITE_LAYER_TYPE, &white_type)) return 0;
  int32_t code = CWhiteLayerControl::CreateControl(white_type, m_log, &m_white);
  if (code != 0) return code;
  tagTVHD_BASE_INFO* base = ctrl->GetBaseInfo();
  int32_t image_count = ctrl->GetImageInfoNum();
  tagTVHD_IMAGE_INFO* images = ctrl->GetImageInfo();
  int32_t conv_count = ctrl->GetConvertInfoNum();
  tagTVHD_CONVERT_INFO* converts = ctrl->GetConvertInfo();
  code = m_white->StartPage(&base, &image_count, &images, &conv_count, &converts, ctrl, m_set);
  if (code != 0) return code;
  *page = m_white->GetHSCtrl();
  return 0;
}

int32_t CJobControl::StartEngineAndWriter(CCorvoStructCTRL* engine_page, CCorvoStructCTRL* writer_page) {
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  int32_t code = m_halftone->StartPage(engine_page, m_start_value);
  if (code != 0) return code;
  int32_t ink_count = 0;
  int32_t inks[TVHD_INK_NUM_MAX] = {};
  int8_t order[TVHD_INK_NUM_MAX] = {};
  code = m_halftone->GetHalftoneInkOrder(&ink_count, inks, order, 0, nullptr);
  if (code != 0) return code;
  if (!m_writer) return TVHD_ERR_UNKNOWN;
  code = m_writer->StartPage(writer_page, ink_count, inks, order, nullptr, m_start_value);
  if (code != 0) return code;
  UpdateParam(0);
  for (uint32_t& state : m_dither) state = kDitherSeed;
  return 0;
}

int32_t CJobControl::StartPage(CCorvoStructCTRL* ctrl) {
  if (ctrl == nullptr) return TVHD_ERR_PARAM;
  m_given_ctrl = ctrl;
  CCorvoStructCTRL* page = ctrl;
  if (ctrl->GetOutputMode() != 2) {
    int32_t code = StartWhiteLayer(ctrl, &page);
    if (code != 0) return code;
    if (!m_writer) return TVHD_ERR_UNKNOWN;
    code = m_writer->PreStartPage(page);
    if (code != 0) return code;
  }
  m_ctrl = page;
  if (m_set == nullptr || !m_set->GetInt(PARAM_PAGE_MODE, &m_start_value)) m_start_value = 0;
  int32_t code = StartPageErrCheck(page->GetBaseInfo(), page->GetImageInfoNum(), page->GetImageInfo(),
                                   page->GetConvertInfoNum(), page->GetConvertInfo());
  if (code != 0) return code;
  m_v_position = 0;
  m_flush_line = 0;
  code = StartEngineAndWriter(page, page);
  if (code != 0) return code;
  for (CBufferWriter& dump : m_dumps) {
    if (dump.StartPageHalftoneData(nullptr, "HT", 0, 0, 0, 0, m_halftone->GetAllInkNum(), m_halftone->GetAllInkCodePtr(),
                                   1, 0) != 0) {
      return Log(TVHD_ERR_DUMP, "Fail [Debug] file open()\n");
    }
  }
  return 0;
}

int32_t CJobControl::EndDumps() {
  for (CBufferWriter& dump : m_dumps) {
    if (dump.EndPage() != 0) return Log(TVHD_ERR_DUMP, "Fail [Debug] file terminate()\n");
  }
  return 0;
}

int32_t CJobControl::EndWriterAndEngine(int32_t terminate) {
  int32_t code = RemainData();
  if (code != 0) return code;
  if (!m_writer) return kWriterMissingAtEnd;
  code = m_writer->EndPage(terminate, m_start_value);
  if (code != 0) return code | TVHD_STAGE_PRINT_DATA;
  if (!m_halftone) return kEngineMissingAtEnd;
  code = m_halftone->EndPage(terminate);
  return code != 0 ? code | TVHD_STAGE_HALFTONE : 0;
}

int32_t CJobControl::EndPage(int32_t terminate) {
  const int32_t code = EndWriterAndEngine(terminate);
  if (code != 0) return code;
  return EndDumps();
}

// The writer's end of job is its final flush and its job-end phase: when it
// fails, output of this job never arrived, and that is the job's result.
// The engine still ends its job.
int32_t CJobControl::EndJob() {
  int32_t writer = 0;
  if (m_keep_writer == 0 && m_writer) {
    writer = m_writer->EndJob();
    if (writer != 0) writer |= TVHD_STAGE_PRINT_DATA;
  }
  if (!m_halftone) return writer != 0 ? writer : kEngineMissingAtEnd;
  int32_t engine = m_halftone->EndJob();
  if (engine != 0) engine |= TVHD_STAGE_HALFTONE;
  return writer != 0 ? writer : engine;
}

int32_t CJobControl::DeleteInstanceEngineFirst() {
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  int32_t code = m_halftone->DeleteInstance();
  if (code != 0) return code;
  int32_t writer = 0;
  if (m_keep_writer == 0 && m_writer) writer = m_writer->DeleteInstance();
  ReleaseObjects();
  return writer;
}

int32_t CJobControl::StartRepeatMode() {
  if (!m_halftone || !m_writer) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_halftone->StartRepeatMode();
  if (code != 0) return code;
  return m_writer->StartRepeatMode();
}

int32_t CJobControl::DoRepeat() {
  if (!m_halftone || !m_writer) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_halftone->DoRepeat();
  if (code != 0) return code;
  return m_writer->DoRepeat();
}

int32_t CJobControl::EndRepeatMode() {
  if (!m_halftone || !m_writer) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_halftone->EndRepeatMode();
  if (code != 0) return code;
  return m_writer->EndRepeatMode();
}

int32_t CJobControl::GetColorConvertData(uint8_t* out, const void* colour) {
  return m_halftone ? m_halftone->GetColorConvertData(out, colour) : 0;
}

int32_t CJobControl::GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* at0, int32_t* at255, int32_t count) {
  return m_halftone ? m_halftone->GetDoubleGamma(lut0, lut255, at0, at255, count) : 0;
}

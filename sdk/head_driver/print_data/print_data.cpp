#include "sdk/head_driver/print_data/print_data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/command_resource/cmd.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/spooler/output_spooler.h"

namespace {

constexpr int32_t kCommandPathMissing = 0x06400000;
constexpr int32_t kCommandFileWrong = 0x07400000;
constexpr int32_t kCommandMemory = 0x09400000;

}  // namespace

CPrintData::CPrintData() = default;

CPrintData::~CPrintData() { ReleaseObjects(); }

CPrintData* CPrintData::Create(int32_t, int32_t, const int32_t*) {
  // The TVR2, TVR3, DTF-file and UV-file writers derive from this base and
  // take their spool types here when they are part of the build; until then
  // every spool type gets the base, which sends the command phases of the
  // printer-command resource and counts no dots.
  try {
    return new CPrintData;
  } catch (...) {
    return nullptr;
  }
}

int32_t CPrintData::Log(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CDebugLog::Report(m_log, m_message, sizeof(m_message), code, format, args);
  va_end(args);
  return code;
}

// ---- enable conditions

bool CPrintData::IsEnableCommandCreate() {
  return m_spooler != nullptr && m_spooler->GetSpoolType() != 2 && m_spooler->GetSpoolType() != 3;
}

bool CPrintData::IsEnableCommandOut() {
  int32_t mode = 0;
  return IsEnableCommandCreate() && m_set != nullptr && m_set->GetInt(PARAM_OUTPUT_MODE, &mode) &&
         (mode == 0 || mode == 1);
}

bool CPrintData::IsEnableDotCount() {
  int32_t mode = 0;
  return m_spooler != nullptr && m_spooler->GetSpoolType() != 2 && m_set != nullptr &&
         m_set->GetInt(PARAM_OUTPUT_MODE, &mode) && (mode == 1 || mode == 2);
}

bool CPrintData::IsEnableCalcInkAmount() {
  int32_t mode = 0;
  return IsEnableDotCount() && m_set->GetInt(PARAM_INKAMOUNT_CALC_MODE, &mode) && (mode == 1 || mode == 2);
}

// ---- helpers

int32_t CPrintData::SendPhase(int32_t phase, uint32_t output) {
  if (!IsEnableCommandOut() || m_cmd == nullptr) return 0;
  if (m_spooler == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t set = m_spooler->SetPhase(output);
  if (set != 1) return set;
  return m_cmd->SendPhaseCommands(phase, m_spooler.get());
}

int32_t CPrintData::FlushSpooler() {
  if (m_spooler == nullptr) return TVHD_ERR_UNKNOWN;
  return m_spooler->Flush() != 0 ? 0 : TVHD_ERR_DUMP;
}

int32_t CPrintData::MarkApiEntry() {
  if (m_spooler == nullptr) return TVHD_ERR_UNKNOWN;
  return m_spooler->SetEnterApiMaker() != 0 ? 0 : TVHD_ERR_DUMP;
}

// ---- instance and job

int32_t CPrintData::CreateInstance(int32_t spool_type, void* callback, void* context) {
  if (m_spooler == nullptr) {
    m_spooler.reset(new (std::nothrow) COutputSpooler(static_cast<uint32_t>(spool_type), callback, context));
    if (m_spooler == nullptr) return TVHD_ERR_MEMORY;
    m_spooler->SetPRTInfoSet(m_set);
    m_spooler->SetTimeMeasurement(m_ctrl != nullptr ? m_ctrl->GetTimeMeasurement() : nullptr);
    m_spooler->ClearRasterMarks();
  }
  void* path = nullptr;
  if (m_set == nullptr || m_set->GetValue(PARAM_CR_PATH, &path, 0) != 0 || path == nullptr) {
    return Log(kCommandPathMissing, "Command Resource path = TV_NULL\n");
  }
  const char* text = static_cast<const char*>(path);
  m_cmd.reset(new (std::nothrow) CCmd);
  if (m_cmd == nullptr) return Log(kCommandMemory, "new fail(CommandResource)\n");
  if (!m_cmd->LoadResource(text, m_set, &CPRTInfoSet::ElementReferenceValue)) {
    const int32_t header = m_cmd->CheckFileHeader();
    m_cmd.reset();
    if (header != 0) return Log(kCommandPathMissing, "Command resource path wrong [%s]\n", text);
    return Log(kCommandFileWrong, "Command resource file wrong [%s]\n", text);
  }
  // Phase 0 goes out whether or not commands are output, to every caller
  // that receives printer data at all; the callback types of spool types 2
  // and 3 have no place for printer bytes.
  if (IsEnableCommandCreate()) {
    const int32_t set = m_spooler->SetPhase(OUTPUT_PHASE_JOB);
    if (set != 1) return set;
    const int32_t code = m_cmd->SendPhaseCommands(0, m_spooler.get());
    if (code != 0) return code;
  }
  return InitializeInkEstimate();
}

int32_t CPrintData::SetPreInitCommand() { return SendPhase(1, OUTPUT_PHASE_JOB); }

int32_t CPrintData::StartJob() {
  int32_t code = InitializeInkAmount(0, 1);
  if (code != 0) return code;
  if (IsEnableCommandOut()) {
    int32_t megabytes = 0;
    if (m_set != nullptr) m_set->GetInt(PARAM_MW_SPOOL_BUFFER_SIZE, &megabytes);
    if (m_spooler->Start(&megabytes) != 0) Log(0, "Callback thread creatre error\n");
    code = MarkApiEntry();
    if (code != 0) return code;
    code = SendPhase(2, OUTPUT_PHASE_JOB);
    if (code != 0) return code;
    code = FlushSpooler();
    if (code != 0) return code;
  }
  if (IsEnableCalcInkAmount() && m_estimate != nullptr) {
    code = m_estimate->StartJob();
    if (code != 0) return code;
  }
  m_params_changed = 1;
  m_first_page = 1;
  m_page_open = 1;
  m_first_layer_pending = 1;
  return 0;
}

int32_t CPrintData::StartPage(CCorvoStructCTRL* ctrl, int32_t ink_count, const int32_t* resource_inks,
                              const int8_t* halftone_inks, void*, int32_t) {
  if (ctrl == nullptr || resource_inks == nullptr || halftone_inks == nullptr) return TVHD_ERR_PARAM;
  if (m_spooler != nullptr) m_spooler->ClearRasterMarks();
  m_ctrl = ctrl;
  int32_t mode = 0;
  if (m_set == nullptr || !m_set->GetInt(PARAM_PAGE_MODE, &mode)) return TVHD_ERR_PARAM;
  if (m_repeat != 0) mode = PAGE_MODE_CUT_PAPER;
  if (mode > PAGE_MODE_COLORBASE || mode < 0) return TVHD_ERR_PARAM_OUTRANGE;
  const int32_t n = ink_count < 0 ? 0 : ink_count > TVHD_INK_NUM_MAX ? TVHD_INK_NUM_MAX : ink_count;
  std::memcpy(m_resource_inks, resource_inks, sizeof(int32_t) * static_cast<size_t>(n));
  std::memcpy(m_halftone_inks, halftone_inks, static_cast<size_t>(n));

  int32_t code = InitializeInkAmount(mode, 0);
  if (code != 0) return code;
  if (IsEnableDotCount()) {
    code = InitializeDotCount(n, m_resource_inks, m_halftone_inks);
    if (code != 0) return code;
    if (IsEnableCalcInkAmount() && m_estimate != nullptr && ctrl->GetImageInfoNum() > 0) {
      const tagTVHD_IMAGE_INFO& image = ctrl->GetImageInfo()[0];
      const AN_STARTPAGE_PARAM_ST param{image.image_size_x, image.image_size_y, image.image_res_x,
                                        image.image_res_y};
      code = m_estimate->StartPage(m_set, &param);
      if (code != 0) return code;
    }
  }
  if (IsEnableCommandOut() && m_cmd != nullptr) {
    if (mode == PAGE_MODE_BANNER && m_params_changed != 0 && m_first_page == 0) {
      code = SendPhase(8, OUTPUT_PHASE_PAGE);
      if (code != 0) return Log(code, "Unkown Banner print mode [%d]\n", 1);
    }
    if (m_params_changed != 0) {
      code = SendPhase(3, OUTPUT_PHASE_PAGE_SETUP);
      if (code != 0) return code;
      code = m_spooler != nullptr ? SendPhase(4, OUTPUT_PHASE_PAGE) : TVHD_ERR_UNKNOWN;
      if (code != 0) return Log(code, "Unknown in page command send [%d]\n", mode);
    } else if ((mode == PAGE_MODE_CUT_PAPER || mode == PAGE_MODE_COLORBASE) && m_first_page == 0) {
      code = SendPhase(4, OUTPUT_PHASE_PAGE);
      if (code != 0) return Log(code, "Unknown in cut paper or colorbase mode [%d]\n", mode);
    }
    if (m_first_layer_pending != 0) {
      code = SendPhase(14, OUTPUT_PHASE_PAGE);
      if (code != 0) return Log(code, "1st layer command send error\n");
    }
  }
  m_params_changed = 0;
  m_first_page = 0;
  int32_t repeat_active = 0;
  m_first_layer_pending = !m_set->GetInt(PARAM_REPEAT_ACTIVE, &repeat_active) || repeat_active == 0 ? 1 : 0;
  m_page_in_repeat = 0;
  m_page_open = 1;
  return 0;
}

int32_t CPrintData::EndPage(int32_t page_end, int32_t page_mode) {
  int32_t code = 0;
  if (IsEnableDotCount()) {
    code = CalcInkAmount();
    if (code != 0) return code;
  }
  const int32_t mode = m_repeat != 0 ? PAGE_MODE_CUT_PAPER : page_mode;
  m_page_in_repeat = m_repeat;
  if (page_end == 0 && m_spooler != nullptr) m_spooler->Cancel();
  if (m_set != nullptr) {
    code = m_set->SetInternalParameters();
    if (code != 0) return Log(code, "EndPage: Internal parameter setting error\n");
    if (m_repeat == 0) {
      const uint8_t form_feed = 12;
      m_set->SetValue(PARAM_PAGE_END_BYTE, &form_feed, 1, 0);
    }
  }
  int32_t result = 0;
  if (IsEnableCommandOut() && m_cmd != nullptr) {
    if (page_end == 0) {
      result = SendPhase(6, OUTPUT_PHASE_PAGE);
      m_page_open = 0;
    }
    if (result == 0) {
      switch (mode) {
        case PAGE_MODE_CUT_PAPER:
          result = SendPhase(7, OUTPUT_PHASE_PAGE);
          if (result == 0) result = SendPhase(8, OUTPUT_PHASE_PAGE);
          break;
        case PAGE_MODE_BANNER:
          break;
        case PAGE_MODE_COLORBASE:
          result = SendPhase(8, OUTPUT_PHASE_PAGE);
          break;
        default:
          result = TVHD_ERR_PARAM_OUTRANGE;
          break;
      }
    }
  }
  // The flush runs whatever happened before; a failed one is the result.
  if (m_spooler != nullptr && m_spooler->Flush() == 0) result = TVHD_ERR_DUMP;
  return result;
}

int32_t CPrintData::EndJob() {
  int32_t code = 0;
  if (IsEnableCalcInkAmount() && m_estimate != nullptr) {
    int32_t amounts[64] = {};
    int32_t count = 64;
    code = GetInkAmount(amounts, &count);
    if (code != 0) return code;
  }
  if (!IsEnableCommandOut()) {
    m_repeat = 0;
    return 0;
  }
  int32_t result = MarkApiEntry();
  int32_t mode = PAGE_MODE_CUT_PAPER;
  if (m_page_in_repeat == 0 && m_set != nullptr) m_set->GetInt(PARAM_PAGE_MODE, &mode);
  if (result == 0) result = FlushSpooler();
  if (result == 0 && m_cmd != nullptr) {
    switch (mode) {
      case PAGE_MODE_CUT_PAPER:
      case PAGE_MODE_COLORBASE:
        result = SendPhase(9, OUTPUT_PHASE_JOB);
        break;
      case PAGE_MODE_BANNER:
        result = SendPhase(7, OUTPUT_PHASE_PAGE);
        if (result == 0) result = SendPhase(8, OUTPUT_PHASE_PAGE);
        if (result == 0) result = SendPhase(9, OUTPUT_PHASE_JOB);
        break;
      default:
        result = TVHD_ERR_PARAM_OUTRANGE;
        break;
    }
  }
  // The last flush runs in every case; the sender thread ends only when
  // everything before succeeded, so its end is what the job reports.
  const int32_t flushed = FlushSpooler();
  if (result == 0) result = flushed;
  if (result == 0 && m_spooler != nullptr) result = m_spooler->End();
  m_repeat = 0;
  return result;
}

int32_t CPrintData::DeleteInstance() {
  int32_t code = SendPhase(10, OUTPUT_PHASE_JOB);
  if (code != 0) return code;
  code = TerminateInkEstimate();
  ReleaseObjects();
  return code;
}

int32_t CPrintData::ReleaseObjects() {
  m_cmd.reset();
  m_spooler.reset();
  m_estimate.reset();
  return 0;
}

// ---- repeat mode

int32_t CPrintData::StartRepeatMode() {
  if (IsEnableCalcInkAmount() && m_estimate != nullptr) m_estimate->StartRepeatMode();
  if (IsEnableCommandOut()) {
    int32_t code = MarkApiEntry();
    if (code == 0) code = SendPhase(11, OUTPUT_PHASE_REPEAT);
    if (code == 0) code = FlushSpooler();
    if (code != 0) return code;
  }
  m_repeat = 1;
  const int32_t zero = 0;
  return m_set != nullptr ? m_set->SetValue(PARAM_LAYER_NUMBER, &zero, 1, 0) : TVHD_ERR_UNKNOWN;
}

int32_t CPrintData::DoRepeat() {
  if (IsEnableCalcInkAmount() && m_estimate != nullptr) m_estimate->DoRepeat();
  if (!IsEnableCommandOut()) return 0;
  int32_t code = MarkApiEntry();
  if (code == 0) code = SendPhase(12, OUTPUT_PHASE_REPEAT);
  if (code == 0) code = FlushSpooler();
  return code;
}

int32_t CPrintData::EndRepeatMode() {
  if (IsEnableCalcInkAmount() && m_estimate != nullptr) m_estimate->EndRepeatMode();
  int32_t code = 0;
  if (IsEnableCommandOut()) {
    code = MarkApiEntry();
    if (code == 0) code = SendPhase(13, OUTPUT_PHASE_REPEAT);
    if (code == 0) code = FlushSpooler();
  }
  m_repeat = 0;
  return code;
}

// ---- parameters

int32_t CPrintData::SetValue(int32_t id, const void* values, int32_t count, int32_t flag) {
  return m_set != nullptr ? m_set->SetValue(id, values, count, flag) : TVHD_ERR_UNKNOWN;
}

int32_t CPrintData::GetValueWriteBack(int32_t id, void* buffer, int32_t* count, int32_t flag) {
  return m_set != nullptr ? m_set->GetValueWriteBack(id, buffer, count, flag) : TVHD_ERR_UNKNOWN;
}

int32_t CPrintData::GetValue(int32_t id, void** value, int32_t flag) {
  return m_set != nullptr ? m_set->GetValue(id, value, flag) : TVHD_ERR_UNKNOWN;
}

int32_t CPrintData::GetValueNum(int32_t id, int32_t* count, int32_t flag) {
  return m_set != nullptr ? m_set->GetValueNum(id, count, flag) : TVHD_ERR_UNKNOWN;
}

// ---- bands

int32_t CPrintData::CreatePrintData(CHTOutputSet& set, int32_t, const int32_t*, int32_t) {
  if (!IsEnableDotCount() || set.layers.empty()) return 0;
  CHTOutputLayerElement& layer = set.layers.front();
  return DoDotCount(layer.group_outputs.empty() ? nullptr : layer.group_outputs.data(),
                    static_cast<int32_t>(layer.group_outputs.size()));
}

int32_t CPrintData::CreatePrintData(int32_t, tagTVHD_AREA_INFO*, int32_t, tagTVHD_BANDBMP_INFO_2*, int32_t,
                                    tagTVHD_IMAGE_INFO*, int32_t) {
  return 0;
}

void CPrintData::SetBandOutArea(const tagTVHD_AREA_INFO* areas) {
  if (areas != nullptr && IsEnableCalcInkAmount() && m_estimate != nullptr) m_estimate->BandOutRect(&areas->clip_rect);
}

// ---- output groups

int32_t CPrintData::CustomizeOutGroupInfo(CCorvoStructCTRL* ctrl) {
  if (ctrl == nullptr || m_set == nullptr) return TVHD_ERR_PARAM;
  m_out_ink_num = TVHD_INK_NUM_MAX;
  const int32_t code = m_set->GetValueWriteBack(PARAM_INKSET_ALL, m_out_inks, &m_out_ink_num, 0);
  if (code != 0) return code;
  const int32_t conv_num = ctrl->GetConvertInfoNum() < 10 ? ctrl->GetConvertInfoNum() : 10;
  for (int32_t c = 0; c < conv_num; ++c) m_conv_index[c] = c;
  tagTVHD_BASE_INFO* base = ctrl->GetBaseInfo();
  const int32_t groups = base->out_group_info_num;
  tagTVHD_OUT_GROUP_INFO& first = base->p_out_group_info[0];
  first.out_ink_num = m_out_ink_num;
  std::memcpy(first.p_out_ink_code, m_out_inks, sizeof(int32_t) * static_cast<size_t>(m_out_ink_num));
  first.use_conv_num = conv_num;
  std::memcpy(first.p_use_conv_index, m_conv_index, sizeof(int32_t) * static_cast<size_t>(conv_num));
  base->out_group_info_num = 1;
  // The inks of the other groups join the first group's flags.
  if (groups > 1) {
    for (int32_t k = 0; k < TVHD_INK_NUM_MAX; ++k) {
      for (int32_t g = 1; g < groups && g < CCorvoStructCTRL::kGroupMax; ++g) {
        if (ctrl->GetGroupInkFlag(g, k) != 0) ctrl->SetGroupInkFlag(0, k, 1);
      }
    }
  }
  for (int32_t c = 0; c < conv_num; ++c) {
    if (m_conv_ink_num[c] <= 0) continue;
    tagTVHD_CONVERT_INFO& convert = ctrl->GetConvertInfo()[c];
    convert.out_ink_num = m_conv_ink_num[c];
    convert.p_out_ink_code = m_conv_inks[c];
  }
  return 0;
}

int32_t CPrintData::GetInkPosition(int32_t count, const int32_t* list, int32_t code) {
  if (list == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == code) return i;
  }
  return -1;
}

// ---- ink estimate

int32_t CPrintData::InitializeInkEstimate() {
  void* library = nullptr;
  if (m_set == nullptr || m_set->GetValue(PARAM_AM_PATH, &library, 0) != 0 || library == nullptr) return 0;
  void* resource = nullptr;
  if (m_set->GetValue(PARAM_AR_PATH, &resource, 0) != 0 || resource == nullptr) {
    return Log(TVHD_ERR_PARAM, "Ink consumption calculation resoource path is NULL\n");
  }
  m_estimate.reset(new (std::nothrow) CInkEstimate);
  if (m_estimate == nullptr) return Log(TVHD_ERR_MEMORY, "Ink consumption calculation memory error\n");
  return m_estimate->Initialize(static_cast<const char*>(library), static_cast<const char*>(resource), m_log,
                                m_message);
}

int32_t CPrintData::TerminateInkEstimate() {
  if (m_estimate == nullptr) return 0;
  const int32_t code = m_estimate->Terminate();
  m_estimate.reset();
  return code;
}

int32_t CPrintData::GetInkAmount(void* values, int32_t* count) {
  if (m_estimate == nullptr) return 0;
  const int32_t code = m_estimate->GetInkAmount(values, count);
  if (code != 0) return code;
  return m_set != nullptr && *count > 0 ? m_set->SetValue(PARAM_INK_AMOUNT, values, *count, 0) : 0;
}

// ---- dot counting of the writers

int32_t CPrintData::InitializeInkAmount(int32_t, int32_t) { return 0; }
int32_t CPrintData::InitializeDotCount(int32_t, const int32_t*, const int8_t*) { return 0; }
int32_t CPrintData::CalcInkAmount() { return 0; }
int32_t CPrintData::DoDotCount(HT_DO_OUTPUT_ST*, int32_t) { return 0; }

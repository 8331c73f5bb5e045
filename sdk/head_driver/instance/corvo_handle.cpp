// The plug-in instance: creation from modules.ini, deletion, job and repeat
// calls, parameter access and the print-mode queries.

#include "sdk/head_driver/instance/corvo_handle.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "sdk/common/config_reader.h"
#include "sdk/common/debug_folder.h"
#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/modules_ini/module_paths.h"
#include "sdk/head_driver/parameters/param_ids.h"

namespace {

constexpr int32_t kIniNotOpen = 0x06500000;

}  // namespace

CCorvoHandle::CCorvoHandle(TvhdSeries series) : m_series(series), m_table(series) {}

CCorvoHandle::~CCorvoHandle() {
  // The job control goes before the parameters and the log it uses.
  m_job.reset();
}

int32_t CCorvoHandle::Fail(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CDebugLog::Report(&m_log, m_message, sizeof(m_message), code, format, args);
  va_end(args);
  return code;
}

void CCorvoHandle::LogText(const char* text) {
  if (text != nullptr && text[0] != '\0') m_log.DumpErrSTR(text);
}

void CCorvoHandle::RecordResult(int32_t code) {
  m_stage = static_cast<int32_t>(static_cast<uint32_t>(code) & 0x00FF0000u);
  m_detail = code & 0x0000FFFF;
}

// ---- creation

int32_t CCorvoHandle::CreateInstance(const char* ini_path, void* spool_func, void* context) {
  return CreateInstance2(ini_path, -1, spool_func, context);
}

int32_t CCorvoHandle::CreateInstance2(const char* ini_path, int32_t spool_type, void* spool_func, void* context) {
  m_log.ClearErrMessage();
  if (ini_path != nullptr) {
    char timing[1025] = {};
    if (CConfigurationFileReader::GetConfigurationString(ini_path, "", "Time", timing, 1024, "") > 0) {
      m_time.Initialize();
      m_time.SetWriteFileName(timing);
      m_ctrl.SetTimeMeasurement(&m_time);
    }
  }
  TimeStamp("TVHD_CreateInstance \t In");
  m_spool_type = spool_type;
  // Debug output only into the user's own private folders.
  const bool log_default = m_log.SetDataPath(GetDefaultDebugFolder(DEBUG_FOLDER_LOG).c_str()) != 0;
  const bool image_default = m_log.SetImagePath(GetDefaultDebugFolder(DEBUG_FOLDER_IMAGE).c_str()) != 0;

  if (ini_path == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "ini file path is TV_NULL");
  {
    COSFile ini(ini_path, OS_FILE_MODE_RB);
    if (ini.Open() == 0) return Fail(kIniNotOpen, "inifile not open ->%s\n", ini_path);
  }
  std::vector<ST_MODULE_PATH> paths;
  std::vector<ST_INI_VALUE> values;
  int32_t code = 0;
  try {
    code = GetIniParameter(&m_log, ini_path, paths, values, spool_type);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  if (code != 0) return code;
  if (paths.empty()) return Fail(TVHD_ERR_FILE_OPEN, "PMI path is not in the INI file\n");
  bool has_index = false;
  int32_t load = 0;
  for (const ST_MODULE_PATH& path : paths) {
    if (path.id == PARAM_PM_PATH) {
      has_index = true;
      load = m_control.LoadPmIndex(path.path, nullptr);
    } else if (path.id == PARAM_LOG_FOLDER && !log_default) {
      m_log.SetDataPath(path.path);
    } else if (path.id == PARAM_IMAGE_FOLDER && !image_default) {
      m_log.SetImagePath(path.path);
    }
  }
  if (!has_index) return Fail(TVHD_ERR_FILE_OPEN, "PMI path is not in the INI file\n");
  if (load != 0) return Fail(load, "PMI path or PMI file analysis error\n");

  m_set.SetPRTInfo(&m_table);
  m_set.SetPrintModeControl(&m_control);
  code = m_set.InitializeInternalParameter(&paths, &values);
  if (code != 0) {
    LogText(m_set.GetErrorText());
    return code;
  }
  code = ResolveSpoolType(spool_func);
  if (code != 0) return code;

  static const char* const kResourceKeys[] = {"C3", "CD", "CU"};
  if (m_spool_type >= 5 && m_spool_type <= 7) {
    char path[1024] = {};
    if (CConfigurationFileReader::GetConfigurationFullPath(ini_path, "", kResourceKeys[m_spool_type - 5], path, 1023,
                                                           "") > 0) {
      m_set.SetValue(PARAM_CR_PATH, path, static_cast<int32_t>(std::strlen(path) + 1), 0);
    }
  }
  code = CreateJobControl();
  if (code != 0) return code;
  m_ctrl.SetPrtInfoSet(&m_set);
  m_ctrl.SetOutputMode(m_spool_type);

  const int32_t api_version = 300;
  m_set.SetValue(PARAM_BUFFER_SIZE_COPY, &api_version, 1, 0);
  m_set.SetValue(PARAM_VERSION_TEXT, kTvhdVersionText, static_cast<int32_t>(std::strlen(kTvhdVersionText) + 1), 0);
  int32_t level = 0;
  if (m_set.GetInt(PARAM_LOG_LEVEL, &level) && level != 0) m_log.SetLogLevel(static_cast<uint32_t>(level));

  code = m_job->CreateInstance(m_spool_type, spool_func, context);
  if (code == 0) m_state.ChangeNextState(TVHD_API_CREATE_INSTANCE);
  TimeStamp("TVHD_CreateInstance \t Out");
  return code;
}

int32_t CCorvoHandle::ResolveSpoolType(void* spool_func) {
  int32_t requested = m_spool_type;
  int32_t fallback = 0;
  if (requested == -1 && m_set.GetInt(PARAM_SPOOL_TYPE, &fallback)) requested = fallback;
  int32_t types[64];
  int32_t count = 64;
  const bool listed = m_set.GetValueWriteBack(PARAM_SPOOL_TYPES, types, &count, 0) == 0 && count > 0;
  if (listed) {
    if (requested == -1) {
      requested = 0;
      for (int32_t i = 0; i < count; ++i) {
        if (types[i] >= 5 && types[i] <= 7) {
          requested = types[i];
          break;
        }
      }
    }
    bool supported = false;
    for (int32_t i = 0; i < count; ++i) supported = supported || types[i] == requested;
    if (!supported) return Fail(TVHD_ERR_PARAM_OUTRANGE, "spool_func_type(%d) is not support\n", requested);
  } else {
    if (requested == -1) requested = 0;
    if (static_cast<uint32_t>(requested) > 3u) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "spool_func_type(%d) is not support\n", requested);
    }
  }
  if (spool_func == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "spool func is TV_NULL");
  m_spool_type = requested;
  // The 51-series build delivers DTF-file output directly, without the
  // spool buffer.
  if (m_series == TvhdSeries::ZA51 && m_spool_type == 6) {
    const int32_t zero = 0;
    m_set.SetValue(PARAM_MW_SPOOL_BUFFER_SIZE, &zero, 1, 0);
  }
  return 0;
}

int32_t CCorvoHandle::CreateJobControl() {
  int32_t layers = 0;
  const bool stacked = m_set.GetInt(PARAM_STACKED_LAYERS, &layers);
  m_job.reset(IJobControl::CreateJobControl(m_spool_type, stacked ? &layers : nullptr, m_series));
  if (!m_job) return Fail(TVHD_ERR_MEMORY, "new fail (Job Controler)\n");
  const int32_t code = m_job->SetHalftoneData();
  if (code != 0) return code;
  m_job->SetPRTInfoSet(&m_set);
  m_job->SetDebugLog(&m_log);
  m_job->SetCorvoStruct(&m_ctrl);
  return 0;
}

int32_t CCorvoHandle::DeleteInstance() {
  TimeStamp("TVHD_DeleteInstance \t In");
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  const int32_t code = m_job->DeleteInstance();
  m_job.reset();
  TimeStamp("TVHD_DeleteInstance \t Out");
  m_time.WriteFile(nullptr);
  m_time.Terminate();
  return code;
}

// ---- job

int32_t CCorvoHandle::StartJob() {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_StartJob \t In");
  int32_t code = m_state.CheckState(TVHD_API_START_JOB);
  if (code != 0) return code;
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->StartJob();
  if (code == 0) {
    const int32_t zero = 0;
    m_set.SetValue(PARAM_REPEAT_ACTIVE, &zero, 1, 0);
    m_state.ChangeNextState(TVHD_API_START_JOB);
  }
  TimeStamp("TVHD_StartJob \t Out");
  return code;
}

int32_t CCorvoHandle::EndJob() {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_EndJob \t In");
  int32_t code = m_state.CheckState(TVHD_API_END_JOB);
  if (code != 0) return code;
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->EndJob();
  if (code == 0) m_state.ChangeNextState(TVHD_API_END_JOB);
  TimeStamp("TVHD_EndJob \t Out");
  return code;
}

int32_t CCorvoHandle::EndPage(int32_t terminate) {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_EndPage \t In");
  int32_t code = m_state.CheckState(TVHD_API_END_PAGE);
  if (code != 0) return code;
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->EndPage(terminate);
  if (code == 0) m_state.ChangeNextState(TVHD_API_END_PAGE);
  TimeStamp("TVHD_EndPage \t Out");
  return code;
}

// ---- repeat printing

int32_t CCorvoHandle::StartRepeatMode() {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_StartRepeatMode \t In");
  int32_t code = m_state.CheckState(TVHD_API_START_REPEAT);
  if (code != 0) return code;
  int32_t supported = 0;
  if (!m_set.GetInt(PARAM_REPEAT_SUPPORTED, &supported)) return TVHD_ERR_NOT_ALLOWED;
  if (supported == 0) return Fail(TVHD_ERR_NOT_ALLOWED, "Repeatitive Print Mode is not supported in this model.\n");
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->StartRepeatMode();
  if (code == 0) {
    const int32_t one = 1;
    m_set.SetValue(PARAM_REPEAT_ACTIVE, &one, 1, 0);
    m_state.ChangeNextState(TVHD_API_START_REPEAT);
  }
  TimeStamp("TVHD_StartRepeatMode \t Out");
  return code;
}

int32_t CCorvoHandle::DoRepeat() {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_DoRepeat \t In");
  int32_t code = m_state.CheckState(TVHD_API_DO_REPEAT);
  if (code != 0) return code;
  code = m_set.SetInternalParameters();
  if (code != 0) return Fail(code, "Internal parameter setting error\n");
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->DoRepeat();
  if (code == 0) m_state.ChangeNextState(TVHD_API_DO_REPEAT);
  TimeStamp("TVHD_DoRepeat \t Out");
  return code;
}

int32_t CCorvoHandle::EndRepeatMode() {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_EndRepeatMode \t In");
  int32_t code = m_state.CheckState(TVHD_API_END_REPEAT);
  if (code != 0) return code;
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->EndRepeatMode();
  if (code == 0) {
    const int32_t zero = 0;
    m_set.SetValue(PARAM_REPEAT_ACTIVE, &zero, 1, 0);
    m_state.ChangeNextState(TVHD_API_END_REPEAT);
  }
  TimeStamp("TVHD_EndRepeatMode \t Out");
  return code;
}

// ---- values

int32_t CCorvoHandle::GetValueWriteBack(int32_t public_id, void* value, int32_t* value_num) {
  m_log.ClearErrMessage();
  int32_t code = m_state.CheckState(TVHD_API_GET_VALUE);
  if (code != 0) return code;
  if (value_num == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "pNum = TV_NULL\n");
  int32_t id = 0;
  code = m_set.ConvertParamID(public_id, &id);
  if (code != 0) return Fail(code, "ParamID convert error -> ConvertParamID()\n");
  return m_set.GetValueWriteBack(id, value, value_num, 1);
}

int32_t CCorvoHandle::PrvGetValueWriteBack(int32_t id, void* value, int32_t* value_num) {
  m_log.ClearErrMessage();
  const int32_t code = m_state.CheckState(TVHD_API_GET_VALUE);
  if (code != 0) return code;
  return m_set.GetValueWriteBack(id, value, value_num, 0);
}

int32_t CCorvoHandle::SetValue(int32_t public_id, void* value, int32_t value_num) {
  m_log.ClearErrMessage();
  int32_t code = m_state.CheckState(TVHD_API_SET_VALUE);
  if (code != 0) return code;
  if (value_num < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "SetValue num(%d) < 0\n", value_num);
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  int32_t id = 0;
  code = m_set.ConvertParamID(public_id, &id);
  if (code != 0) return code;
  code = m_set.SetValue(id, value, value_num, 1);
  LogText(m_set.GetErrorText());
  m_job->UpdateParam(1);
  // In TVR3 output this per-print-mode value always reads as 0.
  if (m_spool_type == 5 && id == PARAM_PRINT_MODE) {
    void* stored = nullptr;
    if (m_set.GetValue(PARAM_TVR3_ZEROED, &stored, 0) == 0 && stored != nullptr) *static_cast<uint8_t*>(stored) = 0;
  }
  return code;
}

int32_t CCorvoHandle::PrvSetValue(int32_t id, void* value, int32_t value_num) {
  m_log.ClearErrMessage();
  const int32_t code = m_state.CheckState(TVHD_API_SET_VALUE);
  if (code != 0) return code;
  if (value == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "the_value = NULL\n");
  if (value_num <= 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "num(%d) < 0\n", value_num);
  const int32_t result = m_set.SetValue(id, value, value_num, 0);
  LogText(m_set.GetErrorText());
  return result;
}

int32_t CCorvoHandle::GetValue(int32_t id, void** value, int32_t* count) {
  if (value == nullptr && count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (count != nullptr) {
    const int32_t code = m_set.GetValueNum(id, count, 0);
    if (code != 0) return code;
  }
  if (value != nullptr) return m_set.GetValue(id, value, 0);
  return 0;
}

// ---- print-mode queries

int32_t CCorvoHandle::EnumPmIndex(int32_t* pm_index, int32_t* data_num) {
  m_log.ClearErrMessage();
  const int32_t code = m_state.CheckState(TVHD_API_ENUM_PM_INDEX);
  if (code != 0) return code;
  if (data_num == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "p_data_num = NULL\n");
  return m_set.GetAvalablePrintMode(pm_index, data_num);
}

int32_t CCorvoHandle::EnumPmInfoID(int32_t* param_id, int32_t* data_num) {
  m_log.ClearErrMessage();
  int32_t code = m_state.CheckState(TVHD_API_ENUM_PM_INFO_ID);
  if (code != 0) return code;
  if (data_num == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "p_data_num = TV_NULL\n");
  code = m_control.EnumPublicPmInfoID(param_id, *data_num, data_num);
  if (code != 0) return code;
  for (int32_t i = 0; i < *data_num; ++i) {
    int32_t public_id = 0;
    if (m_set.ConvertParamIDToPublic(param_id[i], &public_id) != 0) {
      *data_num = 0;
      return TVHD_ERR_UNKNOWN;
    }
    param_id[i] = public_id;
  }
  return 0;
}

int32_t CCorvoHandle::GetInkSetOfPrintMode(int32_t pm_index, int32_t id, void* value, int32_t* data_num) {
  int32_t inks[CPRTInfoSet::kInkListMax] = {};
  int32_t n = 0;
  const int32_t code = m_control.GetPmInfoValue(pm_index, id, inks, CPRTInfoSet::kInkListMax, &n);
  if (code != 0) return code;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) valid += inks[i] >= 0 ? 1 : 0;
  if (value == nullptr || *data_num < valid) {
    *data_num = valid;
    return TVHD_ERR_BUFFER;
  }
  auto* out = static_cast<int32_t*>(value);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (inks[i] >= 0) out[k++] = inks[i];
  }
  *data_num = valid;
  return 0;
}

int32_t CCorvoHandle::GetPmInfoValue(int32_t pm_index, int32_t public_id, void* value, int32_t* data_num) {
  m_log.ClearErrMessage();
  int32_t code = m_state.CheckState(TVHD_API_GET_PM_INFO_VALUE);
  if (code != 0) return code;
  if (data_num == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "p_data_num = TV_NULL\n");
  int32_t id = 0;
  code = m_set.ConvertParamID(public_id, &id);
  if (code != 0) return Fail(code, "TVHD_GetPmInfoValue : specified wrong ParameterID.\n");
  if (id == PARAM_INKSET_ALL || id == PARAM_INKSET_COLOR || id == PARAM_SRC_INKSET_ALL ||
      id == PARAM_SRC_INKSET_COLOR) {
    code = GetInkSetOfPrintMode(pm_index, id, value, data_num);
  } else {
    code = m_control.GetPublicPmInfoValue(pm_index, id, value, *data_num, data_num);
  }
  if (code == 0 && m_spool_type == 5 && id == PARAM_TVR3_ZEROED && value != nullptr) {
    *static_cast<int32_t*>(value) = 0;
  }
  if ((code & 0xFFFF) == 0x3200) {
    Fail(code, "TVHD_GetPmInfoValue : specified wrong PrintModeIndex or ParameterID.\n");
  }
  return code;
}

// ---- error record and the entries that deliver nothing

int32_t CCorvoHandle::GetErrDetails(int32_t* stage, int32_t* detail, char** message) {
  if (stage != nullptr) *stage = m_stage;
  if (detail != nullptr) *detail = m_detail;
  if (message != nullptr) *message = m_log.GetLogPtr()->GetErrMessagePointer();
  return 0;
}

// Resource requests are offered by the interface but no resource is handed
// out through it: both answer as the other unsupported entry points do,
// instead of reporting success without delivering anything.
int32_t CCorvoHandle::PrepareReqResource() {
  int32_t print_mode = 0;
  if (!m_set.GetInt(PARAM_PRINT_MODE, &print_mode)) return TVHD_ERR_PARAM;
  return TVHD_ERR_PARAM_NOT_SUPPORT;
}

int32_t CCorvoHandle::ReqResourece(int32_t index, unsigned char* buffer, int32_t* size) {
  if (size == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (index < 0) return TVHD_ERR_PARAM_OUTRANGE;
  if (buffer == nullptr) return TVHD_ERR_BUFFER;
  return TVHD_ERR_PARAM_NOT_SUPPORT;
}

int32_t CCorvoHandle::GetColorConvertData(uint8_t* buffer, const void* key) {
  return m_job ? m_job->GetColorConvertData(buffer, key) : 0;
}

int32_t CCorvoHandle::GetDoubleGamma(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t n) {
  return m_job ? m_job->GetDoubleGamma(a, b, c, d, n) : 0;
}

int32_t CCorvoHandle::GetImageInfo(tagTVHD_IMAGE_INFO** images) {
  if (images != nullptr) *images = m_ctrl.GetImageInfo();
  return m_ctrl.GetImageInfoNum();
}

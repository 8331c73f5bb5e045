#include "sdk/halftone/engine/engine_records.h"

#include <cstring>

const uint32_t CPR_DFMODE_ID[4] = {0x59545544, 0x4341465F, 0x5F524F54, 0x45444F4D};

int32_t QRT_CPR_GetDefaultValue(_QRT_CPR_OPTION_INFO* option) {
  if (option == nullptr) return 10001;
  std::memset(option, 0, sizeof(*option));
  option->color_adj.gamma = -1;
  option->mnvl_adj.mono_gamma = 220;
  for (uint32_t& duty : option->multi_duty) duty = 1024;
  return 0;
}

int32_t QRT_CPR_GetDefaultJobSetting(_QRT_CPR_JOB_SETTING* job) {
  if (job == nullptr) return 40001;
  job->InkElement = 1;
  job->SlutTableType = 0;
  job->SlutVersion = 2;
  job->SmlVersion = 3;
  job->GridTableType = 0;
  job->DitherOrderType = 0;
  job->DitherOutbit = 12;
  job->SmlDirectCalib = 1;
  job->SmlOrderType = 1;
  job->SmlOutdot = 3;
  job->MnvlLevelTable = 0;
  return 0;
}

int32_t QRTGetErrorInfo(const char** text) { return QRT_GetErrorInfo(text); }

int32_t CPR_IsHtTypeHybridED(int32_t ht_type) { return ht_type == 5 || ht_type == 6 ? 1 : 0; }

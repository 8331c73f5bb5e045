#include "sdk/halftone/resources/access/calib_wrapper.h"

#include <algorithm>
#include <new>

#include "sdk/common/result_code.h"

int32_t WTCALIB_ConvErrCode(int32_t code) {
  switch (code) {
    case TCALIB_OK:
      return 0;
    case TCALIB_ERR_UNKNOWN:
      return TVHD_ERR_UNKNOWN;
    case TCALIB_ERR_MEMORY:
      return TVHD_ERR_MEMORY;
    case TCALIB_ERR_INSTANCE:
    case TCALIB_ERR_SIZE:
      return TVHD_ERR_BUFFER;
    case TCALIB_ERR_LUT:
    case TCALIB_ERR_COLOUR:
    case TCALIB_ERR_APPLY:
      return TVHD_ERR_DATA;
    case TCALIB_ERR_ID:
      return TVHD_ERR_PARAM_NOT_SUPPORT;
    case TCALIB_ERR_MISSING:
      return TVHD_ERR_PARAM;
    default:
      return TVHD_ERR_UNKNOWN;
  }
}

int32_t CallBack_EditLut(uint8_t colour, uint8_t channels, const uint8_t* colours, const int32_t* values, int32_t* out,
                         void* user) {
  auto* wrapper = static_cast<TCALIB_Wrapper*>(user);
  if (wrapper == nullptr || out == nullptr) return 1;
  int32_t value = 0;
  if (wrapper->EditLut(colour, channels, colours, values, &value) != 0) return 1;
  *out = value;
  return 0;
}

TCALIB_Wrapper::~TCALIB_Wrapper() { DeleteInstance(); }

int32_t TCALIB_Wrapper::CreateInstance(const uint8_t* bytes, uint32_t size, void* user) {
  return WTCALIB_ConvErrCode(TCALIB_CreateInstance(&m_job, size, bytes, user));
}

int32_t TCALIB_Wrapper::DeleteInstance() { return WTCALIB_ConvErrCode(TCALIB_DeleteInstance(&m_job)); }

int32_t TCALIB_Wrapper::SetValue(int32_t id, uint32_t size, const void* data) {
  if (m_job.job == nullptr) return TVHD_ERR_PARAM;
  switch (id) {
    case WTCALIB_LUT:
      if (data == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
      return WTCALIB_ConvErrCode(TCALIB_SetValue(m_job.job, TCALIB_ID_SOURCE, 0, size, data));
    case WTCALIB_CALIBRATION:
      if (data == nullptr) return 0;
      return WTCALIB_ConvErrCode(TCALIB_SetValue(m_job.job, TCALIB_ID_CALIBRATION, 0, size, data));
    case WTCALIB_EDIT_VALUE:
      if (data != nullptr) m_edit_value = *static_cast<const int32_t*>(data);
      return 0;
    case WTCALIB_CUSTOMIZER:
      m_customizer = static_cast<CInkAmountCustomizer*>(const_cast<void*>(data));
      m_limit = m_customizer != nullptr ? m_customizer->TotalInkLimit() : nullptr;
      return 0;
    default:
      return TVHD_ERR_PARAM;
  }
}

bool TCALIB_Wrapper::HasCalibration() const {
  uint32_t size = 0;
  return TCALIB_GetValue(m_job.job, TCALIB_ID_CALIBRATION, &size, nullptr) == 0 && size > 0;
}

uint32_t TCALIB_Wrapper::ResultSize() const {
  uint32_t size = 0;
  return TCALIB_GetValue(m_job.job, TCALIB_ID_RESULT, &size, nullptr) == 0 ? size : 0;
}

int32_t TCALIB_Wrapper::GetValue(int32_t id, uint32_t* size, void* buffer) {
  if (m_job.job == nullptr) return TVHD_ERR_PARAM;
  if (id == WTCALIB_CALIBRATION) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (id != WTCALIB_LUT || size == nullptr) return TVHD_ERR_PARAM;
  if (buffer == nullptr) {
    *size = 0;
    if (HasCalibration()) {
      if (const int32_t code = GetLutCalib(size); code != 0) return code;
    }
    if (m_customizer != nullptr) {
      if (const int32_t code = GetCustomizeInkAmount(size); code != 0) return code;
    }
    return 0;
  }
  if (ResultSize() > 0) return WTCALIB_ConvErrCode(TCALIB_GetValue(m_job.job, TCALIB_ID_RESULT, size, buffer));
  return WTCALIB_ConvErrCode(TCALIB_GetValue(m_job.job, TCALIB_ID_SOURCE, size, buffer));
}

int32_t TCALIB_Wrapper::GetLutCalib(uint32_t* size) {
  if (size == nullptr || !HasCalibration()) return TVHD_ERR_PARAM;
  const int32_t code = TCALIB_Create(m_job.job, 1);
  *size = code == 0 ? ResultSize() : 0;
  return WTCALIB_ConvErrCode(code);
}

int32_t TCALIB_Wrapper::GetCustomizeInkAmount(uint32_t* size) {
  if (size == nullptr || m_customizer == nullptr) return TVHD_ERR_PARAM;
  if (const int32_t code = CreateReductionInkTable(); code != 0) return code;
  if (const int32_t code = CreateReductionLut(); code != 0) return code;
  *size = ResultSize();
  return 0;
}

int32_t TCALIB_Wrapper::SetupConvertInkCodeTable(int32_t count, const int32_t* ink_codes, const int32_t* colour_codes) {
  if (count < 0 || ink_codes == nullptr || colour_codes == nullptr) return TVHD_ERR_PARAM;
  try {
    m_ink_codes.assign(static_cast<size_t>(count), {0, 0});
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  for (int32_t i = 0; i < count; ++i) m_ink_codes[static_cast<size_t>(i)] = {ink_codes[i], colour_codes[i]};
  return 0;
}

int32_t TCALIB_Wrapper::ResetValueLUT() {
  const uint32_t size = ResultSize();
  if (size == 0) return 0;
  std::vector<uint8_t> result;
  try {
    result.resize(size);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  uint32_t got = size;
  if (const int32_t code = TCALIB_GetValue(m_job.job, TCALIB_ID_RESULT, &got, result.data()); code != 0) {
    return WTCALIB_ConvErrCode(code);
  }
  return WTCALIB_ConvErrCode(TCALIB_SetValue(m_job.job, TCALIB_ID_SOURCE, 0, size, result.data()));
}

int32_t TCALIB_Wrapper::InstallFunction(int32_t colour, bool install) {
  TCALIB_InkValueFunc function = install ? CallBack_EditLut : nullptr;
  return WTCALIB_ConvErrCode(
      TCALIB_SetValue(m_job.job, TCALIB_ID_INK_FUNCTION, colour, sizeof(function), install ? &function : nullptr));
}

int32_t TCALIB_Wrapper::CreateReductionInkTable() {
  if (m_limit != nullptr) m_limit->InitMaxDuty();
  m_collect = true;
  m_nodes = 0;
  m_records.clear();
  if (const int32_t code = ResetValueLUT(); code != 0) return code;
  // The collect pass visits every node once through one channel's function.
  if (m_ink_codes.empty()) return TVHD_ERR_PARAM;
  const int32_t colour = m_ink_codes.front().second;
  if (const int32_t code = InstallFunction(colour, true); code != 0) return code;
  const int32_t run = TCALIB_Create(m_job.job, 2);
  InstallFunction(colour, false);
  m_collect = false;
  return WTCALIB_ConvErrCode(run);
}

int32_t TCALIB_Wrapper::CreateReductionLut() {
  if (m_records.size() < m_nodes) return TVHD_ERR_UNKNOWN;
  m_counters.assign(kCustomizerMaxInks, 0);
  m_collect = false;
  if (const int32_t code = ResetValueLUT(); code != 0) return code;
  std::vector<int32_t> colours;
  auto colour_at = [this, &colours](int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < m_ink_codes.size()) colours.push_back(m_ink_codes[static_cast<size_t>(index)].second);
  };
  CTotalInk* total = m_customizer->TotalInk();
  if (m_limit != nullptr && total != nullptr) {
    for (int32_t k = 0; k < total->CountedInks(); ++k) colour_at(total->CountedIndex(k));
  }
  for (const auto& creator : m_customizer->Creators()) colour_at(creator->SpecialIndex());
  for (int32_t colour : colours) {
    if (const int32_t code = InstallFunction(colour, true); code != 0) return code;
  }
  const int32_t run = TCALIB_Create(m_job.job, 2);
  for (int32_t colour : colours) InstallFunction(colour, false);
  return WTCALIB_ConvErrCode(run);
}

int32_t TCALIB_Wrapper::EditLut(uint8_t colour, uint8_t channels, const uint8_t* colours, const int32_t* values,
                                int32_t* out) {
  if (colours == nullptr || values == nullptr || out == nullptr) return 1;
  int32_t channel = -1;
  for (int32_t i = 0; i < channels; ++i) {
    if (colours[i] == colour) {
      channel = i;
      break;
    }
  }
  if (channel < 0) return 1;
  if (m_customizer == nullptr) {
    *out = values[channel];
    return 0;
  }
  // A record holds one value per channel; a LUT with more outputs than the
  // customizer can hold inks is refused rather than written past it.
  if (channels > kCustomizerMaxInks) return 1;
  if (m_collect) {
    REDUCTION_INK_TABLE_ST record{};
    int32_t total = 0;
    if (m_limit != nullptr) {
      m_limit->GetInkAmount(channels, values, record.value);
      total = m_limit->GetTotalInk();
    } else if (CTotalInk* sum = m_customizer->TotalInk(); sum != nullptr) {
      total = sum->CalcTotalInk(values, channels);
      std::copy(values, values + channels, record.value);
    }
    for (const auto& creator : m_customizer->Creators()) {
      const int32_t index = creator->SpecialIndex();
      if (index >= 0 && index < kCustomizerMaxInks) record.value[index] = creator->GetGrad(total);
    }
    try {
      m_records.push_back(record);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    ++m_nodes;
    *out = values[channel];
    return 0;
  }
  if (static_cast<size_t>(channel) >= m_counters.size()) return 1;
  const int32_t c = m_counters[static_cast<size_t>(channel)];
  if (c < 0 || static_cast<size_t>(c) >= m_records.size()) return 1;
  *out = m_records[static_cast<size_t>(c)].value[channel];
  ++m_counters[static_cast<size_t>(channel)];
  return 0;
}

// MDF ratios: each ink's amount factor is kept twice, in percent (1591) and
// in 1/1024 (1555, and as doubles in 1669); setting one keeps the other in
// step, and the colour, white and 219 ratios are derived from the list.

#include <cstring>
#include <new>
#include <vector>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

int32_t CPRTInfoSet::ConvertMdfRaw2Ratio(int32_t value) {
  return static_cast<int32_t>(static_cast<double>(value) * 100.0 / 1024.0 + 0.5);
}

int32_t CPRTInfoSet::ConvertMdfRatio2Raw(int32_t percent) {
  return static_cast<int32_t>(static_cast<double>(percent) * 1024.0 / 100.0 + 0.5);
}

double CPRTInfoSet::ConvertMdfRatio2Real(int32_t percent) { return static_cast<double>(percent) * 1024.0 / 100.0; }

int32_t CPRTInfoSet::SetMdfArrary(const int32_t* values, int32_t count, int32_t mode) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t twin = mode == 2 ? PARAM_MDF_RATIOS : PARAM_MDF_VALUES;
  int32_t code = 0;
  if (values != nullptr && count > 0) {
    std::vector<int32_t> converted;
    std::vector<double> real;
    try {
      converted.resize(static_cast<size_t>(count));
      real.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return TVHD_ERR_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = mode == 2 ? ConvertMdfRaw2Ratio(values[i]) : ConvertMdfRatio2Raw(values[i]);
      converted[static_cast<size_t>(i)] = CheckRenge(twin, v);
      real[static_cast<size_t>(i)] = mode == 2 ? static_cast<double>(values[i]) : ConvertMdfRatio2Real(values[i]);
    }
    code = m_table->SetValue(twin, converted.data(), count, 0);
    if (code != 0) return code;
    m_table->SetValue(PARAM_MDF_VALUES_REAL, real.data(), count, 0);
  } else {
    code = m_table->SetValue(twin, nullptr, 0, 0);
    if (code != 0) return code;
  }
  if (mode == 2) return UpdateSpecialMdfRatio(nullptr, 0);
  return UpdateSpecialMdfRatio(values, count);
}

int32_t CPRTInfoSet::CreateMdfArray(const int32_t* values, const int32_t* inks, int32_t count, int32_t* out,
                                    int32_t id, int32_t fallback) const {
  if (values == nullptr || inks == nullptr || count <= 0 || out == nullptr) return 0;
  int32_t all[kInkListMax];
  int32_t all_count = 0;
  if (GetInkList(PARAM_INKSET_ALL, all, &all_count) != 0) return 0;
  int32_t current[kInkListMax];
  int32_t current_count = kInkListMax;
  if (m_table->GetValueWriteBack(id, current, &current_count, 0) != 0) current_count = 0;
  for (int32_t i = 0; i < all_count; ++i) {
    out[i] = i < current_count ? current[i] : fallback;
    for (int32_t j = 0; j < count; ++j) {
      if (inks[j] == all[i]) {
        out[i] = values[j];
        break;
      }
    }
  }
  return all_count;
}

int32_t CPRTInfoSet::SetColorMDF(int32_t percent) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t colour[kInkListMax];
  int32_t n = 0;
  int32_t code = GetInkList(PARAM_INKSET_COLOR, colour, &n);
  if (code != 0) return code;
  int32_t same[kInkListMax];
  for (int32_t i = 0; i < n; ++i) same[i] = percent;
  int32_t out[kInkListMax];
  int32_t length = CreateMdfArray(same, colour, n, out, PARAM_MDF_RATIOS, 100);
  code = m_table->SetValue(PARAM_MDF_RATIOS, out, length, 0);
  if (code != 0) return code;
  for (int32_t i = 0; i < n; ++i) same[i] = ConvertMdfRatio2Raw(percent);
  length = CreateMdfArray(same, colour, n, out, PARAM_MDF_VALUES, 1024);
  return m_table->SetValue(PARAM_MDF_VALUES, out, length, 0);
}

int32_t CPRTInfoSet::SetOneInkMdfRatio(int32_t percent, int32_t ink) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t out[kInkListMax];
  int32_t length = CreateMdfArray(&percent, &ink, 1, out, PARAM_MDF_RATIOS, 100);
  int32_t code = m_table->SetValue(PARAM_MDF_RATIOS, out, length, 0);
  if (code != 0) return code;
  const int32_t raw = ConvertMdfRatio2Raw(percent);
  length = CreateMdfArray(&raw, &ink, 1, out, PARAM_MDF_VALUES, 1024);
  return m_table->SetValue(PARAM_MDF_VALUES, out, length, 0);
}

int32_t CPRTInfoSet::UpdateSpecialMdfRatio(const int32_t* ratios, int32_t count) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t stored[kInkListMax];
  if (ratios == nullptr) {
    int32_t n = kInkListMax;
    if (m_table->GetValueWriteBack(PARAM_MDF_RATIOS, stored, &n, 0) != 0) return 0;
    ratios = stored;
    count = n;
  }
  if (count > kInkListMax) count = kInkListMax;
  if (count <= 0) return 0;
  int32_t all[kInkListMax];
  int32_t all_count = 0;
  int32_t colour[kInkListMax];
  int32_t colour_count = 0;
  GetInkList(PARAM_INKSET_ALL, all, &all_count);
  GetInkList(PARAM_INKSET_COLOR, colour, &colour_count);
  int64_t sum = 0;
  int32_t white = 100;
  int32_t ink_219 = 100;
  for (int32_t i = 0; i < all_count && i < count; ++i) {
    for (int32_t k = 0; k < colour_count; ++k) {
      if (colour[k] == all[i]) sum += ratios[i];
    }
    if (all[i] == INK_CODE_WHITE) white = ratios[i];
    if (all[i] == INK_CODE_219) ink_219 = ratios[i];
  }
  // Without colour inks the colour ratio stays at full.
  const int32_t colour_ratio =
      colour_count > 0 ? static_cast<int32_t>(static_cast<double>(sum) / colour_count + 0.5) : 100;
  int32_t v = CheckRenge(PARAM_MDF_COLOR_RATIO, colour_ratio);
  m_table->SetValue(PARAM_MDF_COLOR_RATIO, &v, 1, 0);
  v = CheckRenge(PARAM_MDF_WHITE_RATIO, white);
  m_table->SetValue(PARAM_MDF_WHITE_RATIO, &v, 1, 0);
  v = CheckRenge(PARAM_MDF_219_RATIO, ink_219);
  m_table->SetValue(PARAM_MDF_219_RATIO, &v, 1, 0);
  return 0;
}

int32_t CPRTInfoSet::InvalidMDF(int32_t percent) {
  int32_t inks[kInkListMax];
  int32_t n = kInkListMax;
  if (m_table == nullptr || m_table->GetValueWriteBack(PARAM_MDF_RESET_INKS, inks, &n, 0) != 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = SetOneInkMdfRatio(percent, inks[i]);
    if (code != 0) return code;
  }
  return 0;
}

// The inks of 1661 go back to full strength after any MDF change: ratio 100,
// which is 1024 in the raw scale.
int32_t CPRTInfoSet::SetMdfHook(int32_t id, const void* values, int32_t count, int32_t flag) {
  const auto* ints = static_cast<const int32_t*>(values);
  const bool given = values != nullptr && count > 0;
  int32_t code = 0;
  switch (id) {
    case PARAM_MDF_VALUES:
      SetMdfArrary(given ? ints : nullptr, given ? count : 0, 2);
      code = m_table->SetValue(id, values, count, flag);
      if (code == 0 && given) code = InvalidMDF(100);
      return code;
    case PARAM_MDF_RATIOS:
      code = SetMdfArrary(given ? ints : nullptr, given ? count : 0, 1);
      if (code != 0) return code;
      code = m_table->SetValue(id, values, count, flag);
      if (code == 0 && given) code = InvalidMDF(100);
      return code;
    default:
      break;
  }
  if (!given) return TVHD_ERR_PARAM_NOT_SUPPORT;
  code = id == PARAM_MDF_COLOR_RATIO   ? SetColorMDF(ints[0])
         : id == PARAM_MDF_WHITE_RATIO ? SetOneInkMdfRatio(ints[0], INK_CODE_WHITE)
                                       : SetOneInkMdfRatio(ints[0], INK_CODE_219);
  if (code != 0) return code;
  code = m_table->SetValue(id, values, count, flag);
  if (code != 0) return code;
  return InvalidMDF(100);
}

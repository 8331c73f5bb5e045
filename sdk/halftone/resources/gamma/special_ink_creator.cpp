#include "sdk/halftone/resources/gamma/special_ink_creator.h"

#include <cmath>
#include <new>

namespace {
constexpr int32_t kSpecificInkCode = 231;
}

int32_t SpecialInkCode(int32_t type) {
  switch (type) {
    case 1:
      return 224;
    case 2:
      return 240;
    case 3:
    case 10003:
      return 231;
    case 4:
    case 10004:
      return 237;
    case 5:
      return 238;
    case 6:
      return 239;
    default:
      return 0;
  }
}

int32_t CSpecialInkCreator::Initialize(int32_t type, int32_t ratio, int32_t base, int32_t n, const int32_t* codes,
                                       int32_t special_index, int32_t special_code, int32_t /*reserved*/,
                                       const CInkAmountConverter* converter, CTotalInk* total) {
  if (converter == nullptr || total == nullptr) return HT_CUSTOMIZER_ERR_PARAM;
  m_type = type;
  m_ratio = ratio;
  m_base = static_cast<uint8_t>(base);
  m_ink_count = n;
  m_special_index = special_index;
  m_special_code = special_code;
  m_converter = converter;
  m_total = total;
  m_specific_index = 0;
  if ((type == 10003 || type == 10004) && codes != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      if (codes[i] == kSpecificInkCode) {
        m_specific_index = i;
        break;
      }
    }
  }
  return CreateSpecialInktable();
}

uint8_t CSpecialInkCreator::GetGrad(int32_t total) const {
  return total >= 0 && static_cast<size_t>(total) < m_table.size() ? m_table[static_cast<size_t>(total)] : 0;
}

int32_t CSpecialInkCreatorFromTotalInk::CreateSpecialInktable() {
  if (m_special_index < 0 || m_special_index >= m_converter->InkCount()) return HT_CUSTOMIZER_ERR_PARAM;
  try {
    m_table.assign(static_cast<size_t>(std::max(m_ink_count, 1)) * 65536, 0);
  } catch (const std::bad_alloc&) {
    return HT_CUSTOMIZER_ERR_MEMORY;
  }
  const CDoubleGammaTable& gamma = m_converter->Gamma(m_special_index);
  for (size_t t = 0; t < m_table.size(); ++t) {
    if (m_ratio < 0) {
      m_table[t] = t == 0 ? m_base : static_cast<uint8_t>(-m_ratio);
      continue;
    }
    // The special ink carries ratio percent of the total amount, at least
    // gradation 1 wherever that amount is not negligible.
    const auto a = static_cast<int64_t>(std::trunc(m_ratio * static_cast<double>(t) / 100.0 + 0.5));
    if (a == 0) {
      m_table[t] = m_base;
    } else {
      const uint8_t g = gamma.Amount2Grad2(static_cast<uint32_t>(std::min<int64_t>(a, UINT32_MAX)));
      m_table[t] = g == 0 ? 1 : g;
    }
  }
  return HT_CUSTOMIZER_OK;
}

uint8_t CSpecialInkCreatorFromTotalInk::GetInkAmount(int32_t, const uint8_t* pixel, int32_t* total,
                                                    const uint8_t* table) {
  int32_t t = total != nullptr ? *total : -1;
  if (t < 0) {
    t = m_total->CalcTotalInk(pixel, m_ink_count);
    if (total != nullptr) *total = t;
  }
  if (table != nullptr) return t >= 0 && static_cast<uint32_t>(t) < kSpecialInkPlaneSize ? table[t] : 0;
  return GetGrad(t);
}

int32_t CSpecialInkCreatorFromSpecificInk::CreateSpecialInktable() {
  if (m_special_index < 0 || m_special_index >= m_converter->InkCount()) return HT_CUSTOMIZER_ERR_PARAM;
  try {
    m_table.assign(256, 0);
  } catch (const std::bad_alloc&) {
    return HT_CUSTOMIZER_ERR_MEMORY;
  }
  const CDoubleGammaTable& gamma = m_converter->Gamma(m_special_index);
  for (int32_t g = 0; g < 256; ++g) {
    if (m_ratio < 0) {
      m_table[static_cast<size_t>(g)] = g == 0 ? 0 : static_cast<uint8_t>(-m_ratio);
      continue;
    }
    // Follows the specific ink at ratio percent, starting above base percent
    // of full scale.
    const auto a = static_cast<int64_t>(std::trunc((m_ratio * g - m_base * 255) / 100.0 + 0.5));
    if (a <= 0) continue;
    const int64_t v = a * 256 > 65280 ? 65536 : a * 256;
    const uint8_t special = gamma.Amount2Grad2(static_cast<uint32_t>(v));
    m_table[static_cast<size_t>(g)] = special == 0 ? 1 : special;
  }
  return HT_CUSTOMIZER_OK;
}

uint8_t CSpecialInkCreatorFromSpecificInk::GetInkAmount(int32_t, const uint8_t* pixel, int32_t*, const uint8_t* table) {
  if (pixel == nullptr) return 0;
  const uint8_t g = pixel[m_specific_index];
  return table != nullptr ? table[g] : m_table[g];
}

#include "sdk/halftone/resources/gamma/total_ink.h"

#include <cmath>
#include <cstdlib>
#include <new>

int32_t CInkAmountConverter::Initialize(const int32_t* duties, const int32_t* g0s, const int32_t* g255s, int32_t n,
                                        const int32_t* codes) {
  if (duties == nullptr || g0s == nullptr || g255s == nullptr || codes == nullptr || n <= 0) {
    return HT_CUSTOMIZER_ERR_PARAM;
  }
  if (n > kCustomizerMaxInks) return HT_CUSTOMIZER_ERR_PARAM;
  try {
    m_tables.clear();
    m_amounts.assign(static_cast<size_t>(n), {});
    std::fill(m_code_map.begin(), m_code_map.end(), 0);
    for (int32_t i = 0; i < n; ++i) {
      if (codes[i] >= 0 && codes[i] < kInkCodeLimit) m_code_map[static_cast<size_t>(codes[i])] = i;
      auto table = std::make_unique<CDoubleGammaTable>();
      if (const int32_t result = table->Initialize(g0s[i], g255s[i], 4080); result != 0) return result;
      const double duty = std::abs(static_cast<double>(duties[i]));
      for (int g = 0; g < 256; ++g) {
        m_amounts[static_cast<size_t>(i)][static_cast<size_t>(g)] =
            static_cast<int32_t>(std::trunc(duty * table->Grad2Amount2(static_cast<uint8_t>(g)) / 1024.0 + 0.5));
      }
      m_tables.push_back(std::move(table));
    }
  } catch (const std::bad_alloc&) {
    return HT_CUSTOMIZER_ERR_MEMORY;
  }
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountConverter::IndexOf(int32_t code) const {
  return code >= 0 && code < kInkCodeLimit ? m_code_map[static_cast<size_t>(code)] : 0;
}

int32_t CTotalInk::Initialize(int32_t n, const int32_t* codes, int32_t m, const int32_t* total_codes,
                              const CInkAmountConverter* converter) {
  if (converter == nullptr) return HT_CUSTOMIZER_ERR_PARAM;
  m_converter = converter;
  m_index.clear();
  for (int32_t k = 0; k < m && total_codes != nullptr; ++k) {
    int32_t index = 0;
    for (int32_t i = 0; i < n && codes != nullptr; ++i) {
      if (codes[i] == total_codes[k]) {
        index = i;
        break;
      }
    }
    m_index.push_back(index);
  }
  m_amount.assign(m_index.size(), 0);
  m_total = 0;
  return HT_CUSTOMIZER_OK;
}

template <typename Gradation>
int32_t CTotalInk::Sum(int32_t count, Gradation gradation) {
  int32_t total = 0;
  for (size_t k = 0; k < m_index.size(); ++k) {
    const int32_t index = m_index[k];
    const int32_t amount =
        index < count && index < m_converter->InkCount() ? m_converter->Amount(index, gradation(index)) : 0;
    m_amount[k] = amount;
    total += amount;
  }
  m_total = total;
  return total;
}

int32_t CTotalInk::CalcTotalInk(const int32_t* pixel, int32_t count) {
  if (pixel == nullptr || m_converter == nullptr || m_index.empty()) return 0;
  return Sum(count, [pixel](int32_t i) { return static_cast<uint8_t>(pixel[i] & 0xFF); });
}

int32_t CTotalInk::CalcTotalInk(const uint8_t* const* pixel, int32_t count) {
  if (pixel == nullptr || m_converter == nullptr || m_index.empty()) return 0;
  return Sum(count, [pixel](int32_t i) { return pixel[i] != nullptr ? *pixel[i] : uint8_t{0}; });
}

int32_t CTotalInk::CalcTotalInk(const uint8_t* pixel, int32_t count) {
  if (pixel == nullptr || m_converter == nullptr || m_index.empty()) return 0;
  return Sum(count, [pixel](int32_t i) { return pixel[i]; });
}

#include "sdk/halftone/resources/gamma/total_ink_limit.h"

#include <cmath>
#include <cstring>

namespace {

int32_t scale_of(int32_t limit_amount, int64_t total) {
  if (total <= limit_amount) return 1000;
  return static_cast<int32_t>(std::trunc(static_cast<double>(limit_amount) * 1000.0 / static_cast<double>(total) + 0.5));
}

}  // namespace

int32_t CTotalInkLimit2::Initialize(int32_t limit_percent, const CInkAmountConverter* converter, CTotalInk* total,
                                    void* limit_table, int32_t* scale_table, int32_t scale_entries) {
  if (converter == nullptr || total == nullptr || limit_table == nullptr || scale_table == nullptr ||
      scale_entries <= 0) {
    return HT_CUSTOMIZER_ERR_PARAM;
  }
  if (total->CountedInks() > kCustomizerMaxInks) return HT_CUSTOMIZER_ERR_PARAM;
  m_converter = converter;
  m_total_ink = total;
  m_limit_percent = limit_percent;
  m_counted = total->CountedInks();
  m_limit_amount = static_cast<int32_t>((static_cast<int64_t>(limit_percent) * 16384) / 25);
  m_max_before = 0;
  m_max_after = 0;
  m_scale = scale_table;
  m_scale_entries = scale_entries;
  m_table = static_cast<uint8_t*>(limit_table);

  for (int32_t t = 0; t < scale_entries; ++t) scale_table[t] = scale_of(m_limit_amount, t);

  int32_t built = 0;
  std::memcpy(&built, m_table, 4);
  if (built != 0) return HT_CUSTOMIZER_OK;  // built for an earlier customizer of the same settings
  std::memcpy(m_table, &m_counted, 4);
  for (int32_t k = 0; k < m_counted; ++k) {
    const int32_t c = total->CountedIndex(k);
    std::memcpy(m_table + 4 + 4 * k, &c, 4);
    if (c < 0 || c >= kCustomizerMaxInks || c >= converter->InkCount()) continue;
    const CDoubleGammaTable& gamma = converter->Gamma(c);
    for (int32_t s = 0; s < static_cast<int32_t>(kLimitScales); ++s) {
      uint8_t* bytes = LimitBytes(c, s);
      for (int32_t g = 0; g < 256; ++g) {
        const auto a = static_cast<uint32_t>(
            std::trunc(gamma.Grad2AmountInt32(static_cast<uint8_t>(g)) * static_cast<double>(s) / 1000.0 + 0.5));
        const uint8_t reduced = gamma.Amount2Grad2(a);
        bytes[g] = reduced;
        const int32_t amount = converter->Amount(c, reduced);
        const uint64_t at = kLimitAmountsAt + 4ull * (static_cast<uint64_t>(c) * kLimitInkStride + 256u * s + g);
        std::memcpy(m_table + at, &amount, 4);
      }
    }
  }
  return HT_CUSTOMIZER_OK;
}

int32_t CTotalInkLimit2::Scale(int32_t total) const {
  if (total >= 0 && total < m_scale_entries) return m_scale[total];
  // Totals past the table (duties above 100 %) are scaled directly.
  return scale_of(m_limit_amount, total);
}

uint8_t* CTotalInkLimit2::LimitBytes(int32_t ink, int32_t scale) const {
  return m_table + kLimitTableHead + static_cast<uint64_t>(ink) * kLimitInkStride + 256u * static_cast<uint32_t>(scale);
}

int32_t CTotalInkLimit2::LimitAmount(int32_t ink, int32_t scale, uint8_t gradation) const {
  int32_t amount = 0;
  const uint64_t at = kLimitAmountsAt + 4ull * (static_cast<uint64_t>(ink) * kLimitInkStride + 256u * scale + gradation);
  std::memcpy(&amount, m_table + at, 4);
  return amount;
}

template <typename In, typename Out>
int32_t CTotalInkLimit2::Limit(int32_t count, In input, Out output) {
  const int32_t t = m_total;
  if (t > m_max_before) m_max_before = t;
  if (t <= m_limit_amount) {
    if (t > m_max_after) m_max_after = t;
    return -1;  // within the limit: the caller copies
  }
  m_total = m_limit_amount;
  const int32_t s = std::min<int32_t>(std::max<int32_t>(Scale(t), 0), 1000);
  int32_t sum = 0;
  for (int32_t k = 0; k < m_counted; ++k) {
    const int32_t c = m_total_ink->CountedIndex(k);
    if (c < 0 || c >= count || c >= kCustomizerMaxInks) continue;
    const uint8_t g = input(c);
    output(c, LimitBytes(c, s)[g]);
    sum += LimitAmount(c, s, g);
  }
  if (sum > m_max_after) m_max_after = sum;
  return 0;
}

int32_t CTotalInkLimit2::GetInkAmount(int32_t count, const int32_t* input, int32_t* output) {
  if (input == nullptr || output == nullptr || m_total_ink == nullptr) return HT_CUSTOMIZER_ERR_PARAM;
  if (m_limit_percent < 0) {
    std::memcpy(output, input, sizeof(int32_t) * static_cast<size_t>(std::max(count, 0)));
    m_total = 0;
    return HT_CUSTOMIZER_OK;
  }
  m_total = m_total_ink->CalcTotalInk(input, count);
  const int32_t limited = Limit(
      count, [input](int32_t c) { return static_cast<uint8_t>(input[c] & 0xFF); },
      [output](int32_t c, uint8_t v) { output[c] = v; });
  if (limited < 0) std::memcpy(output, input, sizeof(int32_t) * static_cast<size_t>(std::max(count, 0)));
  return HT_CUSTOMIZER_OK;
}

int32_t CTotalInkLimit2::GetInkAmount(int32_t /*unused*/, const uint8_t* const* input, uint8_t* const* output) {
  if (input == nullptr || output == nullptr || m_total_ink == nullptr) return HT_CUSTOMIZER_ERR_PARAM;
  // One pointer per ink of the customizer; without a limit nothing changes.
  const int32_t count = m_converter->InkCount();
  if (m_limit_percent < 0) {
    m_total = 0;
    return HT_CUSTOMIZER_OK;
  }
  m_total = m_total_ink->CalcTotalInk(input, count);
  Limit(
      count, [input](int32_t c) { return input[c] != nullptr ? *input[c] : uint8_t{0}; },
      [output](int32_t c, uint8_t v) {
        if (output[c] != nullptr) *output[c] = v;
      });
  return HT_CUSTOMIZER_OK;
}

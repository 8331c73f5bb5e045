#include "sdk/halftone/resources/gamma/ink_amount_customizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

CInkAmountCustomizer::~CInkAmountCustomizer() { Terminate(); }

int32_t CInkAmountCustomizer::Initialize(const int32_t* duties, const int32_t* g0s, const int32_t* g255s, int32_t n,
                                         const int32_t* ink_codes, const int32_t* parameter_codes, int32_t m,
                                         const int32_t* total_codes, const double* /*unused*/) {
  if (duties == nullptr || g0s == nullptr || g255s == nullptr || ink_codes == nullptr || parameter_codes == nullptr ||
      total_codes == nullptr || n <= 0 || m <= 0) {
    return HT_CUSTOMIZER_ERR_PARAM;
  }
  // The limit and creator tables index inks 0..19.
  if (n > kCustomizerMaxInks || m > kCustomizerMaxInks) return HT_CUSTOMIZER_ERR_PARAM;
  for (int32_t i = 0; i < n; ++i) {
    m_codes[i] = ink_codes[i];
    for (int32_t j = 0; j < n; ++j) {
      if (parameter_codes[j] == ink_codes[i]) {
        m_duties[i] = std::abs(duties[j]);
        m_g0[i] = g0s[j];
        m_g255[i] = g255s[j];
        break;
      }
    }
  }
  m_ink_count = n;
  m_total_codes.assign(total_codes, total_codes + m);
  m_created = false;
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountCustomizer::CreateInkAmountConverterObj(CInkAmountConverter** out) {
  if (m_converter == nullptr) {
    auto converter = std::unique_ptr<CInkAmountConverter>(new (std::nothrow) CInkAmountConverter());
    if (converter == nullptr) return HT_CUSTOMIZER_ERR_MEMORY;
    if (const int32_t result = converter->Initialize(m_duties, m_g0, m_g255, m_ink_count, m_codes); result != 0) {
      return result;
    }
    m_converter = std::move(converter);
  }
  if (out != nullptr) *out = m_converter.get();
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountCustomizer::CreateTotalInkObj(CTotalInk** out) {
  if (m_total == nullptr) {
    CInkAmountConverter* converter = nullptr;
    if (const int32_t result = CreateInkAmountConverterObj(&converter); result != 0) return result;
    auto total = std::unique_ptr<CTotalInk>(new (std::nothrow) CTotalInk());
    if (total == nullptr) return HT_CUSTOMIZER_ERR_MEMORY;
    if (const int32_t result = total->Initialize(m_ink_count, m_codes, static_cast<int32_t>(m_total_codes.size()),
                                                 m_total_codes.data(), converter);
        result != 0) {
      return result;
    }
    m_total = std::move(total);
  }
  if (out != nullptr) *out = m_total.get();
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountCustomizer::CreateTotalInkLimitObj(int32_t limit_percent, void* limit_table, int32_t* scale_table,
                                                     int32_t scale_entries) {
  if (m_total_codes.empty()) return HT_CUSTOMIZER_ERR_PARAM;
  if (m_limit != nullptr) return HT_CUSTOMIZER_OK;
  CTotalInk* total = nullptr;
  if (const int32_t result = CreateTotalInkObj(&total); result != 0) return result;
  auto limit = std::unique_ptr<CTotalInkLimit2>(new (std::nothrow) CTotalInkLimit2());
  if (limit == nullptr) return HT_CUSTOMIZER_ERR_MEMORY;
  if (const int32_t result =
          limit->Initialize(limit_percent, m_converter.get(), total, limit_table, scale_table, scale_entries);
      result != 0) {
    return result;
  }
  m_limit = std::move(limit);
  m_created = true;
  return HT_CUSTOMIZER_OK;
}

template <typename Creator>
int32_t CInkAmountCustomizer::CreateCreator(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                            TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag) {
  m_table = table;
  if (table == nullptr || m_ink_count == 0 || m_total_codes.empty()) return HT_CUSTOMIZER_ERR_PARAM;
  CTotalInk* total = nullptr;
  if (const int32_t result = CreateTotalInkObj(&total); result != 0) return result;
  for (const auto& creator : m_creators) {
    if (creator->Type() == type) return HT_CUSTOMIZER_OK;
  }
  auto creator = std::unique_ptr<CSpecialInkCreator>(new (std::nothrow) Creator());
  if (creator == nullptr) return HT_CUSTOMIZER_ERR_MEMORY;
  CSpecialInkCreator* made = creator.get();
  m_creators.push_back(std::move(creator));
  const int32_t result = made->Initialize(type, ratio, base, m_ink_count, m_codes, special_index,
                                          SpecialInkCode(type), 0, m_converter.get(), total);
  if (result == 0) m_created = true;
  if (table_flag != 0) CreateTotalInk2GradTable(made);
  return result;
}

int32_t CInkAmountCustomizer::CreateInkCreatorResinObj(int32_t type, int32_t ratio, int32_t base,
                                                       int32_t special_index, TOTALINK2GRAD_TABLE_ST* table,
                                                       int32_t table_flag) {
  return CreateCreator<CSpecialInkCreatorResin>(type, ratio, base, special_index, table, table_flag);
}

int32_t CInkAmountCustomizer::CreateInkCreatorDtfObj(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                                     TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag) {
  if (type >= 2 && type <= 5) {
    return CreateCreator<CSpecialInkCreatorDtfFromTotalInk>(type, ratio, base, special_index, table, table_flag);
  }
  if (type == 10003 || type == 10004) {
    return CreateCreator<CSpecialInkCreatorDtfFromSpecificInk>(type, ratio, base, special_index, table, table_flag);
  }
  m_table = table;
  return HT_CUSTOMIZER_ERR_PARAM;
}

int32_t CInkAmountCustomizer::CreateInkCreatorUvObj(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                                    TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag) {
  return CreateCreator<CSpecialInkCreatorUv>(type, ratio, base, special_index, table, table_flag);
}

int32_t CInkAmountCustomizer::CreateTotalInk2GradTable(const CSpecialInkCreator* creator) {
  if (creator == nullptr || m_table == nullptr) return HT_CUSTOMIZER_OK;
  const int32_t count = m_table->count;
  if (count < 0 || count >= kCustomizerMaxInks) return HT_CUSTOMIZER_OK;
  m_table->indexes[count] = creator->SpecialIndex();
  const std::vector<uint8_t>& bytes = creator->Table();
  if (bytes.size() >= kSpecialInkPlaneSize) return HT_CUSTOMIZER_OK;  // not stored, not counted
  std::memcpy(m_table->planes[count], bytes.data(), bytes.size());
  m_table->codes[count] = creator->SpecialCode();
  m_table->count = count + 1;
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountCustomizer::GetCustomInk(std::vector<int32_t>& codes) const {
  codes.clear();
  if (!m_created) return HT_CUSTOMIZER_OK;
  for (const auto& creator : m_creators) codes.push_back(creator->SpecialCode());
  return HT_CUSTOMIZER_OK;
}

int32_t CInkAmountCustomizer::GetTotalInkMax() const {
  if (m_limit == nullptr) return 0;
  return static_cast<int32_t>(std::trunc((m_limit->GetMaxTotalAfter() * 1000.0 + 0.5) / 65536.0));
}

int32_t CInkAmountCustomizer::GetInkDirectInputCode(int32_t** result, const int32_t* codes, int32_t count) {
  if (codes != nullptr && count > 0) {
    m_direct_codes.clear();
    for (int32_t i = 0; i < m_ink_count; ++i) {
      const int32_t code = m_codes[i];
      if (code < 0) continue;
      bool wanted = std::find(codes, codes + count, code) != codes + count;
      for (const auto& creator : m_creators) wanted = wanted || creator->SpecialCode() == code;
      if (wanted) m_direct_codes.push_back(code);
    }
  }
  if (m_direct_codes.empty()) return count;
  if (result != nullptr) *result = m_direct_codes.data();
  return static_cast<int32_t>(m_direct_codes.size());
}

void CInkAmountCustomizer::Terminate() {
  m_limit.reset();
  m_total.reset();
  m_creators.clear();
  m_converter.reset();
}

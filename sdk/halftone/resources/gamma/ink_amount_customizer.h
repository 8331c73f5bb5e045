#pragma once

// CInkAmountCustomizer: the total ink limit and special-ink creation of a
// print mode, applied to pixels and to LUT nodes alike. The module
// controller builds one per halftone instance; the calibration wrapper puts
// the same objects into the nodes of a colour LUT.

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/halftone/resources/gamma/special_ink_creator.h"
#include "sdk/halftone/resources/gamma/total_ink_limit.h"

// The creators' gradation tables as the module controller keeps them across
// customizers: count (0..20), 20 special ink codes, 20 special ink indexes,
// then 20 planes of kSpecialInkPlaneSize bytes.
struct TOTALINK2GRAD_TABLE_ST {
  int32_t count;
  int32_t codes[kCustomizerMaxInks];
  int32_t indexes[kCustomizerMaxInks];
  uint8_t planes[kCustomizerMaxInks][kSpecialInkPlaneSize];
};
constexpr uint32_t kTotalInk2GradTableSize = 26214564;
static_assert(sizeof(TOTALINK2GRAD_TABLE_ST) <= kTotalInk2GradTableSize, "the creator tables fit their block");

class CInkAmountCustomizer {
 public:
  CInkAmountCustomizer() = default;
  virtual ~CInkAmountCustomizer();
  CInkAmountCustomizer(const CInkAmountCustomizer&) = delete;
  CInkAmountCustomizer& operator=(const CInkAmountCustomizer&) = delete;

  // n inks (at most 20) in the customizer's order, their duty, g0 and g255
  // taken from the parameter arrays by code; m counted inks (at most 20).
  int32_t Initialize(const int32_t* duties, const int32_t* g0s, const int32_t* g255s, int32_t n,
                     const int32_t* ink_codes, const int32_t* parameter_codes, int32_t m, const int32_t* total_codes,
                     const double* unused = nullptr);
  int32_t CreateInkAmountConverterObj(CInkAmountConverter** out);
  int32_t CreateTotalInkObj(CTotalInk** out);
  int32_t CreateTotalInkLimitObj(int32_t limit_percent, void* limit_table, int32_t* scale_table,
                                 int32_t scale_entries);
  int32_t CreateInkCreatorResinObj(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                   TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag);
  int32_t CreateInkCreatorDtfObj(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                 TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag);
  int32_t CreateInkCreatorUvObj(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                                TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag);
  int32_t CreateTotalInk2GradTable(const CSpecialInkCreator* creator);

  int32_t GetCustomInk(std::vector<int32_t>& codes) const;
  int32_t GetTotalInkMax() const;
  int32_t GetInkDirectInputCode(int32_t** result, const int32_t* codes, int32_t count);
  void Terminate();
  void Free() { Terminate(); }

  int32_t InkCount() const { return m_ink_count; }
  const int32_t* InkCodes() const { return m_codes; }
  CTotalInkLimit2* TotalInkLimit() const { return m_limit.get(); }
  CTotalInk* TotalInk() const { return m_total.get(); }
  const std::vector<std::unique_ptr<CSpecialInkCreator>>& Creators() const { return m_creators; }

 private:
  template <typename Creator>
  int32_t CreateCreator(int32_t type, int32_t ratio, int32_t base, int32_t special_index,
                        TOTALINK2GRAD_TABLE_ST* table, int32_t table_flag);

  bool m_created = false;
  int32_t m_duties[kCustomizerMaxInks] = {};
  int32_t m_g0[kCustomizerMaxInks] = {};
  int32_t m_g255[kCustomizerMaxInks] = {};
  int32_t m_codes[kCustomizerMaxInks] = {};
  int32_t m_ink_count = 0;
  std::vector<int32_t> m_total_codes;
  std::vector<int32_t> m_direct_codes;
  TOTALINK2GRAD_TABLE_ST* m_table = nullptr;
  std::unique_ptr<CTotalInkLimit2> m_limit;
  std::vector<std::unique_ptr<CSpecialInkCreator>> m_creators;
  std::unique_ptr<CTotalInk> m_total;
  std::unique_ptr<CInkAmountConverter> m_converter;
};

#pragma once

// CPmiResourceReader: the print-mode index reader the plug-in uses. The same
// answers as CPmIndexTdff, kept in caches because the same questions come back
// again and again: the visible print modes, one print mode's items, the
// conversion rules and the parameter rules.

#include <cstdint>
#include <vector>

#include "sdk/head_driver/print_mode/param_records.h"
#include "sdk/head_driver/print_mode/pm_index_tdff.h"

class CPmiResourceReader : public CPmIndexTdff {
 public:
  CPmiResourceReader() = default;
  ~CPmiResourceReader() override;

  uint32_t EnumPmIndex(uint32_t n, int32_t* id) override;
  uint32_t GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count, void* buffer,
                         uint32_t capacity) override;
  uint32_t EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size) override;
  uint32_t GetParamIDInfo(uint32_t param_id, void* buffer, uint32_t* size) override;
  uint32_t EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size) override;
  uint32_t GetCustomParamIDInfo(int32_t print_mode, uint32_t param_id, void* buffer, uint32_t* size) override;
  void Clear() override;
  // One list of rules per table, in table and rule order.
  virtual uint32_t EnumConvInfo(std::vector<std::vector<CONVERTTABLE_INFO>>* tables);

 private:
  struct RuleCache {
    int32_t tag = 0;
    std::vector<CEntryData> conditions;
    std::vector<CEntryData> results;
  };

  uint32_t LoadPrintModeItems(int32_t print_mode);
  uint32_t BuildConvertCache();
  uint32_t BuildParamCache();
  uint32_t BuildCustomCache(int32_t print_mode);
  uint32_t ReadParams(const int32_t* path, const std::vector<int32_t>& ids, std::vector<PARAM_ITEMS>* params);

  std::vector<int32_t> m_visible;
  int32_t m_items_print_mode = -1;
  std::vector<CEntryData> m_pm_items;
  std::vector<CEntryData> m_ht_items;
  int32_t m_ht_items_index = -1;
  std::vector<CEntryData> m_mc_items;
  int32_t m_mc_items_index = -1;
  std::vector<std::vector<RuleCache>> m_tables;
  std::vector<PARAM_ITEMS> m_params;
  int32_t m_custom_print_mode = -1;
  std::vector<PARAM_ITEMS> m_custom_params;
};

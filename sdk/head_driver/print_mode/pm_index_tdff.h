#pragma once

// CPmIndexTdff: the accessor of one print-mode index file. It loads the TDFF
// container and answers every question about the index by tag path; results
// are the container's codes. The caching reader CPmiResourceReader derives
// from it.

#include <cstdint>
#include <optional>
#include <vector>

#include "sdk/common/tdff/tdff_data.h"
#include "sdk/head_driver/print_mode/pm_records.h"

class CPmIndexTdff {
 public:
  CPmIndexTdff() = default;
  virtual ~CPmIndexTdff();
  CPmIndexTdff(const CPmIndexTdff&) = delete;
  CPmIndexTdff& operator=(const CPmIndexTdff&) = delete;

  virtual uint32_t Load(const char* path, int32_t mode);
  virtual uint32_t Load(const void* bytes, uint32_t size, int32_t mode);
  virtual uint32_t Save(const char* path, uint16_t mark);
  virtual uint32_t Save(void* buffer, uint32_t size, uint32_t* written, uint16_t mark);
  // Capacity in characters on entry, the text's count on return.
  virtual uint32_t GetSignature(char* buffer, uint32_t* count);
  virtual void SelectCountry(uint32_t bits);
  virtual uint32_t GetModelCode(uint32_t* value);
  virtual uint32_t GetFileDate(int32_t tag, VALUEDATE* date, int32_t print_mode);
  virtual uint32_t GetCountry(uint32_t* value);
  // The number of visible print modes; -1 when they cannot be counted.
  virtual int32_t GetPmIndexNum();
  virtual uint32_t EnumPublicPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count);
  virtual uint32_t EnumPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count);
  virtual uint32_t EnumMcItemforAddMedia(int32_t* buffer, uint32_t capacity, uint32_t* count);
  // The id of the n-th visible print mode.
  virtual uint32_t EnumPmIndex(uint32_t n, int32_t* id);
  virtual uint32_t GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count, void* buffer,
                                 uint32_t capacity);
  virtual uint32_t GetHtItemInfo(int32_t ht_index, int32_t info_id, uint32_t* type, uint32_t* count, void* buffer,
                                 uint32_t capacity);
  virtual uint32_t GetMcItemInfo(int32_t mc_index, int32_t info_id, uint32_t* type, uint32_t* count, void* buffer,
                                 uint32_t capacity);
  virtual uint32_t GetSupportIntent(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count);
  virtual uint32_t GetUnitNo(int32_t print_mode, int32_t key, uint32_t value, int32_t* unit);
  virtual uint32_t GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer, uint32_t capacity);
  virtual uint32_t GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry);
  virtual uint32_t GetConvertTableNum(uint32_t* count);
  virtual uint32_t GetConvertInfoNum(int32_t table_tag, uint32_t* count);
  virtual uint32_t GetConvertInfo(uint32_t table, uint32_t rule, CONVERTTABLE_INFO* info);
  virtual uint32_t GetConvertTableTag(uint32_t n, int32_t* tag);
  virtual uint32_t GetConvertInfoTag(int32_t table_tag, uint32_t n, int32_t* tag);
  virtual uint32_t GetHtIndex(int32_t print_mode, int32_t* index);
  virtual uint32_t GetWvIndex(int32_t print_mode, int32_t* index);
  virtual uint32_t GetMcIndex(int32_t print_mode, int32_t* index);
  virtual uint32_t EnumParamID(int32_t* buffer, uint32_t capacity, uint32_t* count);
  virtual uint32_t EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size);
  virtual uint32_t GetParamIDInfo(uint32_t param_id, void* buffer, uint32_t* size);
  virtual uint32_t SetParamIDInfo(uint32_t param_id, const PARAMID_INFO* records, uint32_t record_count,
                                  uint32_t default_type);
  virtual uint32_t EnumCustomParamID(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count);
  virtual uint32_t EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size);
  virtual uint32_t GetCustomParamIDInfo(int32_t print_mode, uint32_t param_id, void* buffer, uint32_t* size);
  virtual uint32_t SetCustomParamIDInfo(int32_t print_mode, uint32_t param_id, const CUSTOM_PARAMID_INFO* records,
                                        uint32_t record_count, uint32_t default_type);
  virtual uint32_t GetMWPrintColorType(int32_t print_mode, int32_t item_id, int32_t* value);
  virtual void Clear();

 protected:
  // Finds a print mode's sub-directory and its HT, MC and WV entries once,
  // until another print mode is asked for.
  uint32_t ResolvePrintMode(int32_t print_mode);
  // The ids of the visible print modes in container order, `limit` at most.
  uint32_t ListVisiblePrintModes(std::vector<int32_t>* ids, uint32_t limit);
  // Reads one signed 32-bit value.
  uint32_t ReadInt(const int32_t* path, int32_t* value, ENTRY_POINT* entry_point);
  // A list of ints under the array rule.
  uint32_t ReadIntArray(const int32_t* path, int32_t* buffer, uint32_t capacity, uint32_t* count,
                        ENTRY_POINT* entry_point);
  // The tags of a directory's entries, under the array rule.
  uint32_t ReadTags(const int32_t* path, int32_t* buffer, uint32_t capacity, uint32_t* count);
  uint32_t ReadConvertElements(const int32_t* path, uint32_t capacity, std::vector<CONVERT_ELEMENT>* elements,
                               ENTRY_POINT* entry_point);
  void ForgetPrintMode();

  CTdffData m_data;
  uint32_t m_country = 0xFFFFFFFFu;

  struct ResolvedPrintMode {
    int32_t id = 0;
    int32_t ht_index = 0;
    int32_t mc_index = 0;
    int32_t wv_index = 0;
    ENTRY_POINT print_mode{};
    ENTRY_POINT ht{};
    ENTRY_POINT mc{};
    ENTRY_POINT wv{};
  };
  std::optional<ResolvedPrintMode> m_resolved;
};

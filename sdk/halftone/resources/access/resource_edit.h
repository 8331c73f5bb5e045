#pragma once

// CHTResourceEdit: between the resource controller and the stored halftone
// resource when a job asks for calibration, a total ink limit or special
// inks. For the LUT resources the parameters name, it edits each one once
// (through the calibration wrapper), keeps the result in the edit cache of
// parameter 1627 and hands out the edited copy; everything else passes
// through.

#include <cstdint>

#include "sdk/halftone/resources/access/edit_cache.h"
#include "sdk/halftone/resources/access/ht_param_access.h"
#include "sdk/halftone/resources/gamma/total_ink.h"

class CHTResourceBase;
class CInkAmountCustomizer;

class CHTResourceEdit {
 public:
  static constexpr int32_t kMaxInks = kCustomizerMaxInks;

  CHTResourceEdit(CHTResourceBase* stored, HtParamAccess& params);
  ~CHTResourceEdit();
  CHTResourceEdit(const CHTResourceEdit&) = delete;
  CHTResourceEdit& operator=(const CHTResourceEdit&) = delete;

  // Parameter predicates.
  static int32_t IsEnableCalib(HtParamAccess& params);
  static int32_t GetTotalInkLimit(HtParamAccess& params);
  static int32_t GetGeometicMode(HtParamAccess& params);
  static int32_t GetAdditionalInkCodeNum(HtParamAccess& params, int32_t* count);
  static int32_t IsNeedInkAmountCustomizer(HtParamAccess& params);
  static int32_t IsEnableEditResource(HtParamAccess& params);
  static int32_t GetNeedInkDirectInkCode(HtParamAccess& params, int32_t count, const int32_t* codes, int32_t capacity,
                                         int32_t* out);

  void SetDoubleGamma(int32_t count, const int32_t* g0, const int32_t* g255);
  void SetInkOrder(int32_t count, const uint8_t* codes);
  void SetMdf(int32_t count, const int32_t* values);
  void SetInkAmountCustomizerObj(CInkAmountCustomizer* customizer) { m_customizer = customizer; }

  int32_t IsLutResourceId(int32_t id);
  int32_t IsEditLut(int32_t id);
  void* GetResource(int32_t id, uint32_t* size);
  void* GetResource(int32_t group, int32_t id, uint32_t* size);
  void ReleaseResource(void* block);

  int32_t DifferenceTCalibHeader(HtParamAccess& params) const;
  int32_t DifferenceTotalInkLimit(HtParamAccess& params) const;
  int32_t DifferenceOpRatio(HtParamAccess& params);

 private:
  int32_t GetResInfo();
  int32_t SetResInfoEditParam(ht::CLut* cache);
  int32_t EditColorConvertTable(ht::HTPARAMDATASET& out, const ht::HTPARAMDATASET& in);
  void WriteBackCache();

  int32_t m_calibration = 0;
  HtParamAccess* m_params;
  CHTResourceBase* m_stored;
  ht::CLut* m_cache = nullptr;
  uint8_t m_header[768] = {};
  int32_t m_ratios[6] = {};
  int32_t m_g0[kMaxInks] = {};
  int32_t m_g255[kMaxInks] = {};
  uint8_t m_ink_order[kMaxInks] = {};
  int32_t m_duty[kMaxInks];
  int32_t m_ink_count = 0;
  CInkAmountCustomizer* m_customizer = nullptr;
};

#pragma once

// What the resource access and LUT editing read of the halftone library's
// parameter view (the initialisation block and the plug-in's parameter
// callbacks): parameters by id, parameter writes, and the image of the
// conversion the instance serves. The library's parameter view implements
// it.

#include <cstdint>

#include "sdk/common/tvhd_page.h"

class HtParamAccess {
 public:
  virtual ~HtParamAccess() = default;
  // 0 with *values and *count (null and 0 when the parameter is absent), or
  // 0x0A000000. Counts are in values; blob parameters count bytes.
  virtual int32_t GetValue(int32_t id, void** values, int32_t* count) = 0;
  // The store keeps its own copy, reusing its existing storage when that is
  // large enough. A null value with size 0 empties the parameter.
  virtual int32_t SetValue(int32_t id, const void* values, int32_t size) = 0;
  virtual const tagTVHD_IMAGE_INFO* GetImageInfo() const = 0;

  // The first int32 of a parameter, or the fallback when it is absent.
  int32_t IntValue(int32_t id, int32_t fallback) {
    void* values = nullptr;
    int32_t count = 0;
    if (GetValue(id, &values, &count) != 0 || values == nullptr || count <= 0) return fallback;
    return *static_cast<const int32_t*>(values);
  }
  bool Has(int32_t id) {
    void* values = nullptr;
    int32_t count = 0;
    return GetValue(id, &values, &count) == 0 && values != nullptr && count > 0;
  }
};

// The parameters the resource editing reads.
enum HtParamId : int32_t {
  HT_PARAM_OUTPUT_MODE = 308,
  HT_PARAM_ADDITIONAL_INKS = 855,
  HT_PARAM_RATIO_TYPE1 = 820,
  HT_PARAM_RATIO_TYPE2 = 858,
  HT_PARAM_RATIO_TYPE3 = 845,
  HT_PARAM_RATIO_TYPE4 = 853,
  HT_PARAM_RATIO_TYPE5 = 851,
  HT_PARAM_RATIO_TYPE6 = 856,
  HT_PARAM_GEOMETRIC_MODE = 1079,
  HT_PARAM_HT_OUTPUT_INKS = 1596,
  HT_PARAM_CALIBRATION = 1612,
  HT_PARAM_EDIT_1613 = 1613,
  HT_PARAM_LUT_IDS_A = 1616,
  HT_PARAM_LUT_IDS_B = 1617,
  HT_PARAM_LUT_IDS_C = 1618,
  HT_PARAM_EDIT_1619 = 1619,
  HT_PARAM_CALIBRATION_STATUS = 1623,
  HT_PARAM_OUTPUT_INK_ORDER = 1626,
  HT_PARAM_EDIT_CACHE = 1627,
  HT_PARAM_TOTAL_INK_LIMIT = 1628,
};

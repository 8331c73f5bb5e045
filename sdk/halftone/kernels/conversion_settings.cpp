#include "sdk/halftone/kernels/conversion_settings.h"

int32_t Cnv_SetReductionMethod(int32_t* setting, const int32_t* value, int32_t scale_mode) {
  if (setting == nullptr || value == nullptr || scale_mode != 0x20001) return 0;
  if (static_cast<uint32_t>(*value) > 1) return 0;
  *setting = *value;
  return 1;
}

namespace {

bool StoreTable(int32_t* table, const uint32_t* values, const PatternDitherInks& inks) {
  for (int32_t i = 0; i < 32; ++i) {
    const bool tested_ink = i == inks.ink1_position || i == inks.ink2_position;
    if (values[i] > (tested_ink ? 255u : 0u)) return false;
    table[i] = static_cast<int32_t>(values[i]);
  }
  return true;
}

}  // namespace

int32_t Cnv_SetPatternDitherInfo(int32_t (*tables)[32], int32_t index, const uint32_t* values,
                                 const PatternDitherInks& inks) {
  if (tables == nullptr || values == nullptr) return 0;
  if (index < -1 || index > 1) return 0;
  if (index == -1) return StoreTable(tables[0], values, inks) && StoreTable(tables[1], values, inks) ? 1 : 0;
  return StoreTable(tables[index], values, inks) ? 1 : 0;
}

int32_t Cnv_IsPatternDitherColorConvert(const int32_t (*tables)[32]) {
  if (tables == nullptr) return 0;
  for (int32_t t = 0; t < 2; ++t) {
    for (int32_t i = 0; i < 32; ++i) {
      if (tables[t][i] >= 1 && tables[t][i] <= 255) return 1;
    }
  }
  return 0;
}

#pragma once

// The LUT edit cache: the LUT resources edited for calibration, total ink
// limit or special inks, with the edit parameters they were made with. It
// lives in halftone parameter 1627, so that an edit object made again for
// the same job finds its resources already edited.

#include <cstdint>

namespace ht {

struct HTPARAMDATASET {
  int32_t id;
  int32_t size;
  uint8_t* bytes;
};

struct ResourceEditParam {
  int32_t inkCount;
  int32_t* inkOrder;
  int32_t dutyCount;
  int32_t* duty;
  int32_t reserved1;
  int32_t reserved2;
  int32_t* g0;
  int32_t* g255;
  int32_t param1616;
  int32_t param1619;
};

constexpr int32_t kEditCacheEntries = 16;

struct CLut {
  int32_t zero;
  int32_t totalInkLimit;
  int32_t param1613;
  ResourceEditParam edit;
  int32_t count;
  HTPARAMDATASET entries[kEditCacheEntries];
  int32_t calibrationSize;
  const uint8_t* calibration;  // inside the data of parameter 1612

  // Frees every cached resource and the edit arrays, zeroes the counts and
  // forgets the calibration resource; a null cache is ignored.
  static void ClearSLut(CLut* cache);
};

}  // namespace ht

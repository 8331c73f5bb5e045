#include "sdk/common/lut_cache.h"

#include "sdk/common/os_memory.h"

void CLut::ClearSLut(CLut* cache) {
  if (cache == nullptr) return;
  // A count that was never valid cannot make the walk leave the array.
  const int32_t n = cache->resource_num < 0 ? 0 : cache->resource_num > kMaxResources ? kMaxResources
                                                                                      : cache->resource_num;
  for (int32_t i = 0; i < n; ++i) {
    Mem_Free(cache->resources[i].bytes);
    cache->resources[i] = HTPARAMDATASET{};
  }
  cache->resource_num = 0;
  ResourceEditParam& edit = cache->edit;
  Mem_Free(edit.ink_order);
  Mem_Free(edit.duty);
  Mem_Free(edit.g0);
  Mem_Free(edit.g255);
  edit.ink_order = nullptr;
  edit.duty = nullptr;
  edit.g0 = nullptr;
  edit.g255 = nullptr;
  edit.ink_count = 0;
  edit.duty_count = 0;
  cache->calib_size = 0;
  cache->calib = nullptr;
}

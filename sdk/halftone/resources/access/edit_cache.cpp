#include "sdk/halftone/resources/access/edit_cache.h"

#include <cstdlib>
#include <initializer_list>

namespace ht {

void CLut::ClearSLut(CLut* cache) {
  if (cache == nullptr) return;
  for (HTPARAMDATASET& entry : cache->entries) {
    std::free(entry.bytes);
    entry = HTPARAMDATASET{};
  }
  cache->count = 0;
  for (int32_t** array : {&cache->edit.inkOrder, &cache->edit.duty, &cache->edit.g0, &cache->edit.g255}) {
    std::free(*array);
    *array = nullptr;
  }
  cache->edit.inkCount = 0;
  cache->edit.dutyCount = 0;
  cache->calibrationSize = 0;
  cache->calibration = nullptr;
}

}  // namespace ht

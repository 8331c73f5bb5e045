#include "sdk/head_driver/print_data/ht_output_set.h"

#include <new>

#include "sdk/common/result_code.h"

int32_t CHTOutputSet::ResizeMemberArray(int32_t handles, int32_t groups, int32_t layers_wanted) {
  const auto n = static_cast<size_t>(layers_wanted > 0 ? layers_wanted : 1);
  const auto h = static_cast<size_t>(handles > 0 ? handles : 0);
  const auto g = static_cast<size_t>(groups > 0 ? groups : 0);
  try {
    layers.resize(n);
    for (CHTOutputLayerElement& layer : layers) {
      layer.handle_outputs.resize(h, HT_DO_OUTPUT_ST{});
      layer.group_outputs.resize(g, HT_DO_OUTPUT_ST{});
      layer.group_buffers.resize(g, nullptr);
    }
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  return 0;
}

#pragma once
// One-stage chains of curve stages for the object-layer tests.

#include <utility>
#include <vector>

#include "sdk/halftone/cmm/object/connect_param.h"

namespace cmm_test {

// A curve stage from `in` to `out` whose every channel maps through `entries`.
struct CurveChain {
  std::vector<int32_t> counts;
  std::vector<std::vector<int32_t>> tables;
  std::vector<int32_t*> pointers;
  CMObjParam stage{};
  CMConnectParam chain{};
  CurveChain(int32_t in, int32_t out, std::vector<int32_t> entries, int32_t channels = 3)
      : counts(static_cast<size_t>(channels), static_cast<int32_t>(entries.size())),
        tables(static_cast<size_t>(channels), entries) {
    for (auto& t : tables) pointers.push_back(t.data());
    stage.kind = CM_OBJ_CURVES;
    stage.inputCode = in;
    stage.outputCode = out;
    stage.pcsVersion = 4;
    stage.curves = CM1dLutInfo{CM_ELEMENT_S32, channels, counts.data(), 16, 2, pointers.data()};
    chain = CMConnectParam{1, &stage};
  }
};

}  // namespace cmm_test

#pragma once

// The halftone output set: the bundle in which a halftone data object hands
// the screened output of a band, or of a page-end remainder, to the
// print-data writers. One set belongs to each halftone data object; it is
// refilled after every halftone step and read by the writer before the next.

#include <cstdint>
#include <vector>

#include "sdk/common/htif_types.h"

class CHTOutputLayerElement {
 public:
  virtual ~CHTOutputLayerElement() = default;

  // One record per halftone-library handle of the layer.
  std::vector<HT_DO_OUTPUT_ST> handle_outputs;
  // One record per output group of the page; entry 0 of layer 0 is what
  // the print-data writers read.
  std::vector<HT_DO_OUTPUT_ST> group_outputs;
  // One buffer per output group (not owned by the element).
  std::vector<uint8_t*> group_buffers;
};

class CHTOutputSet {
 public:
  virtual ~CHTOutputSet() = default;

  // Sizes the layers (1 when 0) and in each layer the per-handle and
  // per-group vectors, keeping what is there and zeroing what is new.
  // 0, or 0x9000000 when memory runs out.
  int32_t ResizeMemberArray(int32_t handles, int32_t groups, int32_t layers);

  // The first printer line of the output held; negative when no line is set.
  int32_t vPos = -1;
  // Screened lines held; 0 means nothing to print.
  int32_t line_count = 0;
  std::vector<CHTOutputLayerElement> layers;
};

#pragma once

// The LUT edit cache: the LUT resources the halftone library edited for
// calibration, total ink limit or special inks, kept with the edit
// parameters they were made with, so that a later edit for the same job
// finds them done. The record lives inside a parameter of the plug-in
// (copied there as plain bytes), so it holds only plain fields; every block
// it points to is a Mem_Alloc'd block that ClearSLut gives back. The plug-in
// and the halftone library clear it with the same operation.

#include <cstdint>

struct HTPARAMDATASET {
  int32_t resource_id;
  int32_t size;
  uint8_t* bytes;
};

struct ResourceEditParam {
  int32_t ink_count;
  int32_t* ink_order;
  int32_t duty_count;
  int32_t* duty;
  int32_t reserved[2];
  int32_t* g0;
  int32_t* g255;
  int32_t value_1616;
  int32_t value_1619;
};

class CLut {
 public:
  static constexpr int32_t kMaxResources = 16;

  // Frees every cached resource and the four arrays of the edit
  // parameters, and zeroes the counts and the calibration resource. The
  // record itself stays with its owner; a null cache is ignored.
  static void ClearSLut(CLut* cache);

  int32_t reserved;
  int32_t total_ink_limit;
  int32_t value_1613;
  ResourceEditParam edit;
  int32_t resource_num;
  HTPARAMDATASET resources[kMaxResources];
  int32_t calib_size;
  const uint8_t* calib;  // points into the calibration parameter, not owned
};

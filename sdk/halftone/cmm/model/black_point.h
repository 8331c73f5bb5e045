#pragma once
// Black points for black-point compensation: four rationals L, X, Y, Z
// (normalised L and D50-relative XYZ, numerators over 65536).

#include <cstdint>

#include "sdk/halftone/cmm/model/mg_profile.h"

struct CMBlackPoint {
  CMRational L, X, Y, Z;
};

int32_t get_detect_src_black_point(ISM_CMProfile profile, uint32_t intent, int32_t pcsCode, int32_t spaceCode,
                                   CMBlackPoint* out);
int32_t get_detect_dst_black_point(ISM_CMProfile profile, uint32_t intent, int32_t pcsCode, int32_t spaceCode,
                                   CMBlackPoint* out);

#include "sdk/halftone/cmm/model/black_point.h"

// Detection evaluates the profile through a transform (round trip of black,
// table corner, curve fit), which the transform builder does not offer yet.
// Until it does, nothing is detected: the points stay as the caller set them
// (zero), so no black-point stage is added and the chain is built without
// compensation rather than with a made-up black.
int32_t get_detect_src_black_point(ISM_CMProfile, uint32_t, int32_t, int32_t, CMBlackPoint*) {
  return ISM_CM_ERR_OTHER;
}

int32_t get_detect_dst_black_point(ISM_CMProfile, uint32_t, int32_t, int32_t, CMBlackPoint*) {
  return ISM_CM_ERR_OTHER;
}

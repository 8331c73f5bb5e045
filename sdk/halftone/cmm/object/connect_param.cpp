#include "sdk/halftone/cmm/object/connect_param.h"

int32_t convert_color(int32_t code) {
  switch (code) {
    case CM_SPACE_GRAY:
      return CM_OBJ_GRAY;
    case CM_SPACE_LAB:
      return CM_OBJ_LAB;
    case CM_SPACE_CMYK:
      return CM_OBJ_CMYK;
    case CM_SPACE_XYZ:
      return CM_OBJ_XYZ;
    default:
      return code >= 6 && code <= 19 ? code : CM_OBJ_RGB;
  }
}

int32_t mg_get_channel_count(int32_t code) {
  static const int32_t channels[] = {3, 3, 3, 4, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return code >= 1 && code <= 19 ? channels[code - 1] : 1;
}

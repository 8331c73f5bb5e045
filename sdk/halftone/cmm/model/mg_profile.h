#pragma once
// The profile model: opening a profile and refusing the kinds the module
// cannot use, header queries as small codes, tag lookup with decoded data,
// the match type, and the media white point.

#include <cstdint>

#include "sdk/halftone/cmm/interface/ism_cm.h"
#include "sdk/halftone/cmm/profile/icc_tags.h"
#include "sdk/halftone/cmm/profile/icc_types.h"

// Colour-space codes (0: not recognised).
enum : int32_t {
  CM_SPACE_NONE = 0,
  CM_SPACE_RGB = 1,
  CM_SPACE_GRAY = 2,
  CM_SPACE_LAB = 3,
  CM_SPACE_CMYK = 4,
  CM_SPACE_XYZ = 5,
  CM_SPACE_2CLR = 6,
  CM_SPACE_3CLR = 7,  // also "CMY ", "HLS ", "HSV ", "Luv ", "Yxy ", "YCbr"
  // 8..19: 4..15 colorants, code = 4 + colorants
};

// Match types of check_match_type.
enum : int32_t { CM_MATCH_NONE = 0, CM_MATCH_LUT = 1, CM_MATCH_MATRIX = 2, CM_MATCH_GRAY = 3 };

struct CMRational {
  int32_t numerator;
  int32_t denominator;
};

struct CMWhitePoint {
  CMRational X, Y, Z;
};

int32_t mg_open_profile(const ISM_CMIO* io, ISM_CMProfileEntry* entry);
int32_t mg_close_profile(ISM_CMProfile profile);
int32_t check_profile(ISM_CMProfile profile);
int32_t check_device_class(const char* signature4);
int32_t check_color_space(const char* signature4);
int32_t check_pcs(const char* signature4);

int32_t mg_get_header_info(ISM_CMProfile profile, int32_t selector, int32_t* out);
int32_t get_header_info_device_class(ISM_CMProfile profile, int32_t* out);
int32_t get_header_info_profile_version(ISM_CMProfile profile, int32_t* out);
int32_t get_color_info(const char* signature4);
int32_t convert_ps_ret_code(int32_t code);

// The decoded data of one tag, newly allocated with ISMCM_Heap_Alloc, or null.
ISMPS_TagDetail* get_icc_tag(ISM_CMProfile profile, const ISMPS_ElementTag* entry);
// The first tag of that signature, decoded; -1000 when missing or undecodable.
int32_t get_tag_info(ISM_CMProfile profile, const char* signature4, ISMPS_TagDetail** out);
// As get_tag_info, but a tag whose decoded type is not `type` counts as
// missing: readers decode whatever type an element carries, and a record
// read as another type's layout would be read past its end.
int32_t get_tag_info_of_type(ISM_CMProfile profile, const char* signature4, int32_t type, ISMPS_TagDetail** out);
int32_t check_tag_exist(ISM_CMProfile profile, const char* signature4);
int32_t check_match_type(ISM_CMProfile profile, int32_t direction);
int32_t get_white_point(ISM_CMProfile profile, CMWhitePoint* out);
void get_tag_table_name(int32_t intent, char* a2bName, char* b2aName);
int32_t is_clut(ISM_CMProfile profile, int32_t intent, int32_t side);

// numerator = the 16.16 value, denominator 65536.
CMRational rational_from_fixed(ISMPS_Fixed value);

#include "sdk/halftone/cmm/model/mg_profile.h"

#include <cstring>
#include <initializer_list>

#include "sdk/halftone/cmm/profile/icc_tags.h"

namespace {

bool sig_is(const char* signature4, const char* name) { return std::memcmp(signature4, name, 4) == 0; }

bool sig_in(const char* signature4, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (sig_is(signature4, n)) return true;
  }
  return false;
}

// Colorant count of "nCLR" (n = 2..9, A..F), 0 otherwise.
int32_t colorant_count(const char* s) {
  if (std::memcmp(s + 1, "CLR", 3) != 0) return 0;
  if (s[0] >= '2' && s[0] <= '9') return s[0] - '0';
  if (s[0] >= 'A' && s[0] <= 'F') return 10 + (s[0] - 'A');
  return 0;
}

int32_t read_header(ISM_CMProfile profile, ISMPS_ProfileHeader* header) {
  return convert_ps_ret_code(ISMPS_GetProfileHeader(profile, header));
}

// Index of the first directory entry with that signature, -1 when none, or
// a reader code (below -1) when the directory cannot be walked.
int32_t find_tag(ISM_CMProfile profile, const char* signature4, ISMPS_ElementTag* tag) {
  int32_t count = 0;
  int32_t rc = convert_ps_ret_code(ISMPS_GetProfileCountElement(profile, &count));
  if (rc != ISM_CM_OK) return rc;
  for (int32_t i = 0; i < count; ++i) {
    rc = convert_ps_ret_code(ISMPS_GetProfileElementTag(profile, i, tag));
    if (rc != ISM_CM_OK) return rc;
    if (sig_is(tag->signature, signature4)) return i;
  }
  return -1;
}

}  // namespace

int32_t convert_ps_ret_code(int32_t code) {
  switch (code) {
    case 0:
    case -1000:
    case -1200:
    case -1201:
    case -1400:
    case -1600:
    case -1800:
    case -2000:
    case -2200:
    case -2400:
    case -2600:
    case -2800:
      return code;
    default:
      return ISM_CM_ERR_OTHER;
  }
}

int32_t check_device_class(const char* s) {
  return sig_in(s, {"scnr", "mntr", "prtr", "link", "spac", "abst"}) ? ISM_CM_OK : ISM_CM_ERR_UNSUPPORTED;
}

int32_t check_color_space(const char* s) {
  if (sig_in(s, {"RGB ", "GRAY", "Lab ", "CMYK"})) return ISM_CM_OK;
  return colorant_count(s) >= 3 ? ISM_CM_OK : ISM_CM_ERR_UNSUPPORTED;
}

int32_t check_pcs(const char* s) {
  if (sig_in(s, {"XYZ ", "Lab ", "RGB ", "GRAY", "CMYK"})) return ISM_CM_OK;
  const int32_t n = colorant_count(s);
  return n >= 3 && n <= 9 ? ISM_CM_OK : ISM_CM_ERR_UNSUPPORTED;
}

int32_t check_profile(ISM_CMProfile profile) {
  ISMPS_ProfileHeader header{};
  int32_t rc = read_header(profile, &header);
  if (rc != ISM_CM_OK) return rc;
  if ((rc = check_device_class(header.deviceClass)) != ISM_CM_OK) return rc;
  if ((rc = check_color_space(header.colourSpace)) != ISM_CM_OK) return rc;
  return check_pcs(header.pcs);
}

int32_t mg_open_profile(const ISM_CMIO* io, ISM_CMProfileEntry* entry) {
  const int32_t rc = convert_ps_ret_code(ISMPS_OpenProfile(io, entry != nullptr ? &entry->profile : nullptr));
  if (rc != ISM_CM_OK || entry == nullptr) return rc;
  const int32_t check = check_profile(entry->profile);
  if (check != ISM_CM_OK) {
    ISMPS_CloseProfile(entry->profile);
    entry->profile = nullptr;
  }
  return check;
}

int32_t mg_close_profile(ISM_CMProfile profile) { return convert_ps_ret_code(ISMPS_CloseProfile(profile)); }

int32_t get_color_info(const char* s) {
  if (sig_is(s, "RGB ")) return CM_SPACE_RGB;
  if (sig_is(s, "GRAY")) return CM_SPACE_GRAY;
  if (sig_is(s, "Lab ")) return CM_SPACE_LAB;
  if (sig_is(s, "CMYK")) return CM_SPACE_CMYK;
  if (sig_is(s, "XYZ ")) return CM_SPACE_XYZ;
  if (sig_in(s, {"3CLR", "CMY ", "HLS ", "HSV ", "Luv ", "Yxy ", "YCbr"})) return CM_SPACE_3CLR;
  const int32_t n = colorant_count(s);
  if (n == 2) return CM_SPACE_2CLR;
  return n >= 4 ? 4 + n : CM_SPACE_NONE;
}

int32_t mg_get_header_info(ISM_CMProfile profile, int32_t selector, int32_t* out) {
  if (selector < 0 || selector > 2) return ISM_CM_OK;
  ISMPS_ProfileHeader header{};
  const int32_t rc = read_header(profile, &header);
  if (rc != ISM_CM_OK) return rc;
  if (selector == 1) {
    *out = get_color_info(header.colourSpace);
  } else if (selector == 2) {
    *out = get_color_info(header.pcs);
  } else {
    static const char* const classes[] = {"scnr", "mntr", "prtr", "link", "spac", "abst", "nmcl"};
    for (int32_t i = 0; i < 7; ++i) {
      if (sig_is(header.deviceClass, classes[i])) {
        *out = i;
        return ISM_CM_OK;
      }
    }
    return ISM_CM_ERR_PROFILE;
  }
  return ISM_CM_OK;
}

int32_t get_header_info_device_class(ISM_CMProfile profile, int32_t* out) { return mg_get_header_info(profile, 0, out); }

int32_t get_header_info_profile_version(ISM_CMProfile profile, int32_t* out) {
  ISMPS_ProfileHeader header{};
  const int32_t rc = read_header(profile, &header);
  if (rc == ISM_CM_OK) *out = ismps_major_version(header);
  return rc;
}

ISMPS_TagDetail* get_icc_tag(ISM_CMProfile profile, const ISMPS_ElementTag* entry) {
  if (entry == nullptr || entry->size <= 0) return nullptr;
  void* element = ISMCM_Heap_Alloc(entry->size, 1);
  if (element == nullptr) return nullptr;
  ISMPS_TagDetail* detail = nullptr;
  int32_t size = 0;
  if (ISMPS_GetProfileElement(profile, entry, element) == ISM_CM_OK &&
      ISMPS_GetProfileDetailTagData(profile, entry->size, element, &size, nullptr) == ISM_CM_OK && size > 0) {
    detail = static_cast<ISMPS_TagDetail*>(ISMCM_Heap_Alloc(size, 1));
    if (detail != nullptr) {
      ISMCM_MemClear(detail, size);
      if (ISMPS_GetProfileDetailTagData(profile, entry->size, element, &size, detail) != ISM_CM_OK) {
        ISMCM_Heap_Free(detail);
        detail = nullptr;
      }
    }
  }
  ISMCM_Heap_Free(element);
  return detail;
}

int32_t get_tag_info(ISM_CMProfile profile, const char* signature4, ISMPS_TagDetail** out) {
  *out = nullptr;
  int32_t count = 0;
  const int32_t rc = convert_ps_ret_code(ISMPS_GetProfileCountElement(profile, &count));
  if (rc != ISM_CM_OK) return rc;
  if (count <= 0) return ISM_CM_ERR_PROFILE;
  ISMPS_ElementTag tag{};
  const int32_t found = find_tag(profile, signature4, &tag);
  if (found < -1) return found;
  if (found < 0) return ISM_CM_ERR_PROFILE;
  *out = get_icc_tag(profile, &tag);
  return *out != nullptr ? ISM_CM_OK : ISM_CM_ERR_PROFILE;
}

int32_t get_tag_info_of_type(ISM_CMProfile profile, const char* signature4, int32_t type, ISMPS_TagDetail** out) {
  const int32_t rc = get_tag_info(profile, signature4, out);
  if (rc != ISM_CM_OK) return rc;
  if ((*out)->type != type) {
    ISMCM_Heap_Free(*out);
    *out = nullptr;
    return ISM_CM_ERR_PROFILE;
  }
  return ISM_CM_OK;
}

int32_t check_tag_exist(ISM_CMProfile profile, const char* signature4) {
  ISMPS_ElementTag tag{};
  return find_tag(profile, signature4, &tag) >= 0 ? 1 : 0;
}

int32_t check_match_type(ISM_CMProfile profile, int32_t direction) {
  if (direction != 0 && direction != 1) return CM_MATCH_NONE;
  int32_t count = 0;
  if (ISMPS_GetProfileCountElement(profile, &count) != ISM_CM_OK) return CM_MATCH_NONE;
  bool r = false;
  bool g = false;
  bool b = false;
  bool k = false;
  for (int32_t i = 0; i < count; ++i) {
    ISMPS_ElementTag tag{};
    if (ISMPS_GetProfileElementTag(profile, i, &tag) != ISM_CM_OK) break;
    if (sig_is(tag.signature, direction == 0 ? "A2B0" : "B2A0")) return CM_MATCH_LUT;
    r = r || sig_is(tag.signature, "rXYZ");
    g = g || sig_is(tag.signature, "gXYZ");
    b = b || sig_is(tag.signature, "bXYZ");
    k = k || sig_is(tag.signature, "kTRC");
  }
  if (r && g && b) return CM_MATCH_MATRIX;
  return k ? CM_MATCH_GRAY : CM_MATCH_NONE;
}

CMRational rational_from_fixed(ISMPS_Fixed value) {
  const uint32_t bits = (static_cast<uint32_t>(static_cast<uint16_t>(value.integer)) << 16) | value.fraction;
  return CMRational{static_cast<int32_t>(bits), 65536};
}

int32_t get_white_point(ISM_CMProfile profile, CMWhitePoint* out) {
  // D50 unless the profile carries a usable media white. No tag list is
  // needed for the lookup, so there is no allocation whose failure could
  // turn into a made-up white.
  *out = CMWhitePoint{{0xF6D6, 65536}, {0x10000, 65536}, {0xD32D, 65536}};
  ISMPS_TagDetail* detail = nullptr;
  if (get_tag_info_of_type(profile, "wtpt", ISMPS_TYPE_XYZ, &detail) == ISM_CM_OK) {
    const auto* xyz = reinterpret_cast<const icc_XYZ*>(detail->record);
    if (xyz->count >= 1) {
      *out = CMWhitePoint{rational_from_fixed(xyz->values[0].X), rational_from_fixed(xyz->values[0].Y),
                          rational_from_fixed(xyz->values[0].Z)};
    }
    ISMCM_Heap_Free(detail);
  }
  return ISM_CM_OK;
}

void get_tag_table_name(int32_t intent, char* a2bName, char* b2aName) {
  const char digit = intent >= 0 && intent <= 2 ? static_cast<char>('0' + intent) : '1';
  std::memcpy(a2bName, "A2B", 3);
  std::memcpy(b2aName, "B2A", 3);
  a2bName[3] = digit;
  b2aName[3] = digit;
  a2bName[4] = '\0';
  b2aName[4] = '\0';
}

int32_t is_clut(ISM_CMProfile profile, int32_t intent, int32_t side) {
  char a2b[5];
  char b2a[5];
  get_tag_table_name(intent, a2b, b2a);
  ISMPS_TagDetail* detail = nullptr;
  if (get_tag_info(profile, side == 1 ? b2a : a2b, &detail) != ISM_CM_OK) return 0;
  const int32_t type = detail->type;
  ISMCM_Heap_Free(detail);
  return type >= ISMPS_TYPE_LUT16 && type <= ISMPS_TYPE_LUT_BTOA ? 1 : 0;
}

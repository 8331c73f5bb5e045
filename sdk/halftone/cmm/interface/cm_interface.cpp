#include "sdk/halftone/cmm/interface/ism_cm.h"
#include "sdk/halftone/cmm/model/mg_profile.h"
#include "sdk/halftone/cmm/profile/icc_profile.h"

int32_t check_cmmio(const ISM_CMIO* io) {
  if (io == nullptr || io->data == nullptr) return ISM_CM_ERR_ARGUMENT;
  if (io->kind == 1) return ISM_CM_OK;
  if (io->kind == 0 && io->size > 0) return ISM_CM_OK;
  return ISM_CM_ERR_ARGUMENT;
}

int32_t check_ism_cmprofile(int32_t flags, const ISM_CMProfileEntry* list, int32_t count) {
  if (list == nullptr || count <= 0) return ISM_CM_ERR_ARGUMENT;
  if ((flags & (ISM_CM_OPT_DEVICE_TO_PCS | ISM_CM_OPT_PCS_TO_DEVICE)) != 0) {
    return count == 1 && list[0].profile != nullptr ? ISM_CM_OK : ISM_CM_ERR_ARGUMENT;
  }
  const bool gamut = (flags & ISM_CM_OPT_GAMUT) != 0;
  if (count > (gamut ? 2 : 5)) return ISM_CM_ERR_ARGUMENT;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].profile == nullptr) return ISM_CM_ERR_ARGUMENT;
    const uint32_t intent = list[i].intent;
    if (gamut ? (intent != 1 && intent != 3) : intent > 3) return ISM_CM_ERR_ARGUMENT;
  }
  return ISM_CM_OK;
}

int32_t check_ism_cmoption(ISM_CMOption* options) {
  if (options == nullptr) return ISM_CM_ERR_ARGUMENT;
  const int32_t flags = options->flags;
  if (flags == 0) return ISM_CM_OK;
  const int32_t single = ISM_CM_OPT_DEVICE_TO_PCS | ISM_CM_OPT_PCS_TO_DEVICE;
  const int32_t preserving = ISM_CM_OPT_KSAVE | ISM_CM_OPT_KEEP_C | ISM_CM_OPT_KEEP_M | ISM_CM_OPT_KEEP_Y;
  if ((flags & ISM_CM_OPT_GAMUT) != 0) {
    if ((flags & single) != 0) return ISM_CM_ERR_ARGUMENT;
    options->flags = ISM_CM_OPT_GAMUT;
    return options->gamutValue >= -1 && options->gamutValue <= 255 ? ISM_CM_OK : ISM_CM_ERR_ARGUMENT;
  }
  if ((flags & ISM_CM_OPT_DEVICE_TO_PCS) != 0) {
    return (flags & (ISM_CM_OPT_PCS_TO_DEVICE | preserving)) != 0 ? ISM_CM_ERR_ARGUMENT : ISM_CM_OK;
  }
  if ((flags & ISM_CM_OPT_PCS_TO_DEVICE) != 0 && (flags & preserving) != 0) return ISM_CM_ERR_ARGUMENT;
  const int32_t effective = ISM_CM_OPT_BPC | preserving | ISM_CM_OPT_DUTY | ISM_CM_OPT_NO_GRAY_BALANCE |
                            ISM_CM_OPT_INPUT_CURVES | ISM_CM_OPT_OUTPUT_CURVES | ISM_CM_OPT_PCS_TO_DEVICE;
  return (flags & effective) != 0 ? ISM_CM_OK : ISM_CM_ERR_ARGUMENT;
}

int32_t check_ism_cmbitmap(const ISM_CMBitmap* bitmap) {
  if (bitmap == nullptr) return ISM_CM_ERR_ARGUMENT;
  if (bitmap->height <= 0 || bitmap->width <= 0 || bitmap->inRowBytes <= 0 || bitmap->outRowBytes <= 0 ||
      bitmap->inChannels <= 0 || bitmap->outChannels <= 0)
    return ISM_CM_ERR_ARGUMENT;
  return ISM_CM_OK;
}

int32_t ISM_CMOpenProfile(const ISM_CMIO* io, ISM_CMProfile* out) {
  if (out != nullptr) *out = nullptr;
  if (check_cmmio(io) != ISM_CM_OK || out == nullptr) return ISM_CM_ERR_ARGUMENT;
  ISM_CMProfileEntry entry{nullptr, 0};
  const int32_t rc = mg_open_profile(io, &entry);
  *out = entry.profile;
  return rc;
}

int32_t ISM_CMCloseProfile(ISM_CMProfile profile) {
  if (profile == nullptr) return ISM_CM_ERR_ARGUMENT;
  return mg_close_profile(profile);
}

// Transforms and matching sessions are not built yet: the calls check their
// arguments and then report that they cannot serve the request.
int32_t ISM_CMCreateCMObj(ISM_CMProfileEntry* list, int32_t count, int32_t intent, ISM_CMOption* options,
                          ISM_CMObj* out) {
  if (options == nullptr || out == nullptr) return ISM_CM_ERR_ARGUMENT;
  if (check_ism_cmprofile(options->flags, list, count) != ISM_CM_OK) return ISM_CM_ERR_ARGUMENT;
  if (intent < 0 || intent > 4) return ISM_CM_ERR_ARGUMENT;
  if (check_ism_cmoption(options) != ISM_CM_OK) return ISM_CM_ERR_ARGUMENT;
  return ISM_CM_ERR_OTHER;
}

int32_t ISM_CMFreeCMObj(ISM_CMObj transform) {
  return transform == nullptr ? ISM_CM_ERR_ARGUMENT : ISM_CM_ERR_OTHER;
}

int32_t ISM_CMBeginMatchBitmap(ISM_CMObj transform, const ISM_CMBitmap* bitmap, int32_t flags, ISM_CMMatch* out) {
  if (check_ism_cmbitmap(bitmap) != ISM_CM_OK || transform == nullptr || out == nullptr) return ISM_CM_ERR_ARGUMENT;
  if ((flags & ~(0x1 | 0x2 | 0x200 | 0x400 | 0x1000)) != 0) return ISM_CM_ERR_ARGUMENT;
  return ISM_CM_ERR_OTHER;
}

int32_t ISM_CMDoMatchBitmap(ISM_CMMatch session, int32_t lines, const void* input, void* output) {
  if (session == nullptr || lines <= 0 || input == nullptr || output == nullptr) return ISM_CM_ERR_ARGUMENT;
  return ISM_CM_ERR_OTHER;
}

int32_t ISM_CMEndMatchBitmap(ISM_CMMatch session) { return session == nullptr ? ISM_CM_OK : ISM_CM_ERR_OTHER; }

#pragma once
// The records, handles and status codes that cross the colour-management
// interface of the halftone library (the device-link code is its caller).

#include <cstdint>

struct ISM_CMProfileRec;
struct ISM_CMObjRec;
struct ISM_CMMatchRec;
using ISM_CMProfile = ISM_CMProfileRec*;
using ISM_CMObj = ISM_CMObjRec*;
using ISM_CMMatch = ISM_CMMatchRec*;

// Where a profile is read from: kind 0 = memory block (data, size),
// kind 1 = NUL-terminated file path in data. The stream layer also opens
// kind 2 as a memory block, but the interface refuses it.
struct ISM_CMIO {
  int32_t kind;
  const void* data;
  int32_t size;
};

struct ISM_CMProfileEntry {
  ISM_CMProfile profile;
  uint32_t intent;
};

struct ISM_CMOption {
  int32_t flags;
  int32_t dutyLimit[4];
  int32_t dutyTotal;
  int32_t kSaveType;
  int32_t gamutValue;
  int32_t spare;
};

struct ISM_CMBitmap {
  int32_t width;
  int32_t height;
  int32_t inRowBytes;
  int32_t outRowBytes;
  int32_t inFormat;
  int32_t inChannels;
  int32_t outFormat;
  int32_t outChannels;
};

// Option bits of ISM_CMOption::flags.
enum : int32_t {
  ISM_CM_OPT_BPC = 0x1,
  ISM_CM_OPT_KSAVE = 0x2,
  ISM_CM_OPT_DUTY = 0x4,
  ISM_CM_OPT_NO_GRAY_BALANCE = 0x8,
  ISM_CM_OPT_KEEP_C = 0x10,
  ISM_CM_OPT_KEEP_M = 0x20,
  ISM_CM_OPT_KEEP_Y = 0x40,
  ISM_CM_OPT_GAMUT = 0x100,
  ISM_CM_OPT_INPUT_CURVES = 0x200,
  ISM_CM_OPT_OUTPUT_CURVES = 0x400,
  ISM_CM_OPT_LAB_PCS = 0x1000,
  ISM_CM_OPT_DEVICE_TO_PCS = 0x1000000,
  ISM_CM_OPT_PCS_TO_DEVICE = 0x2000000,
};

// Status codes of the interface and of the profile layer below it.
enum : int32_t {
  ISM_CM_OK = 0,
  ISM_CM_ERR_PROFILE = -1000,       // not an ICC profile, unreadable header or tag
  ISM_CM_ERR_UNSUPPORTED = -1200,   // profile of an unsupported kind or place
  ISM_CM_ERR_OPEN = -1400,          // file or block cannot be opened
  ISM_CM_ERR_MEMORY = -2000,
  ISM_CM_ERR_ARGUMENT = -2400,
  ISM_CM_ERR_FORMAT = -2600,
  ISM_CM_ERR_LINES = -2800,
  ISM_CM_ERR_RANGE = -2900,
  ISM_CM_ERR_OTHER = -3000,
};

int32_t ISM_CMOpenProfile(const ISM_CMIO* io, ISM_CMProfile* out);
int32_t ISM_CMCloseProfile(ISM_CMProfile profile);
int32_t ISM_CMCreateCMObj(ISM_CMProfileEntry* list, int32_t count, int32_t intent, ISM_CMOption* options,
                          ISM_CMObj* out);
int32_t ISM_CMFreeCMObj(ISM_CMObj transform);
int32_t ISM_CMBeginMatchBitmap(ISM_CMObj transform, const ISM_CMBitmap* bitmap, int32_t flags,
                               ISM_CMMatch* out);
int32_t ISM_CMDoMatchBitmap(ISM_CMMatch session, int32_t lines, const void* input, void* output);
int32_t ISM_CMEndMatchBitmap(ISM_CMMatch session);

// The argument checks of the interface: 0 or ISM_CM_ERR_ARGUMENT.
int32_t check_cmmio(const ISM_CMIO* io);
int32_t check_ism_cmprofile(int32_t flags, const ISM_CMProfileEntry* list, int32_t count);
// May rewrite options->flags (a gamut check clears every other bit).
int32_t check_ism_cmoption(ISM_CMOption* options);
int32_t check_ism_cmbitmap(const ISM_CMBitmap* bitmap);

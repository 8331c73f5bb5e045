#pragma once
// The description of one profile use (source: A2B direction, destination:
// B2A direction): which tags are evaluated in which order, whether inverted,
// with the media white and the black points.

#include <cstdint>

#include "sdk/halftone/cmm/interface/ism_cm.h"
#include "sdk/halftone/cmm/model/black_point.h"
#include "sdk/halftone/cmm/model/mg_profile.h"

struct CMProfilePair {
  ISM_CMProfile source;
  uint32_t sourceIntent;
  ISM_CMProfile current;
  uint32_t currentIntent;
};

enum : int32_t {
  CM_STAGE_EMPTY = 0,
  CM_STAGE_COLORANTS = 1,
  CM_STAGE_TRC = 2,
  CM_STAGE_GRAY = 3,
  CM_STAGE_LUT = 4,
  CM_STAGE_WHITE = 5,
  CM_STAGE_BLACK = 6,
  CM_STAGE_GRDI = 7,
};

struct CMProfileStage {
  int32_t kind;
  ISMPS_TagDetail* tags[3];  // kinds 1 and 2: red, green, blue; 3, 4, 7: the first only
  int32_t inverse;
  CMWhitePoint white;                 // kind 5
  CMBlackPoint sourceBlack, destBlack;  // kind 6
};

struct CMProfileParam {
  int32_t stageCount;
  int32_t pcsVersion;
  int32_t inputSpace;
  int32_t outputSpace;
  CMRational illuminant[3];
  int32_t matchType;
  CMProfileStage* stages;
};

// Presence of each stage kind, as get_a2b_count / get_b2a_count decide it.
struct CMStageFlags {
  int32_t lut, colorants, trc, gray, grdi, white, black;
};

int32_t mg_create_profile_param(const CMProfilePair* pair, int32_t direction, const ISM_CMOption* option,
                                CMProfileParam* out);
int32_t create_a2b_param(ISM_CMProfile profile, uint32_t intent, int32_t unused, CMProfileParam* out);
int32_t create_b2a_param(const CMProfilePair* pair, int32_t unused, const ISM_CMOption* option, CMProfileParam* out);
int32_t get_a2b_count(ISM_CMProfile profile, uint32_t intent, CMStageFlags* flags, int32_t matchType, char* tagName);
int32_t get_b2a_count(ISM_CMProfile profile, uint32_t intent, CMStageFlags* flags, int32_t matchType, char* tagName);
int32_t mg_delete_profile_param(CMProfileParam* param);

#include "sdk/halftone/cmm/model/mg_profile_param.h"

#include <cstring>

namespace {

// "A2B0", "A2B1", "A2B2"; absolute colorimetry uses the relative tag.
void lut_tag_name(const char* prefix, uint32_t intent, char* name) {
  std::memcpy(name, prefix, 3);
  name[3] = intent <= 2 ? static_cast<char>('0' + intent) : '1';
  name[4] = '\0';
}

// The intent's tag, or the intent-0 tag in its place; false when neither exists.
bool choose_lut_tag(ISM_CMProfile profile, char* name) {
  if (check_tag_exist(profile, name) == 1) return true;
  name[3] = '0';
  return check_tag_exist(profile, name) == 1;
}

bool all_exist(ISM_CMProfile profile, const char* a, const char* b, const char* c) {
  return check_tag_exist(profile, a) == 1 && check_tag_exist(profile, b) == 1 && check_tag_exist(profile, c) == 1;
}

int32_t count_common(ISM_CMProfile profile, uint32_t intent, CMStageFlags* f, int32_t matchType) {
  *f = CMStageFlags{};
  f->white = intent == 3 ? 1 : 0;
  if (matchType == CM_MATCH_GRAY) f->gray = check_tag_exist(profile, "kTRC");
  if (matchType == CM_MATCH_MATRIX) {
    f->trc = all_exist(profile, "rTRC", "gTRC", "bTRC") ? 1 : 0;
    f->colorants = all_exist(profile, "rXYZ", "gXYZ", "bXYZ") ? 1 : 0;
  }
  return f->white + f->gray + f->trc + f->colorants;
}

// Every decoded tag a stage holds must be of a type its evaluation reads:
// the reader decodes whatever type an element carries, and a record of
// another type would be read with the wrong layout.
bool type_fits(int32_t kind, int32_t type) {
  switch (kind) {
    case CM_STAGE_COLORANTS:
      return type == ISMPS_TYPE_XYZ;
    case CM_STAGE_TRC:
    case CM_STAGE_GRAY:
      return type == ISMPS_TYPE_CURVE || type == ISMPS_TYPE_PARAMETRIC;
    case CM_STAGE_LUT:
      return type >= ISMPS_TYPE_LUT16 && type <= ISMPS_TYPE_LUT_BTOA;
    case CM_STAGE_GRDI:
      return type == ISMPS_TYPE_GRDI;
    default:
      return false;
  }
}

int32_t fetch(ISM_CMProfile profile, const char* signature, int32_t kind, ISMPS_TagDetail** out) {
  const int32_t rc = get_tag_info(profile, signature, out);
  if (rc != ISM_CM_OK) return rc;
  if (!type_fits(kind, (*out)->type) ||
      (kind == CM_STAGE_COLORANTS && reinterpret_cast<const icc_XYZ*>((*out)->record)->count < 1)) {
    ISMCM_Heap_Free(*out);
    *out = nullptr;
    return ISM_CM_ERR_PROFILE;
  }
  return ISM_CM_OK;
}

class StageFiller {
 public:
  StageFiller(ISM_CMProfile profile, CMProfileParam* param) : profile_(profile), param_(param) {}

  int32_t tags(int32_t kind, int32_t inverse, const char* r, const char* g = nullptr, const char* b = nullptr) {
    CMProfileStage* s = next();
    if (s == nullptr) return ISM_CM_ERR_OTHER;
    s->kind = kind;
    s->inverse = inverse;
    const char* names[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
      if (names[i] == nullptr) continue;
      const int32_t rc = fetch(profile_, names[i], kind, &s->tags[i]);
      if (rc != ISM_CM_OK) return rc;
    }
    return ISM_CM_OK;
  }
  int32_t white() {
    CMProfileStage* s = next();
    if (s == nullptr) return ISM_CM_ERR_OTHER;
    s->kind = CM_STAGE_WHITE;
    return get_white_point(profile_, &s->white);
  }
  int32_t black(const CMBlackPoint& source, const CMBlackPoint& dest) {
    CMProfileStage* s = next();
    if (s == nullptr) return ISM_CM_ERR_OTHER;
    s->kind = CM_STAGE_BLACK;
    s->sourceBlack = source;
    s->destBlack = dest;
    return ISM_CM_OK;
  }

 private:
  CMProfileStage* next() { return used_ < param_->stageCount ? &param_->stages[used_++] : nullptr; }
  ISM_CMProfile profile_;
  CMProfileParam* param_;
  int32_t used_ = 0;
};

int32_t allocate_stages(CMProfileParam* out, int32_t count) {
  out->stages = static_cast<CMProfileStage*>(ISMCM_Heap_Alloc(count, sizeof(CMProfileStage)));
  if (out->stages == nullptr) return ISM_CM_ERR_MEMORY;
  ISMCM_MemClear(out->stages, count * static_cast<int32_t>(sizeof(CMProfileStage)));
  out->stageCount = count;
  return ISM_CM_OK;
}

void store_illuminant(CMProfileParam* out, const ISMPS_ProfileHeader& header) {
  for (int i = 0; i < 3; ++i) out->illuminant[i] = rational_from_fixed(header.illuminant[i]);
}

}  // namespace

int32_t get_a2b_count(ISM_CMProfile profile, uint32_t intent, CMStageFlags* f, int32_t matchType, char* tagName) {
  int32_t count = count_common(profile, intent, f, matchType);
  if (matchType == CM_MATCH_LUT) {
    f->lut = choose_lut_tag(profile, tagName) ? 1 : 0;
    f->grdi = check_tag_exist(profile, "grdi");
    count += f->lut + f->grdi;
  }
  return count;
}

int32_t get_b2a_count(ISM_CMProfile profile, uint32_t intent, CMStageFlags* f, int32_t matchType, char* tagName) {
  int32_t count = count_common(profile, intent, f, matchType);
  if (matchType == CM_MATCH_LUT) {
    f->lut = choose_lut_tag(profile, tagName) ? 1 : 0;
    count += f->lut;
  }
  return count;
}

int32_t mg_create_profile_param(const CMProfilePair* pair, int32_t direction, const ISM_CMOption* option,
                                CMProfileParam* out) {
  if (pair == nullptr || out == nullptr) return ISM_CM_ERR_ARGUMENT;
  *out = CMProfileParam{};
  int32_t version = 0;
  if (get_header_info_profile_version(pair->current, &version) == ISM_CM_OK) out->pcsVersion = version;
  if (direction == 1) return create_b2a_param(pair, 1, option, out);
  if (direction == 0) return create_a2b_param(pair->current, pair->currentIntent, 0, out);
  return ISM_CM_ERR_ARGUMENT;
}

int32_t create_a2b_param(ISM_CMProfile profile, uint32_t intent, int32_t, CMProfileParam* out) {
  char name[5];
  lut_tag_name("A2B", intent, name);
  ISMPS_ProfileHeader header{};
  int32_t rc = convert_ps_ret_code(ISMPS_GetProfileHeader(profile, &header));
  if (rc != ISM_CM_OK) return rc;
  const int32_t match = check_match_type(profile, 0);
  const int32_t input = get_color_info(header.colourSpace);
  const int32_t output = get_color_info(header.pcs);
  if (match == CM_MATCH_NONE || input == 0 || output == 0) return ISM_CM_ERR_PROFILE;
  CMStageFlags f{};
  const int32_t count = get_a2b_count(profile, intent, &f, match, name);
  if (count <= 0) return ISM_CM_ERR_PROFILE;
  if ((rc = allocate_stages(out, count)) != ISM_CM_OK) return rc;
  out->inputSpace = input;
  out->outputSpace = output;
  out->matchType = match;
  store_illuminant(out, header);
  StageFiller fill(profile, out);
  if (match == CM_MATCH_LUT) {
    if (f.grdi != 0) {
      // An optional tag of the wrong type is simply not used; its slot at
      // the end stays empty and is skipped.
      ISMPS_TagDetail* grdi = nullptr;
      if (fetch(profile, "grdi", CM_STAGE_GRDI, &grdi) == ISM_CM_OK) {
        ISMCM_Heap_Free(grdi);
        if ((rc = fill.tags(CM_STAGE_GRDI, 0, "grdi")) != ISM_CM_OK) return rc;
      }
    }
    if (f.lut != 0 && (rc = fill.tags(CM_STAGE_LUT, 0, name)) != ISM_CM_OK) return rc;
  } else if (match == CM_MATCH_MATRIX) {
    if (f.trc != 0 && (rc = fill.tags(CM_STAGE_TRC, 0, "rTRC", "gTRC", "bTRC")) != ISM_CM_OK) return rc;
    if (f.colorants != 0 && (rc = fill.tags(CM_STAGE_COLORANTS, 0, "rXYZ", "gXYZ", "bXYZ")) != ISM_CM_OK) return rc;
  } else if (f.gray != 0 && (rc = fill.tags(CM_STAGE_GRAY, 0, "kTRC")) != ISM_CM_OK) {
    return rc;
  }
  if (f.white != 0 && (rc = fill.white()) != ISM_CM_OK) return rc;
  return ISM_CM_OK;
}

int32_t create_b2a_param(const CMProfilePair* pair, int32_t, const ISM_CMOption* option, CMProfileParam* out) {
  char name[5];
  lut_tag_name("B2A", pair->currentIntent, name);
  ISMPS_ProfileHeader source{};
  ISMPS_ProfileHeader current{};
  int32_t rc = convert_ps_ret_code(ISMPS_GetProfileHeader(pair->source, &source));
  if (rc != ISM_CM_OK) return rc;
  if ((rc = convert_ps_ret_code(ISMPS_GetProfileHeader(pair->current, &current))) != ISM_CM_OK) return rc;
  const int32_t match = check_match_type(pair->current, 1);
  if (check_match_type(pair->source, 0) == CM_MATCH_NONE || match == CM_MATCH_NONE) return ISM_CM_ERR_PROFILE;
  const int32_t sourcePcs = get_color_info(source.pcs);
  const int32_t sourceSpace = get_color_info(source.colourSpace);
  const int32_t currentPcs = get_color_info(current.pcs);
  const int32_t currentSpace = get_color_info(current.colourSpace);
  if (sourcePcs == 0 || sourceSpace == 0 || currentPcs == 0 || currentSpace == 0) return ISM_CM_ERR_PROFILE;
  CMStageFlags f{};
  int32_t count = get_b2a_count(pair->current, pair->currentIntent, &f, match, name);
  if (count <= 0) return ISM_CM_ERR_PROFILE;
  CMBlackPoint sourceBlack{{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  CMBlackPoint destBlack = sourceBlack;
  if (option != nullptr && (option->flags & ISM_CM_OPT_BPC) != 0 && currentSpace <= CM_SPACE_XYZ) {
    get_detect_src_black_point(pair->source, pair->sourceIntent, sourcePcs, sourceSpace, &sourceBlack);
    get_detect_dst_black_point(pair->current, pair->currentIntent, currentPcs, currentSpace, &destBlack);
    if (sourceBlack.L.numerator > 0 || sourceBlack.Y.numerator > 0 || destBlack.L.numerator > 0 ||
        destBlack.Y.numerator > 0) {
      f.black = 1;
      ++count;
    }
  }
  if ((rc = allocate_stages(out, count)) != ISM_CM_OK) return rc;
  out->inputSpace = currentPcs;
  out->outputSpace = currentSpace;
  out->matchType = match;
  store_illuminant(out, current);
  StageFiller fill(pair->current, out);
  if (f.white != 0 && (rc = fill.white()) != ISM_CM_OK) return rc;
  // A gray destination counts a black-point slot but places no stage in it:
  // the slot stays empty and is skipped.
  if (f.black != 0 && match != CM_MATCH_GRAY && (rc = fill.black(sourceBlack, destBlack)) != ISM_CM_OK) return rc;
  if (match == CM_MATCH_LUT) {
    if (f.lut != 0 && (rc = fill.tags(CM_STAGE_LUT, 0, name)) != ISM_CM_OK) return rc;
  } else if (match == CM_MATCH_MATRIX) {
    if (f.colorants != 0 && (rc = fill.tags(CM_STAGE_COLORANTS, 1, "rXYZ", "gXYZ", "bXYZ")) != ISM_CM_OK) return rc;
    if (f.trc != 0 && (rc = fill.tags(CM_STAGE_TRC, 1, "rTRC", "gTRC", "bTRC")) != ISM_CM_OK) return rc;
  } else if (f.gray != 0 && (rc = fill.tags(CM_STAGE_GRAY, 1, "kTRC")) != ISM_CM_OK) {
    return rc;
  }
  return ISM_CM_OK;
}

int32_t mg_delete_profile_param(CMProfileParam* param) {
  if (param == nullptr || param->stages == nullptr) return -2200;
  for (int32_t i = 0; i < param->stageCount; ++i) {
    for (ISMPS_TagDetail*& tag : param->stages[i].tags) {
      ISMCM_Heap_Free(tag);
      tag = nullptr;
    }
  }
  ISMCM_Heap_Free(param->stages);
  param->stages = nullptr;
  return ISM_CM_OK;
}

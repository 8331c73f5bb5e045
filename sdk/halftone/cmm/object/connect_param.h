#pragma once
// The chain of connection stages a transform is built from: what transform
// creation flattens the filter graphs into, and what the sampler and the
// stage evaluation run.

#include <cstdint>

#include "sdk/halftone/cmm/model/mg_profile.h"
#include "sdk/halftone/cmm/object/cm_algorithms.h"

enum : int32_t {
  CM_OBJ_MATRIX = 0,
  CM_OBJ_TABLE = 1,
  CM_OBJ_CURVES = 2,
  CM_OBJ_PARAMETRIC = 3,
  CM_OBJ_WHITE = 4,
  CM_OBJ_BLACK = 5,
};

// Object colour codes: 0 gray, 1 RGB (and anything unknown), 2 Lab, 3 XYZ,
// 4 CMYK, 6..19 as the colour-space codes.
enum : int32_t { CM_OBJ_GRAY = 0, CM_OBJ_RGB = 1, CM_OBJ_LAB = 2, CM_OBJ_XYZ = 3, CM_OBJ_CMYK = 4 };

// A curve set: also the input and output curves of a transform.
struct CM1dLutInfo {
  int32_t elementType;  // CM_ELEMENT_S32
  int32_t channels;
  int32_t* counts;
  int32_t entryBits;  // 16
  int32_t mode;       // 0 input table, 1 output table, 2 other curves
  int32_t** tables;
};

struct CMObjMatrix {
  int32_t rows;
  int32_t columns;
  CMRational** coefficients;
  CMRational* offsets;  // null when all are 0
  int32_t invert;
};

struct CMObjTable {
  int32_t elementType;  // CM_ELEMENT_S32
  int32_t inputs;
  int32_t* grid;
  int32_t entryBits;  // 16
  int32_t outputs;
  const uint8_t* const* nodes;  // null: uniform grid
  int32_t* entries;
};

struct CMObjParametric {
  int32_t channels;
  CMParamCurve* curves;
};

struct CMObjParam {
  int32_t kind;
  int32_t inputCode;
  int32_t outputCode;
  int32_t pcsVersion;
  CMObjMatrix matrix;
  CMObjTable table;
  CM1dLutInfo curves;
  CMObjParametric parametric;
  CMRational white[3];
  CMRational black[8];  // source L, X, Y, Z, then destination L, X, Y, Z
};

struct CMConnectParam {
  int32_t stageCount;
  CMObjParam* stages;
};

int32_t convert_color(int32_t colourSpaceCode);
int32_t mg_get_channel_count(int32_t objectCode);

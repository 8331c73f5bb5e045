#pragma once
// Samples a chain of connection stages into one lookup table of the whole
// chain: on a uniform grid, at equalised node positions or at given points,
// with the K-ramp table, the gamut difference and gray-balance care.

#include <cstdint>

#include "sdk/halftone/cmm/object/equalisation.h"
#include "sdk/halftone/cmm/object/stage_eval.h"

struct CMSampleRequest {
  int32_t mode;      // 0 uniform, 1 equalised nodes, 2 points
  int32_t elemType;  // 0 u8, 1 u16, 2 s32
  int32_t valueBits;
  const int32_t* gridPoints;  // mode 0: count k belongs to input channel L-1-k
  CMEnEqualTbl equal;         // mode 1
  int32_t pointCode;          // mode 2
  int32_t pointPcs;           // 2 Lab, 3 XYZ
  int32_t shapeAxes;
  const int32_t* shape;
  int32_t pointBits;
  int32_t pointChannels;
  const int32_t* points;
};

using CMSampleOptions = int32_t;
enum : int32_t {
  CM_SAMPLE_KRAMP = 0x1,
  CM_SAMPLE_KEEP_NEGATIVE_RGB = 0x4,
  CM_SAMPLE_GRAY_CARE = 0x8,
  CM_SAMPLE_GAMUT = 0x100,
  CM_SAMPLE_FIRST_IDENTITY = 0x200,
  CM_SAMPLE_LAST_IDENTITY = 0x400,
  CM_SAMPLE_LAB_OUT = 0x1000000,
  CM_SAMPLE_LAB_GRID = 0x2000000,
  CM_SAMPLE_XYZ_TO_LAB = 0x4000000,
};

struct CMSampledLut {
  int32_t elemType;
  int32_t inChannels;
  int32_t* gridPoints;
  int32_t valueBits;
  int32_t outChannels;
  void** nodeTables;
  void* gridData;
};

struct CMSampledObj {
  int32_t inputCode;
  int32_t outputCode;
  CMSampledLut lut;
  int32_t kRampTable[2][2][2][17][4];
  CMMemHandle handle;
};

// Bytes a sampled table may take. The sample count is a power of the grid,
// so it is bounded in 64 bits before anything is allocated.
constexpr int64_t kCMSampleMaxBytes = 0x9600000;

int32_t ISMOB_CreateObj(const CMSampleRequest* request, const CMConnectParam* chain, const CMSampleOptions* options,
                        CMSampledObj* out, int32_t split);
int32_t ISMOB_FreeObj(CMSampledObj* object);
int32_t connect_multi_param(const CMSampleRequest* request, const CMConnectParam* chain,
                            const CMSampleOptions* options, CMSampledObj* out, int32_t split);
int32_t al_gray_care(CMSampledLut* table);

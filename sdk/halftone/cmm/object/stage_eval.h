#pragma once
// Runs values through a chain of connection stages in 32-bit fixed point:
// device, gray and Lab values with 28 fraction bits, XYZ with 27.

#include <cstdint>

#include "sdk/halftone/cmm/interface/cm_services.h"
#include "sdk/halftone/cmm/object/cm_interp.h"
#include "sdk/halftone/cmm/object/connect_param.h"

// Values each stage buffer holds: every colour code fits, so copying a
// stage's inputs from the previous stage's outputs can never overrun.
constexpr int32_t kCMStageValues = 16;

enum : int32_t {
  CM_STEP_KEEP_NEGATIVE_RGB = 0x4,  // a YCC-input matrix keeps negative RGB results
  CM_STEP_POSITIVE_NEGATIVES = 0x100,  // negative curve inputs give positive results
};

// Per-stage work record, cleared before lc_create_precalc_info fills it.
struct CMStageWork {
  CMMemHandle bufferHandle;
  int32_t* in;
  int32_t* out;
  CMMemHandle extraHandle;
  double* matrix;   // rows x columns
  double* offsets;  // rows, or null
  int32_t* corner;
  int32_t* fraction;
  int32_t* cell;
  int32_t* cornerOffsets;
  const uint8_t* cellIndex[kCMStageValues];
  CMHSITable hsi;
};

int32_t lc_get_channels(int32_t code);
// 0, -1800 when memory runs out, -1000 when a table stage's channel counts
// differ from its colour codes (the buffers and corners are sized by them).
int32_t lc_create_precalc_info(const CMConnectParam* chain, CMStageWork* work);
int32_t lc_delete_precalc_info(const CMConnectParam* chain, CMStageWork* work);

// One set of values through the chain: stage 0's input buffer in, the last
// stage's output buffer out. Without gray conversions for chains that have
// no gray stage (the equalisation builder).
// identities: 0x200 runs a first curve stage as identity, 0x400 a last one.
// With capture, the values entering stage captureStage (after the PCS
// conversion into it) are copied there before the stage runs.
void lc_calc_chain(const CMConnectParam* chain, CMStageWork* work, int32_t options, bool grayConversions,
                   int32_t identities = 0, int32_t captureStage = -1, int32_t* capture = nullptr);

void calc_matrix(const CMObjParam* stage, CMStageWork* work, int32_t options);
void calc_3dlut(const CMObjParam* stage, CMStageWork* work);
void calc_1dlut(const CMObjParam* stage, CMStageWork* work, int32_t options);
void calc_1dlut_io_equal(const CMObjParam* stage, CMStageWork* work, int32_t options);
void calc_parametric(const CMObjParam* stage, CMStageWork* work, int32_t options);
void calc_white_point(const CMObjParam* stage, CMStageWork* work);
void calc_black_point(const CMObjParam* stage, CMStageWork* work);
void calc_gray2pcs(const CMObjParam* stage, CMStageWork* work);
void calc_pcs2gray(const CMObjParam* stage, CMStageWork* work);
void calc_xyz2lab(const CMObjParam* stage, CMStageWork* work, int32_t pcsVersion);
void calc_lab2xyz(const CMObjParam* stage, CMStageWork* work, int32_t pcsVersion, int32_t clamp);
void calc_xyz2lab_out_data(const CMObjParam* stage, CMStageWork* work);
void calc_xyz2lab_data(const int32_t* in, int32_t* out, int32_t pcsVersion);
void calc_lab2xyz_data(const int32_t* in, int32_t* out, int32_t pcsVersion, int32_t clamp);

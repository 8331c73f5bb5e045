#pragma once
// Grid node positions per input axis of a lookup table, placed where the
// chain's neutral response changes: at equal steps of the response (method
// 1) or at its points of highest curvature plus bisections (method 0).

#include <cstdint>

#include "sdk/halftone/cmm/interface/cm_services.h"
#include "sdk/halftone/cmm/object/stage_eval.h"

struct CMEnEqualRequest {
  int32_t nodeType;  // 0 u8, 1 u16, 2 s32
  int32_t nodeBits;
  int32_t method;  // 0 unequal spacing, 1 channel equalisation
  const int32_t* counts;  // one per input axis
};

struct CMEnEqualTbl {
  int32_t nodeType;
  int32_t axes;
  int32_t* counts;
  int32_t nodeBits;
  int32_t format;  // 2
  void** nodes;    // one array per axis
  CMMemHandle handle;
};

// Nodes on one axis: at least 2 (the interpolation needs a cell), at most
// one per 8-bit level.
constexpr int32_t kCMEqualMaxNodes = 256;

int32_t ISMOB_CreateEnEqualTbl(const CMEnEqualRequest* request, const CMConnectParam* chain, CMEnEqualTbl* table);
int32_t ISMOB_FreeEnEqualTbl(CMEnEqualTbl* table);
int32_t create_enequal(const CMEnEqualRequest* request, const CMConnectParam* chain, CMEnEqualTbl* table);

int32_t lc_do_sampling_param(const CMConnectParam* chain, CMStageWork* work, int32_t samples, int32_t outputs,
                             int32_t* const* response);
int32_t lc_get_enequal_memory(const CMEnEqualRequest* request, int32_t axes, CMEnEqualTbl* table);
int32_t lc_cnv_param(const CMEnEqualRequest* request, int32_t axes, const int32_t* const* nodes, CMEnEqualTbl* table);
int32_t al_get_equal(int32_t count, int32_t* nodes);
int32_t al_get_ch_equal(int32_t count, const int32_t* response, int32_t* nodes);
int32_t al_get_enequal(int32_t count, const int32_t* response, int32_t* nodes);
int32_t lc_add_grid(int32_t count, int32_t* nodes, int32_t position, int32_t distance, int32_t maximum, int32_t replace);
int32_t lc_sort_3d(int32_t limit, int32_t count, int32_t* nodes);

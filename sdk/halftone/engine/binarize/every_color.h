#pragma once

// The engine's host-side binarization: every halftone colour of a band is
// binarized on its own, by ordered dither or by hybrid error diffusion, with
// its own SML tables, dither matrix and offset and its head assignment from
// the data shift.

#include <cstdint>

#include "sdk/halftone/engine/binarize/binarize_dither.h"
#include "sdk/halftone/engine/data/data_shift.h"
#include "sdk/halftone/engine/data/tvr2_objects.h"

struct BinarizeHybridED;
struct DataController;
struct IntermediateData;
struct RandNum;

constexpr int32_t kBinarizeNone = 0;
constexpr int32_t kBinarizeDitherMode = 1;
constexpr int32_t kBinarizeHybridMode = 2;

struct BinarizeEveryColor {
  int32_t binarizeMode[32];
  int32_t elementSize;
  BinarizeDither* dither;
  BinarizeHybridED* hybridED[32];
  Tvr2DthData* tvr2Dither;
  Tvr2SmlData* tvr2Sml;
  const ClrMgr* colorManager;
  DataShift* dataShift;
};

BinarizeEveryColor* Bzs_CreateBinarizeEveryColor(int32_t ht_type, int32_t output_type, int32_t bit_per_color,
                                                 int32_t mode, int32_t element_size, const ClrMgr* colours,
                                                 MemMgr* memory);
int32_t Bzs_SetBinarizeEveryColorData(BinarizeEveryColor* binarizer, const DataController* data,
                                      const ClrMgr* colours, MemMgr* memory);
int32_t Bzs_CreateBinarizeEveryColorHybridED(BinarizeEveryColor* binarizer, int32_t output_type,
                                             int32_t h_resolution, int32_t v_resolution, int32_t mode,
                                             int32_t element_size, int32_t bit_per_color, int32_t ht_type,
                                             IntermediateData* interm, RandNum* random, MemMgr* memory);
int32_t Bzs_SetBrsBinarizeEveryColor(BinarizeEveryColor* binarizer, const _QRT_CPR_BRS_FUNC* brs);
int32_t Bzs_SetDataShiftBinarizeEveryColor(BinarizeEveryColor* binarizer, const _QRT_CPR_DATASHIFT_FUNC* shift);
int32_t Bzs_ResetErrorBufferBinarizeEveryColor(BinarizeEveryColor* binarizer, RandNum* random);
int32_t Bzs_BinarizeEveryColor(BinarizeEveryColor* binarizer, IntermediateData* interm, RandNum* random,
                               uint8_t** output, int32_t* generate_flag, int32_t v_size, int32_t v_position,
                               const MnvlConvertLut* mnvl);
int32_t Bzs_GetDthThreshAddition(const BinarizeEveryColor* binarizer);
int32_t Bzs_GetDthDataType(const BinarizeEveryColor* binarizer);
int32_t Bzs_GetOutputColorOrder(const BinarizeEveryColor* binarizer, int32_t code);
int32_t Bzs_GetHalftoneColorNum(const BinarizeEveryColor* binarizer);
int32_t Brz_CheckHtType(int32_t ht_type);
int32_t Brz_GetBinarizeMode(int32_t output_type, int32_t ht_type, int32_t index);

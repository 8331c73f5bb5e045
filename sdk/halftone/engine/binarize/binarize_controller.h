#pragma once

// The binarization stage of a halftone controller: checks that halftone
// type, output format and conversion mode fit together, owns the
// every-colour binarizer that does the work and answers the queries of the
// data builders and of buffer sizing.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct BinarizeEveryColor;
struct ClrMgr;
struct DataController;
struct IntermediateData;
struct RandNum;
struct MnvlConvertLut;

struct BinarizeController {
  int32_t kind;  // 1: every-colour binarization, the only kind
  BinarizeEveryColor* everyColor;
  int32_t bitPerColor;
  int32_t pixelSize;
};

BinarizeController* Brz_CreateBinarizeController(const _QRT_CPR_HALFTONE_INFO* halftone,
                                                 const _QRT_CPR_OPTION_INFO* option, int32_t mode, int32_t width,
                                                 int32_t element_size, const ClrMgr* colours, MemMgr* memory);
int32_t Brz_SetBinarizeData(BinarizeController* controller, const DataController* data, const ClrMgr* colours,
                            MemMgr* memory);
int32_t Brz_SetHybridEDBinarize(BinarizeController* controller, const _QRT_CPR_HALFTONE_INFO* halftone, int32_t mode,
                                int32_t element_size, const ClrMgr* colours, IntermediateData* interm,
                                RandNum* random, MemMgr* memory);
int32_t Brz_SetBrsBinarize(BinarizeController* controller, const _QRT_CPR_BRS_FUNC* brs);
int32_t Brz_SetDataShiftBinarize(BinarizeController* controller, const _QRT_CPR_DATASHIFT_FUNC* shift);
int32_t Brz_ResetErrorBuffer(BinarizeController* controller, RandNum* random);
int32_t Brz_Binarize(BinarizeController* controller, IntermediateData* interm, RandNum* random, uint8_t** output,
                     int32_t* generate_flag, int32_t v_size, int32_t v_position, const MnvlConvertLut* mnvl);
int32_t Brz_GetSmlGradNum(const BinarizeController* controller);
int32_t Brz_GetDthThreshAddition(const BinarizeController* controller);
int32_t Brz_GetDthDataBytes(const BinarizeController* controller);
int32_t Brz_GetDthDataType(const BinarizeController* controller);
int32_t Brz_GetDthThreshUpdatePixel(const BinarizeController* controller);
int32_t Brz_GetBitPerColor(const BinarizeController* controller);
int32_t Brz_GetPixelSize(const BinarizeController* controller);
int32_t Brz_GetOutputColorOrder(const BinarizeController* controller, int32_t code);
int32_t Brz_GetHalftoneColorNum(const BinarizeController* controller);
